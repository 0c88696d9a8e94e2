// The fixture of the installation-script tests: a module made of entries and a script, run in a folder of its
// own with HOME and TMPDIR inside it, so that what the script writes there can be checked and nothing escapes.
#pragma once

#include <gtest/gtest.h>
#include <ctype.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "process.h"
#include "temp_folder.h"

// An executable entry packed on a Unix host.
inline PackEntry ScriptEntry(const std::string& name, const std::string& body) {
  PackEntry entry = FileEntry(name, "#!/bin/sh\n" + body);
  entry.hostSystem = 3;
  entry.attributes = 0100755;
  return entry;
}

class InstallScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ModuleIsSmallEnough()) GTEST_SKIP() << "the module is too large to find its archive (a debug build)";
    for (const char* name : {"home", "tmp", "work"}) std::filesystem::create_directories(folder / name);
    for (const char* name : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DESKTOP_DIR", "PAGER", "PATH"}) {
      const char* value = getenv(name);
      saved_.push_back({name, value != nullptr ? value : "", value != nullptr});
    }
    setenv("HOME", (folder / "home").c_str(), 1);
    setenv("TMPDIR", (folder / "tmp").c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DESKTOP_DIR");
  }

  void TearDown() override {
    for (const Saved& s : saved_) {
      if (s.present) {
        setenv(s.name, s.value.c_str(), 1);
      } else {
        unsetenv(s.name);
      }
    }
  }

  // The module with an archive of the entries and the script as its comment.
  std::string MakeModule(const std::string& script, const std::vector<PackEntry>& entries) {
    ArchiveWriter writer;
    writer.Begin();
    writer.AddComment(script);
    for (const PackEntry& entry : entries) writer.Add(entry);
    writer.End();
    const std::string module = folder / "setup";
    EXPECT_TRUE(MakeSelfExtractor(module, writer.bytes));
    return module;
  }

  RunResult Run(const std::string& module, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {module};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv, folder / "work");
  }

  std::string Home() const { return folder / "home"; }
  // Whether a line (as pwd writes it) names a TempMode folder of the test's TMPDIR: "QuzSFX" and ten letters
  // or digits that a run cannot guess ahead of time.
  bool IsTempModeFolder(const std::string& line) const {
    const std::string prefix = folder / "tmp/QuzSFX";
    if (line.size() != prefix.size() + 11 || line.compare(0, prefix.size(), prefix) != 0) return false;
    for (size_t i = prefix.size(); i + 1 < line.size(); ++i) {
      if (!isalnum(static_cast<unsigned char>(line[i]))) return false;
    }
    return line.back() == '\n';
  }
  std::string Opt(const std::string& name) const { return folder / ("home/.local/opt/" + name); }

  TempFolder folder;

 private:
  struct Saved {
    const char* name;
    std::string value;
    bool present;
  };
  std::vector<Saved> saved_;
};
