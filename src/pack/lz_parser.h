// Chooses the tokens for a range of the match finder's buffer: greedy or lazy matching, or a cost-based
// optimal parse. The parser keeps the decoder's recent distances so that it can reuse them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "pack/lz_token.h"
#include "pack/match_finder.h"

struct ParseSettings {
  int chainDepth = 24;
  int bucketSlots = 0;  // the fast levels search buckets of this many latest positions instead of chains
  uint32_t niceLength = 64;
  int lazySteps = 1;     // 0 greedy; 1 or 2 positions tried ahead before a match is taken
  uint32_t lazyBelow = 64;  // a match this long is taken at once
  bool skipUnmatched = false;  // long runs without matches are searched ever more sparsely
  // With buckets, a match longer than this enters only its first and last few positions.
  uint32_t enterWholeUpTo = UINT32_MAX;
  bool optimal = false;  // cost-based parse with prices from the previous block's symbols
  bool trees = false;    // binary trees instead of hash chains (the optimal parse searches every position once)
};

// Settings of the levels 1 (fastest) to 5 (best).
ParseSettings ParseSettingsOfLevel(int level);

// How often each symbol of the LZ codes was used.
struct SymbolCounts {
  uint32_t main[299] = {};
  uint32_t distance[60] = {};
  uint32_t recentLength[28] = {};
  uint32_t low[17] = {};
};

class LzParser {
 public:
  explicit LzParser(const ParseSettings& settings);

  // A non-solid start: no recent distances.
  void Reset();
  // Parses [start, end) of the finder's buffer; matches never reach past end.
  void Parse(MatchFinder& finder, size_t start, size_t end, std::vector<LzToken>& tokens);
  // The recent distances: a piece parsed and then coded otherwise (PPM) leaves the decoder's as they were.
  struct Recent {
    uint32_t distances[4];
  };
  Recent SaveRecent() const { return {{recent_[0], recent_[1], recent_[2], recent_[3]}}; }
  void RestoreRecent(const Recent& saved) {
    for (int i = 0; i < 4; i++) recent_[i] = saved.distances[i];
  }
  // Learns symbol prices from tokens already chosen (the optimal parse prices the next ones with them).
  void LearnPrices(const LzToken* tokens, size_t count);
  // Only the optimal parse uses prices: the greedy and lazy ones weigh matches by fixed costs.
  bool UsesPrices() const { return settings_.optimal; }

 private:
  struct Choice {
    uint32_t length;
    uint32_t distance;
    int recentIndex;  // -1 for an explicit match
    int gain;         // bits saved against literals, estimated
  };
  Choice BestAt(MatchFinder& finder, size_t pos, size_t end);
  void Take(const Choice& choice, const uint8_t* data, size_t pos, std::vector<LzToken>& tokens);
  void ParseLazy(MatchFinder& finder, size_t start, size_t end, std::vector<LzToken>& tokens);
  void ParseOptimal(MatchFinder& finder, size_t start, size_t end, std::vector<LzToken>& tokens);
  // The optimal parse searches each position once and parses the gathered matches twice: [from, to) of the
  // buffer, where a long match taken at once may carry the end past `to` (the position returned).
  size_t GatherMatches(MatchFinder& finder, size_t from, size_t to, size_t end);
  void ParseGathered(MatchFinder& finder, size_t from, size_t to, std::vector<LzToken>& tokens);
  void PriceWithTrial(const LzToken* tokens, size_t count);
  void SetPrices(const SymbolCounts& counts);

  // The cheapest way found to reach one position of the optimal parse's window.
  struct Arrival {
    uint32_t cost;
    uint32_t length;  // of the step that arrives here; 1 with distance 0 for a literal
    uint32_t distance;
    int8_t recentIndex;
    uint32_t recent[4];  // the recent distances after the step
  };
  // The prices of a recent-distance match, a two-byte match, and a match's distance (its length's price is
  // matchLengthPrice_[length - LengthBonus(distance) - 3]), in 1/16 bit.
  uint32_t RecentPrice(int index, uint32_t length) const;
  uint32_t ShortPrice(uint32_t distance) const;
  uint32_t DistancePrice(uint32_t distance) const;
  // The long match the gathering took, as the token that follows the path.
  LzToken LongStepOf(const MatchCandidate& m, const uint32_t* recent) const;
  // The tokens of the cheapest path to stop; data is the window's first byte.
  void EmitPath(const Arrival* arrivals, size_t stop, const uint8_t* data, std::vector<LzToken>& tokens);
  // The long match after the path, with the recent distances it moves.
  void TakeLongStep(const LzToken& step, std::vector<LzToken>& tokens);

  ParseSettings settings_;
  uint32_t recent_[4] = {};
  // The optimal parse's two-byte matches: per pair of bytes, the latest buffer position it was seen at (checked
  // before use, so positions left from an earlier buffer content do no harm).
  std::vector<uint32_t> lastPair_;
  // Prices in 1/16 bit.
  uint32_t literalPrice_[256];
  uint32_t mainPrice_[299];
  uint32_t distancePrice_[60];
  uint32_t recentLengthPrice_[28];
  uint32_t lowPrice_[17];
  // The parse prices every length of every match it finds: the lengths' prices (their symbol and extra bits)
  // are tabled whenever the prices change. Recent: by length - 2; matches: by length - bonus - 3.
  uint32_t recentLengthTotal_[kMaxRecentLength - 1];
  uint32_t matchLengthPrice_[256];
  // Symbol counts of the blocks so far, the older ones weighing less.
  SymbolCounts learned_;
  // The gathered matches: per position of the segment, its first candidate in gathered_ (one more entry
  // closes the last) and the distance of its two-byte match (0: none).
  std::vector<MatchCandidate> gathered_;
  std::vector<uint32_t> gatheredFirst_;
  std::vector<uint16_t> pairDistance_;
  std::vector<LzToken> trial_;
  std::vector<Arrival> arrivals_;
  std::vector<size_t> steps_;
};
