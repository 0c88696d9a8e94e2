#include "unpack/lz_decoder.h"

#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "lz_sample_encoder.h"
#include "lz_stream_builder.h"
#include "unpack/packed_data_pipe.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Distinct bytes, so that a copy from a wrong distance shows.
std::vector<uint8_t> Pattern(size_t n, uint32_t seed = 1) {
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; i++) {
    seed = seed * 1103515245u + 12345u;
    out[i] = static_cast<uint8_t>(seed >> 16);
  }
  return out;
}

class LzDecoderTest : public ::testing::Test {
 protected:
  LzDecoderTest() : decoder(&pipe) { decoder.AllocateWindow(); }

  std::vector<uint8_t> Decode(const std::vector<uint8_t>& stream, int64_t target, bool solid = false) {
    return DecodeFromMemory(decoder, pipe, stream, target, solid);
  }

  PackedDataPipe pipe;
  LzDecoder decoder;
};

struct StreamCase {
  const char* name;
  std::function<void(LzStreamBuilder&)> write;
};

// Each stream ends with the end-of-entry code; the output must be exactly what the builder's model says.
TEST_F(LzDecoderTest, SymbolKindsProduceTheModelledOutput) {
  const std::vector<StreamCase> cases = {
      {"literals", [](LzStreamBuilder& b) { b.Literals(Bytes("hello, world")); }},
      {"distance 1 length 10 repeats the last byte",
       [](LzStreamBuilder& b) {
         b.Literals(Bytes("ab"));
         b.Match(10, 1);
       }},
      {"overlapping copy repeats a pattern",
       [](LzStreamBuilder& b) {
         b.Literals(Bytes("xyz"));
         b.Match(40, 3);
         b.Match(17, 7);
       }},
      {"every length slot",
       [](LzStreamBuilder& b) {
         b.Literals(Pattern(300));
         for (uint32_t len = 3; len <= 258; len += 7) b.Match(len, 100 + len);
         b.Match(258, 300);
       }},
      {"short matches of every slot",
       [](LzStreamBuilder& b) {
         b.Literals(Pattern(300));
         for (uint32_t d : {1u, 4u, 5u, 8u, 9u, 16u, 17u, 32u, 33u, 64u, 65u, 128u, 129u, 192u, 193u, 256u})
           b.ShortMatch(d);
       }},
      {"recent distances rotate",
       [](LzStreamBuilder& b) {
         b.Literals(Pattern(600));
         b.Match(5, 100);
         b.Match(6, 200);
         b.Match(7, 300);
         b.Match(8, 400);
         b.RecentMatch(3, 4);   // 100 moves to the front
         b.RecentMatch(0, 9);   // 100 again
         b.RecentMatch(2, 33);  // 300
         b.RecentMatch(1, 257);
         b.ShortMatch(77);
         b.RecentMatch(1, 2);
       }},
      {"repeat symbol reuses the last match, also after a recent-distance match",
       [](LzStreamBuilder& b) {
         b.Literals(Pattern(50));
         b.Match(12, 33);
         b.RepeatLast();
         b.RecentMatch(0, 20);
         b.RepeatLast();
         b.ShortMatch(3);
         b.RepeatLast();
       }},
      {"repeat symbol before any match does nothing",
       [](LzStreamBuilder& b) {
         b.RepeatLast();
         b.Literals(Bytes("q"));
         b.RepeatLast();
       }},
      {"long distances with explicit low bits and repeat marks",
       [](LzStreamBuilder& b) {
         b.Literals(Pattern(5000));
         // The first low value of a block is 0, so a mark there adds 0 to this and the next 15 distances.
         b.Match(4, 193, LzStreamBuilder::Low::RepeatMark);
         for (int i = 0; i < 15; i++) b.Match(5, 17 + 16 * 7 * (i + 1));
         b.Match(6, 1000);  // explicit again: low bits of 999 - 768 = 231 are 7
         b.Match(6, 1016, LzStreamBuilder::Low::RepeatMark);
         for (int i = 0; i < 15; i++) b.Match(7, 1000 + 16 * i);
         b.Match(8, 4000);
       }},
      {"slots 10 and 11 take all their bits from the low table",
       [](LzStreamBuilder& b) {
         b.Literals(Pattern(100));
         for (uint32_t d = 33; d <= 64; d++) b.Match(3, d);
       }},
      {"distance bonuses",
       [](LzStreamBuilder& b) {
         b.Literals(Pattern(0x41000));
         b.Match(10, 0x1FFF);
         b.Match(11, 0x2000);
         b.Match(12, 0x3FFFF);
         b.Match(13, 0x40000);
         b.Match(260, 0x40001);  // the longest match: slot 27 with every extra bit, plus 2
         b.RecentMatch(0, 5);    // no bonus for a recent distance
         b.ShortMatch(200);
       }},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    LzStreamBuilder b;
    b.Tables();
    c.write(b);
    b.EndOfEntry(false);
    const std::vector<uint8_t> expected = b.Expected();
    EXPECT_EQ(Decode(b.Finish(), static_cast<int64_t>(expected.size())), expected);
  }
}

