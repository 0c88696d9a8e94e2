/*
 * Parse turns the data into literals, explicit matches and matches at recent distances.
 * EncodeLzSample cuts these tokens into blocks, counts each block's symbols, fits code lengths to
 * the counts and writes the tokens through LzStreamBuilder. The counting pass must choose the same
 * symbols as the builder does later, because a symbol that was not counted has no code. Parse's
 * four recent distances must also move as the builder's do, since a recent token holds only an
 * index into them.
 */
#include "lz_sample_encoder.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <queue>
#include <utility>

#include "lz_stream_builder.h"
#include "unpack/lz_tables.h"

namespace {

int LengthSlot(uint32_t value) {
  int slot = 27;
  while (kLengthBase[slot] > value) slot--;
  return slot;
}

int DistanceSlot(uint32_t distance) {
  int slot = 59;
  while (kDistance.base[slot] + 1 > distance) slot--;
  return slot;
}

// Distant matches are coded shorter by this much: 10 bytes at distance 0x40000 have a bonus of 2
// and are coded as 10 - 2 - 3 = 5.
uint32_t Bonus(uint32_t distance) { return (distance >= 0x2000) + (distance >= 0x40000); }

struct Token {
  enum Kind : uint8_t { Literal, Match, Recent } kind;
  uint8_t byte = 0;
  uint8_t recentIndex = 0;
  uint32_t length = 0;
  uint32_t distance = 0;
};

constexpr uint32_t kMinMatch = 4;
constexpr int kChainDepth = 24;
constexpr int kHashBits = 16;

uint32_t Hash(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return (v * 2654435761u) >> (32 - kHashBits);
}

// The two ranges may overlap, so a run of one byte matches itself at distance 1. The caller's
// limit must keep a inside the data.
uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
  uint32_t n = 0;
  while (n < limit && a[n] == b[n]) n++;
  return n;
}

// Greedy parse; recent distances are tried first and win unless an explicit match is clearly longer.
std::vector<Token> Parse(const std::vector<uint8_t>& data, uint32_t maxDistance) {
  const size_t size = data.size();
  std::vector<Token> tokens;
  // head holds the newest position for each hash and prev links each position to the one before it
  // with the same hash; -1 ends a chain. Positions are kept as int32_t, which bounds the data
  // size.
  std::vector<int32_t> head(size_t(1) << kHashBits, -1);
  std::vector<int32_t> prev(size, -1);
  uint32_t recent[4] = {};
  auto insert = [&](size_t pos) {
    // The last three positions have too few bytes to hash.
    if (pos + 4 > size) return;
    const uint32_t h = Hash(&data[pos]);
    prev[pos] = head[h];
    head[h] = static_cast<int32_t>(pos);
  };
  size_t pos = 0;
  while (pos < size) {
    // The cap is above the longest match, 258 + 2, so it shortens none; it keeps the value within
    // 32 bits.
    const uint32_t left = static_cast<uint32_t>(std::min<size_t>(size - pos, 300));
    uint32_t recentLength = 0;
    int recentIndex = 0;
    for (int i = 0; i < 4; i++) {
      const uint32_t d = recent[i];
      if (d == 0 || d > pos) continue;
      // A recent match is coded as its length less 2 and an explicit one as its length less 3 and
      // the bonus, so the limits of 257 and 258 plus bonus both give at most 255.
      const uint32_t n = MatchLength(&data[pos], &data[pos - d], std::min<uint32_t>(left, 257));
      if (n > recentLength) {
        recentLength = n;
        recentIndex = i;
      }
    }
    uint32_t bestLength = 0, bestDistance = 0;
    if (left >= kMinMatch) {
      int32_t candidate = head[Hash(&data[pos])];
      for (int depth = 0; depth < kChainDepth && candidate >= 0; depth++, candidate = prev[candidate]) {
        const uint32_t d = static_cast<uint32_t>(pos - static_cast<size_t>(candidate));
        // Chains run from new to old, so every later candidate is farther still.
        if (d > maxDistance) break;
        const uint32_t n = MatchLength(&data[pos], &data[candidate], std::min<uint32_t>(left, 258 + Bonus(d)));
        // The minimum grows with the distance: 4 bytes are enough below 0x2000, 5 are needed from
        // there and 6 from 0x40000. Among equal lengths the nearest stays.
        if (n >= kMinMatch + Bonus(d) && n > bestLength) {
          bestLength = n;
          bestDistance = d;
        }
      }
    }
    Token t{};
    // A recent match needs no distance bits, so it may be up to two bytes shorter: 10 beats an
    // explicit 12 but loses to 13.
    if (recentLength >= 3 && recentLength + 2 >= bestLength) {
      t.kind = Token::Recent;
      t.recentIndex = static_cast<uint8_t>(recentIndex);
      t.length = recentLength;
      const uint32_t d = recent[recentIndex];
      // The distance used moves to the front: with index 2, {a, b, c, d} becomes {c, a, b, d}.
      for (int k = recentIndex; k > 0; k--) recent[k] = recent[k - 1];
      recent[0] = d;
    } else if (bestLength > 0) {
      t.kind = Token::Match;
      t.length = bestLength;
      t.distance = bestDistance;
      for (int k = 3; k > 0; k--) recent[k] = recent[k - 1];
      recent[0] = bestDistance;
    } else {
      t.kind = Token::Literal;
      t.byte = data[pos];
      t.length = 1;
    }
    tokens.push_back(t);
    // Positions inside a match are entered too, so later matches can start there. This comes after
    // the search, so a position never finds itself.
    for (uint32_t k = 0; k < t.length; k++) insert(pos + k);
    pos += t.length;
  }
  return tokens;
}

}  // namespace

