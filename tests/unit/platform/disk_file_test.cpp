/*
 * Drives DiskFile through real files in the fixture's folder: creating, opening, seeking,
 * resizing, closing and deleting. Much of it concerns ownership: a created file still open at its
 * destruction, or when CloseAllFiles runs, is unfinished output and is removed unless
 * deleteAllowed is off, while opened inputs stay. CloseAllFiles works from a table of 256 entries
 * shared by the open files of the process, so several tests check how entries are taken, kept and
 * freed. Failures are provoked with a bogus handle, a read-only file or a file-size limit. Those
 * that end the process run in a child, whose exit code is checked.
 */
#include "platform/disk_file.h"

#include <gtest/gtest.h>

#include <string.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/times.h"
#include "platform_fixture.h"

namespace {

using DiskFileTest = PlatformTest;

// A handle value no system hands out, so that every call on it fails.
constexpr FileHandle kBogusHandle = 0x7FFFF0;

void WriteText(DiskFile& file, const std::string& text) { file.Write(text.data(), static_cast<int32_t>(text.size())); }

// Ends on 0, the end of the file, and also on -1, which Read returns for an error when reports are
// off. A caller can't tell the two apart from the result.
std::string ReadAll(DiskFile& file) {
  std::string all;
  char buffer[64];
  for (;;) {
    const int32_t count = file.Read(buffer, sizeof buffer);
    if (count <= 0) break;
    all.append(buffer, static_cast<size_t>(count));
  }
  return all;
}

TEST_F(DiskFileTest, CreatedFileIsWrittenReadAndMeasured) {
  DiskFile file;
  ASSERT_TRUE(file.Create("data.bin", nullptr));
  EXPECT_TRUE(file.created);
  WriteText(file, "0123456789abcdefghijklmnopqrstuv");
  EXPECT_EQ(file.Tell(), 32);
  EXPECT_EQ(file.LengthOf(), 32);
  EXPECT_EQ(file.Tell(), 32) << "LengthOf keeps the position";
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(Content("data.bin"), "0123456789abcdefghijklmnopqrstuv");

  // The same object is used again, so Open must clear the created flag that Create had set.
  ASSERT_TRUE(file.Open("data.bin", nullptr));
  EXPECT_FALSE(file.created);
  EXPECT_STREQ(file.narrowName, "data.bin");
  // This takes the '0' off the front, which is why the read of the rest begins at '1'.
  EXPECT_EQ(file.ReadByte(), '0');
  EXPECT_EQ(ReadAll(file), "123456789abcdefghijklmnopqrstuv");
  EXPECT_EQ(file.ReadByte(), 0) << "nothing left to read gives 0";
}

TEST_F(DiskFileTest, SeeksFromEveryOrigin) {
  DiskFile file;
  ASSERT_TRUE(file.Create("seek.bin", nullptr));
  WriteText(file, "0123456789abcdefghijklmnopqrstuv");
  struct Case {
    int64_t offset;
    int origin;
    int64_t expected;
  };
  // The rows run in order on one open file of 32 bytes, and those relative to the current position
  // build on the row before: 5, then 5 + 3 = 8, then 8 - 2 = 6. A position past the end is
  // allowed, 32 + 10 = 42. Reordering the rows changes the expected values.
  const Case cases[] = {
      {5, SeekFromStart, 5},   {3, SeekFromCurrent, 8},  {-2, SeekFromCurrent, 6},
      {-16, SeekFromEnd, 16},  {0, SeekFromEnd, 32},     {10, SeekFromEnd, 42},
      {0, SeekFromStart, 0},   {-1, SeekFromEnd, 31},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(file.SeekQuiet(c.offset, c.origin)) << c.offset << " from " << c.origin;
    EXPECT_EQ(file.Tell(), c.expected) << c.offset << " from " << c.origin;
  }
  // 32 - 100 is negative, and the quiet form answers with false instead of reporting an error.
  EXPECT_FALSE(file.SeekQuiet(-100, SeekFromEnd)) << "before the start of the file";
}

TEST_F(DiskFileTest, SetSizeExtendsOrCutsAndReturnsToTheStart) {
  DiskFile file;
  ASSERT_TRUE(file.Create("size.bin", nullptr));
  WriteText(file, "0123456789");
  // The position stands at 10 after the write, beyond the new end. Both cutting and extending put
  // it back to 0, so a caller that wants to go on elsewhere has to seek.
  ASSERT_TRUE(file.SetSize(4));
  EXPECT_EQ(file.Tell(), 0);
  EXPECT_EQ(file.LengthOf(), 4);
  ASSERT_TRUE(file.SetSize(1000));
  EXPECT_EQ(file.LengthOf(), 1000);
  EXPECT_EQ(file.Tell(), 0);
}

// The counter goes up with each call to Close, even when nothing is open: one before Create and
// two after it make 3. It counts calls, not files.
TEST_F(DiskFileTest, ClosedFileCountsEveryClose) {
  DiskFile file;
  EXPECT_TRUE(file.Close()) << "nothing to close is no failure";
  EXPECT_EQ(file.timesClosed, 1u);
  ASSERT_TRUE(file.Create("x", nullptr));
  EXPECT_TRUE(file.Close());
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(file.timesClosed, 3u);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(file.SeekQuiet(5, SeekFromStart)) << "seeking a closed file does nothing";
}

TEST_F(DiskFileTest, SavedPositionRestoresUnlessTheFileWasClosed) {
  Put("a.bin", "0123456789");
  DiskFile file;
  ASSERT_TRUE(file.Open("a.bin", nullptr));
  file.Seek(3, SeekFromStart);
  {
    SavedPosition keep(file);
    file.Seek(8, SeekFromStart);
  }
  EXPECT_EQ(file.Tell(), 3);
  {
    // The position noted here is 3, but it belongs to the file as it was open then. After the
    // close and reopen it means nothing, so the guard must leave the 7 alone when it goes out of
    // scope.
    SavedPosition keep(file);
    file.Close();
    ASSERT_TRUE(file.Open("a.bin", nullptr));
    file.Seek(7, SeekFromStart);
  }
  EXPECT_EQ(file.Tell(), 7) << "the reopened file keeps its own position";
}

TEST_F(DiskFileTest, DeleteHonoursDeleteAllowed) {
  DiskFile kept;
  ASSERT_TRUE(kept.Create("kept.bin", nullptr));
  // Delete still closes the file when deletion is not allowed; it only leaves the file on disk and
  // returns false.
  kept.deleteAllowed = false;
  EXPECT_FALSE(kept.Delete());
  EXPECT_FALSE(kept.IsOpen());
  EXPECT_TRUE(Exists("kept.bin"));

  DiskFile gone;
  ASSERT_TRUE(gone.Create("gone.bin", nullptr));
  EXPECT_TRUE(gone.Delete());
  EXPECT_FALSE(gone.IsOpen());
  EXPECT_FALSE(Exists("gone.bin"));
}

// Three files meet their destructors at the end of the block in three states: created and still
// open, opened for reading, and created but closed. Only the first counts as unfinished, so an
// explicit Close is what makes an output permanent.
TEST_F(DiskFileTest, DestructorDeletesUnfinishedOutputOnly) {
  Put("input.bin", "data");
  {
    DiskFile output;
    ASSERT_TRUE(output.Create("unfinished.bin", nullptr));
    WriteText(output, "half");
    DiskFile input;
    ASSERT_TRUE(input.Open("input.bin", nullptr));
    DiskFile finished;
    ASSERT_TRUE(finished.Create("finished.bin", nullptr));
    finished.Close();
  }
  EXPECT_FALSE(Exists("unfinished.bin"));
  EXPECT_TRUE(Exists("input.bin"));
  EXPECT_TRUE(Exists("finished.bin"));
}

TEST_F(DiskFileTest, CloseAllFilesClosesAndRemovesOutputs) {
  Put("input.bin", "data");
  DiskFile output;
  DiskFile kept;
  DiskFile input;
  ASSERT_TRUE(output.Create("out.bin", nullptr));
  ASSERT_TRUE(kept.Create("kept.bin", nullptr));
  kept.deleteAllowed = false;
  ASSERT_TRUE(input.Open("input.bin", nullptr));
  CloseAllFiles();
  // Reports are switched off on each file as well, so that later failures on them ask and print
  // nothing while the program is going down.
  for (DiskFile* file : {&output, &kept, &input}) {
    EXPECT_FALSE(file->IsOpen());
    EXPECT_FALSE(file->reportErrors);
  }
  EXPECT_FALSE(Exists("out.bin"));
  EXPECT_TRUE(Exists("kept.bin"));
  EXPECT_TRUE(Exists("input.bin"));
}

// The table has 256 entries. The file with index 256 finds no free one: it opens and works as
// usual, but CloseAllFiles does not know of it and leaves it open.
TEST_F(DiskFileTest, FilesBeyondTheTableStayOpen) {
  Put("input.bin", "data");
  std::vector<std::unique_ptr<DiskFile>> files;
  for (int i = 0; i < 257; ++i) {
    files.push_back(std::make_unique<DiskFile>());
    ASSERT_TRUE(files.back()->Open("input.bin", nullptr)) << i;
  }
  CloseAllFiles();
  for (int i = 0; i < 256; ++i) EXPECT_FALSE(files[static_cast<size_t>(i)]->IsOpen()) << i;
  EXPECT_TRUE(files[256]->IsOpen());
  // Freed slots are used again.
  DiskFile again;
  // The first CloseAllFiles emptied the table, so this file is recorded even though the unrecorded
  // one is still open. That it gets closed and removed shows it has an entry.
  ASSERT_TRUE(again.Create("again.bin", nullptr));
  CloseAllFiles();
  EXPECT_FALSE(again.IsOpen());
  EXPECT_FALSE(Exists("again.bin"));
}

// Covers both ways out of the table: a file closed by hand before its destruction, and one
// destroyed while still open.
TEST_F(DiskFileTest, DestroyedFileLeavesTheTable) {
  { DiskFile gone; ASSERT_TRUE(gone.Create("t.bin", nullptr)); gone.deleteAllowed = false; gone.Close(); }
  { DiskFile open; Put("i.bin", "x"); ASSERT_TRUE(open.Open("i.bin", nullptr)); }
  CloseAllFiles();  // would touch destroyed objects if they were still recorded
  SUCCEED();
}

TEST_F(DiskFileTest, FailedOpenAndCreate) {
  DiskFile file;
  EXPECT_FALSE(file.Open("missing.bin", nullptr));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(Scripted().log.empty()) << "Open reports nothing";
  // The reporting form of Open prints a message but leaves the exit code at 0, so a caller for
  // whom a missing file is an error must set the code itself. The reporting form of Create sets it
  // to CreateFailed.
  EXPECT_FALSE(file.OpenOrReport("missing.bin", nullptr));
  EXPECT_TRUE(Scripted().HasError("Cannot open missing.bin")) << Scripted().Joined();
  EXPECT_EQ(errorReporter.exitCode, 0);

  EXPECT_FALSE(file.CreateOrReport("nofolder\\x.bin", nullptr));
  EXPECT_TRUE(Scripted().HasError("Cannot create nofolder\\x.bin")) << Scripted().Joined();
  EXPECT_EQ(errorReporter.exitCode, static_cast<int>(ExitCode::CreateFailed));
  // The flag and the name are filled in even though nothing was created, so neither is proof of an
  // open file; IsOpen is.
  EXPECT_TRUE(file.created);
  EXPECT_STREQ(file.narrowName, "nofolder\\x.bin");
}

TEST_F(DiskFileTest, FolderIsNotOpenedAsAFile) {
  ASSERT_EQ(CreateFolder("sub", nullptr, 0), FolderCreated);
  DiskFile file;
  EXPECT_FALSE(file.Open("sub", nullptr));
  EXPECT_FALSE(file.Create("sub", nullptr));
}

// The file is created with a backslash in its path and looked up with a slash, so on POSIX this
// also shows that the backslash was taken as a separator and not as part of the name.
TEST_F(DiskFileTest, EnginePathsUseBackslashes) {
  ASSERT_EQ(CreateFolder("dir", nullptr, 0), FolderCreated);
  DiskFile file;
  ASSERT_TRUE(file.Create("dir\\in.txt", nullptr));
  WriteText(file, "x");
  file.Close();
  EXPECT_EQ(Content("dir/in.txt"), "x");
}

TEST_F(DiskFileTest, NameChoiceFollowsTheSystemFamily) {
  struct Case {
    bool wideCalls;
    const char* name;
    const WideChar* wideName;
    const char* created;      // the file that appears
    const char* storedNarrow; // narrowName afterwards
  };
  // The wide name is used only when wide calls are on and it is not empty, or when there is no
  // narrow name to use. In that last case, for a null as well as an empty narrow name, narrowName
  // is filled from the wide one; otherwise it keeps the narrow name given, even if the file on
  // disk carries the wide one.
  const Case cases[] = {
      {true, "narrow.txt", u"wide.txt", "wide.txt", "narrow.txt"},
      {false, "narrow.txt", u"wide.txt", "narrow.txt", "narrow.txt"},
      {true, "narrow.txt", u"", "narrow.txt", "narrow.txt"},
      {true, nullptr, u"only_wide.txt", "only_wide.txt", "only_wide.txt"},
      {false, nullptr, u"only_wide.txt", "only_wide.txt", "only_wide.txt"},
      {false, "", u"only_wide.txt", "only_wide.txt", "only_wide.txt"},
  };
  for (const Case& c : cases) {
    UseWideCalls(c.wideCalls);
    DiskFile file;
    ASSERT_TRUE(file.Create(c.name, c.wideName)) << c.created;
    file.deleteAllowed = false;
    file.Close();
    EXPECT_TRUE(Exists(c.created)) << c.created;
    EXPECT_STREQ(file.narrowName, c.storedNarrow);
    EXPECT_EQ(std::u16string(file.wideName), std::u16string(c.wideName));
    std::filesystem::remove(c.created);
    // A default-built iterator is the end marker, so equality means the folder is empty once the
    // expected file is gone. This catches a second file made under the other name, and leaves the
    // folder empty for the next row.
    EXPECT_EQ(std::filesystem::directory_iterator(folder_), std::filesystem::directory_iterator())
        << "only " << c.created << " was made";
  }
}

// Only the wide name is given. The narrow form derived from it has to be good enough to find and
// reopen the same file, not just to print it.
TEST_F(DiskFileTest, NonAsciiWideNameRoundTrips) {
  DiskFile file;
  const WideChar* wide = u"\u00fcber-\u00e9t\u00e9.txt";
  ASSERT_TRUE(file.Create(nullptr, wide));
  WriteText(file, "abc");
  file.Close();
  ASSERT_NE(file.narrowName[0], 0) << "the ANSI form is kept for messages";
  EXPECT_TRUE(EntryExists(nullptr, wide));
  EXPECT_TRUE(EntryExists(file.narrowName, nullptr));
  DiskFile again;
  ASSERT_TRUE(again.Open(file.narrowName, nullptr));
  EXPECT_EQ(again.LengthOf(), 3);
}

TEST_F(DiskFileTest, WritingNothingNeverFails) {
  DiskFile file;  // closed: any real write would fail
  file.Write("x", 0);
  EXPECT_EQ(Scripted().retryQuestions, 0);
}

TEST_F(DiskFileTest, WriteFailureWithoutReportsIsSilent) {
  Put("ro.bin", "data");
  DiskFile file;
  ASSERT_TRUE(file.Open("ro.bin", nullptr));  // read access only
  // With reports on, the same write would ask whether to retry and end the process on Cancel. With
  // them off it returns at once, and since Write gives no result here, the caller learns nothing
  // of the loss.
  file.reportErrors = false;
  file.Write("more", 4);
  EXPECT_EQ(Scripted().retryQuestions, 0);
  file.Close();
  EXPECT_EQ(Content("ro.bin"), "data");
}

TEST_F(DiskFileTest, ReadFailureWithoutReportsGivesMinusOne) {
  DiskFile file;
  file.handle = kBogusHandle;
  file.reportErrors = false;
  char buffer[8];
  EXPECT_EQ(file.Read(buffer, sizeof buffer), -1);
  EXPECT_EQ(file.ReadOnce(buffer, sizeof buffer), -1);
  EXPECT_EQ(file.Tell(), -1);
  // Puts the closed state back, so that the destructor does not meet the bogus handle.
  file.handle = kInvalidHandle;
}

#ifndef _WIN32
// The file-size limit makes a write stop part-way; the second refusal lifts it, so the third attempt succeeds.
rlimit savedLimit;
// Counts the SIGXFSZ signals, one for each write attempted at the size limit. The handler is
// needed for more than counting: by default this signal ends the process.
int refusals = 0;
void OnFileTooLarge(int) {
  if (++refusals == 2) setrlimit(RLIMIT_FSIZE, &savedLimit);
}

TEST_F(DiskFileTest, RetriedPartialWriteLeavesEachByteOnce) {
  DiskFile file;
  ASSERT_TRUE(file.Create("partial.bin", nullptr));
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &savedLimit), 0);
  refusals = 0;
  struct sigaction handler = {}, saved;
  handler.sa_handler = OnFileTooLarge;
  sigaction(SIGXFSZ, &handler, &saved);
  rlimit small = savedLimit;
  // Only the soft limit is lowered, which a process may raise again without special rights. Of the
  // 16 bytes 10 fit, so the write is cut between '9' and 'a'.
  small.rlim_cur = 10;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Scripted().retryAnswers = {true, true};
  WriteText(file, "0123456789abcdef");
  // Restored here before the checks, whether or not the handler has already done it, so that a
  // failed expectation can't leave later tests with a 10-byte limit.
  setrlimit(RLIMIT_FSIZE, &savedLimit);
  sigaction(SIGXFSZ, &saved, nullptr);
  EXPECT_EQ(Scripted().retryQuestions, 2);
  // A retry that wrote its bytes behind those already on disk would end beyond 16 and repeat the
  // first digits.
  EXPECT_EQ(file.Tell(), 16);
  file.Close();
  EXPECT_EQ(Content("partial.bin"), "0123456789abcdef");
}
#endif