TEST_F(LzDecoderTest, MatchAtRecentDistanceZeroCopiesTheStaleByteOntoItself) {
  // A previous entry leaves "abcdefgh" at the start of the window; the next non-solid entries start over at
  // 0 with all recent distances 0.
  LzStreamBuilder first;
  first.Tables();
  first.Literals(Bytes("abcdefgh"));
  first.EndOfEntry(false);
  ASSERT_EQ(Decode(first.Finish(), 8), Bytes("abcdefgh"));

  struct Case {
    const char* name;
    std::vector<uint8_t> before;  // literals before the match
    const char* expected;
  };
  for (const Case& c : {Case{"as the first symbol", {}, "abc"}, Case{"after literals", Bytes("xy"), "xycde"}}) {
    SCOPED_TRACE(c.name);
    LzStreamBuilder second;
    second.Tables();
    second.Literals(c.before);
    second.RecentMatch(0, 3);
    second.EndOfEntry(false);
    const std::vector<uint8_t> expected = Bytes(c.expected);
    EXPECT_EQ(Decode(second.Finish(), static_cast<int64_t>(expected.size())), expected);
  }
}

TEST_F(LzDecoderTest, NewTablesInsideAnEntry) {
  LzStreamBuilder b;
  b.Tables();
  b.Literals(Bytes("first block "));
  b.Match(6, 6);
  // Sparse tables, coded as changes to the previous lengths and with run-length codes.
  std::vector<uint8_t> lengths(LzStreamBuilder::kTableSize, 0);
  for (int s : {int('a'), int('b'), int('c'), int(' '), 256, 271, 272, 280}) lengths[s] = 3;
  for (int s = 299; s < 299 + 20; s++) lengths[s] = 5;
  for (int s = 359; s < 376; s++) lengths[s] = 5;
  lengths[376] = 1;
  b.NewTables();
  b.Tables(lengths, true, true);
  b.Literals(Bytes("abc cab "));
  b.Match(4, 3);
  b.NewTables();
  b.Tables(LzStreamBuilder::UniformLengths(), false, true);
  b.Literals(Bytes("third"));
  b.EndOfEntry(false);
  EXPECT_EQ(Decode(b.Finish(), static_cast<int64_t>(b.Expected().size())), b.Expected());
}

// Whether a solid entry reuses the tables follows from the bits after the end-of-entry code.
TEST_F(LzDecoderTest, SolidEntriesKeepOrRenewTables) {
  struct Case {
    const char* name;
    bool newTablesNext;
  };
  for (const Case& c : {Case{"0,0 keeps the tables", false}, Case{"0,1 reads new tables", true}}) {
    SCOPED_TRACE(c.name);
    LzStreamBuilder b;
    b.Tables();
    b.Literals(Pattern(1000));
    b.Match(20, 900);
    b.EndOfEntry(c.newTablesNext);
    const std::vector<uint8_t> first = b.TakeEntry();
    const size_t firstSize = b.Expected().size();
    if (c.newTablesNext) {
      std::vector<uint8_t> lengths = LzStreamBuilder::UniformLengths();
      lengths['z'] = 4;
      b.Tables(lengths, true);
    }
    // The recent distances carry over too, and matches reach into the previous entry's output.
    b.RecentMatch(0, 30);
    b.Literals(Bytes("zz"));
    b.Match(100, 1010);
    b.EndOfEntry(false);
    const std::vector<uint8_t> second = b.TakeEntry();
    const std::vector<uint8_t>& all = b.Expected();

    EXPECT_EQ(Decode(first, static_cast<int64_t>(firstSize)), std::vector<uint8_t>(all.begin(), all.begin() + firstSize));
    EXPECT_EQ(Decode(second, static_cast<int64_t>(all.size() - firstSize), true),
              std::vector<uint8_t>(all.begin() + firstSize, all.end()));
  }
}

TEST_F(LzDecoderTest, NonSolidEntryAlwaysReadsTables) {
  LzStreamBuilder first;
  first.Tables();
  first.Literals(Bytes("one"));
  first.EndOfEntry(false);
  ASSERT_EQ(Decode(first.Finish(), 3), Bytes("one"));
  // Same stream without its table header would decode nothing sensible; with a header it decodes.
  LzStreamBuilder second;
  second.Tables();
  second.Literals(Bytes("two"));
  second.EndOfEntry(false);
  EXPECT_EQ(Decode(second.Finish(), 3), Bytes("two"));
}

