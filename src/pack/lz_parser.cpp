#include "pack/lz_parser.h"

#include <string.h>

#include <algorithm>

#include "pack/huffman_code.h"

namespace {

// Rough costs in bits for the greedy and lazy levels: a literal of typical data, and the codes of matches.
constexpr int kLiteralBits = 6;
constexpr int kRecentBits = 7;
constexpr int kMatchBits = 12;
// The positions entered at each end of a long match at the fast levels. Entering the rest would push older
// positions out of their buckets for copies of what the match copied (a run of a short pattern fills its bucket
// with itself) and cost an insertion each: binaries pack smaller without them, text 0.3% larger.
constexpr size_t kLongMatchEndsEntered = 4;

int DistanceBits(uint32_t distance) { return kDistance.bits[DistanceSlotOf(distance)]; }

int LengthBits(uint32_t value) { return kLengthBits[LengthSlotOf(value)]; }

int RecentGain(uint32_t length) { return static_cast<int>(length) * kLiteralBits - kRecentBits - LengthBits(length - 2); }

int MatchGain(uint32_t length, uint32_t distance) {
  return static_cast<int>(length) * kLiteralBits - kMatchBits - DistanceBits(distance) -
         LengthBits(length - LengthBonus(distance) - 3);
}

}  // namespace

ParseSettings ParseSettingsOfLevel(int level) {
  ParseSettings s;
  switch (level) {
    case 1: s.bucketSlots = 4; s.chainDepth = 4; s.niceLength = 16; s.lazySteps = 0; s.skipUnmatched = true; break;
    case 2: s.bucketSlots = 6; s.chainDepth = 6; s.niceLength = 24; s.lazySteps = 1; s.lazyBelow = 8; s.skipUnmatched = true; break;
    case 3: s.bucketSlots = 8; s.chainDepth = 12; s.niceLength = 48; s.lazySteps = 1; s.lazyBelow = 20; s.skipUnmatched = true; break;
    case 4: s.chainDepth = 32; s.niceLength = 96; s.lazySteps = 2; s.lazyBelow = 96; break;
    default: s.chainDepth = 48; s.niceLength = 258; s.lazySteps = 2; s.lazyBelow = 258; s.optimal = true; s.trees = true; break;
  }
  if (s.bucketSlots > 0) s.enterWholeUpTo = 32;
  return s;
}

LzParser::LzParser(const ParseSettings& settings) : settings_(settings) {
  Reset();
  LearnPrices(nullptr, 0);
}

void LzParser::Reset() { memset(recent_, 0, sizeof recent_); }

LzParser::Choice LzParser::BestAt(MatchFinder& finder, size_t pos, size_t end) {
  Choice best{0, 0, -1, 0};
  const uint8_t* data = finder.Data();
  const uint32_t left = static_cast<uint32_t>(std::min<size_t>(end - pos, 260));
  if (left < 2) return best;
  for (int i = 0; i < 4; i++) {
    const uint32_t d = recent_[i];
    if (d == 0 || d > pos - finder.StreamStart()) continue;
    // Most recent distances fail at once: two bytes are checked before the comparison proper.
    if (data[pos] != data[pos - d] || data[pos + 1] != data[pos + 1 - d]) continue;
    const uint32_t n = MatchFinder::CommonLength(data + pos, data + pos - d, std::min(left, kMaxRecentLength));
    if (n < 2) continue;
    const int gain = RecentGain(n);
    if (gain > best.gain) best = {n, d, i, gain};
  }
  const MatchCandidate found = finder.FindLongest(pos, left);
  if (found.length > 0) {
    const int gain = MatchGain(found.length, found.distance);
    if (gain > best.gain) best = {found.length, found.distance, -1, gain};
  }
  return best;
}

