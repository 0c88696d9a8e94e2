// The fast levels' parse enters only the ends of a long match into the buckets: the copies of a short pattern
// that a long match runs over do not push the older positions of that pattern out of its bucket.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pack/lz_parser.h"
#include "pack/lz_token.h"
#include "pack/match_finder.h"

namespace {

void AppendRandom(std::vector<uint8_t>& out, size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  for (size_t i = 0; i < size; i++) out.push_back(static_cast<uint8_t>(random()));
}

struct Parsed {
  std::vector<LzToken> tokens;
  std::vector<size_t> starts;  // where each token starts in the data
};

Parsed Parse(const ParseSettings& settings, const std::vector<uint8_t>& data) {
  MatchFinder finder(settings.chainDepth, settings.niceLength, MatchFinder::Index::Buckets, settings.bucketSlots);
  LzParser parser(settings);
  finder.Reset();
  finder.Append(data.data(), data.size());
  Parsed parsed;
  parser.Parse(finder, 0, data.size(), parsed.tokens);
  size_t pos = 0;
  for (const LzToken& token : parsed.tokens) {
    parsed.starts.push_back(pos);
    pos += token.length;
  }
  EXPECT_EQ(pos, data.size());
  return parsed;
}

// Eight records that start alike fill their bucket; then a run of 64 copies of their first four bytes, which the
// parse takes as a literal and one long match; then a copy of the latest record. Entering the whole run fills the bucket with
// the run's positions, and the copy finds no more than those four bytes; entering the run's ends only leaves
// the latest records in the bucket, and the copy is one match into the record.
TEST(LzParserFastLevels, LongMatchesLeaveOlderCopiesInTheBuckets) {
  const std::string pattern = "WXYZ";
  constexpr size_t kRecordSize = 64;
  std::vector<uint8_t> data;
  size_t latestRecord = 0;
  // The separators match each other, so that the parse searches every position of the records (it searches
  // ever more sparsely where nothing matches).
  const std::string separator = "-- separator --\n";
  for (uint32_t record = 0; record < 8; record++) {
    latestRecord = data.size();
    data.insert(data.end(), pattern.begin(), pattern.end());
    AppendRandom(data, kRecordSize - pattern.size(), record);
    data.insert(data.end(), separator.begin(), separator.end());
  }
  for (int copy = 0; copy < 64; copy++) data.insert(data.end(), pattern.begin(), pattern.end());
  AppendRandom(data, 20, 100);
  const size_t copyStart = data.size();
  const std::vector<uint8_t> record(data.begin() + static_cast<std::ptrdiff_t>(latestRecord),
                                    data.begin() + static_cast<std::ptrdiff_t>(latestRecord + kRecordSize));
  data.insert(data.end(), record.begin(), record.end());
  AppendRandom(data, 50, 201);

  struct Case {
    const char* name;
    int level;
    bool enterWholeMatches;
    bool copyFound;
  };
  const Case cases[] = {
      {"level 1", 1, false, true},
      {"level 2", 2, false, true},
      {"level 3", 3, false, true},
      {"level 3 entering whole matches", 3, true, false},
  };
  for (const Case& c : cases) {
    ParseSettings settings = ParseSettingsOfLevel(c.level);
    if (c.enterWholeMatches) settings.enterWholeUpTo = UINT32_MAX;
    const Parsed parsed = Parse(settings, data);
    bool found = false;
    for (size_t i = 0; i < parsed.tokens.size(); i++) {
      const LzToken& token = parsed.tokens[i];
      if (parsed.starts[i] == copyStart && token.kind == TokenKind::Match && token.length >= kRecordSize &&
          token.distance == copyStart - latestRecord) {
        found = true;
      }
    }
    EXPECT_EQ(found, c.copyFound) << c.name;
  }
}

}  // namespace
