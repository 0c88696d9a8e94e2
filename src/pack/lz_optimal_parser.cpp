// The cost-based parse of the best level: within a window of positions, the cheapest way to reach each
// position by literals, two-byte matches, recent-distance matches and explicit matches, each priced with the
// code lengths the previous blocks' symbols suggest; the recent distances follow the cheapest path.
#include <math.h>
#include <string.h>

#include <algorithm>
#include <iterator>

#include "pack/lz_parser.h"

namespace {

constexpr size_t kWindow = 4096;
constexpr int kMaxCandidates = 64;
constexpr uint32_t kUnreached = 0xFFFFFFFF;
// The matches of this many positions are gathered once and parsed twice.
constexpr size_t kSegment = 0x10000;
// How much a symbol of the trial parse counts against one of the learned counts.
constexpr uint32_t kTrialWeight = 1;

void PricesOf(const uint32_t* counts, int n, uint32_t* prices) {
  uint64_t total = 0;
  for (int s = 0; s < n; s++) total += counts[s] + 1;
  for (int s = 0; s < n; s++) {
    prices[s] = static_cast<uint32_t>(16.0 * log2(static_cast<double>(total) / (counts[s] + 1)) + 0.5);
  }
}


void CountSymbols(const LzToken* tokens, size_t count, SymbolCounts& counts) {
  for (size_t k = 0; k < count; k++) {
    const LzToken& t = tokens[k];
    switch (t.kind) {
      case TokenKind::Literal: counts.main[t.value]++; break;
      case TokenKind::EntryEnd: case TokenKind::Filter: case TokenKind::Text: break;
      case TokenKind::Short: counts.main[263 + ShortSlotOf(t.distance)]++; break;
      case TokenKind::Recent:
        counts.main[259 + t.value]++;
        counts.recentLength[LengthSlotOf(t.length - 2u)]++;
        break;
      case TokenKind::Match: {
        counts.main[271 + LengthSlotOf(t.length - LengthBonus(t.distance) - 3)]++;
        const int slot = DistanceSlotOf(t.distance);
        counts.distance[slot]++;
        if (slot > 9) counts.low[(t.distance - 1 - kDistance.base[slot]) & 15]++;
        break;
      }
    }
  }
}

// combine(into's count, with's count) for every symbol of the four codes.
template <typename Combine>
void CombineCounts(SymbolCounts& into, const SymbolCounts& with, Combine combine) {
  auto each = [&](uint32_t* a, const uint32_t* b, size_t n) {
    for (size_t s = 0; s < n; s++) combine(a[s], b[s]);
  };
  each(into.main, with.main, std::size(into.main));
  each(into.distance, with.distance, std::size(into.distance));
  each(into.recentLength, with.recentLength, std::size(into.recentLength));
  each(into.low, with.low, std::size(into.low));
}

}  // namespace

void LzParser::LearnPrices(const LzToken* tokens, size_t count) {
  SymbolCounts fresh;
  CountSymbols(tokens, count, fresh);
  // Earlier blocks count an eighth less again with each block: a short block alone would price rare symbols by
  // chance, and in binaries the mix of symbols changes slowly (a faster fade, by half per block, packed 0.4%
  // larger).
  CombineCounts(learned_, fresh, [count](uint32_t& learned, uint32_t added) {
    learned = count == 0 ? 0 : learned * 7 / 8 + added;
  });
  SetPrices(learned_);
}

void LzParser::PriceWithTrial(const LzToken* tokens, size_t count) {
  // The trial parse of the very bytes about to be parsed tells their symbols better than the blocks before, but
  // on its own it is a small sample: it joins the learned counts without changing them.
  SymbolCounts counts;
  CountSymbols(tokens, count, counts);
  CombineCounts(counts, learned_, [](uint32_t& trial, uint32_t learned) { trial = trial * kTrialWeight + learned; });
  SetPrices(counts);
}

void LzParser::SetPrices(const SymbolCounts& counts) {
  PricesOf(counts.main, 299, mainPrice_);
  PricesOf(counts.distance, 60, distancePrice_);
  PricesOf(counts.recentLength, 28, recentLengthPrice_);
  PricesOf(counts.low, 17, lowPrice_);
  for (int b = 0; b < 256; b++) literalPrice_[b] = mainPrice_[b];
  for (uint32_t value = 0; value < std::size(recentLengthTotal_); value++) {
    const int slot = LengthSlotOf(value);
    recentLengthTotal_[value] = recentLengthPrice_[slot] + 16u * kLengthBits[slot];
  }
  for (uint32_t value = 0; value < std::size(matchLengthPrice_); value++) {
    const int slot = LengthSlotOf(value);
    matchLengthPrice_[value] = mainPrice_[271 + slot] + 16u * kLengthBits[slot];
  }
}

