#include "ui/progress_percent.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressPercentTest, Table) {
  struct Case {
    int64_t done;
    int64_t total;
    int percent;
  };
  const Case cases[] = {
      {0, 0, 0},
      {5, 0, 0},
      {0, 100, 0},
      {50, 100, 50},
      {2000000, 4000000, 49},  // both scaled down by 256 first, the quotients rounded down
      {999999, 1999998, 50},
      {101, 100, 100},
      {int64_t{1} << 62, int64_t{1} << 62, 100},  // no overflow for huge volumes
      {(int64_t{1} << 62) / 3, int64_t{1} << 62, 33},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.percent, ProgressPercent(c.done, c.total)) << c.done << " of " << c.total;
  }
}

}  // namespace
