/*
 * Decrypts AES data with a 128-bit key in CBC mode, in place. SetPassword takes the key and
 * initial vector from the key cache or derives them, and Init expands the key and loads the vector
 * into chain_. DecryptBlocks then runs either the processor's AES instructions or the table code
 * on the same round keys and chain. The chain carries over from call to call, so a stream can come
 * in pieces, provided they are in order and made of whole blocks.
 */
#include "crypt/aes_cbc.h"

#include <string.h>

#include "crypt/aes_tables.h"
#include "crypt/cpu_features.h"
#include "crypt/key_cache.h"
#include "crypt/key_derivation.h"
#include "platform/secure_wipe.h"

namespace {

inline uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void StoreLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

inline uint32_t SubWord(uint32_t w) {
  const uint8_t* s = aesTables.sbox;
  return uint32_t(s[w & 0xFF]) | uint32_t(s[(w >> 8) & 0xFF]) << 8 | uint32_t(s[(w >> 16) & 0xFF]) << 16 |
         uint32_t(s[w >> 24]) << 24;
}

// InvMixColumns of one column: the inverse-round table undoes the S-box it applies.
inline uint32_t InverseMixColumn(uint32_t w) {
  const uint8_t* s = aesTables.sbox;
  return aesTables.inverseRound[0][s[w & 0xFF]] ^ aesTables.inverseRound[1][s[(w >> 8) & 0xFF]] ^
         aesTables.inverseRound[2][s[(w >> 16) & 0xFF]] ^ aesTables.inverseRound[3][s[w >> 24]];
}

// Columns are little-endian words; row r of output column c comes from input column c - r (inverse shift).
#define QUZ_INVERSE_COLUMN(t0, t1, t2, t3, c)                                                      \
  (td[0][(t0)&0xFF] ^ td[1][((t1) >> 8) & 0xFF] ^ td[2][((t2) >> 16) & 0xFF] ^ td[3][(t3) >> 24] ^ \
   roundKeys[4 * round + (c)])
// The last round has no InvMixColumns, so it uses the plain inverse S-box, with round key words 0
// to 3 as the key expansion left them.
#define QUZ_LAST_COLUMN(t0, t1, t2, t3, c)                                                                      \
  ((uint32_t(is[(t0)&0xFF]) | uint32_t(is[((t1) >> 8) & 0xFF]) << 8 | uint32_t(is[((t2) >> 16) & 0xFF]) << 16 | \
    uint32_t(is[(t3) >> 24]) << 24) ^                                                                           \
   roundKeys[c])

// Expects the 44 words that Init prepares in mode 1; a schedule without the transformed middle
// keys would give wrong data.
void CbcDecryptPortable(const uint32_t* roundKeys, uint8_t* chain, uint8_t* data, size_t blocks) {
  const uint32_t(*td)[256] = aesTables.inverseRound;
  const uint8_t* is = aesTables.inverseSbox;
  uint32_t c0 = LoadLe32(chain), c1 = LoadLe32(chain + 4), c2 = LoadLe32(chain + 8), c3 = LoadLe32(chain + 12);
  for (; blocks != 0; blocks--, data += 16) {
    // The input words are kept because the block is overwritten in place, while the next block
    // still needs this ciphertext as its chain value.
    const uint32_t in0 = LoadLe32(data), in1 = LoadLe32(data + 4), in2 = LoadLe32(data + 8), in3 = LoadLe32(data + 12);
    uint32_t s0 = in0 ^ roundKeys[40], s1 = in1 ^ roundKeys[41], s2 = in2 ^ roundKeys[42], s3 = in3 ^ roundKeys[43];
    // Round keys are used from the end backwards: words 40 to 43 above, then 36 to 39 in round 9,
    // down to 4 to 7 in round 1.
    for (int round = 9; round >= 1; round--) {
      const uint32_t t0 = QUZ_INVERSE_COLUMN(s0, s3, s2, s1, 0);
      const uint32_t t1 = QUZ_INVERSE_COLUMN(s1, s0, s3, s2, 1);
      const uint32_t t2 = QUZ_INVERSE_COLUMN(s2, s1, s0, s3, 2);
      const uint32_t t3 = QUZ_INVERSE_COLUMN(s3, s2, s1, s0, 3);
      s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    StoreLe32(data, QUZ_LAST_COLUMN(s0, s3, s2, s1, 0) ^ c0);
    StoreLe32(data + 4, QUZ_LAST_COLUMN(s1, s0, s3, s2, 1) ^ c1);
    StoreLe32(data + 8, QUZ_LAST_COLUMN(s2, s1, s0, s3, 2) ^ c2);
    StoreLe32(data + 12, QUZ_LAST_COLUMN(s3, s2, s1, s0, 3) ^ c3);
    c0 = in0, c1 = in1, c2 = in2, c3 = in3;
  }
  // Hands the last ciphertext block to the next call. With no blocks, the chain is written back
  // unchanged.
  StoreLe32(chain, c0);
  StoreLe32(chain + 4, c1);
  StoreLe32(chain + 8, c2);
  StoreLe32(chain + 12, c3);
}

}  // namespace

AesCbcDecryptor::AesCbcDecryptor() = default;

AesCbcDecryptor::~AesCbcDecryptor() {
  SecureWipe(chain_, sizeof chain_);
  SecureWipe(roundKeys_, sizeof roundKeys_);
  SecureWipe(key_, sizeof key_);
  SecureWipe(iv_, sizeof iv_);
}

void AesCbcDecryptor::SetPassword(const char* password, const uint8_t* salt, bool variant, bool skip) {
  // Leaves the key and chain as they were, so an earlier setting stays in force.
  if (password == nullptr || password[0] == 0 || skip) return;
  if (!KeyCacheFind(password, salt, variant, key_, iv_)) {
    DeriveKey(password, salt, variant, key_, iv_);
    KeyCacheStore(password, salt, variant, key_, iv_);
  }
  Init(1, key_, iv_);
}

// Takes 16 key bytes and restarts the chain from iv, so each call begins a new stream. A finished
// AES S-box starts with 0x63, which is why a zero there shows that the tables are not built yet.
void AesCbcDecryptor::Init(int mode, const uint8_t* key, const uint8_t* iv) {
  // The tables are made only when a key is set: most archives are not encrypted.
  if (aesTables.sbox[0] == 0) BuildAesTables();
  mode_ = mode;
  memcpy(chain_, iv, sizeof chain_);
  uint32_t* w = roundKeys_;
  for (int i = 0; i < 4; i++) w[i] = LoadLe32(key + 4 * i);
  for (int i = 4; i < 44; i++) {
    // Within the loop, the bytes 1 2 3 4 load as 0x04030201 and rotate to 0x01040302, the bytes 2
    // 3 4 1. The round constant index runs from 0 at i = 4 to 9 at i = 40.
    uint32_t t = w[i - 1];
    // RotWord is a rotation by one byte towards row 0, which in a little-endian word is a right rotation.
    if (i % 4 == 0) t = SubWord((t >> 8) | (t << 24)) ^ aesTables.roundConstants[i / 4 - 1];
    w[i] = w[i - 4] ^ t;
  }
  // The equivalent inverse cipher: the middle round keys go through InvMixColumns, so that each middle round
  // is a table lookup and an exclusive-or.
  if (mode == 1)
    for (int i = 4; i < 40; i++) w[i] = InverseMixColumn(w[i]);
}

int AesCbcDecryptor::DecryptBlocks(uint8_t* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  // A tail shorter than 16 bytes stays undecrypted: size 40 gives 2 blocks and the result 32.
  const size_t blocks = static_cast<size_t>(size) / 16;
  if (CpuFeatures() & CpuAesNi)
    AesCbcDecryptNi(roundKeys_, chain_, buffer, blocks);
  else
    CbcDecryptPortable(roundKeys_, chain_, buffer, blocks);
  return static_cast<int>(blocks * 16);
}