size_t LzParser::GatherMatches(MatchFinder& finder, size_t from, size_t to, size_t end) {
  const uint8_t* data = finder.Data();
  if (lastPair_.empty()) lastPair_.assign(size_t(1) << 16, 0);
  gatheredFirst_.clear();
  gathered_.clear();
  pairDistance_.clear();
  MatchCandidate candidates[kMaxCandidates];
  // Each position's two-byte match: the pair of bytes seen shortly before, if any.
  auto notePair = [&](size_t at) {
    uint32_t& pairSlot = lastPair_[data[at] | data[at + 1] << 8];
    const size_t seen = pairSlot;
    pairSlot = static_cast<uint32_t>(at);
    const size_t distance = at - seen;
    const bool near = seen < at && distance <= kMaxShortDistance && seen >= finder.StreamStart() &&
                      data[seen] == data[at] && data[seen + 1] == data[at + 1];
    pairDistance_.push_back(near ? static_cast<uint16_t>(distance) : 0);
    gatheredFirst_.push_back(static_cast<uint32_t>(gathered_.size()));
  };
  size_t at = from;
  while (at < to) {
    notePair(at);
    const uint32_t left = static_cast<uint32_t>(std::min<size_t>(end - at, 260));
    const int found = finder.FindAll(at, left, candidates, kMaxCandidates);
    gathered_.insert(gathered_.end(), candidates, candidates + found);
    const uint32_t longest = found > 0 ? candidates[found - 1].length : 0;
    if (longest < settings_.niceLength) {
      at++;
      continue;
    }
    // A very long match is taken as it is, so the positions it covers are neither searched nor parsed.
    for (size_t k = 1; k < longest; k++) notePair(at + k);
    at += longest;
  }
  gatheredFirst_.push_back(static_cast<uint32_t>(gathered_.size()));
  return at;
}

void LzParser::ParseOptimal(MatchFinder& finder, size_t start, size_t end, std::vector<LzToken>& tokens) {
  size_t pos = start;
  while (pos < end) {
    const size_t gatheredEnd = GatherMatches(finder, pos, std::min(end, pos + kSegment), end);
    // A trial parse with the prices so far, then the real one with prices that know the trial's symbols.
    const Recent before = SaveRecent();
    trial_.clear();
    ParseGathered(finder, pos, gatheredEnd, trial_);
    RestoreRecent(before);
    PriceWithTrial(trial_.data(), trial_.size());
    ParseGathered(finder, pos, gatheredEnd, tokens);
    pos = gatheredEnd;
  }
  finder.InsertUpTo(end);
}

