// The cores counted for the packer's threads are those the process may run on: an affinity set narrower than
// the machine (taskset, a container's CPU set) gives as many threads as it holds.
#include <gtest/gtest.h>
#include <sched.h>

#include <vector>

#include "platform/usable_cores.h"

namespace {

TEST(UsableCores, CountTheAffinitySet) {
  cpu_set_t original;
  CPU_ZERO(&original);
  ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
  EXPECT_EQ(UsableCores(), CPU_COUNT(&original));
  std::vector<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
    if (CPU_ISSET(cpu, &original)) allowed.push_back(cpu);
  }
  // Narrowed to its first one and (where the machine has them) two cores, then given them all back.
  for (size_t count = 1; count <= 2 && count <= allowed.size(); count++) {
    cpu_set_t narrow;
    CPU_ZERO(&narrow);
    for (size_t i = 0; i < count; i++) CPU_SET(allowed[i], &narrow);
    ASSERT_EQ(sched_setaffinity(0, sizeof narrow, &narrow), 0);
    EXPECT_EQ(UsableCores(), static_cast<int>(count));
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof original, &original), 0);
  EXPECT_EQ(UsableCores(), CPU_COUNT(&original));
}

}  // namespace
