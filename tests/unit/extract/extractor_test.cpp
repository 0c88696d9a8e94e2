#include "extract/extractor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/sfx_settings.h"
#include "extract/error_reporter.h"
#include "pack/archive_writer.h"
#include "scripted_ui.h"
#include "temp_folder.h"

namespace {

std::string EngineForm(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

PackEntry FileEntry(const std::string& name, const std::string& content) {
  PackEntry entry;
  entry.name = name;
  entry.data.assign(content.begin(), content.end());
  return entry;
}

class ExtractorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptedUiReset();
    errorReporter.Reset();
    sfxSettings = SfxSettings{};
    ASSERT_FALSE(root.Path().empty());
    ASSERT_EQ(0, mkdir(Out().c_str(), 0755));
  }

  // The destination sits three levels down, so that a name escaping it would show up in the root's listing.
  std::string Out() const { return root / "out"; }

  // Extracts the archive into Out() and returns the exit code.
  int Extract(const ArchiveWriter& writer, const std::vector<std::string>& patterns = {"*"}) {
    const std::string archive = root / "test.quz";
    EXPECT_TRUE(writer.Save(archive));
    return ExtractFile(archive, patterns);
  }

  int ExtractFile(const std::string& archive, const std::vector<std::string>& patterns = {"*"}) {
    ExtractOptions options;
    for (const std::string& pattern : patterns) options.patterns.Add(pattern.c_str(), nullptr);
    options.archiveNames.Add(archive.c_str(), nullptr);
    snprintf(options.destination, sizeof options.destination, "%s\\", EngineForm(Out()).c_str());
    Extractor extractor;
    extractor.ExtractAll(options);
    return errorReporter.exitCode;
  }

  std::string Tree() const { return ListTree(Out()); }

  TempFolder root;
};

TEST_F(ExtractorTest, FilesAndFoldersLandInTheDestination) {
  ArchiveWriter writer;
  writer.Begin();
  writer.AddFolder("docs");
  writer.AddFile("docs\\a.txt", "hello");
  writer.AddFile("b.txt", "xy");
  writer.AddFolder("empty");
  writer.End();
  EXPECT_EQ(0, Extract(writer));
  EXPECT_EQ("b.txt:2;docs/;docs/a.txt:5;empty/", Tree());
  EXPECT_EQ("hello", ReadWholeFile(Out() + "/docs/a.txt"));
  EXPECT_EQ((std::vector<std::string>{"Extracting docs", "Extracting docs\\a.txt", "Extracting b.txt",
                                      "Extracting empty"}),
            Scripted().progress);
  EXPECT_EQ("", Scripted().Joined());
}

TEST_F(ExtractorTest, ModificationTimeComesFromTheEntry) {
  ArchiveWriter writer;
  writer.Begin();
  PackEntry entry = FileEntry("t.txt", "x");
  entry.dosTime = (uint32_t{2010 - 1980} << 25) | (6u << 21) | (15u << 16) | (8u << 11) | (30u << 5);
  writer.Add(entry);
  writer.End();
  ASSERT_EQ(0, Extract(writer));
  struct stat info;
  ASSERT_EQ(0, stat((Out() + "/t.txt").c_str(), &info));
  struct tm local;
  localtime_r(&info.st_mtime, &local);
  EXPECT_EQ(110, local.tm_year);
  EXPECT_EQ(5, local.tm_mon);
  EXPECT_EQ(15, local.tm_mday);
  EXPECT_EQ(8, local.tm_hour);
  EXPECT_EQ(30, local.tm_min);
}

