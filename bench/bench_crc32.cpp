// CRC-32 throughput next to zlib's crc32 on the same buffer in the same run. Goal: ratio >= 1.0.
#include <stdio.h>
#include <zlib.h>

#include <vector>

#include "bench_timing.h"
#include "crypt/cpu_features.h"
#include "crypt/crc32.h"

// Times zlib once as the reference, then the project's CRC-32 under two CPU feature masks over the
// same pseudo-random bytes. Only a differing value makes the exit code 1; a ratio below the goal
// is just printed.
int main() {
  const size_t kSize = 64u << 20;
  std::vector<uint8_t> buffer(kSize);
  uint32_t x = 1;
  // The low bits of this generator repeat after short periods, so each byte comes from bits 16 to
  // 23.
  for (auto& b : buffer) b = uint8_t((x = x * 1103515245u + 12345u) >> 16);

  uLong zlibValue = 0;
  const double zlibSeconds = BestSeconds(7, 1, [&] { zlibValue = crc32(0, buffer.data(), uInt(kSize)); });
  const double mb = double(kSize) / (1 << 20);
  printf("crc32: %zu MiB buffer, zlib %.0f MB/s\n", kSize >> 20, mb / zlibSeconds);

  struct Path {
    const char* name;
    uint32_t features;
  };
  const Path paths[] = {{"accelerated", ~0u}, {"portable", 0u}};
  bool ok = true;
  for (const Path& path : paths) {
    MaskCpuFeatures(path.features);
    uint32_t ours = 0;
    // Crc32Update works on the raw register, so the initial all ones and the final inversion,
    // which zlib's crc32 does internally, are done here.
    const double seconds = BestSeconds(7, 1, [&] { ours = ~Crc32Update(0xFFFFFFFFu, buffer.data(), uint32_t(kSize)); });
    const bool same = ours == uint32_t(zlibValue);
    ok = ok && same;
    printf("crc32 %-11s %6.0f MB/s  ratio to zlib %.2f%s%s\n", path.name, mb / seconds, zlibSeconds / seconds,
           path.features == ~0u ? "  (goal >= 1.0)" : "", same ? "" : "  VALUE DIFFERS");
  }
  MaskCpuFeatures(~0u);
  return ok ? 0 : 1;
}
