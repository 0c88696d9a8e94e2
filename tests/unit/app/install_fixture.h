// A sandbox for the installer's actions: the current directory is a fresh folder, and HOME, the XDG folders and
// TMPDIR point inside it, so shortcuts, remembered folders and TempMode folders land where the test looks.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app/sfx_settings.h"
#include "temp_folder.h"

class InstallSandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSfxSettings();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    savedCwd_ = cwd;
    savedHome_ = getenv("HOME") != nullptr ? getenv("HOME") : "";
    savedTmp_ = getenv("TMPDIR") != nullptr ? getenv("TMPDIR") : "";
    for (const char* name : {"home", "tmp", "dest"}) mkdir((root / name).c_str(), 0700);
    Set("HOME", root / "home");
    Set("TMPDIR", root / "tmp");
    Unset("XDG_CONFIG_HOME");
    Unset("XDG_DATA_HOME");
    Unset("XDG_DESKTOP_DIR");
    ASSERT_EQ(chdir(Dest().c_str()), 0);
  }

  void TearDown() override {
    EXPECT_EQ(chdir(savedCwd_.c_str()), 0);
    Set("HOME", savedHome_);
    if (savedTmp_.empty()) {
      Unset("TMPDIR");
    } else {
      Set("TMPDIR", savedTmp_);
    }
    free(sfxSettings.scriptText);
    free(sfxSettings.licenseText);
    ResetSfxSettings();
  }

  std::string Dest() const { return root / "dest"; }
  std::string Home() const { return root / "home"; }

  // Files and folders of the destination, as ListTree gives them.
  std::string DestTree() const { return ListTree(Dest()); }

  static void Set(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }
  static void Unset(const char* name) { unsetenv(name); }

  // An executable shell script in the destination.
  void WriteScript(const std::string& name, const std::string& body) {
    ASSERT_TRUE(WriteWholeFile(root / ("dest/" + name), "#!/bin/sh\n" + body));
    chmod((root / ("dest/" + name)).c_str(), 0755);
  }

  TempFolder root;

 private:
  std::string savedCwd_;
  std::string savedHome_;
  std::string savedTmp_;
};
