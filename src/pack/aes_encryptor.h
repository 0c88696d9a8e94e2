// AES-128 encryption in CBC mode, for writing encrypted archives (the module itself only decrypts).
#pragma once

#include <stddef.h>
#include <stdint.h>

class AesCbcEncryptor {
 public:
  // The key and IV an archive reader derives from this password and salt (8 bytes or null); variant is set for
  // unpack version 36 and later (for headers: crypt version 36 and later).
  void SetPassword(const char* password, const uint8_t* salt, bool variant);
  void Init(const uint8_t key[16], const uint8_t iv[16]);
  // Encrypts the whole 16-byte blocks in place, chaining across calls.
  void EncryptBlocks(uint8_t* data, size_t size);

 private:
  void EncryptBlock(uint8_t block[16]) const;

  uint8_t roundKeys_[176] = {};
  uint8_t chain_[16] = {};
};
