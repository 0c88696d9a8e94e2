// The match finder's binary trees find what hash chains of unlimited depth find, and every match they report is
// real, also where pieces end in the middle of repeats. A finder primed with a history finds what one that
// entered the history position by position finds.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pack/lz_token.h"
#include "pack/match_finder.h"

namespace {

constexpr int kUnlimited = 1 << 30;
constexpr uint32_t kNice = 258;

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed, int alphabet = 256) {
  std::mt19937 random(seed);
  std::vector<uint8_t> out(size);
  for (uint8_t& b : out) b = static_cast<uint8_t>(random() % alphabet);
  return out;
}

// Copies of earlier stretches, a few bytes changed in each: many candidates per hash, of every length.
std::vector<uint8_t> MutatedRepeats(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> out = RandomBytes(4096, seed);
  while (out.size() < size) {
    const size_t from = random() % out.size();
    const size_t length = std::min<size_t>(1 + random() % 600, out.size() - from);
    for (size_t i = 0; i < length; i++) out.push_back(out[from + i]);
    for (int k = random() % 3; k > 0; k--) out[out.size() - 1 - random() % length] ^= 1 + random() % 255;
  }
  out.resize(size);
  return out;
}

std::vector<uint8_t> Runs(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> out;
  while (out.size() < size) out.insert(out.end(), 1 + random() % 700, static_cast<uint8_t>(random() % 3));
  out.resize(size);
  return out;
}

struct Input {
  const char* name;
  std::vector<uint8_t> data;
};

std::vector<Input> Inputs(size_t size) {
  return {
      {"random bytes", RandomBytes(size, 1)},
      {"four-letter alphabet", RandomBytes(size, 2, 4)},
      {"mutated repeats", MutatedRepeats(size, 3)},
      {"runs of three values", Runs(size, 4)},
  };
}

std::vector<MatchCandidate> Search(MatchFinder& finder, size_t pos, uint32_t maxLength) {
  MatchCandidate found[64];
  const int count = finder.FindAll(pos, maxLength, found, 64);
  return std::vector<MatchCandidate>(found, found + count);
}

// Three-byte matches come from a table of the latest positions per hash, which the two indexes share; hash
// collisions let chains meet three-byte matches the trees need not pass.
std::vector<std::pair<uint32_t, uint32_t>> FourAndLonger(const std::vector<MatchCandidate>& matches) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const MatchCandidate& m : matches) {
    if (m.length >= 4) out.emplace_back(m.length, m.distance);
  }
  return out;
}

TEST(MatchFinderTrees, FindWhatUnlimitedChainsFind) {
  for (const Input& input : Inputs(20000)) {
    MatchFinder chains(kUnlimited, kNice, MatchFinder::Index::Chains);
    MatchFinder trees(kUnlimited, kNice, MatchFinder::Index::Trees);
    chains.Append(input.data.data(), input.data.size());
    trees.Append(input.data.data(), input.data.size());
    size_t differing = 0;
    for (size_t pos = 0; pos < input.data.size(); pos++) {
      const uint32_t maxLength = static_cast<uint32_t>(std::min<size_t>(input.data.size() - pos, kNice));
      if (FourAndLonger(Search(chains, pos, maxLength)) != FourAndLonger(Search(trees, pos, maxLength))) {
        if (differing++ == 0) {
          ADD_FAILURE() << input.name << ": first difference at " << pos;
        }
      }
    }
    EXPECT_EQ(differing, 0u) << input.name;
  }
}

