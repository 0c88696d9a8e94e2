/*
 * Checks three functions that work together: IsHtml tells markup from plain text, TextToHtml wraps
 * plain text for an HTML view, and HtmlToText reduces markup to lines for a plain view. Tables pin
 * down each function alone, then the round trip sends text through both conversions. The helpers
 * ToHtml and ToText hide the C buffers and their ownership from the tables.
 */
#include "ui/html/html_text.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

const std::string kStyle = "<style>body{font-family:\"Arial\";font-size:12;}</style>";

// TextToHtml converts in place: the buffer starts with the text and its ending zero, and must
// already have room for the longer result.
std::string ToHtml(const std::string& text) {
  std::vector<char> buffer(HtmlBufferSize(text.size()));
  memcpy(buffer.data(), text.c_str(), text.size() + 1);
  TextToHtml(buffer.data(), buffer.size());
  return buffer.data();
}

// The result of HtmlToText belongs to the caller and is released with free, so it is copied first.
// A null fails the test but still yields a string.
std::string ToText(const std::string& html) {
  char* text = HtmlToText(html.c_str());
  EXPECT_NE(text, nullptr);
  std::string result = text != nullptr ? text : "";
  free(text);
  return result;
}

// A tag counts only if it is closed by > and has a known element name, so addresses and key names
// in angle brackets stay text. A lone <br> does not make a text HTML.
TEST(HtmlTextTest, IsHtmlTable) {
  const struct {
    std::string text;
    bool html;
  } cases[] = {
      {"a</b>", true},
      {"a<b>", true},
      {"<FONT color=red>x", true},
      {"<p\r\n>x", true},
      {"<hr/>", true},
      {"</>", false},
      {"plain text", false},
      {"</" + std::string(17, 'x') + ">", false},
      {"</", false},
      {"x</p", false},
      {"If not, see <https://www.gnu.org/licenses/>.", false},
      {"Press <Enter> to go on, <Esc> to stop", false},
      {"<bold> is no element, nor </pre-release>", false},
      {"one<br>two", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.html, IsHtml(c.text.c_str())) << c.text;
}

// The first space of a run stays and each further one becomes &nbsp;. Likewise n line ends in a
// row give n - 1 <br>, so a single one is kept as it is. The style is written even for an empty
// text.
TEST(HtmlTextTest, TextToHtmlTable) {
  const struct {
    std::string text;
    std::string html;  // after the default style
  } cases[] = {
      {"Hello  world", "Hello &nbsp;world"},
      {"   ", " &nbsp;&nbsp;"},
      {"a\r\n\r\nb", "a<br>b"},
      {"a\r\n\r\n\r\nb", "a<br><br>b"},
      {"a\r\nb", "a\r\nb"},
      {"", ""},
      {"\r\n\r\n", "<br>"},
  };
  for (const auto& c : cases) EXPECT_EQ(kStyle + c.html, ToHtml(c.text)) << c.text;
}

// Spaces grow the most: the first stays one byte and the other 999 take 6 each, 5995 bytes after
// the style, plus the ending zero.
TEST(HtmlTextTest, WorstCaseFitsTheBuffer) {
  const std::string spaces(1000, ' ');
  const std::string html = ToHtml(spaces);
  EXPECT_EQ(kStyle.size() + 1 + 999 * 6, html.size());
  EXPECT_LE(html.size() + 1, HtmlBufferSize(spaces.size()));
}

// Many rows end in </b> just to be taken as markup. Without a recognised tag the text comes back
// untouched, so "a  b" keeps both spaces and &amp; is not decoded.
TEST(HtmlTextTest, HtmlToTextTable) {
  const struct {
    std::string html;
    std::string text;
  } cases[] = {
      {"<p>One</p><P>Two</P>", "One\r\n\r\nTwo\r\n\r\n"},
      {"a&amp;b<br>c</b>", "a&b\r\nc"},
      {"&lt;x&gt; &quot;q&quot; &copy;</b>", "<x> \"q\""},
      {"<b>x</p", "x\r\n\r\n"},
      // The fallback view of an installer's text: headings, paragraphs and list items on lines of their own.
      {"<h1>MyApp 2.3</h1>\r\n<p>This will install\r\n  MyApp.</p><ul><li>Desktop shortcut<li>Start menu entry</ul>",
       "MyApp 2.3\r\n\r\nThis will install MyApp.\r\n\r\nDesktop shortcut\r\nStart menu entry\r\n"},
      {"<div>one</div><div>two</div>", "one\r\ntwo\r\n"},
      {"a <br> b<BR/>c</b>", "a\r\nb\r\nc"},
      {"<style>p{}</style>Hi</b>", "Hi"},
      {"<STYLE>p{}", ""},
      {"a & b", "a & b"},
      {"a  b</p>", "a b\r\n\r\n"},
      {"a  b", "a  b"},
      {"If not, see <https://www.gnu.org/licenses/>.\n  2. Basic", "If not, see <https://www.gnu.org/licenses/>.\n  2. Basic"},
      {"a &amp; <x>\tb", "a &amp; <x>\tb"},
      {"one<br>two<BR>", "one\r\ntwo\r\n"},
      {"<b>line\r\none</b>", "line one"},
      {"<b>x\r\n\r\n  y</b>", "x y"},
      {"plain\r\ntext", "plain\r\ntext"},
      {"<b>text</b><i unclosed", "text"},
      {"<i>tags go in plain text too", "tags go in plain text too"},
      {"a&" + std::string(25, 'x') + ";</b>", "a&" + std::string(25, 'x') + ";"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, ToText(c.html)) << c.html;
}

TEST(HtmlTextTest, RoundTripOfPlainText) {
  // Plain text through TextToHtml and back: runs of spaces become one, single line ends spaces, and each blank
  // line one line break.
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"Hello   world", "Hello world"},
      {"one\r\ntwo", "one two"},
      {"para one\r\n\r\npara two", "para one\r\npara two"},
      {"Tom & Jerry", "Tom & Jerry"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.shown, ToText(ToHtml(c.text))) << c.text;
}

}  // namespace
