/*
 * Derives or takes a 128-bit key and IV, expands the key into eleven round keys, and encrypts
 * buffers in place with each block mixed into the next. Init or SetPassword must come before the
 * first EncryptBlocks and starts a new chain. After that the last ciphertext block is carried in
 * chain_, so one long buffer may be fed in pieces.
 */
#include "pack/aes_encryptor.h"

#include <string.h>

#include "crypt/aes_tables.h"
#include "crypt/key_derivation.h"
#include "platform/secure_wipe.h"

namespace {

// Doubling in the AES field: a bit shifted out is folded back as 0x1B, so 0x80 gives 0x1B while
// 0x40 gives plain 0x80.
uint8_t Times2(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) != 0 ? 0x1B : 0)); }

}  // namespace

void AesCbcEncryptor::SetPassword(const char* password, const uint8_t* salt, bool variant) {
  uint8_t key[16];
  uint8_t iv[16];
  DeriveKey(password, salt, variant, key, iv);
  Init(key, iv);
  SecureWipe(key, sizeof key);
}

void AesCbcEncryptor::Init(const uint8_t key[16], const uint8_t iv[16]) {
  BuildAesTables();
  memcpy(roundKeys_, key, 16);
  for (int i = 16; i < 176; i += 4) {
    uint8_t word[4] = {roundKeys_[i - 4], roundKeys_[i - 3], roundKeys_[i - 2], roundKeys_[i - 1]};
    // Only the first word of each round key is rotated, substituted and mixed with a constant; i =
    // 16 takes constant 0 and i = 160 takes constant 9.
    if (i % 16 == 0) {
      const uint8_t first = word[0];
      word[0] = static_cast<uint8_t>(aesTables.sbox[word[1]] ^ aesTables.roundConstants[i / 16 - 1]);
      word[1] = aesTables.sbox[word[2]];
      word[2] = aesTables.sbox[word[3]];
      word[3] = aesTables.sbox[first];
    }
    for (int j = 0; j < 4; ++j) roundKeys_[i + j] = static_cast<uint8_t>(roundKeys_[i - 16 + j] ^ word[j]);
  }
  memcpy(chain_, iv, 16);
}

void AesCbcEncryptor::EncryptBlock(uint8_t block[16]) const {
  for (int i = 0; i < 16; ++i) block[i] ^= roundKeys_[i];
  for (int round = 1; round <= 10; ++round) {
    uint8_t state[16];
    // SubBytes and ShiftRows: byte (row r, column c) comes from column c + r.
    for (int c = 0; c < 4; ++c) {
      for (int r = 0; r < 4; ++r) state[c * 4 + r] = aesTables.sbox[block[((c + r) % 4) * 4 + r]];
    }
    if (round != 10) {
      for (int c = 0; c < 4; ++c) {
        uint8_t* col = state + c * 4;
        const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        // MixColumns without multiplying by three: a0 ^ all leaves a1 ^ a2 ^ a3, and doubling a0 ^
        // a1 turns that into 2*a0 ^ 3*a1 ^ a2 ^ a3.
        const uint8_t all = static_cast<uint8_t>(a0 ^ a1 ^ a2 ^ a3);
        col[0] = static_cast<uint8_t>(a0 ^ all ^ Times2(static_cast<uint8_t>(a0 ^ a1)));
        col[1] = static_cast<uint8_t>(a1 ^ all ^ Times2(static_cast<uint8_t>(a1 ^ a2)));
        col[2] = static_cast<uint8_t>(a2 ^ all ^ Times2(static_cast<uint8_t>(a2 ^ a3)));
        col[3] = static_cast<uint8_t>(a3 ^ all ^ Times2(static_cast<uint8_t>(a3 ^ a0)));
      }
    }
    for (int i = 0; i < 16; ++i) block[i] = static_cast<uint8_t>(state[i] ^ roundKeys_[round * 16 + i]);
  }
}

void AesCbcEncryptor::EncryptBlocks(uint8_t* data, size_t size) {
  // A tail shorter than 16 bytes stays unencrypted: of 40 bytes the last 8 are untouched, so
  // callers pad or hold back the rest.
  for (size_t offset = 0; offset + 16 <= size; offset += 16) {
    uint8_t* block = data + offset;
    for (int i = 0; i < 16; ++i) block[i] ^= chain_[i];
    EncryptBlock(block);
    memcpy(chain_, block, 16);
  }
}
