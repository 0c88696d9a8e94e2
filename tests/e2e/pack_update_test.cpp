// `quz a -u` and `-f`: adding to an existing archive keeps its other entries as they were, replaces entries by
// newer files only, and leaves an archive it cannot or need not change exactly as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <string>
#include <vector>

#include "process.h"
#include "temp_folder.h"

namespace {

void SetModified(const std::string& path, time_t seconds) {
  const timeval times[2] = {{seconds, 0}, {seconds, 0}};
  utimes(path.c_str(), times);
}

std::string TestName(const char* label) {
  std::string name;
  for (const char* p = label; *p != 0; ++p) name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

// The first archive holds in/old.txt, in/kept.txt (text that packs), in/Ünï.txt and a comment; then old.txt is
// rewritten with a time later (or earlier) than its entry's, and in/new.txt appears.
constexpr time_t kPackedTime = 1700000000;

void MakeFirstTree(const std::string& root) {
  mkdir(root.c_str(), 0755);
  std::string text;
  for (int i = 0; i < 5000; i++) text += "line " + std::to_string(i % 97) + " of the kept file\n";
  WriteWholeFile(root + "/old.txt", "first version\n");
  WriteWholeFile(root + "/kept.txt", text);
  WriteWholeFile(root + "/Ünï.txt", "wide\n");
  for (const char* name : {"/old.txt", "/kept.txt", "/Ünï.txt"}) SetModified(root + name, kPackedTime);
  SetModified(root, kPackedTime);
}

struct UpdateCase {
  const char* label;
  std::vector<std::string> packSwitches;    // the first `quz a`
  std::vector<std::string> updateSwitches;  // `quz a` again over the changed tree
  int timeShift;                            // of old.txt's new version against its entry
  std::string password;                     // for extraction
  bool newComment;                          // the update gives -z
  // Expected after extraction: the content of in/old.txt and whether in/new.txt is there.
  const char* oldContent;
  bool newAdded;
};

class PackUpdate : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(PackUpdate, KeepsWhatIsNotReplaced) {
  const UpdateCase& c = GetParam();
  TempFolder folder;
  MakeFirstTree(folder / "in");
  WriteWholeFile(folder / "script.txt", "Title=First\n");
  WriteWholeFile(folder / "script2.txt", "Title=Second\n");
  std::vector<std::string> pack = {QUZ_CLI_PATH, "a", "-z", "script.txt"};
  pack.insert(pack.end(), c.packSwitches.begin(), c.packSwitches.end());
  pack.insert(pack.end(), {"set.quz", "in"});
  const RunResult packed = RunProgram(pack, folder.Path());
  ASSERT_EQ(packed.exitCode, 0) << packed.err;

  WriteWholeFile(folder / "in/old.txt", "second version\n");
  SetModified(folder / "in/old.txt", kPackedTime + c.timeShift);
  WriteWholeFile(folder / "in/new.txt", "new file\n");
  std::vector<std::string> update = {QUZ_CLI_PATH, "a"};
  update.insert(update.end(), c.updateSwitches.begin(), c.updateSwitches.end());
  if (c.newComment) update.insert(update.end(), {"-z", "script2.txt"});
  update.insert(update.end(), {"set.quz", "in"});
  const RunResult updated = RunProgram(update, folder.Path());
  ASSERT_EQ(updated.exitCode, 0) << updated.err;
  EXPECT_EQ(ReadWholeFile(folder / "set.quz.quz-part"), "<missing>");

  const std::string password = c.password.empty() ? "-p-" : "-p" + c.password;
  const RunResult tested = RunProgram({QUZ_CLI_PATH, "t", password, "set.quz"}, folder.Path());
  EXPECT_EQ(tested.exitCode, 0) << tested.err;
  const RunResult extracted =
      RunProgram({QUZ_CLI_PATH, "x", password, "set.quz", "-o", folder / "out"}, folder.Path());
  EXPECT_EQ(extracted.exitCode, 0) << extracted.err;
  EXPECT_EQ(ReadWholeFile(folder / "out/in/old.txt"), c.oldContent);
  EXPECT_EQ(ReadWholeFile(folder / "out/in/kept.txt"), ReadWholeFile(folder / "in/kept.txt"));
  EXPECT_EQ(ReadWholeFile(folder / "out/in/Ünï.txt"), "wide\n");
  EXPECT_EQ(ReadWholeFile(folder / "out/in/new.txt"), c.newAdded ? "new file\n" : "<missing>");
  const RunResult listed = RunProgram({QUZ_CLI_PATH, "l", password, "set.quz"}, folder.Path());
  EXPECT_NE(listed.out.find(c.newComment ? "Title=Second" : "Title=First"), std::string::npos) << listed.out;
  // Each name is in the archive once.
  const RunResult json = RunProgram({QUZ_CLI_PATH, "l", password, "--json", "set.quz"}, folder.Path());
  size_t lines = 0;
  for (char ch : json.out) lines += ch == '\n';
  EXPECT_EQ(lines, c.newAdded ? 5u : 4u) << json.out;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PackUpdate,
    ::testing::Values(
        UpdateCase{"update replaces a newer file and adds", {}, {"-u"}, 10, "", false, "second version\n", true},
        UpdateCase{"update keeps an entry newer than its file", {}, {"-u"}, -10, "", false, "first version\n",
                   true},
        UpdateCase{"freshen replaces and adds nothing", {"-m5"}, {"-f", "-m1"}, 10, "", false, "second version\n",
                   false},
        UpdateCase{"stored archive, new comment", {"-m0"}, {"-u"}, 10, "", true, "second version\n", true},
        UpdateCase{"encrypted data", {"-pKey"}, {"-u", "-pKey"}, 10, "Key", false, "second version\n", true},
        UpdateCase{"encrypted headers", {"-hpKey"}, {"-u", "-hpKey", "-m5"}, 10, "Key", true, "second version\n",
                   true}),
    [](const ::testing::TestParamInfo<UpdateCase>& info) { return TestName(info.param.label); });

struct UpdateRefusal {
  const char* label;
  std::vector<std::string> packSwitches;  // empty: the file is not an archive
  std::vector<std::string> updateSwitches;
  int exitCode;
  const char* message;
};

class PackUpdateRefusal : public ::testing::TestWithParam<UpdateRefusal> {};

TEST_P(PackUpdateRefusal, LeavesTheArchiveAsItWas) {
  const UpdateRefusal& c = GetParam();
  TempFolder folder;
  MakeFirstTree(folder / "in");
  if (c.packSwitches.empty()) {
    WriteWholeFile(folder / "set.quz", "not an archive at all");
  } else {
    std::vector<std::string> pack = {QUZ_CLI_PATH, "a"};
    pack.insert(pack.end(), c.packSwitches.begin(), c.packSwitches.end());
    pack.insert(pack.end(), {"set.quz", "in"});
    const RunResult packed = RunProgram(pack, folder.Path());
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
  }
  const std::string before = ReadWholeFile(folder / "set.quz");
  WriteWholeFile(folder / "in/new.txt", "new file\n");
  std::vector<std::string> update = {QUZ_CLI_PATH, "a"};
  update.insert(update.end(), c.updateSwitches.begin(), c.updateSwitches.end());
  update.insert(update.end(), {"set.quz", "in"});
  const RunResult result = RunProgram(update, folder.Path());
  EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
  EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  EXPECT_EQ(ReadWholeFile(folder / "set.quz"), before);
  EXPECT_EQ(ReadWholeFile(folder / "set.quz.quz-part"), "<missing>");
}

INSTANTIATE_TEST_SUITE_P(
    Archives, PackUpdateRefusal,
    ::testing::Values(
        UpdateRefusal{"solid", {"-s"}, {"-u"}, 2, "solid"},
        UpdateRefusal{"self-extractor", {"-sfx"}, {"-u"}, 2, "self-extractor"},
        UpdateRefusal{"not an archive", {}, {"-u"}, 2, "does not start with an archive"},
        UpdateRefusal{"encrypted headers without the password", {"-hpKey"}, {"-u"}, 2, "give its password"},
        UpdateRefusal{"encrypted headers, wrong password", {"-hpKey"}, {"-u", "-hpOther"}, 2, "password is wrong"},
        UpdateRefusal{"solid asked for", {"-m1"}, {"-u", "-s"}, 2, "single non-solid"},
        UpdateRefusal{"volumes asked for", {"-m1"}, {"-f", "-v", "10k"}, 2, "single non-solid"}),
    [](const ::testing::TestParamInfo<UpdateRefusal>& info) { return TestName(info.param.label); });

TEST(PackUpdateAlone, AnArchiveUpToDateIsNotWrittenAgainAndAMissingOneIsMadeOrRefused) {
  TempFolder folder;
  MakeFirstTree(folder / "in");
  const RunResult made = RunProgram({QUZ_CLI_PATH, "a", "-u", "set.quz", "in"}, folder.Path());
  ASSERT_EQ(made.exitCode, 0) << made.err;
  struct stat first {};
  ASSERT_EQ(stat((folder / "set.quz").c_str(), &first), 0);
  const std::string before = ReadWholeFile(folder / "set.quz");
  const RunResult again = RunProgram({QUZ_CLI_PATH, "a", "-u", "set.quz", "in"}, folder.Path());
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_NE(again.err.find("up to date"), std::string::npos) << again.err;
  struct stat second {};
  ASSERT_EQ(stat((folder / "set.quz").c_str(), &second), 0);
  EXPECT_EQ(first.st_ino, second.st_ino) << "the archive was written again";
  EXPECT_EQ(ReadWholeFile(folder / "set.quz"), before);

  const RunResult freshen = RunProgram({QUZ_CLI_PATH, "a", "-f", "none.quz", "in"}, folder.Path());
  EXPECT_EQ(freshen.exitCode, 2);
  EXPECT_NE(freshen.err.find("nothing to freshen"), std::string::npos) << freshen.err;
  EXPECT_EQ(ReadWholeFile(folder / "none.quz"), "<missing>");
}

}  // namespace

namespace {

struct SelfCase {
  const char* label;
  std::vector<std::string> switches;
  const char* archive;  // named on the command line, and among the inputs
  const char* listed;   // what `quz l` is given
};

class PackNotItself : public ::testing::TestWithParam<SelfCase> {};

TEST_P(PackNotItself, TheArchiveWrittenIsNeverAnInput) {
  const SelfCase& c = GetParam();
  TempFolder folder;
  std::string text;
  for (int i = 0; i < 20000; i++) text += std::to_string(i * 7919 % 10007) + "\n";
  WriteWholeFile(folder / "data.txt", text);
  std::vector<std::string> first = {QUZ_CLI_PATH, "a"};
  first.insert(first.end(), c.switches.begin(), c.switches.end());
  first.insert(first.end(), {c.archive, "data.txt"});
  ASSERT_EQ(RunProgram(first, folder.Path()).exitCode, 0);
  // Now the archive (or its first volume) exists and is named among the inputs as well.
  std::vector<std::string> again = {QUZ_CLI_PATH, "a"};
  again.insert(again.end(), c.switches.begin(), c.switches.end());
  again.insert(again.end(), {"-y", c.archive, "data.txt", c.listed});
  WriteWholeFile(folder / "data.txt", text + "more\n");
  const RunResult packed = RunProgram(again, folder.Path());
  ASSERT_EQ(packed.exitCode, 0) << packed.err;
  const RunResult json = RunProgram({QUZ_CLI_PATH, "l", "--json", c.listed}, folder.Path());
  EXPECT_EQ(json.exitCode, 0) << json.err;
  EXPECT_NE(json.out.find("\"data.txt\""), std::string::npos) << json.out;
  EXPECT_EQ(json.out.find(std::string("\"") + c.listed + "\""), std::string::npos) << json.out;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PackNotItself,
    ::testing::Values(SelfCase{"replaced", {}, "set.quz", "set.quz"},
                      SelfCase{"added to", {"-u"}, "set.quz", "set.quz"},
                      SelfCase{"self-extractor replaced", {"-sfx"}, "setup", "setup"},
                      SelfCase{"volumes replaced", {"-v", "8k"}, "set.quz", "set.part1.quz"}),
    [](const ::testing::TestParamInfo<SelfCase>& info) { return TestName(info.param.label); });

}  // namespace