void LzParser::ParseGathered(MatchFinder& finder, size_t from, size_t to, std::vector<LzToken>& tokens) {
  const uint8_t* data = finder.Data();
  if (arrivals_.empty()) arrivals_.resize(kWindow + 1);
  Arrival* arrivals = arrivals_.data();
  size_t pos = from;
  while (pos < to) {
    const size_t span = std::min(to - pos, kWindow);
    for (size_t i = 1; i <= span; i++) arrivals[i].cost = kUnreached;
    arrivals[0].cost = 0;
    memcpy(arrivals[0].recent, recent_, sizeof recent_);
    size_t stop = span;  // where the path ends; earlier when a long match is taken at once
    LzToken longStep{};
    bool haveLongStep = false;
    for (size_t i = 0; i < span; i++) {
      const size_t at = pos + i;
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
      const size_t index = at - from;
      const MatchCandidate* candidates = gathered_.data() + gatheredFirst_[index];
      const int found = static_cast<int>(gatheredFirst_[index + 1] - gatheredFirst_[index]);
      if (found > 0 && candidates[found - 1].length >= settings_.niceLength) {
        // The long match the gathering took: the path ends here and the match follows it.
        stop = i;
        haveLongStep = true;
        longStep = LongStepOf(candidates[found - 1], here.recent);
        break;
      }
      relax(i + 1, here.cost + literalPrice_[data[at]], 1, 0, -1);
      if (left >= 2 && pairDistance_[index] != 0) {
        const uint32_t distance = pairDistance_[index];
        relax(i + 2, arrivals[i].cost + ShortPrice(distance), 2, distance, -1);
      }
      for (int r = 0; r < 4; r++) {
        const uint32_t d = here.recent[r];
        if (d == 0 || d > at - finder.StreamStart()) continue;
        const uint32_t n = MatchFinder::CommonLength(data + at, data + at - d, std::min(left, kMaxRecentLength));
        for (uint32_t length = 2; length <= n; length++) {
          relax(i + length, arrivals[i].cost + RecentPrice(r, length), length, d, r);
        }
      }
      uint32_t covered = 2;
      for (int c = 0; c < found; c++) {
        const MatchCandidate& m = candidates[c];
        const uint32_t reach = std::min(m.length, left);
        const uint32_t distanceCost = arrivals[i].cost + DistancePrice(m.distance);
        const uint32_t shortest = MinMatchLength(m.distance);  // 3 + the distance's length bonus
        for (uint32_t length = std::max(covered + 1, shortest); length <= reach; length++) {
          relax(i + length, distanceCost + matchLengthPrice_[length - shortest], length, m.distance, -1);
        }
        covered = std::max(covered, reach);
      }
    }
    EmitPath(arrivals, stop, data + pos, tokens);
    memcpy(recent_, arrivals[stop].recent, sizeof recent_);
    pos += stop;
    if (haveLongStep) {
      TakeLongStep(longStep, tokens);
      pos += longStep.length;
    }
  }
}

uint32_t LzParser::RecentPrice(int index, uint32_t length) const {
  return mainPrice_[259 + index] + recentLengthTotal_[length - 2];
}

uint32_t LzParser::ShortPrice(uint32_t distance) const {
  const int slot = ShortSlotOf(distance);
  return mainPrice_[263 + slot] + 16u * kShortBits[slot];
}

uint32_t LzParser::DistancePrice(uint32_t distance) const {
  const int slot = DistanceSlotOf(distance);
  const int bits = kDistance.bits[slot];
  const uint32_t price = distancePrice_[slot];
  if (slot <= 9) return price + 16u * static_cast<uint32_t>(bits);
  return price + 16u * static_cast<uint32_t>(bits - 4) + lowPrice_[(distance - 1 - kDistance.base[slot]) & 15];
}

LzToken LzParser::LongStepOf(const MatchCandidate& m, const uint32_t* recent) const {
  // A recent-distance match where one of the path's distances gives it.
  int recentIndex = -1;
  for (int r = 0; r < 4 && recentIndex < 0; r++) {
    if (recent[r] == m.distance && m.length <= kMaxRecentLength) recentIndex = r;
  }
  return {m.distance, static_cast<uint16_t>(m.length), recentIndex >= 0 ? TokenKind::Recent : TokenKind::Match,
          static_cast<uint8_t>(recentIndex >= 0 ? recentIndex : 0)};
}

void LzParser::EmitPath(const Arrival* arrivals, size_t stop, const uint8_t* data, std::vector<LzToken>& tokens) {
  // Walk the cheapest path back, then emit it forwards.
  steps_.clear();
  for (size_t i = stop; i > 0; i -= arrivals[i].length) steps_.push_back(i);
  for (size_t k = steps_.size(); k-- > 0;) {
    const Arrival& a = arrivals[steps_[k]];
    const size_t from = steps_[k] - a.length;
    if (a.length == 1 && a.distance == 0) {
      tokens.push_back({0, 1, TokenKind::Literal, data[from]});
    } else if (a.recentIndex >= 0) {
      tokens.push_back({a.distance, static_cast<uint16_t>(a.length), TokenKind::Recent,
                        static_cast<uint8_t>(a.recentIndex)});
    } else {
      const TokenKind kind = a.length == 2 ? TokenKind::Short : TokenKind::Match;
      tokens.push_back({a.distance, static_cast<uint16_t>(a.length), kind, 0});
    }
  }
}

void LzParser::TakeLongStep(const LzToken& step, std::vector<LzToken>& tokens) {
  tokens.push_back(step);
  if (step.kind == TokenKind::Recent) {
    for (int k = step.value; k > 0; k--) recent_[k] = recent_[k - 1];
  } else {
    recent_[3] = recent_[2];
    recent_[2] = recent_[1];
    recent_[1] = recent_[0];
  }
  recent_[0] = step.distance;
}