// The real handle is set aside and a bogus one put in its place, so the system refuses the close.
// The file then counts as closed, but its entry stays and the next round tries once more. That
// round finds nothing left to close, which is a success and frees the entry, so the third round
// leaves the count at 2. At the end the real handle goes back in and is closed properly.
TEST_F(DiskFileTest, FailedCloseInsideCloseAllFilesKeepsTheSlot) {
  Put("input.bin", "data");
  DiskFile file;
  ASSERT_TRUE(file.Open("input.bin", nullptr));
  const FileHandle real = file.handle;
  file.handle = kBogusHandle;
  CloseAllFiles();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.timesClosed, 1u);
  EXPECT_TRUE(Scripted().log.empty()) << "no reports while everything is closed";
  CloseAllFiles();
  EXPECT_EQ(file.timesClosed, 2u) << "the failed close was kept for the next round";
  CloseAllFiles();
  EXPECT_EQ(file.timesClosed, 2u);
  file.handle = real;
  EXPECT_TRUE(file.Close());
}

TEST_F(DiskFileTest, DevicesAreStreams) {
#ifdef _WIN32
  const char* device = "NUL";
#else
  const char* device = "/dev/null";
#endif
  DiskFile stream;
  ASSERT_TRUE(stream.Open(device, nullptr, true));
  EXPECT_TRUE(stream.IsStreamDevice());
  DiskFile file;
  ASSERT_TRUE(file.Create("plain.bin", nullptr));
  EXPECT_FALSE(file.IsStreamDevice());
  ASSERT_TRUE(file.SetAttributes(AttrReadOnly));
  EXPECT_NE(ReadAttributes("plain.bin", nullptr) & AttrReadOnly, 0u);
  // Takes the read-only attribute off again: the file is still open and counts as unfinished
  // output, and Windows refuses to delete a read-only file.
  file.SetAttributes(0);
}

