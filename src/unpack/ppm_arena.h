// The memory of the PPM model: one block handed out in 12-byte units from 38 size-class free lists, with the
// model's raw symbol text growing upward from its start. The encoder runs out of memory at exactly the same
// moment as we do only if every allocation, split, merge and list order here is the same as on its side.
//
// Records are addressed by 32-bit offsets from the block start; offset 0 is the first text byte, which no
// record can occupy, so it doubles as the null reference.
#pragma once

#include <stdint.h>
#include <string.h>

#include <array>
#include <bit>

static_assert(std::endian::native == std::endian::little, "model records are stored little-endian");

inline uint16_t PpmLoad16(const uint8_t* p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}
inline uint32_t PpmLoad32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
inline void PpmStore16(uint8_t* p, uint32_t v) {
  const uint16_t w = static_cast<uint16_t>(v);
  memcpy(p, &w, 2);
}
inline void PpmStore32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

// Units of each of the 38 size classes, and the class of a unit count n (1..128) at index n - 1: the smallest
// class that holds n units.
inline constexpr uint8_t kPpmUnitsOf[38] = {1,  2,  3,  4,  6,  8,  10, 12, 15,  18,  21,  24,  28,
                                            32, 36, 40, 44, 48, 52, 56, 60, 64,  68,  72,  76,  80,
                                            84, 88, 92, 96, 100, 104, 108, 112, 116, 120, 124, 128};
inline constexpr std::array<uint8_t, 128> kPpmClassOf = [] {
  std::array<uint8_t, 128> classOf{};
  int c = 0;
  for (int n = 1; n <= 128; n++) {
    if (kPpmUnitsOf[c] < n) c++;
    classOf[n - 1] = static_cast<uint8_t>(c);
  }
  return classOf;
}();

class PpmArena {
 public:
  static constexpr uint32_t kUnitSize = 12;
  static constexpr int kClassCount = 38;
  static constexpr uint32_t kLargestBlock = 128;  // units

  PpmArena() = default;
  ~PpmArena() { Stop(); }
  PpmArena(const PpmArena&) = delete;
  PpmArena& operator=(const PpmArena&) = delete;

  // A block for `megabytes` MiB; the same size as now keeps the block (and its contents) as it is. Running out
  // of memory ends the run with "Not enough memory".
  bool Start(uint32_t megabytes);
  void Stop();
  // Every list empty, the text area empty and the units area untouched.
  void Init();

  uint32_t TakeContextUnit() {
    if (highFree != lowFree) {
      highFree -= kUnitSize;
      return highFree;
    }
    if (sizeLists[0] != 0) return PopFree(0);
    return TakeUnitsSlow(0);
  }

  // n units, 1 <= n <= 128; 0 when the memory is exhausted.
  uint32_t TakeUnits(uint32_t n) {
    const int c = kPpmClassOf[n - 1];
    if (sizeLists[c] != 0) return PopFree(c);
    const uint32_t block = lowFree;
    const uint32_t bytes = kUnits(c);
    if (highFree - lowFree >= bytes) {
      lowFree += bytes;
      return block;
    }
    return TakeUnitsSlow(c);
  }

  // A block of n + 1 units holding the n units of `block`; 0 when memory is exhausted (`block` then stays).
  uint32_t GrowBlock(uint32_t block, uint32_t n) {
    const int i0 = kPpmClassOf[n - 1];
    if (i0 == kPpmClassOf[n]) return block;
    const uint32_t grown = TakeUnits(n + 1);
    if (grown != 0) {
      CopyUnits(grown, block, n);
      PushFree(block, i0);
    }
    return grown;
  }

  // A block of n units holding the first n units of `block`, which has m units.
  uint32_t ShrinkBlock(uint32_t block, uint32_t m, uint32_t n) {
    const int i0 = kPpmClassOf[m - 1];
    const int i1 = kPpmClassOf[n - 1];
    if (i0 == i1) return block;
    if (sizeLists[i1] != 0) {
      const uint32_t moved = PopFree(i1);
      CopyUnits(moved, block, n);
      PushFree(block, i0);
      return moved;
    }
    SplitFree(block, i0, i1);
    return block;
  }

  void ReleaseUnits(uint32_t block, uint32_t n) { PushFree(block, kPpmClassOf[n - 1]); }

  bool HasMemory() const { return base != nullptr; }

  uint8_t* base = nullptr;  // memStart
  uint32_t size = 0;        // model memory in bytes, 0 = none
  // Offsets from base.
  uint32_t memEnd = 0;
  uint32_t textTop = 0;
  uint32_t unitsFloor = 0;
  uint32_t lowFree = 0;
  uint32_t highFree = 0;
  uint32_t sizeLists[kClassCount] = {};
  uint8_t mergeCountdown = 0;

 private:
  static constexpr uint32_t kUnits(int c) { return kPpmUnitsOf[c] * kUnitSize; }

  // Blocks are a few units long: a loop of unit copies beats a library call. Every block lies a whole
  // number of units from every other, so two blocks that overlap at all are the same block.
  void CopyUnits(uint32_t to, uint32_t from, uint32_t n) {
    for (uint8_t *d = base + to, *s = base + from, *end = s + n * kUnitSize; s != end; s += kUnitSize, d += kUnitSize) {
      uint64_t a;
      uint32_t b;
      memcpy(&a, s, 8);
      memcpy(&b, s + 8, 4);
      memcpy(d, &a, 8);
      memcpy(d + 8, &b, 4);
    }
  }

  void PushFree(uint32_t block, int c) {
    PpmStore32(base + block, sizeLists[c]);
    sizeLists[c] = block;
  }
  uint32_t PopFree(int c) {
    const uint32_t block = sizeLists[c];
    uint32_t next = PpmLoad32(base + block);
    // A link is only ever written here, but it is read back from model memory: one that points outside the
    // units area ends the list rather than hand out memory beyond the block.
    if (next != 0 && (next < unitsFloor || next > size - kUnits(c))) next = 0;
    sizeLists[c] = next;
    return block;
  }

  uint32_t TakeUnitsSlow(int c);
  void SplitFree(uint32_t block, int oldClass, int newClass);
  void MergeFree();
};
