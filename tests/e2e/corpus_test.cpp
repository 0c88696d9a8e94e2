// The archives of another packer, extracted by the module and by quz x: every row of expected.tsv gives its exit
// code and exactly its files and folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"
#include "temp_folder.h"

namespace {

const std::string kCorpus = QUZ_SOURCE_DIR "/../shared/corpus";

// Rows whose decoder has not landed yet; an entry here skips the row instead of failing it.
const std::set<std::string> kPendingRows = {};

struct CorpusRow {
  std::string firstVolume;
  std::string password;  // empty for "-"
  int exitCode = 0;
  std::string tree;  // sorted as ListTree gives it
  std::string label;
};

std::vector<CorpusRow> ReadRows() {
  std::vector<CorpusRow> rows;
  std::ifstream in(kCorpus + "/expected.tsv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    CorpusRow row;
    std::string exitCode;
    std::string entries;
    std::getline(fields, row.firstVolume, '\t');
    std::getline(fields, row.password, '\t');
    std::getline(fields, exitCode, '\t');
    std::getline(fields, entries, '\t');
    if (row.password == "-") row.password.clear();
    row.exitCode = std::stoi(exitCode);
    std::vector<std::string> items;
    std::istringstream list(entries);
    std::string item;
    while (std::getline(list, item, ';')) items.push_back(item);
    std::sort(items.begin(), items.end());
    for (const std::string& sorted : items) row.tree += (row.tree.empty() ? "" : ";") + sorted;
    row.label = row.firstVolume + (row.password.empty() ? "" : " -p" + row.password);
    rows.push_back(row);
  }
  return rows;
}

// The other volumes of a set, beside the module copy, without copying them.
void LinkOtherVolumes(const CorpusRow& row, const std::string& folder) {
  const std::string base = row.firstVolume.substr(0, row.firstVolume.find(".part1."));
  if (base == row.firstVolume) return;
  for (int part = 2; part < 100; ++part) {
    const std::string name = base + ".part" + std::to_string(part) + ".quz";
    struct stat info;
    if (stat((kCorpus + "/" + name).c_str(), &info) != 0) break;
    symlink((kCorpus + "/" + name).c_str(), (folder + "/" + name).c_str());
  }
}

// ListTree, with each symbolic link given as the size of its target text: the table names the archive's entries
// with their sizes, and a link entry's data is that text.
std::string TreeWithLinksAsText(const std::string& folder) {
  std::string tree = ListTree(folder);
  for (size_t at = tree.find('@'); at != std::string::npos; at = tree.find('@', at)) {
    const size_t start = tree.rfind(';', at) == std::string::npos ? 0 : tree.rfind(';', at) + 1;
    char target[4096];
    const ssize_t length = readlink((folder + "/" + tree.substr(start, at - start)).c_str(), target, sizeof target);
    const std::string size = ":" + std::to_string(length);
    tree.replace(at, 1, size);
    at += size.size();
  }
  return tree;
}

// quz with a command on the row's archive, with its password.
std::vector<std::string> QuzOnRow(const char* command, const CorpusRow& row) {
  std::vector<std::string> argv = {QUZ_CLI_PATH, command};
  if (!row.password.empty()) argv.push_back("-p" + row.password);
  argv.push_back(kCorpus + "/" + row.firstVolume);
  return argv;
}

class CorpusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    struct stat info;
    if (stat((kCorpus + "/expected.tsv").c_str(), &info) != 0) GTEST_SKIP() << "no corpus at " << kCorpus;
  }
};

TEST_F(CorpusTest, SelfExtractorGivesTheExpectedFiles) {
  if (!ModuleIsSmallEnough()) GTEST_SKIP() << "the module is too large to find its archive (a debug build)";
  for (const CorpusRow& row : ReadRows()) {
    SCOPED_TRACE(row.label);
    if (kPendingRows.count(row.firstVolume) != 0) continue;
    TempFolder folder;
    const std::string module = folder / (row.firstVolume.substr(0, row.firstVolume.rfind('.')) + ".exe");
    ASSERT_TRUE(MakeSelfExtractorFromFile(module, kCorpus + "/" + row.firstVolume));
    LinkOtherVolumes(row, folder.Path());
    std::vector<std::string> argv = ModuleCommand(module);
    argv.insert(argv.end(), {"-s", "-d" + (folder / "out")});
    if (!row.password.empty()) argv.push_back("-p" + row.password);
    // Checked whole first, an archive with any fault installs nothing; unchecked, it gives what quz x gives.
    RunResult result = RunProgram(argv, folder.Path());
    EXPECT_EQ(row.exitCode, result.exitCode) << result.err;
    EXPECT_EQ(row.exitCode == 0 ? row.tree : "", TreeWithLinksAsText(folder / "out")) << result.err;
    std::filesystem::remove_all(folder / "out");
    argv.push_back("--nocheck");
    result = RunProgram(argv, folder.Path());
    EXPECT_EQ(row.exitCode, result.exitCode) << result.err;
    EXPECT_EQ(row.tree, TreeWithLinksAsText(folder / "out")) << result.err;
  }
}

TEST_F(CorpusTest, QuzExtractGivesTheExpectedFiles) {
  for (const CorpusRow& row : ReadRows()) {
    SCOPED_TRACE(row.label);
    if (kPendingRows.count(row.firstVolume) != 0) continue;
    TempFolder folder;
    std::vector<std::string> argv = QuzOnRow("x", row);
    argv.push_back("-o");
    argv.push_back(folder / "out");
    const RunResult result = RunProgram(argv, folder.Path());
    EXPECT_EQ(row.exitCode, result.exitCode) << result.err;
    EXPECT_EQ(row.tree, TreeWithLinksAsText(folder / "out")) << result.err;
  }
}

TEST_F(CorpusTest, QuzTestChecksWithoutWriting) {
  for (const CorpusRow& row : ReadRows()) {
    SCOPED_TRACE(row.label);
    if (kPendingRows.count(row.firstVolume) != 0) continue;
    TempFolder folder;
    const RunResult result = RunProgram(QuzOnRow("t", row), folder.Path());
    EXPECT_EQ(row.exitCode, result.exitCode) << result.err;
    EXPECT_EQ("", ListTree(folder.Path()));
  }
}

TEST_F(CorpusTest, QuzListNamesEveryFile) {
  for (const CorpusRow& row : ReadRows()) {
    SCOPED_TRACE(row.label);
    if (!row.password.empty() && row.firstVolume != "enc_headers.quz") continue;
    TempFolder folder;
    std::vector<std::string> argv = {QUZ_CLI_PATH, "l"};
    if (!row.password.empty()) argv.push_back("-p" + row.password);
    argv.push_back(kCorpus + "/" + row.firstVolume);
    const RunResult result = RunProgram(argv, folder.Path());
    EXPECT_EQ(0, result.exitCode) << result.err;
    std::istringstream entries(row.tree);
    std::string entry;
    while (std::getline(entries, entry, ';')) {
      std::string name = entry.substr(0, entry.back() == '/' ? entry.size() - 1 : entry.rfind(':'));
      EXPECT_NE(std::string::npos, result.out.find(" " + name + "\n")) << name << "\n" << result.out;
    }
  }
}

}  // namespace
