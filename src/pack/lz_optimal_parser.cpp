// The cost-based parse of the best level: within a window of positions, the cheapest way to reach each
// position by literals, two-byte matches, recent-distance matches and explicit matches, each priced with the
// code lengths the previous blocks' symbols suggest; the recent distances follow the cheapest path.
#include <math.h>
#include <string.h>

#include <algorithm>

#include "pack/lz_parser.h"

namespace {

constexpr size_t kWindow = 4096;
constexpr int kMaxCandidates = 64;
constexpr uint32_t kUnreached = 0xFFFFFFFF;

struct Arrival {
  uint32_t cost;
  uint32_t length;    // of the step that arrives here; 1 with distance 0 for a literal
  uint32_t distance;
  int8_t recentIndex;
  uint32_t recent[4];  // the recent distances after the step
};

void PricesOf(const uint32_t* counts, int n, uint32_t* prices) {
  uint64_t total = 0;
  for (int s = 0; s < n; s++) total += counts[s] + 1;
  for (int s = 0; s < n; s++) {
    prices[s] = static_cast<uint32_t>(16.0 * log2(static_cast<double>(total) / (counts[s] + 1)) + 0.5);
  }
}

}  // namespace

void LzParser::LearnPrices(const LzToken* tokens, size_t count) {
  uint32_t main[299] = {}, distance[60] = {}, recentLength[28] = {}, low[17] = {};
  for (size_t k = 0; k < count; k++) {
    const LzToken& t = tokens[k];
    switch (t.kind) {
      case TokenKind::Literal: main[t.value]++; break;
      case TokenKind::EntryEnd: case TokenKind::Filter: break;
      case TokenKind::Short: main[263 + ShortSlotOf(t.distance)]++; break;
      case TokenKind::Recent:
        main[259 + t.value]++;
        recentLength[LengthSlotOf(t.length - 2u)]++;
        break;
      case TokenKind::Match: {
        main[271 + LengthSlotOf(t.length - LengthBonus(t.distance) - 3)]++;
        const int slot = DistanceSlotOf(t.distance);
        distance[slot]++;
        if (slot > 9) low[(t.distance - 1 - kDistance.base[slot]) & 15]++;
        break;
      }
    }
  }
  // Earlier blocks count an eighth less again with each block: a short block alone would price rare symbols by
  // chance, and in binaries the mix of symbols changes slowly (a faster fade, by half per block, packed 0.4%
  // larger).
  auto blend = [&](uint32_t* fresh, uint32_t* learned, int n) {
    for (int s = 0; s < n; s++) {
      learned[s] = count == 0 ? 0 : learned[s] * 7 / 8 + fresh[s];
      fresh[s] = learned[s];
    }
  };
  blend(main, learnedMain_, 299);
  blend(distance, learnedDistance_, 60);
  blend(recentLength, learnedRecentLength_, 28);
  blend(low, learnedLow_, 17);
  PricesOf(main, 299, mainPrice_);
  PricesOf(distance, 60, distancePrice_);
  PricesOf(recentLength, 28, recentLengthPrice_);
  PricesOf(low, 17, lowPrice_);
  for (int b = 0; b < 256; b++) literalPrice_[b] = mainPrice_[b];
}

