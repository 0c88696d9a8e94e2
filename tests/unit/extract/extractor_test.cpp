/*
 * These tests run whole extractions and judge them by the exit code, the listing of the
 * destination and what the scripted front end recorded. Each builds an archive with the writer,
 * sets the front end's answers and calls Extract or a fixture helper that does. The fixture
 * prepares the folder and the script once per test, so tests that loop over cases call ResetRun
 * and EmptyFolder themselves. Answers must be set after ResetRun, which clears them, and before
 * the extraction that uses them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extractor_fixture.h"

namespace {

TEST_F(ExtractorTest, FilesAndFoldersLandInTheDestination) {
  ArchiveWriter writer;
  writer.Begin();
  writer.AddFolder("docs");
  writer.AddFile("docs\\a.txt", "hello");
  writer.AddFile("b.txt", "xy");
  writer.AddFolder("empty");
  writer.End();
  EXPECT_EQ(0, Extract(writer));
  // In a listing a folder ends in a slash and a file carries its size. The progress lines below
  // follow the order of the archive instead.
  EXPECT_EQ("b.txt:2;docs/;docs/a.txt:5;empty/", Tree());
  EXPECT_EQ("hello", ReadWholeFile(Out() + "/docs/a.txt"));
  EXPECT_EQ((std::vector<std::string>{"Extracting docs", "Extracting docs\\a.txt", "Extracting b.txt",
                                      "Extracting empty"}),
            Scripted().progress);
  // Progress is recorded apart from messages, so an empty log means that the run reported nothing.
  EXPECT_EQ("", Scripted().Joined());
}

TEST_F(ExtractorTest, HostileNamesNeverLeaveTheDestination) {
  struct Case {
    const char* name;
    const char* lands;  // where it lands below the destination; "" when it is not extracted at all
  };
  // What remains of a name is the part after its last "..", so "sub\..\..\mixed.txt" lands as
  // mixed.txt. Drive letters, the server and share of a network path, and leading separators are
  // dropped, while ordinary folders such as abs stay. A name that ends in ".." has nothing left
  // and yields no file.
  const Case cases[] = {
      {"..\\..\\up1.txt", "up1.txt"},
      {"../../up2.txt", "up2.txt"},
      {"C:\\drive.txt", "drive.txt"},
      {"C:..\\drive2.txt", "drive2.txt"},
      {"\\\\server\\share\\unc.txt", "unc.txt"},
      {"\\rooted.txt", "rooted.txt"},
      {"/abs/absolute.txt", "abs/absolute.txt"},
      {"...\\dots.txt", "dots.txt"},
      {"sub\\..\\..\\mixed.txt", "mixed.txt"},
      {"both/slash\\kinds.txt", "both/slash/kinds.txt"},
      {"..", ""},
      {"dir\\..", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArchiveWriter writer;
    writer.Begin();
    writer.AddFile(c.name, "payload");
    writer.End();
    ResetRun();
    Extract(writer);
    // Only the archive and the destination are in the root: nothing went above the destination.
    const std::string rootTree = ListTree(root.Path());
    // A position of 0 means that the root's listing begins with the destination, with no stray
    // entry ahead of it.
    EXPECT_EQ(0u, rootTree.find("out/")) << rootTree;
    EXPECT_EQ(std::string::npos, rootTree.find(";up")) << rootTree;
    EXPECT_NE(std::string::npos, rootTree.find(";test.quz:")) << rootTree;
    if (c.lands[0] != 0) {
      EXPECT_EQ("payload", ReadWholeFile(Out() + "/" + c.lands)) << Tree();
    } else {
      EXPECT_EQ("", Tree());
    }
    EmptyFolder(Out());
  }
}

TEST_F(ExtractorTest, ExistingFilesFollowTheReplaceAnswers) {
  struct Case {
    const char* answers;
    std::vector<std::string> renames;
    const char* tree;
    const char* first;  // content of one.txt afterwards
    int questions;
    int exitCode;  // 1 when nothing at all was extracted
  };
  // Old and new contents are both three bytes long, so the tree cannot tell them apart and one.txt
  // is read as well. "A" answers for all later files, hence a single question. In "RYN" the new
  // name two.txt is taken too, which asks again and replaces it; the entry two.txt then finds that
  // file and asks a third time.
  const Case cases[] = {
      {"YY", {}, "one.txt:3;two.txt:3", "new", 2, 0},
      {"NN", {}, "one.txt:3;two.txt:3", "old", 2, 1},
      {"NY", {}, "one.txt:3;two.txt:3", "old", 2, 0},
      {"A", {}, "one.txt:3;two.txt:3", "new", 1, 0},
      {"RN", {"renamed.txt"}, "one.txt:3;renamed.txt:3;two.txt:3", "old", 2, 0},
      {"RYN", {"two.txt"}, "one.txt:3;two.txt:3", "old", 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    ASSERT_TRUE(WriteWholeFile(Out() + "/one.txt", "old"));
    ASSERT_TRUE(WriteWholeFile(Out() + "/two.txt", "old"));
    ArchiveWriter writer;
    writer.Begin();
    writer.AddFile("one.txt", "new");
    writer.AddFile("two.txt", "new");
    writer.End();
    ResetRun();
    Scripted().replaceAnswers = c.answers;
    Scripted().renames = c.renames;
    EXPECT_EQ(c.exitCode, Extract(writer));
    EXPECT_EQ(c.tree, Tree());
    EXPECT_EQ(c.first, ReadWholeFile(Out() + "/one.txt"));
    EXPECT_EQ(c.questions, Scripted().replaceQuestions);
    EmptyFolder(Out());
  }
}

TEST_F(ExtractorTest, CancelInTheReplaceQuestionEndsTheRun) {
  ASSERT_TRUE(WriteWholeFile(Out() + "/one.txt", "old"));
  ArchiveWriter writer;
  writer.Begin();
  writer.AddFile("one.txt", "new");
  writer.AddFile("later.txt", "never");
  writer.End();
  // The statement runs in a child process, since cancelling ends the program. The answer is
  // therefore set inside it, and the script of this process stays unchanged. Files are shared
  // between the two, so the checks below see what the child left on disk.
  EXPECT_EXIT(
      {
        Scripted().replaceAnswers = "C";
        Extract(writer);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_EQ("old", ReadWholeFile(Out() + "/one.txt"));
  EXPECT_EQ("one.txt:3", Tree());
}

TEST_F(ExtractorTest, FolderEntryOverAnExistingFile) {
  for (const char* answer : {"Y", "N"}) {
    SCOPED_TRACE(answer);
    ResetRun();
    ASSERT_TRUE(WriteWholeFile(Out() + "/d", "file"));
    ArchiveWriter writer;
    writer.Begin();
    writer.AddFolder("d");
    writer.End();
    Scripted().replaceAnswers = answer;
    const int code = Extract(writer);
    if (answer[0] == 'Y') {
      EXPECT_EQ(0, code);
      EXPECT_EQ("d/", Tree());
    } else {
      // Refusing to replace the file leaves no way to make the folder, so this counts as a
      // creation error with code 9. A file entry answered no is merely skipped.
      EXPECT_EQ(9, code);
      EXPECT_EQ("d:4", Tree());
      EXPECT_TRUE(Scripted().HasError("Cannot create folder " + EngineForm(Out()) + "\\d")) << Scripted().Joined();
    }
    EmptyFolder(Out());
  }
}

TEST_F(ExtractorTest, DamagedEntriesAndArchives) {
  struct Case {
    const char* label;
    // A plain function pointer, so the lambdas below cannot capture anything and work only on the
    // writer they are given.
    void (*build)(ArchiveWriter&);
    int exitCode;
    const char* tree;
    const char* error;  // an error line that must be there ("" for none)
  };
  const Case cases[] = {
      {"damaged file header: reported, data still extracted",
       [](ArchiveWriter& w) {
         PackEntry e = FileEntry("hurt.txt", "data");
         e.badHeaderCrc = true;
         w.Add(e);
       },
       1, "hurt.txt:4", "The file \"hurt.txt\" header is corrupt"},
      {"data CRC mismatch: the file is removed",
       [](ArchiveWriter& w) {
         PackEntry e = FileEntry("bad.txt", "data");
         // Makes the writer store the given CRC in place of the right one. The data itself is
         // intact, so it is the comparison at the end that fails and removes the file.
         e.crcGiven = true;
         e.dataCrc = 0x12345678;
         w.Add(e);
         w.AddFile("good.txt", "fine");
       },
       3, "good.txt:4", "CRC failed in bad.txt"},
      {"last block claims data beyond the end",
       [](ArchiveWriter& w) {
         PackEntry e = FileEntry("short.txt", "abc");
         e.packedSizeGiven = true;
         // The header promises 1000 bytes where only 3 follow. Those 3 are kept, and the early end
         // is reported.
         e.packedSizeField = 1000;
         w.Add(e);
       },
       1, "short.txt:3", "Unexpected end of archive"},
      {"unknown method",
       [](ArchiveWriter& w) {
         PackEntry e = FileEntry("odd.bin", "zzz");
         // Only this entry is given up: the following one is still extracted, and the run ends
         // with the warning code 1.
         e.method = '3';
         e.unpackVersion = 15;
         w.Add(e);
         w.AddFile("plain.txt", "p");
       },
       1, "plain.txt:1", "Unknown method in odd.bin"},
      {"nothing in the archive", [](ArchiveWriter&) {}, 1, "", ""},
      {"program's own temporary names and older versions are never extracted",
       [](ArchiveWriter& w) {
         w.AddFile("__quz_tmp", "t");
         // The reserved prefix counts in upper case and below a folder as well. Such entries are
         // passed over without a message, and the folder dir is not created for them.
         w.AddFile("dir\\__QUZ_x", "t");
         PackEntry old = FileEntry("file.txt;2", "old");
         old.flags = OlderVersion;
         w.Add(old);
         w.AddFile("file.txt", "new");
       },
       0, "file.txt:3", ""},
      {"a seal sub-block ends the volume's extraction",
       [](ArchiveWriter& w) {
         // The code is 0 because one file came out before the seal. In the next case the seal
         // comes first, so nothing is extracted and the code is 1.
         w.AddFile("before.txt", "b");
         w.AddSubBlock("AV", {1, 2, 3});
         w.AddFile("after.txt", "a");
       },
       0, "before.txt:1", ""},
      {"a seal block of type 0x76 likewise",
       [](ArchiveWriter& w) {
         w.AddOther(0x76, 0);
         w.AddFile("after.txt", "a");
       },
       1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ResetRun();
    ArchiveWriter writer;
    writer.Begin();
    c.build(writer);
    writer.End();
    ExpectExtraction(writer, c.exitCode, c.tree, c.error);
    EmptyFolder(Out());
  }
}

// An entry encrypted with "pw", then a plain one.
ArchiveWriter SecretThenPlain() {
  ArchiveWriter writer;
  writer.Begin();
  PackEntry secret = FileEntry("secret.txt", "classified");
  secret.password = "pw";
  secret.hasSalt = true;
  writer.Add(secret);
  writer.AddFile("after.txt", "a");
  writer.End();
  return writer;
}

TEST_F(ExtractorTest, WithoutAPasswordEncryptedEntriesAreSkippedAndTheOthersExtracted) {
  // Plain, encrypted, plain, encrypted: the question is asked once, each encrypted entry is named as skipped.
  ArchiveWriter writer;
  writer.Begin();
  writer.AddFile("a.txt", "plain a");
  for (const char* name : {"b.txt", "d.txt"}) {
    PackEntry secret = FileEntry(name, "classified");
    secret.password = "pw";
    secret.hasSalt = true;
    writer.Add(secret);
    // Places c.txt between the two encrypted entries, which shows that the run carries on after a
    // skipped one.
    if (name[0] == 'b') writer.AddFile("c.txt", "plain c");
  }
  writer.End();
  ExpectExtraction(writer, 1, "a.txt:7;c.txt:7", "No password for the encrypted file b.txt: it is skipped");
  EXPECT_TRUE(Scripted().HasError("No password for the encrypted file d.txt: it is skipped")) << Scripted().Joined();
  // Declining once holds for the rest of the run: d.txt is reported as skipped without a further
  // question.
  EXPECT_EQ(1, Scripted().passwordQuestions);

  // Only encrypted entries: nothing extracted, the same warning and no second message about it.
  ResetRun();
  EmptyFolder(Out());
  ArchiveWriter secretOnly;
  secretOnly.Begin();
  PackEntry secret = FileEntry("s.txt", "classified");
  secret.password = "pw";
  // This entry has no salt, unlike those above, and must be skipped in the same way.
  secretOnly.Add(secret);
  secretOnly.End();
  ExpectExtraction(secretOnly, 1, "", "No password for the encrypted file s.txt: it is skipped");
  // The exit code alone says that nothing was extracted; the skip warning has to be the only line.
  EXPECT_EQ(1u, Scripted().log.size()) << Scripted().Joined();
}

TEST_F(ExtractorTest, FileAndFolderOfTheSameNameCannotBothBeCreated) {
  struct Case {
    const char* label;
    bool folderFirst;      // the folder entry comes first (else the file entry does)
    bool existing;         // the first one is already in the destination instead of in the archive
    const char* replace;   // answers to the replace question
    const char* tree;
    const char* error;
  };
  const std::string out = EngineForm(Out());
  // A folder is never replaced by a file, whatever the answer. A file can give way to a folder,
  // but only after a yes, so those cases answer no. Each case therefore keeps whichever came first
  // and ends with code 9.
  const Case cases[] = {
      {"folder entry, then file entry", true, false, "", "d/", "Cannot create "},
      {"file entry, then folder entry answered no", false, false, "N", "d:4", "Cannot create folder "},
      {"existing folder, file entry, even answered yes", true, true, "YY", "d/", "Cannot create "},
      {"existing file, folder entry answered no", false, true, "N", "d:4", "Cannot create folder "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ResetRun();
    EmptyFolder(Out());
    ArchiveWriter writer;
    writer.Begin();
    // The first of the two is put either on disk or in the archive. The second is always an
    // archive entry, so it is the one that meets the conflict.
    if (c.existing) {
      if (c.folderFirst) {
        ASSERT_TRUE(std::filesystem::create_directory(Out() + "/d"));
      } else {
        ASSERT_TRUE(WriteWholeFile(Out() + "/d", "file"));
      }
    } else if (c.folderFirst) {
      writer.AddFolder("d");
    } else {
      writer.AddFile("d", "file");
    }
    if (c.folderFirst) {
      writer.AddFile("d", "file");
    } else {
      writer.AddFolder("d");
    }
    writer.End();
    Scripted().replaceAnswers = c.replace;
    // The joined text is a temporary that lives until the call returns, so passing its c_str() is
    // valid.
    ExpectExtraction(writer, 9, c.tree, (c.error + out + "\\d").c_str());
  }
}

TEST_F(ExtractorTest, NamesTooLongForAPathAreNeverCut) {
  struct Case {
    const char* label;
    NameForm form;
    size_t length;
  };
  const Case cases[] = {
      {"8-bit name", NameForm::Plain, 1100},
      {"8-bit name far beyond the limit", NameForm::Plain, 3000},
      {"Unicode name", NameForm::Utf8, 1100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ResetRun();
    EmptyFolder(Out());
    ArchiveWriter writer;
    writer.Begin();
    // Such a name must fail as a whole. A shortened one would create a file that the archive never
    // named, and the listing below would show it.
    PackEntry longName = FileEntry(std::string(c.length, 'n'), "lost");
    longName.nameForm = c.form;
    writer.Add(longName);
    writer.AddFile("short.txt", "s");
    writer.End();
    // No error text is given here, because the line with the long name is searched for by its
    // beginning below.
    ExpectExtraction(writer, 9, "short.txt:1", "");
    bool reported = false;
    for (const ScriptedUi::Line& line : Scripted().log) {
      // rfind with position 0 tests only the start of the line, so the check does not depend on
      // how much of the long name the message shows.
      reported = reported || (line.error && line.text.rfind("Cannot create nnnnnnnn", 0) == 0);
    }
    EXPECT_TRUE(reported) << Scripted().Joined();
  }
}

TEST_F(ExtractorTest, EncryptedEntriesWithPasswords) {
  struct Case {
    const char* answer;
    int exitCode;
    const char* tree;
    const char* error;
  };
  // A wrong password is not noticed up front. It shows only when the decoded data fails its CRC,
  // so the code is 3, as for a damaged file, and the output is removed. The plain entry after it
  // is not affected.
  const Case cases[] = {
      {"pw", 0, "after.txt:1;secret.txt:10", ""},
      {"wrong", 3, "after.txt:1", "CRC failed in the encrypted file secret.txt (wrong password ?)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    ResetRun();
    Scripted().passwords = {c.answer};
    ExpectExtraction(SecretThenPlain(), c.exitCode, c.tree, c.error);
    EmptyFolder(Out());
  }
}

TEST_F(ExtractorTest, SolidArchiveDecodesEntriesThatAreNotSelected) {
  ArchiveOptions options;
  options.flags = SolidArchive;
  ArchiveWriter writer;
  writer.Begin(options);
  writer.AddFile("a.txt", "aaa");
  writer.AddFile("b.txt", "bbb");
  writer.AddFile("c.txt", "ccc");
  writer.End();
  EXPECT_EQ(0, Extract(writer, {"b.txt"}));
  EXPECT_EQ("b.txt:3", Tree());
  // In a solid archive b.txt builds on the data before it, so a.txt is decoded and shown as
  // skipped although no pattern selects it. Nothing is shown for c.txt, which comes after the last
  // file wanted.
  EXPECT_EQ((std::vector<std::string>{"Skipping a.txt", "Extracting b.txt"}), Scripted().progress);
}

TEST_F(ExtractorTest, PatternsSelectEntries) {
  ArchiveWriter writer;
  writer.Begin();
  writer.AddFile("docs\\a.txt", "1");
  writer.AddFile("docs\\sub\\b.txt", "2");
  writer.AddFile("other\\c.txt", "3");
  writer.AddFile("d.bin", "4");
  writer.End();
  EXPECT_EQ(0, Extract(writer, {"docs\\*.txt", "d.bin"}));
  // The star also reaches into subfolders: docs\*.txt selects docs\sub\b.txt. The folders have no
  // entries of their own and are made on the way, so only the three files count as progress.
  EXPECT_EQ("d.bin:1;docs/;docs/a.txt:1;docs/sub/;docs/sub/b.txt:1", Tree());
  EXPECT_EQ(3u, Scripted().progress.size());
}

TEST_F(ExtractorTest, MissingNextVolumeRemovesThePartialFile) {
  const std::vector<ArchiveWriter> set =
      VolumeSetWriters(FileEntry("split.bin", std::string(3000, 'q')), {1000}, true, {FileEntry("whole.txt", "w")});
  const std::string name = root / VolumeName("set", 0, true);
  // Only the first volume is saved at first, so split.bin breaks off there while whole.txt can
  // still be extracted.
  ASSERT_TRUE(set[0].Save(name));
  // Missing, not damaged: a warning that names the volume where it was looked for.
  EXPECT_EQ(1, ExtractFile(name));
  EXPECT_EQ("whole.txt:1", Tree());
  // Volume numbers count from 0 in VolumeName, so 1 is the second volume, set.part2.quz.
  EXPECT_TRUE(Scripted().HasError("The required volume is absent: " + (root / VolumeName("set", 1, true))))
      << Scripted().Joined();
  EXPECT_TRUE(Scripted().HasError("split.bin is incomplete: its next volume is missing")) << Scripted().Joined();
  // The front end is asked for the volume once before the run gives up on it.
  EXPECT_EQ(1, Scripted().volumeQuestions);

  // With the second volume beside it, the file is whole.
  ResetRun();
  EmptyFolder(Out());
  ASSERT_TRUE(set[1].Save(root / VolumeName("set", 1, true)));
  // Only the first volume is named; the second is found by its name in the same folder.
  EXPECT_EQ(0, ExtractFile(name)) << Scripted().Joined();
  EXPECT_EQ("split.bin:3000;whole.txt:1", Tree());
  EXPECT_TRUE(Scripted().HasLine("Extracting from set.part2.quz")) << Scripted().Joined();
}

TEST_F(ExtractorTest, ArchivesThatCannotBeRead) {
  // A file that cannot be opened has its own code, 6. One that opens but holds no archive ends
  // with 1, whatever its extension.
  EXPECT_EQ(6, ExtractFile(root / "absent.quz"));
  EXPECT_TRUE(Scripted().HasError("Cannot open " + root / "absent.quz")) << Scripted().Joined();

  ResetRun();
  ASSERT_TRUE(WriteWholeFile(root / "plain.quz", "not an archive at all"));
  EXPECT_EQ(1, ExtractFile(root / "plain.quz"));

  ResetRun();
  ASSERT_TRUE(WriteWholeFile(root / "plain.txt", "not an archive at all"));
  EXPECT_EQ(1, ExtractFile(root / "plain.txt"));  // nothing extracted
  EXPECT_EQ("", Tree());
}

}  // namespace
