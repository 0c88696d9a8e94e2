// Large blocks: zero-filled however their pages come, and the bytes written before large pages are asked
// for stay.
#include <gtest/gtest.h>

#include <stdint.h>

#include "platform/large_block.h"

namespace {

TEST(LargeBlockTest, BytesSurviveTheSwitchToLargePages) {
  struct Case {
    const char* name;
    size_t bytes;
    bool largePagesNow;
    bool askLater;
  };
  const Case cases[] = {
      {"large pages at once", 4u << 20, true, false},
      {"small pages, large ones asked for after the first writes", 4u << 20, false, true},
      {"small pages only, a size that is no multiple of a large page", (3u << 20) + 100, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t* block = static_cast<uint8_t*>(AllocateLargeBlock(c.bytes, c.largePagesNow));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    for (size_t i = 0; i < 5000; i++) block[i] = static_cast<uint8_t>(i * 7 + 1);
    if (c.askLater) UseLargePages(block, c.bytes);
    for (size_t i = 0; i < 5000; i++) ASSERT_EQ(block[i], static_cast<uint8_t>(i * 7 + 1)) << "at " << i;
    // Untouched bytes read as zeros, up to the last one, which is writable.
    for (size_t i = 5000; i < c.bytes; i += 4093) ASSERT_EQ(block[i], 0) << "at " << i;
    EXPECT_EQ(block[c.bytes - 1], 0);
    block[c.bytes - 1] = 0xA5;
    EXPECT_EQ(block[c.bytes - 1], 0xA5);
    FreeLargeBlock(block, c.bytes);
  }
}

}  // namespace
