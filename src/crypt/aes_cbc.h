// AES-128 decryption in CBC mode with the key and IV derived from a password.
#pragma once

#include <stdint.h>

class AesCbcDecryptor {
 public:
  AesCbcDecryptor();
  ~AesCbcDecryptor();
  AesCbcDecryptor(const AesCbcDecryptor&) = delete;
  AesCbcDecryptor& operator=(const AesCbcDecryptor&) = delete;

  // Derives (or takes from the key cache) the key and IV; nothing happens for an empty password or skip.
  void SetPassword(const char* password, const uint8_t* salt, bool variant, bool skip);
  // mode 1 decrypts (the only mode used).
  void Init(int mode, const uint8_t* key, const uint8_t* iv);
  // Decrypts the whole 16-byte blocks in place, chaining across calls; returns the bytes decrypted.
  int DecryptBlocks(uint8_t* buffer, int size);

 private:
  int mode_ = 0;
  uint8_t chain_[16] = {};
  // Eleven round keys as little-endian words, so that their bytes lie in the standard order; in decrypt mode
  // rounds 1 to 9 are in the form of the equivalent inverse cipher.
  uint32_t roundKeys_[44] = {};
  uint8_t key_[16] = {};
  uint8_t iv_[16] = {};
};