using DiskFileDeathTest = DiskFileTest;

// Runs in the child process. Close is expected not to return, and 101 differs from the awaited
// code 2, so reaching the last line fails the test instead of passing unnoticed.
void CloseBogusHandle() {
  DiskFile file;
  file.handle = kBogusHandle;
  file.Close();
  EndProcess(101);
}

TEST_F(DiskFileDeathTest, CloseErrorEndsWithTwo) {
  EXPECT_EXIT(CloseBogusHandle(), ::testing::ExitedWithCode(2), "");
}

// 100 and 101 tell two wrong endings apart: the file could not be opened, or Write came back
// although the last question was answered with Cancel.
void WriteToReadOnlyFile() {
  DiskFile file;
  if (!file.Open("ro.bin", nullptr)) EndProcess(100);
  Scripted().retryAnswers = {true, true};  // two retries, then Cancel
  file.Write("more", 4);
  EndProcess(101);
}

TEST_F(DiskFileDeathTest, WriteErrorAnsweredCancelEndsWithFive) {
  Put("ro.bin", "data");
  EXPECT_EXIT(WriteToReadOnlyFile(), ::testing::ExitedWithCode(5), "");
}

// The counterpart of the quiet read failure: with reports left on, the same bogus handle ends the
// process and Read gives no -1.
TEST_F(DiskFileDeathTest, ReadErrorEndsWithTwo) {
  EXPECT_EXIT(
      {
        DiskFile file;
        file.handle = kBogusHandle;
        char buffer[8];
        file.Read(buffer, sizeof buffer);
        EndProcess(101);
      },
      ::testing::ExitedWithCode(2), "");
}

TEST_F(DiskFileDeathTest, FatalEndRemovesUnfinishedOutputs) {
  Put("input.bin", "data");
  EXPECT_EXIT(
      {
        Put("child-ran-here", "");
        DiskFile output;
        output.Create("out.bin", nullptr);
        output.Write("partial", 7);
        DiskFile input;
        input.Open("input.bin", nullptr);
        errorReporter.Stop(ExitCode::Fatal);
      },
      ::testing::ExitedWithCode(2), "");
  // The marker shows that the child ran in this folder and got as far as its file work. Without
  // it, a child that died early with code 2 would pass too, because out.bin would be missing
  // simply for never having been made.
  ASSERT_TRUE(Exists("child-ran-here"));
  EXPECT_FALSE(Exists("out.bin"));
  EXPECT_TRUE(Exists("input.bin"));
}

}  // namespace