TEST_F(LzDecoderTest, OutputStopsAtTheTargetSize) {
  LzStreamBuilder b;
  b.Tables();
  b.Literals(Pattern(100));
  b.Match(250, 1);
  b.Literals(Bytes("tail"));
  b.EndOfEntry(false);
  const std::vector<uint8_t>& all = b.Expected();
  for (int64_t target : {int64_t(0), int64_t(1), int64_t(99), int64_t(100), int64_t(200), int64_t(353)}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(Decode(b.Finish(), target), std::vector<uint8_t>(all.begin(), all.begin() + target));
  }
}

TEST_F(LzDecoderTest, StreamLongerThanTheWindowWrapsAndStopsAtTheTarget) {
  LzStreamBuilder b;
  b.Tables();
  const std::vector<uint8_t> seed = Pattern(5000, 7);
  b.Literals(seed);
  // Fill past the window's end with long matches, then copy ranges that straddle it.
  while (b.Expected().size() < LzDecoder::kWindowSize - 700) b.Match(258, 4999);
  b.Literals(Pattern(37, 3));
  while (b.Expected().size() < LzDecoder::kWindowSize + 300) b.Match(255, 1234);
  b.Match(200, 500);
  b.RecentMatch(1, 100);
  b.Match(260, LzDecoder::kWindowSize - 10);  // source right after the write position: last pass's data
  b.Literals(Bytes("end"));
  b.EndOfEntry(false);
  const std::vector<uint8_t>& all = b.Expected();
  EXPECT_TRUE(Decode(b.Finish(), static_cast<int64_t>(all.size())) == all);
  const int64_t cut = LzDecoder::kWindowSize + 17;
  EXPECT_TRUE(Decode(b.Finish(), cut) == std::vector<uint8_t>(all.begin(), all.begin() + cut));
}

// Writing into exactly the free space left before unflushed data fills the window; the data must still be
// written out rather than taken for an empty window.
TEST_F(LzDecoderTest, MatchThatFillsTheWindowExactlyIsWrittenOut) {
  LzStreamBuilder b;
  b.Tables();
  b.Literals(Pattern(5000, 9));
  while (b.Expected().size() + 258 <= LzDecoder::kWindowSize - 260) b.Match(258, 4999);
  while (b.Expected().size() < LzDecoder::kWindowSize - 260) b.Literal(static_cast<uint8_t>(b.Expected().size()));
  b.Match(260, 0x40001);
  b.Literals(Bytes("after"));
  b.EndOfEntry(false);
  const std::vector<uint8_t>& all = b.Expected();
  const std::vector<uint8_t> out = Decode(b.Finish(), static_cast<int64_t>(all.size()));
  ASSERT_EQ(out.size(), all.size());
  EXPECT_TRUE(out == all);
}

// Codes longer than the quick tables cover (main 10 bits, distance 9, low bits 7, repeat lengths 8) go down
// the ladder, wherever they occur in a symbol.
TEST_F(LzDecoderTest, LongCodesInEveryTable) {
  std::vector<uint8_t> lengths = LzStreamBuilder::UniformLengths();
  for (int s : {int('z'), 256, 259, 271 + 10, 271 + 27}) lengths[static_cast<size_t>(s)] = 15;
  lengths[299 + 25] = 15;  // distances 6145..8192
  lengths[299 + 3] = 12;   // distance 4
  lengths[359 + 9] = 14;   // low bits 9
  lengths[359 + 16] = 13;  // the repeat mark
  lengths[376 + 5] = 15;   // repeat length 7
  LzStreamBuilder b;
  b.Tables(lengths);
  b.Literals(Pattern(9000, 5));
  b.Literals(Bytes("zazzb"));
  b.Match(13, 6145 + 9);                               // low bits 9 by a long code
  b.Match(14, 6145 + 16 * 3 + 9, LzStreamBuilder::Low::RepeatMark);
  b.Match(258, 4);                                     // slot 27 with a long code, distance slot 3
  b.RecentMatch(0, 7);
  b.Literal('z');
  b.Match(3 + 16, 6145 + 16 * 115 + 9);  // the repeat mark still gives low bits 9
  b.EndOfEntry(false);
  const std::vector<uint8_t>& all = b.Expected();
  EXPECT_TRUE(Decode(b.Finish(), static_cast<int64_t>(all.size())) == all);
}