TEST_F(ExtractorTest, HostileNamesNeverLeaveTheDestination) {
  struct Case {
    const char* name;
    const char* lands;  // where it lands below the destination; "" when it is not extracted at all
  };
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
    ScriptedUiReset();
    errorReporter.Reset();
    Extract(writer);
    // Only the archive and the destination are in the root: nothing went above the destination.
    const std::string rootTree = ListTree(root.Path());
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

TEST_F(ExtractorTest, HostileFolderNameNeverChangesTheDestination) {
  ASSERT_EQ(0, chmod(Out().c_str(), 0755));
  ArchiveWriter writer;
  writer.Begin();
  PackEntry folder;
  folder.name = "..";
  folder.directory = true;
  folder.attributes = 0x11;  // read-only folder
  writer.Add(folder);
  writer.AddFile("kept.txt", "k");
  writer.End();
  EXPECT_EQ(0, Extract(writer));
  EXPECT_EQ("kept.txt:1", Tree());
  struct stat info;
  ASSERT_EQ(0, stat(Out().c_str(), &info));
  EXPECT_EQ(0755u, info.st_mode & 0777);
}

TEST_F(ExtractorTest, UnixEntriesKeepTheirPermissionsButLinksBecomePlainFiles) {
  ArchiveWriter writer;
  writer.Begin();
  PackEntry link = FileEntry("link", "/etc/passwd");
  link.hostSystem = 3;
  link.attributes = 0120777;
  writer.Add(link);
  PackEntry script = FileEntry("run.sh", "#!/bin/sh\n");
  script.hostSystem = 3;
  script.attributes = 0100750;
  writer.Add(script);
  PackEntry setuid = FileEntry("suid", "x");
  setuid.hostSystem = 3;
  setuid.attributes = 0104755;
  writer.Add(setuid);
  writer.End();
  EXPECT_EQ(0, Extract(writer));
  EXPECT_EQ("link:11;run.sh:10;suid:1", Tree());
  struct stat info;
  ASSERT_EQ(0, lstat((Out() + "/link").c_str(), &info));
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_NE(0777u, info.st_mode & 0777);
  EXPECT_EQ("/etc/passwd", ReadWholeFile(Out() + "/link"));
  ASSERT_EQ(0, stat((Out() + "/run.sh").c_str(), &info));
  EXPECT_EQ(0750u, info.st_mode & 07777);
  ASSERT_EQ(0, stat((Out() + "/suid").c_str(), &info));
  EXPECT_EQ(0755u, info.st_mode & 07777);
}

TEST_F(ExtractorTest, LinksInTheDestinationAreNeverWrittenThrough) {
  const std::string outside = root / "outside";
  ASSERT_EQ(0, mkdir(outside.c_str(), 0755));
  ASSERT_TRUE(WriteWholeFile(outside + "/target.txt", "original"));
  ASSERT_EQ(0, symlink(outside.c_str(), (Out() + "/linkdir").c_str()));
  ASSERT_EQ(0, symlink((outside + "/target.txt").c_str(), (Out() + "/victim").c_str()));
  ASSERT_EQ(0, symlink(outside.c_str(), (Out() + "/folderlink").c_str()));

  ArchiveWriter writer;
  writer.Begin();
  writer.AddFile("linkdir\\planted.txt", "evil");
  writer.AddFile("victim", "replaced");
  writer.AddFolder("folderlink");
  writer.AddFile("folderlink\\inside.txt", "in");
  writer.End();
  Scripted().replaceAnswers = "YY";
  EXPECT_EQ(9, Extract(writer));

  EXPECT_EQ("target.txt:8", ListTree(outside));
  EXPECT_EQ("original", ReadWholeFile(outside + "/target.txt"));
  EXPECT_TRUE(Scripted().HasError("Cannot create " + EngineForm(Out()) + "\\linkdir\\planted.txt"))
      << Scripted().Joined();
  EXPECT_EQ("folderlink/;folderlink/inside.txt:2;linkdir@;victim:8", Tree());
  EXPECT_EQ("replaced", ReadWholeFile(Out() + "/victim"));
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
    ScriptedUiReset();
    errorReporter.Reset();
    Scripted().replaceAnswers = c.answers;
    Scripted().renames = c.renames;
    EXPECT_EQ(c.exitCode, Extract(writer));
    EXPECT_EQ(c.tree, Tree());
    EXPECT_EQ(c.first, ReadWholeFile(Out() + "/one.txt"));
    EXPECT_EQ(c.questions, Scripted().replaceQuestions);
    EmptyFolder(Out());
  }
}

TEST_F(ExtractorTest, ReadOnlyFileAnsweredYesIsReplaced) {
  ASSERT_TRUE(WriteWholeFile(Out() + "/ro.txt", "old"));
  ASSERT_EQ(0, chmod((Out() + "/ro.txt").c_str(), 0444));
  ArchiveWriter writer;
  writer.Begin();
  writer.AddFile("ro.txt", "fresh");
  writer.End();
  Scripted().replaceAnswers = "Y";
  EXPECT_EQ(0, Extract(writer));
  EXPECT_EQ("fresh", ReadWholeFile(Out() + "/ro.txt"));
}

TEST_F(ExtractorTest, CancelInTheReplaceQuestionEndsTheRun) {
  ASSERT_TRUE(WriteWholeFile(Out() + "/one.txt", "old"));
  ArchiveWriter writer;
  writer.Begin();
  writer.AddFile("one.txt", "new");
  writer.AddFile("later.txt", "never");
  writer.End();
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
    ScriptedUiReset();
    errorReporter.Reset();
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
         e.packedSizeField = 1000;
         w.Add(e);
       },
       1, "short.txt:3", "Unexpected end of archive"},
      {"unknown method",
       [](ArchiveWriter& w) {
         PackEntry e = FileEntry("odd.bin", "zzz");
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
         w.AddFile("dir\\__QUZ_x", "t");
         PackEntry old = FileEntry("file.txt;2", "old");
         old.flags = OlderVersion;
         w.Add(old);
         w.AddFile("file.txt", "new");
       },
       0, "file.txt:3", ""},
      {"a seal sub-block ends the volume's extraction",
       [](ArchiveWriter& w) {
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
    ScriptedUiReset();
    errorReporter.Reset();
    ArchiveWriter writer;
    writer.Begin();
    c.build(writer);
    writer.End();
    EXPECT_EQ(c.exitCode, Extract(writer)) << Scripted().Joined();
    EXPECT_EQ(c.tree, Tree());
    if (c.error[0] != 0) {
      EXPECT_TRUE(Scripted().HasError(c.error)) << Scripted().Joined();
    }
    EmptyFolder(Out());
  }
}

