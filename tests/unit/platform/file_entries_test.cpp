/*
 * Runs the calls that create, mark, time-stamp and delete files and folders on real disk entries,
 * then reads the outcome back by a second route such as ReadAttributes, LookUpEntry, stat or
 * std::filesystem. The entries have relative names, so the tests depend on the working folder.
 * Outside Windows a second fixture plants symbolic links that lead out of the destination. There
 * the calls that change something must stop at a link on the way, while opening a file for reading
 * follows it.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/disk_file.h"
#include "platform/folder_scan.h"
#include "platform/times.h"
#include "platform_fixture.h"
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using FileEntriesTest = PlatformTest;

// Some systems (Wine among them) keep no read-only attribute on folders.
bool FoldersKeepReadOnly() {
  // The probe sets the attribute on a folder of its own and reads it back, so the answer comes
  // from the file system in use and not from the platform's name.
  CreateFolder("probe-ro", nullptr, 0);
  WriteAttributes("probe-ro", nullptr, AttrReadOnly);
  const bool kept = (ReadAttributes("probe-ro", nullptr) & AttrReadOnly) != 0;
  // The attribute is taken off again so that no read-only folder is left behind by the probe.
  ClearAttributes("probe-ro", nullptr);
  return kept;
}

// Sets the date and the hour with no check of the day, so Noon(2001, 2, 30) yields a stamp for a
// day that does not exist, which one test below needs.
TimeStamp Noon(int year, int month, int day) {
  TimeStamp t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = 12;
  return t;
}

TEST_F(FileEntriesTest, AttributesOfFilesAndFolders) {
  Put("file.txt", "x");
  ASSERT_EQ(CreateFolder("folder", nullptr, 0), FolderCreated);
  const uint32_t file = ReadAttributes("file.txt", nullptr);
  const uint32_t folder = ReadAttributes("folder", nullptr);
  // A missing entry is reported by a value and not by a separate flag. That value has the folder
  // bit set too, so callers must go through IsFolderAttr or compare with kNoAttributes before they
  // test single bits.
  const uint32_t missing = ReadAttributes("missing", nullptr);
  EXPECT_NE(file, kNoAttributes);
  EXPECT_FALSE(IsFolderAttr(file));
  EXPECT_TRUE(IsFolderAttr(folder));
  EXPECT_EQ(missing, kNoAttributes);
  EXPECT_FALSE(IsFolderAttr(missing)) << "all bits set is no folder";
  EXPECT_TRUE(EntryExists("file.txt", nullptr));
  EXPECT_TRUE(EntryExists("folder", nullptr));
  EXPECT_FALSE(EntryExists("missing", nullptr));

  ASSERT_TRUE(WriteAttributes("file.txt", nullptr, AttrReadOnly | AttrArchive));
  EXPECT_NE(ReadAttributes("file.txt", nullptr) & AttrReadOnly, 0u);
  ASSERT_TRUE(ClearAttributes("file.txt", nullptr));
  EXPECT_EQ(ReadAttributes("file.txt", nullptr) & AttrReadOnly, 0u);
  EXPECT_FALSE(WriteAttributes("missing", nullptr, 0));
}

TEST_F(FileEntriesTest, DeleteEntryRemovesFilesOnly) {
  Put("file.txt", "x");
  ASSERT_EQ(CreateFolder("folder", nullptr, 0), FolderCreated);
  EXPECT_TRUE(DeleteEntry("file.txt", nullptr));
  EXPECT_FALSE(Exists("file.txt"));
  // The second call finds nothing to remove and has to say so, not count an absent file as
  // deleted.
  EXPECT_FALSE(DeleteEntry("file.txt", nullptr));
  EXPECT_FALSE(DeleteEntry("folder", nullptr));
  EXPECT_TRUE(Exists("folder"));
}

TEST_F(FileEntriesTest, CreateFolderResults) {
  EXPECT_EQ(CreateFolder("new", nullptr, 0), FolderCreated);
  // An existing folder is not reported as a success, so a caller content with one has to check for
  // it separately.
  EXPECT_EQ(CreateFolder("new", nullptr, 0), FolderFailed) << "an existing folder";
  // A missing parent has its own result, apart from other failures, and the call does not create
  // the parent itself.
  EXPECT_EQ(CreateFolder("none\\sub", nullptr, 0), FolderParentMissing);
  Put("plain", "x");
  EXPECT_EQ(CreateFolder("plain", nullptr, 0), FolderFailed);
  EXPECT_EQ(CreateFolder("plain\\sub", nullptr, 0), FolderParentMissing) << "a file where a folder should be";
  EXPECT_EQ(CreateFolder("ro", nullptr, AttrReadOnly), FolderCreated);
  if (FoldersKeepReadOnly()) {
    EXPECT_NE(ReadAttributes("ro", nullptr) & AttrReadOnly, 0u) << "the attributes are set on the new folder";
  }
}

// The result is true only when each folder asked for was newly made. After the first row has made
// a and a\b, the second row makes c but returns false. The rows share one working folder, so their
// order matters. With skipLast the last component, usually a file name, is not made.
TEST_F(FileEntriesTest, CreateFolderChain) {
  struct Case {
    const char* path;
    const WideChar* widePath;
    bool skipLast;
    bool result;
    const char* made;     // must exist afterwards
    const char* notMade;  // must not exist
  };
  const Case cases[] = {
      {"a\\b\\", nullptr, false, true, "a/b", nullptr},
      {"a\\b\\c", nullptr, false, false, "a/b/c", nullptr},  // a and a\b existed already
      {"dir\\sub\\file.txt", nullptr, true, true, "dir/sub", "dir/sub/file.txt"},
      {"x\\y", u"wx\\wy", false, true, "wx/wy", "x"},
      {"p", u"wp\\wq\\f", true, true, "wp/wq", "wp/wq/f"},
      {nullptr, u"only\\wide", false, true, "only/wide", nullptr},
  };
  for (const Case& c : cases) {
    // The rows with two paths expect the folders of the wide one and no trace of the narrow one,
    // so wide calls have to be on.
    UseWideCalls(true);
    EXPECT_EQ(CreateFolderChain(c.path, c.widePath, c.skipLast), c.result) << (c.path ? c.path : "(wide)");
    // The expected names use forward slashes because std::filesystem on POSIX takes a backslash as
    // an ordinary character of a name.
    EXPECT_TRUE(std::filesystem::is_directory(c.made)) << c.made;
    if (c.notMade != nullptr) {
      EXPECT_FALSE(Exists(c.notMade)) << c.notMade;
    }
  }
}

TEST_F(FileEntriesTest, NonAsciiFolders) {
  const WideChar* wide = u"\u00e4\u00f6\\\u00fc";
  const char* narrow = "\xC3\xA4\xC3\xB6\\\xC3\xBC";  // the same in UTF-8, used where there are no wide calls
  EXPECT_TRUE(CreateFolderChain(narrow, wide, false));
  // Only the wide name is given here, so the folder is found only if it was created under the name
  // that this wide form stands for.
  EXPECT_TRUE(IsFolderAttr(ReadAttributes(nullptr, wide)));
}

TEST_F(FileEntriesTest, FolderTimesAreSetAndReadOnlyStays) {
  const bool keepsReadOnly = FoldersKeepReadOnly();
  for (bool readOnly : {false, true}) {
    const char* name = readOnly ? "ro" : "rw";
    ASSERT_EQ(CreateFolder(name, nullptr, readOnly ? AttrReadOnly : 0), FolderCreated);
    // The two times differ, so a mix-up of modification and access time would show.
    const TimeStamp modification = Noon(2003, 4, 5);
    const TimeStamp access = Noon(2004, 5, 6);
    SetFolderTimes(name, &modification, nullptr, &access);
    ScanEntry entry;
    ASSERT_TRUE(LookUpEntry(name, nullptr, entry));
    EXPECT_TRUE(IsEqual(entry.modificationTime, modification)) << name << " " << entry.modificationTime.year;
    EXPECT_TRUE(IsEqual(entry.accessTime, access)) << name << " " << entry.accessTime.year;
    // A read-only folder must take new times and still be read-only afterwards. For "ro" the
    // expected value is whatever the probe found, for "rw" it is false.
    EXPECT_EQ((ReadAttributes(name, nullptr) & AttrReadOnly) != 0, readOnly && keepsReadOnly) << name;
  }
  SetFolderTimes("missing", nullptr, nullptr, nullptr);  // nothing to do, nothing happens
  EXPECT_FALSE(Exists("missing"));
}

// Times are set through the open handle and read back by name after Close. The last SetTimes must
// not disturb what the one before it stored.
TEST_F(FileEntriesTest, FileTimesFromTheOpenFile) {
  DiskFile file;
  ASSERT_TRUE(file.Create("t.bin", nullptr));
  const TimeStamp modification = Noon(1999, 12, 31);
  TimeStamp exact = Noon(2001, 1, 2);
  exact.remainder = 1234500;
  TimeStamp invalid = Noon(2001, 2, 30);
  ASSERT_TRUE(file.SetTimes(&modification, nullptr, &exact));
  // 30 February passes through as a success, yet the checks below still expect the modification
  // and access times of the first call.
  ASSERT_TRUE(file.SetTimes(&invalid, nullptr, &invalid)) << "a time that names no moment is left alone";
  file.Close();
  ScanEntry entry;
  ASSERT_TRUE(LookUpEntry("t.bin", nullptr, entry));
  EXPECT_TRUE(IsEqual(entry.modificationTime, modification));
  EXPECT_TRUE(IsEqual(entry.accessTime, exact)) << entry.accessTime.remainder;
  // The DOS time comes from the modification time, not from the access time, which has a different
  // date here.
  EXPECT_EQ(entry.dosTime, DosTimeOf(modification));
}

TEST_F(FileEntriesTest, UnixModeBits) {
  Put("tool", "#!/bin/sh\n");
  // The octal 0100000 marks a regular file and is no permission, so of 0100755 only 0755 may reach
  // the file. On Windows the returned success is all that is checked.
  EXPECT_TRUE(WriteUnixMode("tool", nullptr, 0100755));
#ifndef _WIN32
  struct stat info;
  ASSERT_EQ(stat("tool", &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u) << "only the permission bits are taken";
  EXPECT_TRUE(WriteUnixMode("tool", nullptr, 0444));
  EXPECT_NE(ReadAttributes("tool", nullptr) & AttrReadOnly, 0u) << "no write bits is read-only";
  // AttrArchive comes without AttrReadOnly, so this call clears read-only. The mode goes from 0444
  // to one with the owner's write bit, and the mask 0555 below compares the read and execute bits
  // alone.
  EXPECT_TRUE(WriteAttributes("tool", nullptr, AttrArchive));
  ASSERT_EQ(stat("tool", &info), 0);
  EXPECT_NE(info.st_mode & S_IWUSR, 0u) << "clearing read-only gives the owner write access";
  EXPECT_EQ(info.st_mode & 0555, 0444u) << "other bits stay";
  EXPECT_FALSE(WriteUnixMode("missing", nullptr, 0644));
#endif
}

#ifndef _WIN32
// Names from the archive must never reach outside the destination through a symbolic link found there.
class LinkTest : public PlatformTest {
 protected:
  // The working folder has to change before the links are made, since their names are relative and
  // must land in dest. The tests then use linkdir and linkfile as an archive name would.
  void SetUp() override {
    PlatformTest::SetUp();
    // For a folder_ of /tmp/t1 this gives /tmp/t1-outside, a neighbour and not a child, so a write
    // that lands there has really left the destination.
    outside_ = (folder_ / "..").lexically_normal() / (folder_.filename().string() + "-outside");
    std::filesystem::create_directories(outside_);
    std::filesystem::create_directories(folder_ / "dest");
    std::filesystem::current_path(folder_ / "dest");
    std::ofstream(outside_ / "victim.txt") << "precious";
    // The mode is fixed whatever the umask is, because a later test compares it with 0644.
    std::filesystem::permissions(outside_ / "victim.txt", std::filesystem::perms(0644));
    ASSERT_EQ(symlink(outside_.c_str(), "linkdir"), 0);
    ASSERT_EQ(symlink((outside_ / "victim.txt").c_str(), "linkfile"), 0);
  }
  // outside_ lies beside folder_, so it is removed on its own. The error_code form keeps a failed
  // removal from throwing before the base class has cleaned up.
  void TearDown() override {
    std::error_code error;
    std::filesystem::remove_all(outside_, error);
    PlatformTest::TearDown();
  }
  // Gives each entry below outside_ as a relative path with a semicolon. An untouched folder reads
  // "victim.txt;", and one more entry at any depth changes the string.
  std::string OutsideListing() const {
    std::string all;
    for (const auto& item : std::filesystem::recursive_directory_iterator(outside_)) {
      all += item.path().lexically_relative(outside_).string() + ";";
    }
    return all;
  }

  std::filesystem::path outside_;
};

TEST_F(LinkTest, NothingIsCreatedThroughALink) {
  DiskFile file;
  EXPECT_FALSE(file.Create("linkdir\\new.txt", nullptr));
  EXPECT_FALSE(file.Create("linkfile", nullptr)) << "the link itself is not written through";
  EXPECT_FALSE(file.Create("linkdir\\victim.txt", nullptr));
  // The result is FolderFailed and not FolderParentMissing, so a link in the path is not mistaken
  // for a parent that could still be created.
  EXPECT_EQ(CreateFolder("linkdir\\sub", nullptr, 0), FolderFailed);
  EXPECT_FALSE(CreateFolderChain("linkdir\\a\\b\\f.txt", nullptr, true));
  EXPECT_FALSE(CreateFolderChain("linkdir\\a\\b", nullptr, false));
  EXPECT_EQ(OutsideListing(), "victim.txt;");
  // The listing alone would miss a file emptied or overwritten in place, so the content is
  // compared too.
  EXPECT_EQ(Content((outside_ / "victim.txt").string()), "precious");
}

TEST_F(LinkTest, NothingIsChangedOrDeletedThroughALink) {
  EXPECT_FALSE(WriteAttributes("linkfile", nullptr, AttrReadOnly));
  EXPECT_FALSE(WriteAttributes("linkdir\\victim.txt", nullptr, AttrReadOnly));
  EXPECT_FALSE(WriteUnixMode("linkfile", nullptr, 0600));
  EXPECT_FALSE(WriteUnixMode("linkdir\\victim.txt", nullptr, 0600));
  EXPECT_FALSE(DeleteEntry("linkdir\\victim.txt", nullptr));
  const TimeStamp old = Noon(1990, 1, 1);
  SetFolderTimes("linkdir", &old, nullptr, &old);
  struct stat info;
  ASSERT_EQ(stat((outside_ / "victim.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  ASSERT_EQ(stat(outside_.c_str(), &info), 0);
  // 1 January 1990 is about 631 million seconds after the start of 1970, below this limit, while
  // the folder made in SetUp has a current time far above it. SetFolderTimes is judged only by
  // this.
  EXPECT_GT(info.st_mtime, 700000000) << "the linked folder keeps its time";
  EXPECT_EQ(OutsideListing(), "victim.txt;");
}

TEST_F(LinkTest, LinksAreSeenAsLinks) {
  const uint32_t attributes = ReadAttributes("linkdir", nullptr);
  EXPECT_NE(attributes & AttrLink, 0u);
  EXPECT_FALSE(IsFolderAttr(attributes)) << "a link to a folder is no folder to enter";
  EXPECT_FALSE(EntryExists("linkdir\\victim.txt", nullptr));
  // A link as the last component is removed itself and its target stays, as the listing below
  // shows. A link earlier in the path makes DeleteEntry fail instead.
  EXPECT_TRUE(DeleteEntry("linkfile", nullptr)) << "the link itself can go";
  EXPECT_FALSE(Exists("linkfile"));
  EXPECT_EQ(OutsideListing(), "victim.txt;");
}

// Open follows links where Create refuses them, so the two must not share one link check.
TEST_F(LinkTest, ReadingThroughALinkStillWorks) {
  DiskFile file;
  EXPECT_TRUE(file.Open("linkfile", nullptr)) << "the module may be started through a link";
  EXPECT_TRUE(file.Open((outside_ / "victim.txt").c_str(), nullptr)) << "absolute names are the user's own";
}
#endif

}  // namespace
