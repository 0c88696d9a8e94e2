/*
 * Runs the script reader over short texts held in memory and compares what it leaves in the
 * caller's buffers with expected strings. Most tests walk a table in which a row is one input and
 * its result, and the row's label or input goes into the failure message. Fields are read one
 * after another by handing each call the position the last one returned, while a block comes back
 * as heap memory that the test must free. Tests that need environment variables set them first and
 * do not remove them, so two tests must not rely on different values of one name.
 */
#include "app/script_reader.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string.h>

#include <string>
#include <vector>

#include "platform/environment.h"

namespace {

struct LineCase {
  const char* label;
  std::string text;
  // When false the reader gets a null value buffer, and "a=b" then comes back whole as the name
  // with hadEquals false.
  bool withValue;
  std::string name;
  std::string value;
  bool cut;
  // Tells "Silent=" from "TempMode": both give an empty value, but only the first had an equals
  // sign.
  bool hadEquals;
  std::string rest;  // what follows the line; "<end>" when the reader returns none
};

TEST(ScriptReaderTest, ReadScriptLineTable) {
  // Must run before the loop, because the "value expanded" row needs the variable to exist when
  // its line is read.
  WriteEnvironment("QUZ_TEST_VALUE", "expanded");
  const std::string longLine(5000, 'a');
  const LineCase cases[] = {
      {"name and value", "Path=C:\\X\nNext", true, "Path", "C:\\X", false, true, "Next"},
      {"CR LF pair", "Title=A\r\nB", true, "Title", "A", false, true, "B"},
      {"lone CR skips the next character", "Title=A\rXB", true, "Title", "A", false, true, "B"},
      {"CR at the very end", "Title=A\r", true, "Title", "A", false, true, "<end>"},
      {"later equals signs belong to the value", "Text=a=b=c", true, "Text", "a=b=c", false, true, "<end>"},
      {"no equals sign", "TempMode\n", true, "TempMode", "", false, false, "<end>"},
      {"empty value", "Silent=\n", true, "Silent", "", false, true, "<end>"},
      {"without a value buffer the equals sign is text", "a=b\n", false, "a=b", "", false, false, "<end>"},
      {"spaces stay in the name", " Path =x", true, " Path ", "x", false, true, "<end>"},
      {"value expanded", "Path=%QUZ_TEST_VALUE%\\app", true, "Path", "expanded\\app", false, true, "<end>"},
      {"unknown variable stays", "Path=%QUZ_NO_SUCH_VAR%", true, "Path", "%QUZ_NO_SUCH_VAR%", false, true, "<end>"},
      {"empty line", "\nNext", true, "", "", false, false, "Next"},
      {"overlong line is cut at 4095", longLine + "\nNext", false, longLine.substr(0, 4095), "", true, false,
       longLine.substr(4095) + "\nNext"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.label);
    char name[kScriptLineSize];
    char value[kScriptLineSize];
    ScriptLine line;
    // Name and value share one size, so both buffers must have kScriptLineSize bytes. The result
    // points into c.text, which has to outlive its use below.
    const char* next = ReadScriptLine(c.text.c_str(), name, c.withValue ? value : nullptr, kScriptLineSize, &line);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(c.name, name);
    if (c.withValue) {
      EXPECT_EQ(c.value, value);
    }
    EXPECT_EQ(c.cut, line.cut);
    EXPECT_EQ(c.hadEquals, line.hadEquals);
    // After the last line the result is not null but stands on the terminating zero, which the
    // table writes as "<end>". Null comes only from a call that starts there, as the next test
    // shows.
    EXPECT_EQ(c.rest, *next == 0 ? std::string("<end>") : std::string(next));
  }
}

TEST(ScriptReaderTest, ReadScriptLineAtTheEnd) {
  char name[kScriptLineSize];
  char value[kScriptLineSize];
  ScriptLine line;
  EXPECT_EQ(ReadScriptLine("", name, value, kScriptLineSize, &line), nullptr);
  EXPECT_EQ(ReadScriptLine(nullptr, name, value, kScriptLineSize, &line), nullptr);
  // The flags must read false even though no line was read, so a caller may look at them after a
  // null result.
  EXPECT_FALSE(line.cut);
  EXPECT_FALSE(line.hadEquals);
}

TEST(ScriptReaderTest, LongExpansionIsCut) {
  WriteEnvironment("QUZ_TEST_LONG", std::string(3000, 'v').c_str());
  char name[kScriptLineSize];
  char value[kScriptLineSize];
  ScriptLine line;
  // The limit applies to the expanded value, not to the script text: this line has only 35
  // characters, but its two variables give 6000, of which 4095 and the terminating zero fit.
  ReadScriptLine("Text=%QUZ_TEST_LONG%%QUZ_TEST_LONG%", name, value, kScriptLineSize, &line);
  EXPECT_EQ(std::string(value), std::string(4095, 'v'));
}

struct FieldCase {
  const char* label;
  std::string value;
  std::vector<std::string> fields;  // the first six fields
};

TEST(ScriptReaderTest, NextFieldTable) {
  const FieldCase cases[] = {
      {"six plain fields", "D,app.exe,Sub,Desc,Name,icon.ico", {"D", "app.exe", "Sub", "Desc", "Name", "icon.ico"}},
      {"missing fields are empty", "D,app.exe", {"D", "app.exe", "", "", "", ""}},
      {"spaces after a comma are skipped, before it kept", " D ,  app.exe", {" D ", "app.exe", "", "", "", ""}},
      {"quotes keep commas", "\"a,b\",c", {"a,b", "c", "", "", "", ""}},
      {"doubled quote inside quotes", "\"say \"\"hi\"\"\",x", {"say \"hi\"", "x", "", "", "", ""}},
      {"empty quoted field", "\"\",x", {"", "x", "", "", "", ""}},
      {"doubled quote at the start of text", "\"\"app.exe\"\" -x", {"\"app.exe\" -x", "", "", "", "", ""}},
      {"a quote that cannot open is copied", "5\" disk,x", {"5\" disk", "x", "", "", "", ""}},
      {"empty value", "", {"", "", "", "", "", ""}},
      {"trailing comma", "a,", {"a", "", "", "", "", ""}},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.label);
    const char* position = c.value.c_str();
    // Six calls are made whatever the value holds, so the position returned at the end must be
    // accepted again and give an empty field. For "D,app.exe" the last four calls do this.
    for (const std::string& expected : c.fields) {
      char field[kScriptLineSize];
      position = NextField(position, field, kScriptLineSize);
      EXPECT_EQ(expected, field);
    }
  }
}