TEST_F(ExtractorTest, EncryptedEntryWithoutPasswordStopsTheArchive) {
  ArchiveWriter writer;
  writer.Begin();
  PackEntry secret = FileEntry("secret.txt", "classified");
  secret.password = "pw";
  secret.hasSalt = true;
  writer.Add(secret);
  writer.AddFile("after.txt", "a");
  writer.End();
  EXPECT_EQ(1, Extract(writer));
  EXPECT_EQ("", Tree());
  EXPECT_TRUE(Scripted().HasError("Wrong password for secret.txt")) << Scripted().Joined();
  EXPECT_EQ(1, Scripted().passwordQuestions);
}

TEST_F(ExtractorTest, EncryptedEntriesWithPasswords) {
  struct Case {
    const char* answer;
    int exitCode;
    const char* tree;
    const char* error;
  };
  const Case cases[] = {
      {"pw", 0, "after.txt:1;secret.txt:10", ""},
      {"wrong", 3, "after.txt:1", "CRC failed in the encrypted file secret.txt (wrong password ?)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    ScriptedUiReset();
    errorReporter.Reset();
    ArchiveWriter writer;
    writer.Begin();
    PackEntry secret = FileEntry("secret.txt", "classified");
    secret.password = "pw";
    secret.hasSalt = true;
    writer.Add(secret);
    writer.AddFile("after.txt", "a");
    writer.End();
    Scripted().passwords = {c.answer};
    EXPECT_EQ(c.exitCode, Extract(writer)) << Scripted().Joined();
    EXPECT_EQ(c.tree, Tree());
    if (c.error[0] != 0) {
      EXPECT_TRUE(Scripted().HasError(c.error)) << Scripted().Joined();
    }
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
  EXPECT_EQ("d.bin:1;docs/;docs/a.txt:1;docs/sub/;docs/sub/b.txt:1", Tree());
  EXPECT_EQ(3u, Scripted().progress.size());
}

TEST_F(ExtractorTest, MissingNextVolumeRemovesThePartialFile) {
  PackEntry big = FileEntry("split.bin", std::string(3000, 'q'));
  std::vector<PackEntry> parts = SplitEntry(big, {1000});
  ArchiveOptions options;
  options.flags = VolumeSet | NewVolumeNames | FirstVolume;
  ArchiveWriter first;
  first.Begin(options);
  first.AddFile("whole.txt", "w");
  first.Add(parts[0]);
  first.End(MoreVolumes);
  const std::string name = root / VolumeName("set", 0, true);
  ASSERT_TRUE(first.Save(name));
  EXPECT_EQ(3, ExtractFile(name));
  EXPECT_EQ("whole.txt:1", Tree());
  EXPECT_TRUE(Scripted().HasError("The required volume is absent")) << Scripted().Joined();
  EXPECT_EQ(1, Scripted().volumeQuestions);

  // With the second volume beside it, the file is whole.
  ScriptedUiReset();
  errorReporter.Reset();
  EmptyFolder(Out());
  options.flags = VolumeSet | NewVolumeNames;
  ArchiveWriter second;
  second.Begin(options);
  second.Add(parts[1]);
  second.End();
  ASSERT_TRUE(second.Save(root / VolumeName("set", 1, true)));
  EXPECT_EQ(0, ExtractFile(name)) << Scripted().Joined();
  EXPECT_EQ("split.bin:3000;whole.txt:1", Tree());
  EXPECT_TRUE(Scripted().HasLine("Extracting from set.part2.quz")) << Scripted().Joined();
}

TEST_F(ExtractorTest, ArchivesThatCannotBeRead) {
  EXPECT_EQ(6, ExtractFile(root / "absent.quz"));
  EXPECT_TRUE(Scripted().HasError("Cannot open " + root / "absent.quz")) << Scripted().Joined();

  ScriptedUiReset();
  errorReporter.Reset();
  ASSERT_TRUE(WriteWholeFile(root / "plain.quz", "not an archive at all"));
  EXPECT_EQ(1, ExtractFile(root / "plain.quz"));

  ScriptedUiReset();
  errorReporter.Reset();
  ASSERT_TRUE(WriteWholeFile(root / "plain.txt", "not an archive at all"));
  EXPECT_EQ(1, ExtractFile(root / "plain.txt"));  // nothing extracted
  EXPECT_EQ("", Tree());
}

}  // namespace