void LzParser::Take(const Choice& choice, const uint8_t* data, size_t pos, std::vector<LzToken>& tokens) {
  if (choice.length == 0) {
    tokens.push_back({0, 1, TokenKind::Literal, data[pos]});
    return;
  }
  if (choice.recentIndex >= 0) {
    const int i = choice.recentIndex;
    tokens.push_back({choice.distance, static_cast<uint16_t>(choice.length), TokenKind::Recent, static_cast<uint8_t>(i)});
    for (int k = i; k > 0; k--) recent_[k] = recent_[k - 1];
    recent_[0] = choice.distance;
    return;
  }
  const TokenKind kind = choice.length == 2 ? TokenKind::Short : TokenKind::Match;
  tokens.push_back({choice.distance, static_cast<uint16_t>(choice.length), kind, 0});
  recent_[3] = recent_[2];
  recent_[2] = recent_[1];
  recent_[1] = recent_[0];
  recent_[0] = choice.distance;
}

void LzParser::ParseLazy(MatchFinder& finder, size_t start, size_t end, std::vector<LzToken>& tokens) {
  const uint8_t* data = finder.Data();
  size_t pos = start;
  Choice current = BestAt(finder, pos, end);
  uint32_t misses = 0;
  while (pos < end) {
    if (current.gain <= 0) {
      // Data that keeps finding nothing is searched at every 2nd, 3rd ... position, as incompressible parts
      // would otherwise cost a full search per byte.
      misses++;
      const size_t step = settings_.skipUnmatched ? std::min<size_t>(1 + (misses >> 6), 8) : 1;
      for (size_t k = 0; k < step && pos < end; k++, pos++) Take(Choice{0, 0, -1, 0}, data, pos, tokens);
      // Only the positions searched are entered: a repeat of such data is still found from them.
      if (step > 1) {
        finder.InsertUpTo(pos - step + 1);
        finder.SkipTo(pos);
      }
      if (pos < end) current = BestAt(finder, pos, end);
      continue;
    }
    misses = 0;
    // A better match one or two bytes on wins over this one (a literal is sent meanwhile).
    bool deferred = false;
    if (current.length < settings_.lazyBelow) {
      for (int step = 1; step <= settings_.lazySteps && pos + static_cast<size_t>(step) < end; step++) {
        const Choice next = BestAt(finder, pos + static_cast<size_t>(step), end);
        if (next.gain > current.gain + kLiteralBits * step) {
          for (int k = 0; k < step; k++) Take(Choice{0, 0, -1, 0}, data, pos + static_cast<size_t>(k), tokens);
          pos += static_cast<size_t>(step);
          current = next;
          deferred = true;
          break;
        }
      }
    }
    if (deferred) continue;
    Take(current, data, pos, tokens);
    if (current.length > settings_.enterWholeUpTo) {
      finder.InsertUpTo(pos + kLongMatchEndsEntered);
      finder.SkipTo(pos + current.length - kLongMatchEndsEntered);
    }
    pos += current.length;
    if (pos < end) current = BestAt(finder, pos, end);
  }
  finder.InsertUpTo(end);
}

namespace {

// Mostly printable bytes. On such text the lazy parse with deep chains packs smaller than the cost-based one,
// whose single cheapest path per position loses the recent distances that long repeated passages live on.
bool LooksLikeText(const uint8_t* data, size_t size) {
  size_t printable = 0;
  for (size_t i = 0; i < size; i++) {
    const uint8_t b = data[i];
    printable += (b >= 0x20 && b < 0x7F) || b == '\n' || b == '\r' || b == '\t' || b >= 0xC0;
  }
  return printable * 10 >= size * 9;
}

}  // namespace

void LzParser::Parse(MatchFinder& finder, size_t start, size_t end, std::vector<LzToken>& tokens) {
  if (settings_.optimal && !LooksLikeText(finder.Data() + start, end - start)) {
    ParseOptimal(finder, start, end, tokens);
  } else {
    ParseLazy(finder, start, end, tokens);
  }
}
