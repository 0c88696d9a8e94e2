/*
 * Checks that translations are read from a text block inside a module file and applied to strings,
 * dialog texts and dialog sizes. MakeModule writes such a file, LoadMessageTable searches it up to
 * the archive marker and fills the global messageTable, and LoadText, Translate and DialogScaleOf
 * then look entries up by key. A text without an entry stays English. As the table is global, the
 * fixture frees it after each test.
 */
#include "ui/message_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "platform/messages.h"
#include "temp_folder.h"

namespace {

const std::string kBlockStart = std::string("**") + "*messages***";

class MessageTableTest : public ::testing::Test {
 protected:
  void TearDown() override { FreeMessageTable(); }

  // A module file: filler, the block, then the archive marker (and more after it).
  std::string MakeModule(const std::string& before, const std::string& block, const std::string& after = "") {
    // The marker is put together byte by byte from MarkerByte; it ends the search for a block, so
    // whatever follows it counts as archive data.
    std::string marker;
    for (int i = 0; i < kMarkerSize; ++i) marker += static_cast<char>(MarkerByte(i));
    // The name is fixed, so a second call in the same test overwrites the first module.
    const std::string path = folder / "module";
    EXPECT_TRUE(WriteWholeFile(path, before + block + marker + std::string(64, 0) + after));
    return path;
  }

  std::string Translated(const char* text, const char* context, TranslationKind kind) {
    char out[1024];
    Translate(text, out, sizeof out, context, kind);
    return out;
  }

  TempFolder folder;
};

TEST_F(MessageTableTest, WithoutABlockTextsStayEnglish) {
  LoadMessageTable(MakeModule(std::string(20000, 'm'), "").c_str(), "", false);
  EXPECT_EQ(nullptr, messageTable.text);
  EXPECT_FALSE(messageTable.rightToLeft);
  EXPECT_STREQ("Close", LoadText(MsgClose));
  EXPECT_EQ("Install", Translated("Install", "STARTDLG", DialogText));
}

TEST_F(MessageTableTest, EntriesTable) {
  // Keys: CRC-32 of "sClose", "$STARTDLGInstall", "$STARTDLG" and "$REPLACEFILEDLG".
  const std::string block = kBlockStart + "\r\n" +
                            "28968711=\"Schlie\\\"\\\\en\"\r\n"
                            "077e53df=\"Installieren\"\n"
                            "not an entry line\n"
                            "3478d231=\"110*120\"\n";
  // The block straddles the first chunk's end, so the overlap of the chunks is what finds it.
  LoadMessageTable(MakeModule(std::string(8192 - 20, 'm'), block).c_str(), "", false);
  ASSERT_NE(nullptr, messageTable.text);
  const struct {
    const char* text;
    const char* context;
    TranslationKind kind;
    const char* out;
  } cases[] = {
      {"Close", nullptr, StringText, "Schlie\"\\en"},
      {"Install", "STARTDLG", DialogText, "Installieren"},
      {"Install", nullptr, DialogText, "Install"},
      {"Cancel", "STARTDLG", DialogText, "Cancel"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, Translated(c.text, c.context, c.kind)) << c.text;
  EXPECT_STREQ("Schlie\"\\en", LoadText(MsgClose));
  // The value "110*120" under the dialog's own key gives width, then height, in percent.
  const DialogScale start = DialogScaleOf("STARTDLG");
  EXPECT_EQ(110, start.widthPercent);
  EXPECT_EQ(120, start.heightPercent);
  EXPECT_TRUE(start.Scaled());
  EXPECT_FALSE(DialogScaleOf("LICENSEDLG").Scaled());
  EXPECT_FALSE(messageTable.rightToLeft);
}

// Either source is enough: an RTL entry with the flag false, or the flag true with no block at
// all.
TEST_F(MessageTableTest, RightToLeftFromTheBlockOrTheResource) {
  const std::string module = MakeModule("", kBlockStart + "\n50a17ae8=\"RTL\"\n");
  LoadMessageTable(module.c_str(), "", false);
  EXPECT_TRUE(messageTable.rightToLeft);
  LoadMessageTable(MakeModule("", "").c_str(), "", true);
  EXPECT_TRUE(messageTable.rightToLeft);
}

TEST_F(MessageTableTest, BlockAfterTheArchiveIsNeverFound) {
  LoadMessageTable(MakeModule("", "", kBlockStart + "\n28968711=\"Zu\"\n").c_str(), "", false);
  EXPECT_EQ(nullptr, messageTable.text);
  EXPECT_STREQ("Close", LoadText(MsgClose));
}

// A relative name is looked up in the folder of the second path; the file "setup" itself need not
// exist. Loading a missing module also drops the earlier table, so "Zu" gives way to "Close".
TEST_F(MessageTableTest, NameBesideTheModule) {
  MakeModule("", kBlockStart + "\n28968711=\"Zu\"\n");
  LoadMessageTable("module", (folder / "setup").c_str(), false);
  EXPECT_STREQ("Zu", LoadText(MsgClose));
  LoadMessageTable("missing", (folder / "setup").c_str(), false);
  EXPECT_STREQ("Close", LoadText(MsgClose));
}

TEST_F(MessageTableTest, LastEntryIsCutAt255) {
  const std::string longText(400, 't');
  LoadMessageTable(MakeModule("", kBlockStart + "\n28968711=\"" + longText + "\"").c_str(), "", false);
  // 255 bytes are copied and the last quote in them ends the text: none there, so all 255 stay.
  EXPECT_EQ(std::string(255, 't'), LoadText(MsgClose));
}

// LoadText hands out eight buffers in turn. The first call and the seven in the loop use them all,
// so the ninth overwrites the text behind first; callers must copy a text they keep longer.
TEST_F(MessageTableTest, NineLoadTextsReuseTheFirstBuffer) {
  const char* first = LoadText(MsgClose);
  for (int i = 0; i < 7; ++i) LoadText(MsgError);
  EXPECT_STREQ("Close", first);
  LoadText(MsgError);
  EXPECT_STREQ("Error", first);
}

// Scaled values are rounded down: 101 * 150 / 100 is 151, not 152.
TEST_F(MessageTableTest, ScaledControlBoxes) {
  const DialogScale wide = {150, 100};
  const ControlBox box = ScaleControlBox({10, 20, 101, 30}, wide);
  EXPECT_EQ(15, box.x);
  EXPECT_EQ(20, box.y);
  EXPECT_EQ(151, box.width);
  EXPECT_EQ(30, box.height);
}

}  // namespace
