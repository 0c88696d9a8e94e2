// The extraction driver's test fixture: archives made by the fixture writer, extracted into a fresh folder with
// the scripted front end answering.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <stdio.h>
#include <string>
#include <vector>

#include "app/sfx_settings.h"
#include "extract/extractor.h"
#include "pack/archive_writer.h"
#include "platform/error_reporter.h"
#include "scripted_ui.h"
#include "temp_folder.h"

// The engine builds its paths with backslashes.
inline std::string EngineForm(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

class ExtractorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptedUiReset();
    errorReporter.Reset();
    ResetSfxSettings();
    ASSERT_FALSE(root.Path().empty());
    ASSERT_TRUE(std::filesystem::create_directory(Out()));
  }

  // The destination lies inside the root, so that a name escaping it shows up in the root's listing.
  std::string Out() const { return root / "out"; }

  // Extracts the archive into Out() and returns the exit code.
  int Extract(const ArchiveWriter& writer, const std::vector<std::string>& patterns = {"*"}) {
    const std::string archive = root / "test.quz";
    EXPECT_TRUE(writer.Save(archive));
    return ExtractFile(archive, patterns);
  }

  int ExtractFile(const std::string& archive, const std::vector<std::string>& patterns = {"*"}) {
    ExtractOptions options;
    for (const std::string& pattern : patterns) options.patterns.Add(pattern.c_str(), nullptr);
    options.archiveNames.Add(archive.c_str(), nullptr);
    snprintf(options.destination, sizeof options.destination, "%s\\", EngineForm(Out()).c_str());
    Extractor extractor;
    extractor.ExtractAll(options);
    return errorReporter.exitCode;
  }

  std::string Tree() const { return ListTree(Out()); }

  // A further run in the same test starts from a fresh script and a clean exit code.
  void ResetRun() {
    ScriptedUiReset();
    errorReporter.Reset();
  }

  // Extracts the archive and checks the exit code, what the destination holds and an error line ("" for none).
  void ExpectExtraction(const ArchiveWriter& writer, int exitCode, const char* tree, const char* error) {
    EXPECT_EQ(exitCode, Extract(writer)) << Scripted().Joined();
    EXPECT_EQ(tree, Tree());
    if (error[0] != 0) {
      EXPECT_TRUE(Scripted().HasError(error)) << Scripted().Joined();
    }
  }

  TempFolder root;
};
