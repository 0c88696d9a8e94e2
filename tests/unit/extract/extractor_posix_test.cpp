// What only a POSIX system shows: permission bits, symbolic links, local times through the C library.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "extractor_fixture.h"

namespace {

TEST_F(ExtractorTest, ModificationTimeComesFromTheEntry) {
  ArchiveWriter writer;
  writer.Begin();
  PackEntry entry = FileEntry("t.txt", "x");
  // DOS packing: years since 1980 from bit 25, month from 21, day from 16, hour from 11, minute
  // from 5. The low five bits count two-second steps and are zero here, so this is 15 June 2010,
  // 08:30:00.
  entry.dosTime = (uint32_t{2010 - 1980} << 25) | (6u << 21) | (15u << 16) | (8u << 11) | (30u << 5);
  writer.Add(entry);
  writer.End();
  ASSERT_EQ(0, Extract(writer));
  struct stat info;
  ASSERT_EQ(0, stat((Out() + "/t.txt").c_str(), &info));
  struct tm local;
  // A DOS time has no time zone, so it is compared as local time. tm_year counts from 1900 and
  // tm_mon from 0, hence 110 and 5.
  localtime_r(&info.st_mtime, &local);
  EXPECT_EQ(110, local.tm_year);
  EXPECT_EQ(5, local.tm_mon);
  EXPECT_EQ(15, local.tm_mday);
  EXPECT_EQ(8, local.tm_hour);
  EXPECT_EQ(30, local.tm_min);
}

TEST_F(ExtractorTest, HostileFolderNameNeverChangesTheDestination) {
  // A known starting mode. If the read-only attribute of the ".." entry were applied to the
  // destination, the write bit would go and the final comparison would show it.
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
  // The rejected name is no error: the run goes on to kept.txt and ends with 0.
  EXPECT_EQ(0, Extract(writer));
  EXPECT_EQ("kept.txt:1", Tree());
  struct stat info;
  ASSERT_EQ(0, stat(Out().c_str(), &info));
  EXPECT_EQ(0755u, info.st_mode & 0777);
}

TEST_F(ExtractorTest, UnixEntriesKeepTheirPermissionsAndLinksStayLinks) {
  ArchiveWriter writer;
  writer.Begin();
  // For a link entry the data is the link's target. Octal 0120777 marks a symbolic link in a Unix
  // mode, while 0100750 and 0104755 below mark regular files.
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
  EXPECT_EQ("link@;run.sh:10;suid:1", Tree());
  // readlink adds no terminator. The zeroed array and the size reduced by one make the result
  // usable as a string, and 11 is the length of the target.
  char target[64] = {};
  ASSERT_EQ(11, readlink((Out() + "/link").c_str(), target, sizeof target - 1));
  EXPECT_STREQ("/etc/passwd", target);
  struct stat info;
  ASSERT_EQ(0, stat((Out() + "/run.sh").c_str(), &info));
  EXPECT_EQ(0750u, info.st_mode & 07777);
  ASSERT_EQ(0, stat((Out() + "/suid").c_str(), &info));
  // Only the set-user-id bit is lost from 04755. The two modes expected here also need a process
  // umask that leaves them alone, such as 022.
  EXPECT_EQ(0755u, info.st_mode & 07777);
}

TEST_F(ExtractorTest, RestoredPermissionsFollowTheUmaskAndDropSetIdBits) {
  struct Case {
    mode_t umask;
    uint32_t stored;    // the entry's Unix mode
    bool folder;
    uint32_t expected;  // permission, set-id and sticky bits afterwards
  };
  // A file gets its stored permission bits without those in the umask: 0777 under 022 gives 0755.
  // Set-id and sticky bits vanish even under a umask of 0. Folders differ in one point: 0555 under
  // 077 would leave 0500, but 0700 is expected, so the owner keeps write access to the folder.
  const Case cases[] = {
      {022, 0100777, false, 0755}, {077, 0100777, false, 0700}, {002, 0100664, false, 0664},
      {022, 0106755, false, 0755}, {0, 0107777, false, 0777},   {022, 041777, true, 0755},
      {077, 040555, true, 0700},   {027, 040750, true, 0750},
  };
  // umask returns the old value only by setting a new one. It applies to the whole process, so the
  // old value is kept and put back after the cases.
  const mode_t saved = umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "umask " << std::oct << c.umask << ", stored " << c.stored);
    ResetRun();
    EmptyFolder(Out());
    umask(c.umask);
    ArchiveWriter writer;
    writer.Begin();
    PackEntry entry = FileEntry("entry", "x");
    if (c.folder) {
      // A folder entry carries no data, so the byte that FileEntry was given is removed.
      entry.data.clear();
      entry.directory = true;
    }
    entry.hostSystem = 3;
    entry.attributes = c.stored;
    writer.Add(entry);
    writer.End();
    EXPECT_EQ(0, Extract(writer)) << Scripted().Joined();
    struct stat info;
    ASSERT_EQ(0, stat((Out() + "/entry").c_str(), &info));
    EXPECT_EQ(c.expected, info.st_mode & 07777);
  }
  umask(saved);
}

