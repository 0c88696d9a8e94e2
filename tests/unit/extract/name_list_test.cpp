/*
 * Fills a NameList through Add, then rewinds it and reads the entries back in insertion order
 * until Next returns false. One form of Next hands out pointers, the other copies into caller
 * buffers with given capacities. Names and optional wide twins must stay matched in both.
 */
#include "extract/name_list.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Turns a null twin into a visible marker, so it compares as text and stays distinct from an empty
// string.
std::u16string Wide(const WideChar* text) { return text == nullptr ? u"<none>" : std::u16string(text); }

TEST(NameListTest, TwinsStayPairedWithTheirStrings) {
  NameList list;
  list.Add("one", nullptr);
  list.Add("two", u"zwei");
  // An empty twin counts as absent: the pointer form of Next returns null for it.
  list.Add("three", u"");
  list.Add("four", u"vier");
  EXPECT_EQ(4, list.Count());

  const struct {
    const char* name;
    std::u16string twin;
  } expected[] = {{"one", u"<none>"}, {"two", u"zwei"}, {"three", u"<none>"}, {"four", u"vier"}};
  for (int pass = 0; pass < 2; ++pass) {
    list.Rewind();
    for (const auto& e : expected) {
      const char* name;
      const WideChar* twin;
      ASSERT_TRUE(list.Next(&name, &twin));
      EXPECT_STREQ(e.name, name);
      EXPECT_EQ(e.twin, Wide(twin));
    }
    const char* name;
    EXPECT_FALSE(list.Next(&name, nullptr));
  }
}

TEST(NameListTest, BoundedCopyCutsAndTerminates) {
  NameList list;
  list.Add("abcdef", u"uvwxyz");
  list.Add("g", nullptr);
  char name[4];
  WideChar twin[3];
  list.Rewind();
  // Capacities include the terminator and count elements, so three wide units hold "uv" plus zero.
  ASSERT_TRUE(list.Next(name, sizeof name, twin, 3));
  EXPECT_STREQ("abc", name);
  EXPECT_EQ(u"uv", Wide(twin));
  ASSERT_TRUE(list.Next(name, sizeof name, twin, 3));
  EXPECT_STREQ("g", name);
  EXPECT_EQ(u"", Wide(twin));
  EXPECT_FALSE(list.Next(name, sizeof name, twin, 3));
}

TEST(NameListTest, ManyNamesGrowTheBuffers) {
  NameList list;
  for (int i = 0; i < 2000; ++i) {
    const std::string name = "name" + std::to_string(i);
    // Never empty, so a null twin below can only mean none was added.
    const std::u16string twin = u"w" + std::u16string(static_cast<size_t>(i % 7), u'x');
    list.Add(name.c_str(), i % 3 == 0 ? twin.c_str() : nullptr);
  }
  list.Rewind();
  for (int i = 0; i < 2000; ++i) {
    const char* name;
    const WideChar* twin;
    ASSERT_TRUE(list.Next(&name, &twin));
    EXPECT_EQ("name" + std::to_string(i), name);
    EXPECT_EQ(i % 3 == 0, twin != nullptr);
  }
}

}  // namespace
