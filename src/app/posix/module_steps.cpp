#include "app/posix/module_steps.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/archive_listing.h"
#include "app/first_volume.h"
#include "app/run_steps.h"
#include "app/sfx_settings.h"
#include "extract/error_reporter.h"
#include "extract/extractor.h"
#include "platform/charset.h"
#include "ui/console/console_output.h"
#include "ui/console/console_settings.h"
#include "ui/console/result_line.h"

int ListModuleArchive(bool json) {
  ExtractOptions options;
  options.patterns.Add("*", nullptr);
  const int code = ListArchive(sfxSettings.moduleName, options, json);
  ConsoleFinish(code);
  return code;
}

int CheckModuleArchive() {
  consoleSettings.testing = true;
  errorReporter.Reset();
  if (IsLaterVolume(sfxSettings.moduleName)) {
    ReportLaterVolume(sfxSettings.moduleName);
    errorReporter.MergeCode(ExitCode::Fatal);
  } else {
    ExtractOptions options;
    options.commandLetter = 'T';
    options.testMode = true;
    CopyBounded(options.password, sfxSettings.password, sizeof options.password);
    options.patterns.Add("*", nullptr);
    options.archiveNames.Add(sfxSettings.moduleName, nullptr);
    Extractor extractor;
    extractor.ExtractAll(options);
    ConsoleEraseProgress();
    if (sfxSettings.stopRequest == 0) ConsolePrintResult("Tested", extractor.fileCount, extractor.byteCount);
  }
  const int code = FinishRun();
  ConsoleFinish(code);
  return code;
}

void ExpandHome(char* folder, size_t size) {
  if (folder[0] != '~' || (folder[1] != 0 && folder[1] != '/')) return;
  const char* home = getenv("HOME");
  if (home == nullptr || home[0] == 0) return;
  char expanded[4096];
  snprintf(expanded, sizeof expanded, "%s%s", home, folder + 1);
  CopyBounded(folder, expanded, size);
}

void ReportNoTerminalToAsk() {
  ConsoleShowMessage("There is no terminal to ask on: run with -s (and -d DIR) to extract without questions");
}

const char* InstallerResultText(int exitCode) {
  if (exitCode == static_cast<int>(ExitCode::CreateFailed)) {
    return "Some files could not be created: make sure the destination is writable and no program holds them, "
           "then run this installer again";
  }
  if (exitCode == static_cast<int>(ExitCode::BadData)) {
    return "Some files of this installer are corrupt: get a fresh copy and run it again";
  }
  if (exitCode == static_cast<int>(ExitCode::Cancelled)) return "Cancelled";
  if (exitCode == static_cast<int>(ExitCode::ProgramFailed)) {
    return "A program of this installer failed (see above); the files were extracted";
  }
  return "Errors occurred; the messages above give the details";
}