struct BlockCase {
  const char* label;
  std::string script;
  // Lines end in CR LF here even where the script has a bare LF, and spaces at the end of a line
  // are gone.
  std::string block;
};

TEST(ScriptReaderTest, ReadScriptBlockTable) {
  // Longer than one line buffer, so the reader gets it in pieces of 4095 and 905 characters. A
  // line break added after the first piece would split the text.
  const std::string longLine(5000, 'x');
  const BlockCase cases[] = {
      {"braced block", "{\r\nline one   \r\nline two\r\n}\r\nafter", "line one\r\nline two\r\n"},
      {"without braces to the end", "a\nb\n", "a\r\nb\r\n"},
      {"closing brace ends, rest of its line ignored", "a\n} ignored\nb", "a\r\n"},
      {"several opening lines skipped while empty", "{\n{ x\nc\n", "c\r\n"},
      {"an opening brace after text is text", "a\n{\n}", "a\r\n{\r\n"},
      {"cut line joined without a break", longLine + "\n}", longLine + "\r\n"},
      {"empty", "", ""},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.label);
    char* block = ReadScriptBlock(c.script.c_str());
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(c.block, block);
    // Even an empty script gives an allocated block, so there is one to free in each row.
    free(block);
  }
}

TEST(ScriptReaderTest, BlockStopsBeforeTheLineThatWouldOverflow) {
  std::string script;
  const std::string line(4000, 'y');
  // A script line has 4001 bytes with its LF but takes 4002 in the block, where it ends in CR LF.
  // Sixteen make 64,032 bytes and a seventeenth would make 68,034, so the block ends after a whole
  // line.
  for (int i = 0; i < 20; ++i) script += line + "\n";
  char* block = ReadScriptBlock(script.c_str());
  ASSERT_NE(block, nullptr);
  // 16 lines of 4002 bytes fit in 65535, the 17th does not.
  EXPECT_EQ(strlen(block), 16u * 4002u);
  free(block);
}

