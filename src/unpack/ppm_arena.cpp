#include "unpack/ppm_arena.h"

#include "platform/error_reporter.h"
#include "platform/large_block.h"

namespace {
// A free block while merging: stamp, size in units, and the links of the merge list.
constexpr uint16_t kFreeStamp = 0xFFFF;
}  // namespace

bool PpmArena::Start(uint32_t megabytes) {
  const uint32_t wanted = megabytes << 20;
  if (wanted == size && base != nullptr) return true;
  Stop();
  const uint32_t end = wanted / kUnitSize * kUnitSize;
  base = static_cast<uint8_t*>(AllocateLargeBlock(end + kUnitSize));
  if (base == nullptr) {
    errorReporter.ReportNoMemory();
    return false;
  }
  memEnd = end;
  size = wanted;
  Init();
  return true;
}

void PpmArena::Stop() {
  FreeLargeBlock(base, memEnd + kUnitSize);
  base = nullptr;
  size = 0;
  memEnd = textTop = unitsFloor = lowFree = highFree = 0;
  memset(sizeLists, 0, sizeof(sizeLists));
}

void PpmArena::Init() {
  memset(sizeLists, 0, sizeof(sizeLists));
  textTop = 0;
  // About seven eighths of the memory for units, the rest for text.
  const uint32_t unitsBytes = 7 * kUnitSize * (size / 8 / kUnitSize);
  const uint32_t textBytes = size - unitsBytes;
  unitsFloor = lowFree = textBytes;
  highFree = lowFree + unitsBytes;
  mergeCountdown = 0;
}

uint32_t PpmArena::TakeUnitsSlow(int c) {
  if (mergeCountdown == 0) {
    mergeCountdown = 255;
    MergeFree();
    if (sizeLists[c] != 0) return PopFree(c);
  }
  for (int i = c + 1; i < kClassCount; i++) {
    if (sizeLists[i] != 0) {
      const uint32_t block = PopFree(i);
      SplitFree(block, i, c);
      return block;
    }
  }
  mergeCountdown--;
  const uint32_t bytes = kUnits(c);
  if (unitsFloor - textTop > bytes) {
    unitsFloor -= bytes;
    return unitsFloor;
  }
  return 0;
}

void PpmArena::SplitFree(uint32_t block, int oldClass, int newClass) {
  uint32_t rest = kPpmUnitsOf[oldClass] - kPpmUnitsOf[newClass];
  uint32_t piece = block + kUnits(newClass);
  int i = kPpmClassOf[rest - 1];
  if (kPpmUnitsOf[i] != rest) {
    i--;
    PushFree(piece, i);
    piece += kUnits(i);
    rest -= kPpmUnitsOf[i];
  }
  PushFree(piece, kPpmClassOf[rest - 1]);
}

void PpmArena::MergeFree() {
  // The untouched middle must not pass for a free block that follows the last one below it.
  if (lowFree != highFree) base[lowFree] = 0;

  // The merge list is doubly linked through each block (next at +4, previous at +8); offset 0 stands for
  // the list head, which lives here rather than in the block. Links are read back from model memory, so a
  // write through one stays inside the units area whatever it holds.
  uint32_t headNext = 0;
  uint32_t headPrev = 0;
  const uint32_t lastUnit = size - kUnitSize;
  const auto next = [&](uint32_t b) { return b == 0 ? headNext : PpmLoad32(base + b + 4); };
  const auto prev = [&](uint32_t b) { return b == 0 ? headPrev : PpmLoad32(base + b + 8); };
  const auto setNext = [&](uint32_t b, uint32_t v) {
    if (b == 0) {
      headNext = v;
    } else if (b <= lastUnit) {
      PpmStore32(base + b + 4, v);
    }
  };
  const auto setPrev = [&](uint32_t b, uint32_t v) {
    if (b == 0) {
      headPrev = v;
    } else if (b <= lastUnit) {
      PpmStore32(base + b + 8, v);
    }
  };
  const auto unlink = [&](uint32_t b) {
    const uint32_t n = next(b), p = prev(b);
    setNext(p, n);
    setPrev(n, p);
  };

  // Each collected block goes in right after the head, so the list runs from the last collected to the
  // first; merging and redistribution both walk it in that order.
  for (int i = 0; i < kClassCount; i++) {
    while (sizeLists[i] != 0) {
      const uint32_t b = PopFree(i);
      setPrev(b, 0);
      setNext(b, headNext);
      setPrev(headNext, b);
      headNext = b;
      PpmStore16(base + b, kFreeStamp);
      PpmStore16(base + b + 2, kPpmUnitsOf[i]);
    }
  }

  // Nothing follows the top unit, which ends at `size`: the spare bytes past it are never written, so they
  // must not be read as a stamp. Every other follower is a record, a free block or the zeroed lowFree.
  for (uint32_t b = headNext; b != 0; b = next(b)) {
    for (;;) {
      const uint32_t units = PpmLoad16(base + b + 2);
      const uint32_t follower = b + units * kUnitSize;
      if (follower >= size || PpmLoad16(base + follower) != kFreeStamp) break;
      const uint32_t merged = units + PpmLoad16(base + follower + 2);
      if (merged >= 0x10000) break;
      unlink(follower);
      PpmStore16(base + b + 2, merged);
    }
  }

  while (headNext != 0) {
    uint32_t b = headNext;
    unlink(b);
    uint32_t units = PpmLoad16(base + b + 2);
    for (; units > kLargestBlock; units -= kLargestBlock, b += kLargestBlock * kUnitSize) {
      PushFree(b, kClassCount - 1);
    }
    int i = kPpmClassOf[units - 1];
    if (kPpmUnitsOf[i] != units) {
      i--;
      const uint32_t rest = units - kPpmUnitsOf[i];
      PushFree(b + (units - rest) * kUnitSize, static_cast<int>(rest) - 1);
    }
    PushFree(b, i);
  }
}