std::vector<uint8_t> HuffmanLengths(const std::vector<uint64_t>& counts, int maxLength) {
  const size_t n = counts.size();
  std::vector<uint8_t> lengths(n, 0);
  std::vector<uint64_t> weights = counts;
  size_t used = 0;
  for (uint64_t c : counts) used += c != 0;
  if (used == 0) return lengths;
  // A lone symbol would be the root of its tree at depth 0 and get no bits.
  if (used == 1) {
    for (size_t s = 0; s < n; s++)
      if (counts[s] != 0) lengths[s] = 1;
    return lengths;
  }
  for (;;) {
    // Nodes 0..n-1 are the symbols; parents follow.
    std::vector<size_t> parent(2 * n, SIZE_MAX);
    using Item = std::pair<uint64_t, int>;
    // Equal weights are ordered by node number, so the same counts always give the same lengths.
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    for (size_t s = 0; s < n; s++)
      if (weights[s] != 0) queue.push({weights[s], static_cast<int>(s)});
    int next = static_cast<int>(n);
    while (queue.size() > 1) {
      const Item a = queue.top();
      queue.pop();
      const Item b = queue.top();
      queue.pop();
      parent[static_cast<size_t>(a.second)] = static_cast<size_t>(next);
      parent[static_cast<size_t>(b.second)] = static_cast<size_t>(next);
      queue.push({a.first + b.first, next++});
    }
    int longest = 0;
    for (size_t s = 0; s < n; s++) {
      if (weights[s] == 0) continue;
      int depth = 0;
      for (size_t k = s; parent[k] != SIZE_MAX; k = parent[k]) depth++;
      lengths[s] = static_cast<uint8_t>(depth);
      longest = std::max(longest, depth);
    }
    // Otherwise the tree is built again from halved weights. Used symbols keep a weight of at
    // least 1, and 9 goes to 5, 3 and then 1; with all weights equal the tree is as flat as it can
    // be. maxLength must allow that tree, which takes 9 bits for 299 symbols.
    if (longest <= maxLength) return lengths;
    // Flatter weights give a shallower tree.
    for (uint64_t& w : weights)
      if (w != 0) w = (w >> 1) | 1;
  }
}

std::vector<uint8_t> EncodeLzSample(const std::vector<uint8_t>& data, size_t blockSymbols, uint32_t maxDistance,
                                    LzSampleStats* stats) {
  const std::vector<Token> tokens = Parse(data, maxDistance);
  LzStreamBuilder builder;
  LzSampleStats counted;
  // Empty data still gets one block, with tables and the end code. blockSymbols must not be 0, or
  // first would stay in place.
  for (size_t first = 0; first < tokens.size() || first == 0; first += blockSymbols) {
    const size_t last = std::min(tokens.size(), first + blockSymbols);
    std::vector<uint64_t> mainCounts(299), distanceCounts(60), lowCounts(17), lengthCounts(28);
    mainCounts[256] = 1;  // the code that ends the block
    for (size_t i = first; i < last; i++) {
      const Token& t = tokens[i];
      if (t.kind == Token::Literal) {
        mainCounts[t.byte]++;
      } else if (t.kind == Token::Recent) {
        mainCounts[259 + t.recentIndex]++;
        lengthCounts[static_cast<size_t>(LengthSlot(t.length - 2))]++;
      } else {
        mainCounts[static_cast<size_t>(271 + LengthSlot(t.length - Bonus(t.distance) - 3))]++;
        const int slot = DistanceSlot(t.distance);
        distanceCounts[static_cast<size_t>(slot)]++;
        // Only slots above 9 send the low four bits as a symbol. Symbol 16, the repeat mark, is
        // not counted because the matches below use explicit low values.
        if (slot > 9) lowCounts[(t.distance - 1 - kDistance.base[slot]) & 15]++;
      }
    }
    std::vector<uint8_t> lengths;
    for (const std::vector<uint64_t>* counts : {&mainCounts, &distanceCounts, &lowCounts, &lengthCounts}) {
      const std::vector<uint8_t> part = HuffmanLengths(*counts, 15);
      lengths.insert(lengths.end(), part.begin(), part.end());
    }
    // This symbol still uses the old block's codes, so it must be written before Tables replaces
    // them.
    if (first != 0) builder.NewTables();
    builder.Tables(lengths, false, true);
    counted.blocks++;
    for (size_t i = first; i < last; i++) {
      const Token& t = tokens[i];
      if (t.kind == Token::Literal) {
        builder.Literal(t.byte);
        counted.literals++;
      } else if (t.kind == Token::Recent) {
        builder.RecentMatch(t.recentIndex, t.length);
        counted.recentMatches++;
      } else {
        builder.Match(t.length, t.distance);
        counted.matches++;
      }
    }
    if (last == tokens.size()) break;
  }
  builder.EndOfEntry(false);
  if (builder.Expected() != data) {
    fprintf(stderr, "EncodeLzSample: the stream does not decode to the data\n");
    abort();
  }
  if (stats != nullptr) *stats = counted;
  return builder.Finish(64);
}