TEST(ScriptReaderTest, UnescapeQuestionTable) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"Install now?", "Install now?"},
      {"two\\nlines", "two\nlines"},
      {"back\\\\slash", "back\\slash"},
      {"\\\\n stays a backslash and n", "\\n stays a backslash and n"},
      {"\\t untouched", "\\t untouched"},
      {std::string(3000, 'q'), std::string(2048, 'q')},
  };
  for (const auto& c : cases) {
    char text[kScriptLineSize];
    // The text is changed in place, so each row is copied into a writable buffer. That buffer must
    // hold the longest input, 3000 characters and the zero, not just the 2048 that remain.
    strcpy(text, c.in.c_str());
    UnescapeQuestion(text);
    EXPECT_EQ(c.out, text) << c.in.substr(0, 40);
  }
}

TEST(ScriptReaderTest, ExpandEnvironmentTable) {
  WriteEnvironment("QUZ_A", "alpha");
  // A variable set to nothing is still set: "%QUZ_EMPTY%!" becomes "!", while the unset QUZ_UNSET
  // keeps its name and percent signs.
  WriteEnvironment("QUZ_EMPTY", "");
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"%QUZ_A%", "alpha"},
      {"x%QUZ_A%y%QUZ_A%z", "xalphayalphaz"},
      {"%QUZ_UNSET%%QUZ_A%", "%QUZ_UNSET%alpha"},
      {"100%", "100%"},
      {"%%", "%%"},
      {"%QUZ_EMPTY%!", "!"},
  };
  for (const auto& c : cases) {
    char out[64];
    ExpandEnvironment(c.in, out, sizeof out);
    EXPECT_STREQ(c.out, out) << c.in;
  }
  char small[4];
  // The size counts the terminating zero, so four bytes take "alp" from "alpha".
  ExpandEnvironment("%QUZ_A%", small, sizeof small);
  EXPECT_STREQ("alp", small);
}

TEST(ScriptReaderTest, ScriptEncodingTable) {
  const struct {
    const char* label;
    std::string script;
    bool utf8;
    // The number of bytes before the script text proper: 3 with a byte-order mark, otherwise 0.
    int mark;
  } cases[] = {
      {"ASCII only stays in the code page", "Title=Setup\r\n", false, 0},
      {"UTF-8 letters", "Title=\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9 \xE2\x9C\x93\r\n", true, 0},
      {"the byte-order mark alone", "\xEF\xBB\xBFTitle=Setup\r\n", true, 3},
      {"the mark and UTF-8 letters", "\xEF\xBB\xBFPath=Gr\xC3\xB6\xC3\x9F" "e\r\n", true, 3},
      {"code page 1252 letters", "Title=Gr\xF6\xDF" "e\r\n", false, 0},
      {"UTF-8 with one code page byte", "Title=\xC3\xBC and \xFC\r\n", false, 0},
      {"an overlong form", "Title=\xC0\xAF\r\n", false, 0},
      {"a surrogate", "Title=\xED\xA0\x80\r\n", false, 0},
      {"a sequence cut by the end", "Title=\xE2\x9C", false, 0},
      {"a four-byte character", "Text=\xF0\x9F\x98\x80\r\n", true, 0},
      {"empty", "", false, 0},
  };
  for (const auto& c : cases) {
    // One malformed sequence makes the whole script code page text, even beside good UTF-8
    // letters. Pure ASCII also answers false, unless a byte-order mark comes first.
    EXPECT_EQ(c.utf8, ScriptIsUtf8(c.script.c_str())) << c.label;
    EXPECT_EQ(c.mark, ByteOrderMarkLength(c.script.c_str())) << c.label;
  }
}

}  // namespace