// Writing a file into a folder changes the folder's time: a folder entry's time is set once the files are in,
// whichever comes first in the archive; a folder that is no entry keeps the time its creation gave it.
TEST_F(ExtractorTest, FolderTimesAreSetAfterTheirContents) {
  struct Case {
    const char* label;
    std::vector<std::string> order;  // "D:name" a folder entry, "F:name" a file entry
    std::vector<std::string> oldFolders;  // must carry the entries' time afterwards
    std::vector<std::string> newFolders;  // created on the way: left with the time of the run
  };
  // Creating a/b changes the time of a just as writing a file does, so in the nested cases a
  // parent's time has to be set after its subfolders are made too. In the last case n exists only
  // because its contents need it, while n/sub has an entry and must carry that entry's time.
  const Case cases[] = {
      {"folder before its file", {"D:a", "F:a\\f.txt"}, {"a"}, {}},
      {"folder after its file", {"F:a\\f.txt", "D:a"}, {"a"}, {}},
      {"nested, parents first", {"D:a", "D:a\\b", "F:a\\b\\f.txt", "F:a\\g.txt"}, {"a", "a/b"}, {}},
      {"nested, children first", {"F:a\\b\\f.txt", "D:a\\b", "F:a\\g.txt", "D:a"}, {"a", "a/b"}, {}},
      {"folder not in the archive", {"F:n\\f.txt", "D:n\\sub", "F:n\\sub\\g.txt"}, {"n/sub"}, {"n"}},
  };
  const uint32_t dosTime = (uint32_t{2010 - 1980} << 25) | (6u << 21) | (15u << 16) | (8u << 11) | (30u << 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ResetRun();
    EmptyFolder(Out());
    ArchiveWriter writer;
    writer.Begin();
    for (const std::string& item : c.order) {
      // Drops the two-character "D:" or "F:" prefix and leaves the entry's name.
      PackEntry entry = FileEntry(item.substr(2), "data");
      if (item[0] == 'D') {
        entry.data.clear();
        entry.directory = true;
      }
      entry.dosTime = dosTime;
      writer.Add(entry);
    }
    writer.End();
    ASSERT_EQ(0, Extract(writer)) << Scripted().Joined();
    const time_t now = time(nullptr);
    for (const std::string& folder : c.oldFolders) {
      struct stat info;
      ASSERT_EQ(0, stat((Out() + "/" + folder).c_str(), &info)) << folder;
      struct tm local;
      localtime_r(&info.st_mtime, &local);
      EXPECT_EQ(110, local.tm_year) << folder;
      EXPECT_EQ(30, local.tm_min) << folder;
    }
    for (const std::string& folder : c.newFolders) {
      struct stat info;
      ASSERT_EQ(0, stat((Out() + "/" + folder).c_str(), &info)) << folder;
      // Ten minutes allow for a slow run and still tell the time of creation from the 2010 time in
      // the entries.
      EXPECT_GT(info.st_mtime, now - 600) << folder;
    }
  }
}

TEST_F(ExtractorTest, LinksInTheDestinationAreNeverWrittenThrough) {
  const std::string outside = root / "outside";
  ASSERT_EQ(0, mkdir(outside.c_str(), 0755));
  ASSERT_TRUE(WriteWholeFile(outside + "/target.txt", "original"));
  // Three uses of a link are set up: linkdir as the parent folder of an entry, victim in the place
  // of a file entry, and folderlink in the place of a folder entry.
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
  // The code is 9 because the file below linkdir cannot be created. The other entries are still
  // extracted.
  EXPECT_EQ(9, Extract(writer));

  EXPECT_EQ("target.txt:8", ListTree(outside));
  EXPECT_EQ("original", ReadWholeFile(outside + "/target.txt"));
  EXPECT_TRUE(Scripted().HasError("Cannot create " + EngineForm(Out()) + "\\linkdir\\planted.txt"))
      << Scripted().Joined();
  // A yes replaces the link itself and never what it points to: victim is now a regular file and
  // folderlink a real folder that holds inside.txt. The link used as a parent stays as it was, and
  // the folder outside still lists only its own file.
  EXPECT_EQ("folderlink/;folderlink/inside.txt:2;linkdir@;victim:8", Tree());
  EXPECT_EQ("replaced", ReadWholeFile(Out() + "/victim"));
}

TEST_F(ExtractorTest, ReadOnlyFileAnsweredYesIsReplaced) {
  ASSERT_TRUE(WriteWholeFile(Out() + "/ro.txt", "old"));
  // With mode 0444 an ordinary user cannot open the file for writing. POSIX lets it be deleted all
  // the same, as that depends on the rights to the folder.
  ASSERT_EQ(0, chmod((Out() + "/ro.txt").c_str(), 0444));
  ArchiveWriter writer;
  writer.Begin();
  writer.AddFile("ro.txt", "fresh");
  writer.End();
  Scripted().replaceAnswers = "Y";
  EXPECT_EQ(0, Extract(writer));
  EXPECT_EQ("fresh", ReadWholeFile(Out() + "/ro.txt"));
}

}  // namespace
