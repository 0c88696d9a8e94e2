// Where quz finds its modules, as installed: quz in PREFIX/bin, the modules named by target beside it or in
// PREFIX/lib/quz. quz s and quz a -sfx pick one with --target; when none is there the error names every place.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "process.h"
#include "temp_folder.h"

namespace {

#if defined(__aarch64__)
const std::string kHostModule = "quzsfx-linux-aarch64";
#else
const std::string kHostModule = "quzsfx-linux-x86_64";
#endif

struct LocationCase {
  const char* label;
  std::vector<std::string> placed;    // module files under PREFIX, each holding its own path as its bytes
  std::vector<std::string> command;   // after quz; "OUT" and "ARCHIVE" stand for the files of the case
  int exitCode;
  std::string module;                 // the placed file the self-extractor must begin with ("" when none)
  std::vector<std::string> messages;  // text the error output must hold
};

const LocationCase kCases[] = {
    {"default target from lib/quz", {"lib/quz/" + kHostModule}, {"s", "OUT", "ARCHIVE"}, 0,
     "lib/quz/" + kHostModule, {}},
    {"aarch64 from lib/quz", {"lib/quz/quzsfx-linux-aarch64"}, {"s", "--target", "linux-aarch64", "OUT", "ARCHIVE"},
     0, "lib/quz/quzsfx-linux-aarch64", {}},
    {"beside quz before lib/quz", {"bin/quzsfx-windows-x86_64.exe", "lib/quz/quzsfx-windows-x86_64.exe"},
     {"s", "--target=windows-x86_64", "OUT", "ARCHIVE"}, 0, "bin/quzsfx-windows-x86_64.exe", {}},
    {"-w is the 32-bit Windows module", {"lib/quz/quzsfx-windows-x86.exe", "lib/quz/quzsfx-windows-x86_64.exe"},
     {"s", "-w", "OUT", "ARCHIVE"}, 0, "lib/quz/quzsfx-windows-x86.exe", {}},
    {"quz a -sfx with a target", {"lib/quz/" + kHostModule, "lib/quz/quzsfx-linux-aarch64"},
     {"a", "-sfx", "--target", "linux-aarch64", "OUT", "input.txt"}, 0, "lib/quz/quzsfx-linux-aarch64", {}},
    {"missing: every place named", {"lib/quz/" + kHostModule}, {"s", "--target", "linux-aarch64", "OUT", "ARCHIVE"},
     2, "", {"no linux-aarch64 module found", "/bin/quzsfx-linux-aarch64\n", "/lib/quz/quzsfx-linux-aarch64\n"}},
    {"quz a -sfx missing", {}, {"a", "-sfx", "OUT", "input.txt"}, 2, "",
     {"/bin/" + kHostModule + "\n", "/lib/quz/" + kHostModule + "\n"}},
    {"unknown target", {"lib/quz/" + kHostModule}, {"s", "--target", "sparc", "OUT", "ARCHIVE"}, 2, "",
     {"unknown target sparc", "linux-x86_64, linux-aarch64, windows-x86 and windows-x86_64"}},
    {"target without -sfx", {"lib/quz/" + kHostModule}, {"a", "--target", "linux-aarch64", "OUT", "input.txt"}, 2,
     "", {"give it with -sfx"}},
};

TEST(ModuleLocation, QuzFindsTheModuleOfTheTargetWhereItIsInstalled) {
  for (const LocationCase& c : kCases) {
    SCOPED_TRACE(c.label);
    TempFolder prefix;
    for (const char* folder : {"/bin", "/lib", "/lib/quz"}) mkdir((prefix.Path() + folder).c_str(), 0755);
    const std::string quz = prefix / "bin/quz";
    ASSERT_TRUE(WriteWholeFile(quz, ReadWholeFile(QUZ_CLI_PATH)));
    chmod(quz.c_str(), 0755);
    for (const std::string& placed : c.placed) WriteWholeFile(prefix / placed, "module " + placed + "\n");
    WriteWholeFile(prefix / "input.txt", "the application\n");
    ASSERT_EQ(0, RunProgram({quz, "a", prefix / "app.quz", "input.txt"}, prefix.Path()).exitCode);

    std::vector<std::string> argv = {quz};
    for (const std::string& word : c.command) {
      argv.push_back(word == "OUT" ? prefix / "setup" : word == "ARCHIVE" ? prefix / "app.quz" : word);
    }
    const RunResult result = RunProgram(argv, prefix.Path());
    EXPECT_EQ(c.exitCode, result.exitCode) << result.err;
    const std::string written = ReadWholeFile(prefix / "setup");
    if (c.module.empty()) {
      EXPECT_EQ("<missing>", written) << "no self-extractor is written";
    } else {
      EXPECT_EQ("module " + c.module + "\n", written.substr(0, c.module.size() + 8)) << result.err;
    }
    for (const std::string& message : c.messages) EXPECT_NE(std::string::npos, result.err.find(message)) << result.err;
  }
}

}  // namespace