TEST(MatchFinderTrees, ReportOnlyRealMatchesWherePiecesEndInRepeats) {
  // Pieces end inside repeats: positions near a piece's end enter their tree before the bytes after them are
  // known. (Round trips through the encoder cover the window's slide.)
  for (const Input& input : Inputs(1 << 20)) {
    MatchFinder trees(48, kNice, MatchFinder::Index::Trees);
    std::mt19937 random(7);
    size_t given = 0;
    size_t bad = 0;
    size_t found = 0;
    while (given < input.data.size()) {
      const size_t piece = std::min<size_t>(1 + random() % 50000, input.data.size() - given);
      trees.Append(input.data.data() + given, piece);
      given += piece;
      const uint8_t* data = trees.Data();
      const size_t end = trees.End();
      // Every third position searched, the others entered on the way.
      for (size_t pos = end - piece; pos < end; pos += 3) {
        const uint32_t maxLength = static_cast<uint32_t>(std::min<size_t>(end - pos, kNice));
        uint32_t longer = 0;
        for (const MatchCandidate& m : Search(trees, pos, maxLength)) {
          found++;
          const bool real = m.distance >= 1 && m.distance <= pos && m.distance <= kMaxDistance &&
                            m.length > longer && m.length <= maxLength &&
                            MatchFinder::CommonLength(data + pos, data + pos - m.distance, m.length) == m.length;
          if (!real && bad++ == 0) {
            ADD_FAILURE() << input.name << ": at " << given - (end - pos);
          }
          longer = m.length;
        }
      }
      trees.InsertUpTo(end);
    }
    EXPECT_EQ(bad, 0u) << input.name;
    if (std::string(input.name) != "random bytes") {
      EXPECT_GT(found, input.data.size() / 8) << input.name;
    }
  }
}

TEST(MatchFinderTrees, LongestRepeatsForPositionsSearchedAgain) {
  // The lazy parse looks ahead and comes back: the answer stays what the first search found.
  const std::vector<uint8_t> data = MutatedRepeats(100000, 9);
  MatchFinder trees(48, kNice, MatchFinder::Index::Trees);
  MatchFinder chains(kUnlimited, kNice, MatchFinder::Index::Chains);
  trees.Append(data.data(), data.size());
  chains.Append(data.data(), data.size());
  auto maxAt = [&](size_t pos) { return static_cast<uint32_t>(std::min<size_t>(data.size() - pos, kNice)); };
  for (size_t pos = 0; pos + 2 < data.size(); pos += 2) {
    const MatchCandidate first = trees.FindLongest(pos, maxAt(pos));
    trees.FindLongest(pos + 1, maxAt(pos + 1));
    trees.FindLongest(pos + 2, maxAt(pos + 2));
    const MatchCandidate again = trees.FindLongest(pos, maxAt(pos));
    ASSERT_TRUE(first.length == again.length && first.distance == again.distance) << pos;
    const MatchCandidate chained = chains.FindLongest(pos, maxAt(pos));
    if (first.length >= 4 || chained.length >= 4) {
      ASSERT_EQ(first.length, chained.length) << pos;
    }
  }
}

// An earlier stream: appended a chunk at a time and searched sparsely, which enters every position.
void SearchThrough(MatchFinder& finder, const uint8_t* data, size_t size) {
  for (size_t done = 0; done < size;) {
    const size_t chunk = std::min(size - done, MatchFinder::kChunk);
    finder.Append(data + done, chunk);
    for (size_t pos = finder.End() - chunk; pos + 4 <= finder.End(); pos += 61) finder.FindLongest(pos, 64);
    done += chunk;
  }
}

