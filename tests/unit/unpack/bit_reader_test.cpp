#include "unpack/bit_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "bit_writer.h"
#include "unpack/packed_data_pipe.h"

namespace {

TEST(BitReader, FieldsAreReadMostSignificantBitFirst) {
  BitWriter w;
  const struct {
    uint32_t value;
    int bits;
  } fields[] = {{1, 1}, {0x5, 3}, {0x1234, 16}, {0, 2}, {0x7F, 7}, {0xABCD, 16}, {3, 2}, {0x1FF, 9}};
  for (const auto& f : fields) w.Put(f.value, f.bits);
  BitReader reader;
  reader.Load(w.Bytes().data(), static_cast<int32_t>(w.Bytes().size()));
  for (const auto& f : fields) EXPECT_EQ(reader.ReadBits(static_cast<uint32_t>(f.bits)), f.value);
  EXPECT_EQ(reader.bytePos * 8 + reader.bitPos, 56);
}

TEST(BitReader, PeekSkipAndAlign) {
  const uint8_t bytes[] = {0xA5, 0x3C, 0xF0, 0x0F};
  BitReader reader;
  reader.Load(bytes, 4);
  EXPECT_EQ(reader.Peek16(), 0xA53Cu);
  EXPECT_EQ(reader.Peek16(), 0xA53Cu);  // peeking consumes nothing
  reader.Skip(3);
  EXPECT_EQ(reader.Peek16(), 0x29E7u);  // bits 3..18
  reader.Skip(10);
  EXPECT_EQ(reader.bytePos, 1);
  EXPECT_EQ(reader.bitPos, 5);
  reader.AlignToByte();
  EXPECT_EQ(reader.bytePos, 2);
  EXPECT_EQ(reader.bitPos, 0);
  reader.AlignToByte();  // already aligned: stays
  EXPECT_EQ(reader.bytePos, 2);
  EXPECT_EQ(reader.Peek16(), 0xF00Fu);
}

TEST(BitReader, LookAheadPastTheBufferStaysInsideIt) {
  BitReader reader;
  std::vector<uint8_t> full(BitReader::kBufferSize, 0xFF);
  reader.Load(full.data(), BitReader::kBufferSize);
  reader.bytePos = BitReader::kBufferSize - 1;
  EXPECT_EQ(reader.Peek16(), 0xFF00u);  // the last byte, then the zeroed slack
  for (int32_t far : {BitReader::kBufferSize + 5, BitReader::kBufferSize * 4, 0x7FFFFFF0}) {
    reader.bytePos = far;
    EXPECT_EQ(reader.Peek16(), 0u) << far;
  }
}

class PackedInputTest : public ::testing::Test {
 protected:
  PackedInputTest() : data(100000) {
    for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 7 + i / 256);
    input.pipe = &pipe;
  }
  PackedDataPipe pipe;
  PackedInput input;
  std::vector<uint8_t> data;
};

TEST_F(PackedInputTest, RefillMovesTheUnreadTailOnlyPastHalfTheBuffer) {
  struct Case {
    int32_t bytePos;
    bool moves;
  };
  for (const Case c : {Case{0x4000, false}, Case{0x4001, true}, Case{0x7FF0, true}}) {
    SCOPED_TRACE(c.bytePos);
    pipe.InputFromMemory(data.data(), static_cast<int64_t>(data.size()));
    input.Restart();
    ASSERT_TRUE(input.RefillInput());
    ASSERT_EQ(input.fillEnd, BitReader::kBufferSize);
    EXPECT_EQ(input.refillBorder, BitReader::kBufferSize - 30);
    input.reader.bytePos = c.bytePos;
    ASSERT_TRUE(input.RefillInput());
    if (c.moves) {
      EXPECT_EQ(input.reader.bytePos, 0);
      EXPECT_EQ(input.reader.buffer[0], data[static_cast<size_t>(c.bytePos)]);
      // The request is rounded down to a multiple of 16.
      const int32_t left = BitReader::kBufferSize - c.bytePos;
      EXPECT_EQ(input.fillEnd, left + ((BitReader::kBufferSize - left) & ~15));
    } else {
      EXPECT_EQ(input.reader.bytePos, c.bytePos);
      EXPECT_EQ(input.fillEnd, BitReader::kBufferSize);  // nothing fits after the full buffer
    }
    // Whatever moved, the bytes from bytePos on are the stream's bytes in order.
    const size_t streamPos = static_cast<size_t>(c.bytePos);
    for (int32_t k = 0; k < 64; k++)
      ASSERT_EQ(input.reader.buffer[input.reader.bytePos + k], data[streamPos + static_cast<size_t>(k)]);
  }
}

TEST_F(PackedInputTest, EndOfDataAndFailures) {
  pipe.InputFromMemory(data.data(), 100);
  input.Restart();
  ASSERT_TRUE(input.RefillInput());
  EXPECT_EQ(input.fillEnd, 100);
  EXPECT_EQ(input.refillBorder, 70);
  // No more data: still true, nothing added, until the reader has run past the valid bytes.
  input.reader.bytePos = 100;
  EXPECT_TRUE(input.RefillInput());
  EXPECT_EQ(input.fillEnd, 100);
  input.reader.bytePos = 101;
  EXPECT_FALSE(input.RefillInput());
  // A pipe that fails.
  PackedDataPipe broken;
  PackedInput failing;
  failing.pipe = &broken;
  EXPECT_FALSE(failing.RefillInput());
}

// Once the pipe has answered with nothing, the entry's data has ended: later refills of the same entry do
// not ask it again (a pipe only ever repeats that answer); the next entry's start does.
TEST_F(PackedInputTest, AnEndedPipeIsAskedAgainOnlyAfterRestart) {
  pipe.InputFromMemory(data.data(), 100);
  input.Restart();
  ASSERT_TRUE(input.RefillInput());
  input.reader.bytePos = 90;
  ASSERT_TRUE(input.RefillInput());
  EXPECT_EQ(input.fillEnd, 100);
  pipe.InputFromMemory(data.data() + 100, 50);
  EXPECT_TRUE(input.RefillInput());
  EXPECT_EQ(input.fillEnd, 100);
  input.Restart();
  ASSERT_TRUE(input.RefillInput());
  EXPECT_EQ(input.fillEnd, 50);
  EXPECT_EQ(input.reader.buffer[0], data[100]);
}

TEST_F(PackedInputTest, ByteInputRefillsNearTheEndAndNeverLeavesTheBuffer) {
  pipe.InputFromMemory(data.data(), static_cast<int64_t>(data.size()));
  input.Restart();
  ASSERT_TRUE(input.RefillInput());
  for (size_t i = 0; i < 70000; i++) ASSERT_EQ(input.NextByte(), data[i]) << i;

  // A short stream read far past its end: zeros once the buffer's end is reached, and no fault.
  pipe.InputFromMemory(data.data(), 10);
  input.Restart();
  ASSERT_TRUE(input.RefillInput());
  for (int i = 0; i < 10; i++) ASSERT_EQ(input.NextByte(), data[static_cast<size_t>(i)]);
  for (int i = 0; i < 3 * BitReader::kBufferSize; i++) input.NextByte();
  EXPECT_EQ(input.NextByte(), 0);
  EXPECT_LE(input.reader.bytePos, BitReader::kBufferSize);
}

}  // namespace
