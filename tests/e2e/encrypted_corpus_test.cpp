// The real archive with encrypted headers, read without the right password: a wrong one ends with 3 and an absent
// one (no terminal to ask on) with 1 and a word why, and neither leaves anything behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "process.h"
#include "temp_folder.h"

namespace {

const std::string kArchive = QUZ_SOURCE_DIR "/../shared/corpus/enc_headers.quz";

struct PasswordCase {
  const char* label;
  const char* passwordSwitch;  // nullptr: no password given
  int exitCode;
  const char* message;  // on stderr, or nullptr
  const char* moduleMessage;  // the module's, which checks the password before anything else
};

const PasswordCase kCases[] = {
    {"wrong password", "-pwrong", 3, "CRC failed in the encrypted file", "Wrong password (given with -p): nothing was "
     "installed"},
    {"no password, no terminal", nullptr, 1, "No password for the encrypted headers of",
     "No password for the encrypted headers of"},
};

TEST(EncryptedHeadersCorpus, WithoutTheRightPasswordNothingIsExtracted) {
  if (access(kArchive.c_str(), R_OK) != 0) GTEST_SKIP() << "corpus absent";
  for (const PasswordCase& c : kCases) {
    for (bool module : {true, false}) {
      SCOPED_TRACE(std::string(c.label) + (module ? " (module)" : " (quz x)"));
      if (module && !ModuleIsSmallEnough()) continue;
      TempFolder work;
      const std::string out = work / "out";
      std::vector<std::string> argv;
      if (module) {
        ASSERT_TRUE(MakeSelfExtractorFromFile(work / "setup", kArchive));
        argv = {work / "setup", "-s", "-d" + out};
        if (c.passwordSwitch != nullptr) argv.push_back(c.passwordSwitch);
      } else {
        argv = {QUZ_CLI_PATH, "x"};
        if (c.passwordSwitch != nullptr) argv.push_back(c.passwordSwitch);
        argv.push_back(kArchive);
        argv.push_back("-o");
        argv.push_back(out);
      }
      const RunResult result = RunProgram(argv, work.Path());
      EXPECT_EQ(c.exitCode, result.exitCode) << result.err;
      const char* message = module ? c.moduleMessage : c.message;
      if (message != nullptr) {
        EXPECT_NE(std::string::npos, result.err.find(message)) << result.err;
      }
      EXPECT_EQ("", ListTree(out)) << result.err;
    }
  }
}

}  // namespace
