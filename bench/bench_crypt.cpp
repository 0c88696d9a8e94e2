// Key derivation time and AES-128-CBC decryption speed, each next to OpenSSL's figure for the same work measured
// in the same run with the openssl command. Goals: derivation within 1.2x of OpenSSL hashing the same bytes
// with SHA-1; AES >= 0.9x OpenSSL's CBC decryption.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "bench_timing.h"
#include "crypt/aes_cbc.h"
#include "crypt/cpu_features.h"
#include "crypt/key_derivation.h"

namespace {

// Bytes per second for the largest block size of an "openssl speed" row, or 0 when openssl is not there.
double OpenSslSpeed(const char* arguments, const char* row) {
  const std::string command = std::string("openssl speed -seconds 1 ") + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return 0;
  char line[1024];
  double speed = 0;
  while (fgets(line, sizeof line, pipe) != nullptr) {
    if (strncmp(line, row, strlen(row)) != 0) continue;
    // The figures are in thousands of bytes per second, one column per block size, the largest last.
    const char* last = strrchr(line, ' ');
    if (last != nullptr) speed = atof(last + 1) * 1000.0;
  }
  pclose(pipe);
  return speed;
}

void BenchDerivation(double opensslSha1) {
  const char* password = "password";
  const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Each round hashes the UTF-16 password, the salt and 3 counter bytes.
  const double bytes = double(0x40000) * (2 * strlen(password) + 8 + 3);
  uint8_t key[16], iv[16];
  printf("key derivation: password of %zu characters with salt, %.1f MB hashed\n", strlen(password), bytes / 1e6);
  for (uint32_t features : {~0u, 0u}) {
    MaskCpuFeatures(features);
    const double seconds = BestSeconds(9, 1, [&] { DeriveKey(password, salt, true, key, iv); });
    printf("  %-11s %7.2f ms", features ? "accelerated" : "portable", seconds * 1e3);
    if (opensslSha1 > 0) {
      const double reference = bytes / opensslSha1;
      printf("   openssl sha1 %.2f ms   time ratio %.2f%s", reference * 1e3, seconds / reference,
             features ? "  (goal <= 1.2)" : "");
    }
    printf("\n");
  }
  MaskCpuFeatures(~0u);
}

void BenchAes(double opensslAes) {
  const size_t kSize = 16u << 20;
  std::vector<uint8_t> buffer(kSize, 0x5A);
  const uint8_t key[16] = {1, 2, 3};
  const uint8_t iv[16] = {4, 5, 6};
  printf("aes-128-cbc decryption, %zu MiB in 64 KiB calls\n", kSize >> 20);
  for (uint32_t features : {~0u, 0u}) {
    MaskCpuFeatures(features);
    AesCbcDecryptor aes;
    aes.Init(1, key, iv);
    const double seconds = BestSeconds(5, 1, [&] {
      for (size_t at = 0; at < kSize; at += 65536) aes.DecryptBlocks(buffer.data() + at, 65536);
    });
    const double speed = double(kSize) / seconds;
    printf("  %-11s %7.0f MB/s", features ? "accelerated" : "portable", speed / 1e6);
    if (opensslAes > 0)
      printf("   openssl %.0f MB/s   ratio %.2f%s", opensslAes / 1e6, speed / opensslAes,
             features ? "  (goal >= 0.9)" : "");
    printf("\n");
  }
  MaskCpuFeatures(~0u);
}

}  // namespace

int main() {
  const double opensslSha1 = OpenSslSpeed("-evp sha1", "sha1");
  const double opensslAes = OpenSslSpeed("-evp aes-128-cbc -decrypt", "AES-128-CBC");
  if (opensslSha1 == 0 || opensslAes == 0) printf("openssl not available: no reference figures\n");
  BenchDerivation(opensslSha1);
  BenchAes(opensslAes);
  return 0;
}
