// PPM blocks inside the LZ decoder: the escape byte and its control codes, switches between LZ and PPM
// blocks, and a solid entry that goes on with the PPM model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lz_stream_builder.h"
#include "ppm_test_encoder.h"
#include "unpack/lz_decoder.h"
#include "unpack/packed_data_pipe.h"
#include "vm_assembler.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

void EncodeAll(PpmTestEncoder& e, const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) e.Encode(b);
}

class LzPpmTest : public ::testing::Test {
 protected:
  LzPpmTest() : decoder(&pipe) { decoder.AllocateWindow(); }
  std::vector<uint8_t> Decode(const std::vector<uint8_t>& stream, size_t target, bool solid = false) {
    return DecodeFromMemory(decoder, pipe, stream, static_cast<int64_t>(target), solid);
  }
  PackedDataPipe pipe;
  LzDecoder decoder;
};

TEST_F(LzPpmTest, EscapeCodes) {
  struct Case {
    const char* name;
    std::vector<uint8_t> coded;  // bytes given to the PPM encoder after "abcdef"; escape byte 2
    std::string expected;        // output after "abcdef"
  };
  const std::vector<Case> cases = {
      {"5: a run of the last byte, length + 4", {2, 5, 3, 'x'}, "fffffffx"},
      {"4: a match, distance + 2 from three bytes and length + 32", {2, 4, 0, 0, 3, 0, 'y'},
       "bcdefbcdefbcdefbcdefbcdefbcdefbcy"},
      {"1 and other unused codes stand for the escape byte itself", {2, 1, 'z', 2, 7, 2, 255},
       std::string("\x02z\x02\x02", 4)},
      {"2 ends the entry", {'q', 2, 2, 'r', 's'}, "q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PpmTestEncoder e;
    e.StartNewModel(6, 0);
    EncodeAll(e, Bytes("abcdef"));
    EncodeAll(e, c.coded);
    EncodeAll(e, {2, 2});
    e.Finish();
    const std::string expected = "abcdef" + c.expected;
    const std::vector<uint8_t> out = Decode(e.out, expected.size() + 10);
    EXPECT_EQ(std::string(out.begin(), out.end()), expected);
  }
}

TEST_F(LzPpmTest, BlocksSwitchBetweenLzAndPpm) {
  // LZ, then a PPM block (after new-table bits), then back to LZ through escape code 0.
  LzStreamBuilder lz;
  lz.Tables();
  lz.Literals(Bytes("lz one "));
  lz.NewTables();
  lz.Bits().AlignToByte();
  std::vector<uint8_t> stream = lz.Finish();

  PpmTestEncoder e;
  e.StartNewModel(4, 0, 0x7E);  // the header sets escape byte 0x7E
  EncodeAll(e, Bytes("ppm text "));
  EncodeAll(e, {0x7E, 0});
  e.Finish();
  stream.insert(stream.end(), e.out.begin(), e.out.end());

  LzStreamBuilder back;
  back.Tables();
  back.Literals(Bytes("lz two"));
  back.EndOfEntry(false);
  const std::vector<uint8_t> tail = back.Finish();
  stream.insert(stream.end(), tail.begin(), tail.end());

  const std::string expected = "lz one ppm text lz two";
  const std::vector<uint8_t> out = Decode(stream, expected.size());
  EXPECT_EQ(std::string(out.begin(), out.end()), expected);
}

TEST_F(LzPpmTest, FilterRecordInPpmForm) {
  const std::vector<uint8_t> code = VmAssembler().OpB(VmOpcode::Inc, AtAddress(0)).Code();
  FilterRecordFields r;
  r.hasNumber = true;
  r.number = 1;
  r.blockStart = 2;
  r.hasLength = true;
  r.blockLength = 3;
  r.code = code;
  const std::vector<uint8_t> record = LzStreamBuilder::FilterRecordBytes(r);
  PpmTestEncoder e;
  e.StartNewModel(6, 0);
  EncodeAll(e, Bytes("xy"));
  EncodeAll(e, {2, 3});
  // The first byte carries the flags and the length form (16-bit length here).
  e.Encode(static_cast<uint8_t>(record[0] | 7));
  const size_t n = record.size() - 1;
  e.Encode(static_cast<uint8_t>(n >> 8));
  e.Encode(static_cast<uint8_t>(n));
  EncodeAll(e, std::vector<uint8_t>(record.begin() + 1, record.end()));
  EncodeAll(e, Bytes("abcdefg"));
  EncodeAll(e, {2, 2});
  e.Finish();
  const std::vector<uint8_t> out = Decode(e.out, 9);
  // The block of 3 bytes starts 2 bytes after the record, at "c", which the program increments.
  EXPECT_EQ(std::string(out.begin(), out.end()), "xyabddefg");
}

// A PPM match is up to 287 bytes long, more than the 260 free bytes that the window keeps before data not
// yet written out: that data must be written out first, not overwritten.
TEST_F(LzPpmTest, LongPpmMatchNearUnflushedData) {
  LzStreamBuilder lz;
  lz.Tables();
  for (int i = 0; i < 5000; i++) lz.Literal(static_cast<uint8_t>(i * 31 + i / 7));
  while (lz.Expected().size() + 258 <= LzDecoder::kWindowSize - 270) lz.Match(258, 4999);
  while (lz.Expected().size() < LzDecoder::kWindowSize - 270) lz.Literal(static_cast<uint8_t>(lz.Expected().size()));
  lz.NewTables();
  lz.Bits().AlignToByte();
  std::vector<uint8_t> stream = lz.Finish();
  PpmTestEncoder e;
  e.StartNewModel(4, 0);
  EncodeAll(e, {2, 4, 0, 0, 98, 255});  // distance 100, length 287
  EncodeAll(e, Bytes("END"));
  EncodeAll(e, {2, 2});
  e.Finish();
  stream.insert(stream.end(), e.out.begin(), e.out.end());

  std::vector<uint8_t> expected = lz.Expected();
  for (int i = 0; i < 287; i++) expected.push_back(expected[expected.size() - 100]);
  for (uint8_t c : Bytes("END")) expected.push_back(c);
  const std::vector<uint8_t> out = Decode(stream, expected.size());
  ASSERT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
}

// A PPM block leaves no LZ tables behind, so the next solid entry starts with a block header; a header
// without a new model goes on with the model (and its statistics) under a fresh range decoder.
TEST_F(LzPpmTest, SolidEntryContinuesThePpmModel) {
  PpmTestEncoder e;
  e.StartNewModel(8, 0);
  EncodeAll(e, Bytes("first entry, "));
  EncodeAll(e, {2, 2});
  e.Finish();
  const size_t split = e.out.size();
  e.ContinueModel();
  EncodeAll(e, Bytes("second entry"));
  EncodeAll(e, {2, 2});
  e.Finish();
  const std::vector<uint8_t> first(e.out.begin(), e.out.begin() + split);
  const std::vector<uint8_t> second(e.out.begin() + split, e.out.end());

  std::vector<uint8_t> out = Decode(first, 13);
  EXPECT_EQ(std::string(out.begin(), out.end()), "first entry, ");
  out = Decode(second, 12, true);
  EXPECT_EQ(std::string(out.begin(), out.end()), "second entry");
}

}  // namespace