// Priming writes the buckets from the history's end backwards; the plain twin appends the history and enters
// every position. Both then search the same bytes at every position: the matches must be the same, whatever the
// slots per bucket, whatever an earlier stream left in the tables, where the history makes the buffer slide, and
// where it comes in parts.
TEST(MatchFinderPrime, FindsWhatEnteringEveryPositionFinds) {
  struct Case {
    const char* name;
    size_t before;   // bytes of an earlier stream searched first (0: a new finder)
    size_t history;  // at most a chunk
    size_t after;
    size_t parts = 1;  // the history given in this many parts (the ends of earlier pieces)
  };
  const Case cases[] = {
      {"new finder, short history", 0, 3000, 20000},
      {"new finder, a full window", 0, MatchFinder::kChunk, 40000},
      {"after an earlier stream", 50000, 200000, 40000},
      {"history that makes the buffer slide", MatchFinder::kChunk + 100000, MatchFinder::kChunk, 40000},
      {"history shorter than four bytes", 1000, 3, 5000},
      {"history in three parts", 50000, 200001, 40000, 3},
      {"history in two parts that make the buffer slide", MatchFinder::kChunk + 100000, MatchFinder::kChunk, 40000,
       2},
  };
  for (const Input& input : Inputs(MatchFinder::kChunk * 2 + 200000)) {
    for (const Case& c : cases) {
      for (const int slots : {4, 6, MatchFinder::kMaxSlots}) {
        SCOPED_TRACE(std::string(input.name) + ", " + c.name + ", slots " + std::to_string(slots));
        const uint8_t* data = input.data.data();
        MatchFinder primed(slots, 48, MatchFinder::Index::Buckets, slots);
        MatchFinder entered(slots, 48, MatchFinder::Index::Buckets, slots);
        for (MatchFinder* finder : {&primed, &entered}) SearchThrough(*finder, data, c.before);
        const uint8_t* history = data + c.before;
        std::vector<MatchFinder::Part> parts;
        for (size_t i = 0; i < c.parts; i++) {
          const size_t from = c.history * i / c.parts;
          parts.push_back({history + from, c.history * (i + 1) / c.parts - from});
        }
        primed.Prime(parts.data(), parts.size());
        entered.Reset();
        entered.Append(history, c.history);
        entered.InsertUpTo(entered.End());
        // Parts may make the buffer slide at another point than the whole history: the same bytes then lie
        // elsewhere in it, and the searches compare at the same places in the stream.
        ASSERT_EQ(primed.End() - primed.StreamStart(), entered.End() - entered.StreamStart());
        primed.Append(history + c.history, c.after);
        entered.Append(history + c.history, c.after);
        const size_t start = primed.End() - c.after;
        const size_t enteredStart = entered.End() - c.after;
        for (size_t at = 0; start + at + 4 <= primed.End(); at++) {
          const uint32_t most = static_cast<uint32_t>(std::min<size_t>(c.after - at, kNice));
          const MatchCandidate a = primed.FindLongest(start + at, most);
          const MatchCandidate b = entered.FindLongest(enteredStart + at, most);
          ASSERT_TRUE(a.length == b.length && a.distance == b.distance)
              << "at " << at << ": " << a.length << "/" << a.distance << " against " << b.length << "/"
              << b.distance;
        }
      }
    }
  }
}

}  // namespace

namespace {

// Bytes entered only every step-th position are still found by a later repeat of them: from one of its first
// step positions, a match reaches the repeat's end; bytes left out entirely are not found at all.
TEST(MatchFinderSparse, LaterRepeatsFindSparselyEnteredBytes) {
  struct Case {
    MatchFinder::Index index;
    size_t step;  // 0: left out
  };
  const Case cases[] = {{MatchFinder::Index::Trees, 1},  {MatchFinder::Index::Trees, 8},
                        {MatchFinder::Index::Trees, 16}, {MatchFinder::Index::Chains, 8},
                        {MatchFinder::Index::Trees, 0},  {MatchFinder::Index::Chains, 0}};
  const std::vector<uint8_t> sparse = RandomBytes(20000, 31);
  const std::vector<uint8_t> between = RandomBytes(3000, 32);
  constexpr size_t kFrom = 7001, kLength = 200;
  for (const Case& c : cases) {
    MatchFinder finder(48, kNice, c.index);
    finder.Reset();
    finder.Append(sparse.data(), sparse.size());
    if (c.step > 0) {
      finder.EnterSparsely(finder.End(), c.step);
    } else {
      finder.LeaveOut(finder.End());
    }
    std::vector<uint8_t> rest = between;
    rest.insert(rest.end(), sparse.begin() + kFrom, sparse.begin() + kFrom + kLength);
    rest.insert(rest.end(), between.begin(), between.begin() + 100);
    finder.Append(rest.data(), rest.size());
    const size_t repeat = sparse.size() + between.size();
    uint32_t longest = 0;
    for (size_t pos = sparse.size(); pos < repeat + 16; pos++) {
      MatchCandidate found[64];
      const int count = finder.FindAll(pos, kNice, found, 64);
      if (pos < repeat || count == 0) continue;
      const MatchCandidate& best = found[count - 1];
      // A match into the first copy ends where the repeat ends.
      if (pos + best.length == repeat + kLength && best.distance == repeat - kFrom) {
        longest = std::max(longest, best.length);
      }
    }
    const std::string name = (c.index == MatchFinder::Index::Trees ? "trees, step " : "chains, step ") +
                             std::to_string(c.step);
    if (c.step == 0) {
      EXPECT_EQ(longest, 0u) << name;
    } else {
      EXPECT_GE(longest, kLength - (c.step - 1)) << name;
    }
  }
}

}  // namespace
