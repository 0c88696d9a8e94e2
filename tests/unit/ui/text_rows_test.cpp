// The rows a text takes on the terminal, which decide whether it is paged and where each page ends.
#include <gtest/gtest.h>

#include <string>

#include "ui/text_rows.h"

namespace {

TEST(TextRows, CountsWrappedLinesAndTabs) {
  struct Case {
    const char* label;
    std::string text;
    int columns;
    int rows;
  };
  // With 8 columns, the tab after seven digits fills the row and x wraps to a second one. The 10
  // letters and two multibyte characters are 15 bytes but 12 columns, so they fit in one row of
  // 12.
  const Case cases[] = {
      {"empty", "", 80, 0},
      {"one line without its end", "abc", 80, 1},
      {"empty lines count", "a\n\nb\n", 80, 3},
      {"exactly the width", std::string(80, 'x') + "\n", 80, 1},
      {"one past the width wraps", std::string(81, 'x') + "\n", 80, 2},
      {"a tab runs to the next stop", "1234567\tx\n", 8, 2},
      {"a character of several bytes is one column", std::string(10, 'x') + "\xC3\xA9\xE2\x9C\x93\n", 12, 1},
      {"carriage returns take no column", "abcd\r\n", 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.rows, DisplayRows(c.text.c_str(), c.columns));
  }
}

TEST(TextRows, PageEndsAtWholeLines) {
  struct Case {
    const char* label;
    std::string text;
    int rows;
    std::string page;  // the text before the page's end
  };
  // 100 letters take two rows at the 80 columns used below, and twice that takes three.
  const std::string wide(100, 'w');
  const Case cases[] = {
      {"lines that fit", "a\nb\nc\n", 5, "a\nb\nc\n"},
      {"the page ends after its rows", "a\nb\nc\nd\n", 2, "a\nb\n"},
      {"a wrapped line that would not fit waits for the next page", "a\n" + wide + "\nc\n", 2, "a\n"},
      {"a line taller than the page is a page of its own", wide + wide + "\nc\n", 1, wide + wide + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The result points into the given text, so the page is the range from the start up to it. A
    // line taller than the page is still taken whole; otherwise paging would never advance.
    const char* end = EndOfRows(c.text.c_str(), c.rows, 80);
    EXPECT_EQ(c.page, std::string(c.text.c_str(), end));
  }
}

}  // namespace
