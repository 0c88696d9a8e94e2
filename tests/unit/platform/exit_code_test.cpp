// How the codes met during a run make its exit code.
#include <gtest/gtest.h>

#include <vector>

#include "platform/error_reporter.h"

// The rank is not the number itself: corrupt data (3) replaces a file not created (9), and a write
// failure (5) replaces corrupt data. A cancel replaces a warning but none of 3, 4 or 9. Between a
// failed program and a cancel the first one met stays, so the two orders give 4 and 255.
TEST(ExitCodeTest, CodesMergeByRank) {
  struct Case {
    const char* label;
    std::vector<ExitCode> merged;
    int expected;
  };
  using C = ExitCode;
  const Case cases[] = {
      {"nothing", {}, 0},
      {"a warning", {C::Warning}, 1},
      {"a cancel", {C::Cancelled}, 255},
      {"a cancel after a warning", {C::Warning, C::Cancelled}, 255},
      {"a warning after a cancel", {C::Cancelled, C::Warning}, 255},
      {"a cancel after corrupt data", {C::BadData, C::Cancelled}, 3},
      {"a cancel after a file not created", {C::CreateFailed, C::Cancelled}, 9},
      {"a cancel after a failed program", {C::ProgramFailed, C::Cancelled}, 4},
      {"a failed program after a cancel", {C::Cancelled, C::ProgramFailed}, 255},
      {"a fatal error after a warning", {C::Warning, C::Fatal}, 2},
      {"a fatal error after corrupt data", {C::BadData, C::Fatal}, 3},
      {"a warning after an error", {C::CreateFailed, C::Warning}, 9},
      {"a failed program after a warning", {C::Warning, C::ProgramFailed}, 4},
      {"corrupt data after a failed program", {C::ProgramFailed, C::BadData}, 4},
      {"a file not created after a failed program", {C::ProgramFailed, C::CreateFailed}, 9},
      {"a write failure after corrupt data", {C::BadData, C::WriteFailed}, 5},
      {"corrupt data after a file not created", {C::CreateFailed, C::BadData}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each row needs its own reporter, because MergeCode builds on the code already held. The row
    // without codes shows that this starts at 0.
    ErrorReporter reporter;
    for (ExitCode code : c.merged) reporter.MergeCode(code);
    EXPECT_EQ(c.expected, reporter.exitCode);
  }
}