// Once the window has wrapped, every byte may still be read: a match whose source starts right after the
// write position reads what was written a whole window ago, even where the copy before it ran past its end.
TEST_F(LzDecoderTest, BytesAfterAMatchSurviveItOnceTheWindowWrapped) {
  LzStreamBuilder b;
  b.Tables();
  b.Literals(Pattern(5000, 11));
  while (b.Expected().size() < LzDecoder::kWindowSize + 1000) b.Match(258, 4999);
  b.Literals(Pattern(3000, 12));
  uint32_t length = 2;
  for (uint32_t gap = 0; gap <= 33; gap++) {
    // Lengths and distances that take each copying form: whole 16-byte moves, 8-byte moves, a repeated
    // byte and single bytes.
    const uint32_t distance = gap % 4 == 0 ? 100 : gap % 4 == 1 ? 9 : gap % 4 == 2 ? 1 : 3;
    length = length % 40 + 3;
    b.Match(length, distance);
    b.Match(6, LzDecoder::kWindowSize - gap);
    b.Literal(static_cast<uint8_t>(gap));
  }
  b.EndOfEntry(false);
  const std::vector<uint8_t>& all = b.Expected();
  const std::vector<uint8_t> out = Decode(b.Finish(), static_cast<int64_t>(all.size()));
  ASSERT_EQ(out.size(), all.size());
  EXPECT_TRUE(out == all);
}

// Streams from the tests' sample packer: many blocks of fitted tables, distances up to a megabyte (with
// both length bonuses), and packed data several times the input buffer.
TEST_F(LzDecoderTest, PackedTextDecodesExactly) {
  // Text from a small vocabulary, so that there are matches at every distance.
  std::vector<uint8_t> text;
  uint32_t seed = 3;
  const char* const words[] = {"window", "flush", "match", "literal", "distance", "table", "code", "bit",
                               "entry", "solid", "\n", " ", ", ", "the", "of", "1234", "0x3FFFFF"};
  while (text.size() < 700000) {
    seed = seed * 1103515245u + 12345u;
    const char* w = words[(seed >> 16) % (sizeof(words) / sizeof(words[0]))];
    text.insert(text.end(), w, w + strlen(w));
    if ((seed >> 8) % 97 == 0) {
      for (int i = 0; i < 40; i++) text.push_back(static_cast<uint8_t>(seed >> (i % 24)));
    }
  }
  LzSampleStats stats;
  const std::vector<uint8_t> packed = EncodeLzSample(text, 20000, 1u << 20, &stats);
  ASSERT_GT(stats.blocks, 3u);
  ASSERT_GT(packed.size(), 4u * 32768u);
  EXPECT_TRUE(Decode(packed, static_cast<int64_t>(text.size())) == text);
  // Again in the same decoder: nothing of the first run may leak into the second.
  EXPECT_TRUE(Decode(packed, static_cast<int64_t>(text.size())) == text);
}

TEST_F(LzDecoderTest, OtherVersionsProduceNothing) {
  LzStreamBuilder b;
  b.Tables();
  b.Literals(Bytes("data"));
  b.EndOfEntry(false);
  const std::vector<uint8_t> stream = b.Finish();
  for (int version : {0, 20, 26, 28, 30, 35, 37}) {
    std::vector<uint8_t> out(8);
    pipe.InputFromMemory(stream.data(), static_cast<int64_t>(stream.size()));
    pipe.OutputToMemory(out.data(), 8);
    pipe.bytesWritten = 0;
    decoder.targetSize = 4;
    decoder.Run(version, false);
    EXPECT_EQ(pipe.bytesWritten, 0u) << version;
  }
  pipe.InputFromMemory(stream.data(), static_cast<int64_t>(stream.size()));
  std::vector<uint8_t> out(8);
  pipe.OutputToMemory(out.data(), 8);
  decoder.Run(36, false);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "data");
}

TEST_F(LzDecoderTest, TruncatedStreamEndsWithoutReadingPastItsInput) {
  LzStreamBuilder b;
  b.Tables();
  b.Literals(Pattern(3000));
  b.Match(100, 2000);
  b.EndOfEntry(false);
  const std::vector<uint8_t> whole = b.Finish();
  const std::vector<uint8_t>& all = b.Expected();
  for (size_t keep : {size_t(0), size_t(1), size_t(10), size_t(300), whole.size() / 2, whole.size() - 1}) {
    SCOPED_TRACE(keep);
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + keep);
    const std::vector<uint8_t> out = Decode(cut, static_cast<int64_t>(all.size()));
    ASSERT_LE(out.size(), all.size());
    // What comes out before the cut is right; the tail decoded from stale bytes is not checked.
    if (keep > 400) {
      EXPECT_TRUE(std::equal(all.begin(), all.begin() + 100, out.begin()));
    }
  }
}

}  // namespace