void LzParser::ParseOptimal(MatchFinder& finder, size_t start, size_t end, std::vector<LzToken>& tokens) {
  const uint8_t* data = finder.Data();
  std::vector<Arrival> arrivals(kWindow + 1);
  MatchCandidate candidates[kMaxCandidates];
  auto recentPrice = [&](int index, uint32_t length) {
    const uint32_t value = length - 2;
    const int slot = LengthSlotOf(value);
    return mainPrice_[259 + index] + recentLengthPrice_[slot] + 16u * kLengthBits[slot];
  };
  auto shortPrice = [&](uint32_t distance) {
    const int slot = ShortSlotOf(distance);
    return mainPrice_[263 + slot] + 16u * kShortBits[slot];
  };
  if (lastPair_.empty()) lastPair_.assign(size_t(1) << 16, 0);
  auto matchPrice = [&](uint32_t length, uint32_t distance) {
    const int lengthSlot = LengthSlotOf(length - LengthBonus(distance) - 3);
    const int slot = DistanceSlotOf(distance);
    const int bits = kDistance.bits[slot];
    uint32_t price = mainPrice_[271 + lengthSlot] + 16u * kLengthBits[lengthSlot] + distancePrice_[slot];
    if (slot <= 9) return price + 16u * static_cast<uint32_t>(bits);
    return price + 16u * static_cast<uint32_t>(bits - 4) + lowPrice_[(distance - 1 - kDistance.base[slot]) & 15];
  };

  size_t pos = start;
  while (pos < end) {
    const size_t span = std::min(end - pos, kWindow);
    for (size_t i = 1; i <= span; i++) arrivals[i].cost = kUnreached;
    arrivals[0].cost = 0;
    memcpy(arrivals[0].recent, recent_, sizeof recent_);
    size_t stop = span;  // where the path ends; earlier when a long match is taken at once
    LzToken longStep{};
    bool haveLongStep = false;
    for (size_t i = 0; i < span; i++) {
      const size_t at = pos + i;
      uint32_t& pairSlot = lastPair_[data[at] | data[at + 1] << 8];
      const uint32_t seen = pairSlot;
      pairSlot = static_cast<uint32_t>(at);
      const Arrival& here = arrivals[i];
      if (here.cost == kUnreached) continue;
      const uint32_t left = static_cast<uint32_t>(std::min<size_t>(span - i, 260));
      auto relax = [&](size_t target, uint32_t cost, uint32_t length, uint32_t distance, int recentIndex) {
        Arrival& there = arrivals[target];
        if (cost >= there.cost) return;
        there.cost = cost;
        there.length = length;
        there.distance = distance;
        there.recentIndex = static_cast<int8_t>(recentIndex);
        const uint32_t* r = arrivals[i].recent;
        if (length == 1 && distance == 0) {
          memcpy(there.recent, r, sizeof there.recent);
        } else if (recentIndex >= 0) {
          there.recent[0] = distance;
          for (int k = 1; k < 4; k++) there.recent[k] = k <= recentIndex ? r[k - 1] : r[k];
        } else {
          there.recent[0] = distance;
          there.recent[1] = r[0];
          there.recent[2] = r[1];
          there.recent[3] = r[2];
        }
      };
      relax(i + 1, here.cost + literalPrice_[data[at]], 1, 0, -1);
      if (left >= 2) {
        // A pair of bytes seen shortly before: the two-byte match symbols.
        const size_t distance = at - seen;
        if (seen < at && distance <= kMaxShortDistance && seen >= finder.StreamStart() &&
            data[seen] == data[at] && data[seen + 1] == data[at + 1]) {
          relax(i + 2, arrivals[i].cost + shortPrice(uint32_t(distance)), 2, uint32_t(distance), -1);
        }
      }
      uint32_t longest = 0;
      uint32_t longestDistance = 0;
      int longestRecent = -1;
      for (int r = 0; r < 4; r++) {
        const uint32_t d = here.recent[r];
        if (d == 0 || d > at - finder.StreamStart()) continue;
        const uint32_t n = MatchFinder::CommonLength(data + at, data + at - d, std::min(left, kMaxRecentLength));
        for (uint32_t length = 2; length <= n; length++) {
          relax(i + length, arrivals[i].cost + recentPrice(r, length), length, d, r);
        }
        if (n > longest) {
          longest = n;
          longestDistance = d;
          longestRecent = r;
        }
      }
      const int found = finder.FindAll(at, left, candidates, kMaxCandidates);
      uint32_t covered = 2;
      for (int c = 0; c < found; c++) {
        const MatchCandidate& m = candidates[c];
        for (uint32_t length = std::max(covered + 1, MinMatchLength(m.distance)); length <= m.length; length++) {
          relax(i + length, arrivals[i].cost + matchPrice(length, m.distance), length, m.distance, -1);
        }
        covered = std::max(covered, m.length);
        if (m.length > longest) {
          longest = m.length;
          longestDistance = m.distance;
          longestRecent = -1;
        }
      }
      if (longest >= settings_.niceLength) {
        // A very long match is taken as it is: the path ends here and the match follows it.
        stop = i;
        haveLongStep = true;
        longStep = {longestDistance, static_cast<uint16_t>(longest),
                    longestRecent >= 0 ? TokenKind::Recent : TokenKind::Match,
                    static_cast<uint8_t>(longestRecent >= 0 ? longestRecent : 0)};
        break;
      }
    }
    // Walk the cheapest path back, then emit it forwards.
    std::vector<size_t> steps;
    for (size_t i = stop; i > 0; i -= arrivals[i].length) steps.push_back(i);
    for (size_t k = steps.size(); k-- > 0;) {
      const Arrival& a = arrivals[steps[k]];
      const size_t from = steps[k] - a.length;
      if (a.length == 1 && a.distance == 0) {
        tokens.push_back({0, 1, TokenKind::Literal, data[pos + from]});
      } else if (a.recentIndex >= 0) {
        tokens.push_back({a.distance, static_cast<uint16_t>(a.length), TokenKind::Recent,
                          static_cast<uint8_t>(a.recentIndex)});
      } else {
        const TokenKind kind = a.length == 2 ? TokenKind::Short : TokenKind::Match;
        tokens.push_back({a.distance, static_cast<uint16_t>(a.length), kind, 0});
      }
    }
    memcpy(recent_, arrivals[stop].recent, sizeof recent_);
    pos += stop;
    if (haveLongStep) {
      tokens.push_back(longStep);
      const uint32_t d = longStep.distance;
      if (longStep.kind == TokenKind::Recent) {
        for (int k = longStep.value; k > 0; k--) recent_[k] = recent_[k - 1];
      } else {
        recent_[3] = recent_[2];
        recent_[2] = recent_[1];
        recent_[1] = recent_[0];
      }
      recent_[0] = d;
      pos += longStep.length;
    }
  }
  finder.InsertUpTo(end);
}
