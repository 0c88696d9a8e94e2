// Each file-system test runs inside a fresh folder of its own, which is the current directory for the test,
// so that names are relative as the extraction makes them. Global platform state is put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "platform/charset.h"
#include "platform/error_reporter.h"
#include "scripted_ui.h"

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedVersion_ = systemVersion;
    savedLeadBytes_ = leadBytes;
    ScriptedUiReset();
    errorReporter.Reset();
    std::error_code error;
    home_ = std::filesystem::current_path(error);
    // A death test that runs in a new process works in the folder of the test that started it.
    const char* inherited = getenv(kFolderVariable);
    if (!GTEST_FLAG_GET(internal_run_death_test).empty() && inherited != nullptr) {
      folder_ = inherited;
    } else {
      static int serial = 0;
      const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
      folder_ = std::filesystem::temp_directory_path(error) /
                ("quz-platform-" + std::to_string(Clock()) + "-" + std::to_string(++serial) + "-" + test->name());
      static char variable[4096];
      snprintf(variable, sizeof variable, "%s=%s", kFolderVariable, folder_.string().c_str());
      putenv(variable);
    }
    std::filesystem::create_directories(folder_, error);
    ASSERT_FALSE(error) << folder_.string();
    std::filesystem::current_path(folder_, error);
    ASSERT_FALSE(error);
  }

  void TearDown() override {
    systemVersion = savedVersion_;
    leadBytes = savedLeadBytes_;
    std::error_code error;
    std::filesystem::current_path(home_, error);
    // Entries made read-only by a test must not keep the folder from going away.
    for (auto it = std::filesystem::recursive_directory_iterator(folder_, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      std::error_code ignored;
      if (!it->is_symlink(ignored)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
      }
    }
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 error);
    std::filesystem::remove_all(folder_, error);
  }

  // Pretends to run on the NT family (wide calls) or on the older one.
  static void UseWideCalls(bool wide) {
    systemVersion.known = true;
    systemVersion.platformId = wide ? 2 : 1;
    systemVersion.majorVersion = 5;
  }

  static bool Exists(const std::string& name) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(name, error));
  }
  static std::string Content(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void Put(const std::string& name, const std::string& content) {
    std::ofstream out(name, std::ios::binary);
    out << content;
  }

  std::filesystem::path folder_;

 private:
  static constexpr const char* kFolderVariable = "QUZ_PLATFORM_TEST_FOLDER";

  static long long Clock() { return static_cast<long long>(std::chrono::steady_clock::now().time_since_epoch().count()); }

  std::filesystem::path home_;
  SystemVersion savedVersion_;
  LeadByteTable savedLeadBytes_;
};
