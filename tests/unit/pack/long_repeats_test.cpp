// The long-repeat count against a plain twin that keeps the 32 bytes of every kept position themselves: both
// count the bytes covered by runs of spans seen before, so they agree but where two spans share a slot of the
// hashed table. And what the count tells on its own: nothing for new bytes or short repeats, about a repeat's
// length for a long one, earlier in the same run or in what was kept before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "pack/long_repeats.h"

namespace {

constexpr size_t kSpan = LongRepeats::kSpan;
constexpr size_t kStep = LongRepeats::kStep;

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> out(size);
  for (uint8_t& b : out) b = static_cast<uint8_t>(random());
  return out;
}

// Kept positions are multiples of kStep with kSpan bytes before end; a run counts when its spans cover at least
// kLongRun bytes together.
class PlainRepeats {
 public:
  void Keep(const uint8_t* base, size_t from, size_t to, size_t end) {
    for (size_t p = from; p < to && p + kSpan <= end; p++) {
      if (p % kStep == 0) spans_.insert(Span(base + p));
    }
  }
  size_t RepeatedIn(const uint8_t* base, size_t from, size_t to, size_t end) {
    size_t repeated = 0, runStart = from, coveredUntil = from;
    for (size_t p = from; p < to && p + kSpan <= end; p++) {
      if (spans_.count(Span(base + p)) != 0) {
        if (p > coveredUntil) {
          if (coveredUntil - runStart >= LongRepeats::kLongRun) repeated += coveredUntil - runStart;
          runStart = p;
        }
        coveredUntil = std::min(p + kSpan, to);
      }
      if (p % kStep == 0) spans_.insert(Span(base + p));
    }
    if (coveredUntil - runStart >= LongRepeats::kLongRun) repeated += coveredUntil - runStart;
    return repeated;
  }

 private:
  static std::string Span(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p), kSpan); }
  std::set<std::string> spans_;
};

struct RepeatCase {
  const char* name;
  std::vector<uint8_t> bytes;
  size_t runFrom;         // [runFrom, bytes.size()) is counted; what is before it is kept first
  size_t least, most;     // what the count must lie in
};

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t size) {
  return std::vector<uint8_t>(bytes.begin() + from, bytes.begin() + from + size);
}

std::vector<RepeatCase> RepeatCases() {
  const std::vector<uint8_t> a = RandomBytes(6000, 1);
  const std::vector<uint8_t> b = RandomBytes(6000, 2);
  const std::vector<uint8_t> c = RandomBytes(3000, 3);
  // A repeat of L bytes at any alignment is covered from its first kept position's copy (at most kStep - 1 in)
  // to the end of the last span that fits (at most kStep - 1 short of its end).
  return {
      {"new bytes", Concat({a, b}), a.size(), 0, 0},
      {"a repeat shorter than a long run", Concat({a, b, Slice(a, 1001, 60), c}), a.size(), 0, 0},
      {"a long repeat of what was kept", Concat({a, b, Slice(a, 1003, 2000), c}), a.size(), 2000 - 2 * (kStep - 1),
       2000},
      {"a long repeat within the run itself", Concat({a, b, Slice(b, 77, 1500), c}), a.size(),
       1500 - 2 * (kStep - 1), 1500},
      {"two repeats, each counted", Concat({a, b, Slice(a, 5, 700), c, Slice(b, 4000, 900)}), a.size(),
       1600 - 4 * (kStep - 1), 1600},
      {"everything a copy", Concat({a, a}), a.size(), a.size() - kStep, a.size()},
  };
}

TEST(LongRepeats, CountsLongRepeatsOnly) {
  for (const RepeatCase& c : RepeatCases()) {
    LongRepeats repeats;
    const size_t end = c.bytes.size();
    repeats.Keep(c.bytes.data(), 0, c.runFrom, end);
    const size_t counted = repeats.RepeatedIn(c.bytes.data(), c.runFrom, end, end);
    EXPECT_GE(counted, c.least) << c.name;
    EXPECT_LE(counted, c.most) << c.name;
  }
}

TEST(LongRepeats, AgreesWithThePlainTwin) {
  // Text-like bytes with repeats of every length, counted run after run as the piece coder does, the bytes in
  // between kept; after Reset nothing earlier counts. With the whole table the count is the twin's (two kept
  // spans rarely share a slot, and every byte lies in two spans); a table sized to the bytes, as pieces get,
  // shares more slots and may miss a few bytes, never many.
  std::mt19937 random(7);
  std::vector<uint8_t> bytes = RandomBytes(2000, 8);
  while (bytes.size() < 60000) {
    if (random() % 2 == 0) {
      const std::vector<uint8_t> fresh = RandomBytes(50 + random() % 400, random());
      bytes.insert(bytes.end(), fresh.begin(), fresh.end());
    } else {
      const size_t from = random() % (bytes.size() - 1);
      const size_t length = std::min<size_t>(20 + random() % 500, bytes.size() - from);
      for (size_t i = 0; i < length; i++) bytes.push_back(bytes[from + i]);
    }
  }
  struct Table {
    const char* name;
    size_t bytesToSee;  // 0: a new finder, not reset
    bool exact;
  };
  const Table tables[] = {{"a new finder", 0, true},
                          {"reset to the whole table", size_t(1) << 40, true},
                          {"reset to the bytes", bytes.size(), false}};
  LongRepeats hashed;
  for (const Table& table : tables) {
    if (table.bytesToSee > 0) hashed.Reset(table.bytesToSee);
    PlainRepeats plain;
    size_t kept = 0;
    size_t total = 0;
    for (size_t from = 3000; from + 5000 <= bytes.size(); from += 7000) {
      const size_t to = from + 5000;
      hashed.Keep(bytes.data(), kept, from, bytes.size());
      plain.Keep(bytes.data(), kept, from, bytes.size());
      const size_t counted = hashed.RepeatedIn(bytes.data(), from, to, bytes.size());
      const size_t expected = plain.RepeatedIn(bytes.data(), from, to, bytes.size());
      if (table.exact) {
        EXPECT_EQ(counted, expected) << table.name << ", run at " << from;
      } else {
        EXPECT_LE(counted, expected) << table.name << ", run at " << from;
        EXPECT_GE(counted, expected - expected / 20) << table.name << ", run at " << from;
      }
      total += counted;
      kept = to;
    }
    EXPECT_GT(total, 10000u) << table.name;
  }
}

}  // namespace
