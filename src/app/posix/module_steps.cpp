/*
 * Answers the listing, checking and info requests and supplies small helpers to the interactive
 * run. The three requests work on the archive named by sfxSettings.moduleName, hand their exit
 * code to ConsoleFinish and return it for the process to end with. Checking and info take that
 * code from FinishRun, which also frees the archive comment, so the script has to be printed
 * before that call. Info also relies on ReadArchiveComment having run earlier, because the script
 * it prints is sfxSettings.comment.
 */
#include "app/posix/module_steps.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/archive_listing.h"
#include "app/archive_totals.h"
#include "app/first_volume.h"
#include "app/install_steps.h"
#include "app/posix/archive_check.h"
#include "app/run_steps.h"
#include "app/sfx_settings.h"
#include "extract/extractor.h"
#include "platform/charset.h"
#include "platform/error_reporter.h"
#include "ui/console/console_output.h"
#include "ui/console/console_settings.h"
#include "ui/console/display_text.h"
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
  // The code starts from a clean state, so what FinishRun returns describes this check alone.
  errorReporter.Reset();
  if (IsLaterVolume(sfxSettings.moduleName)) {
    ReportLaterVolume(sfxSettings.moduleName);
    errorReporter.MergeCode(ExitCode::Fatal);
  } else {
    Extractor extractor;
    TestModuleArchive(extractor);
    ConsoleEraseProgress();
    // A cancelled check prints no totals, since they would cover only part of the archive.
    if (runState.stopRequest == 0) ConsolePrintResult("Tested", extractor.fileCount, extractor.byteCount);
  }
  const int code = FinishRun();
  ConsoleFinish(code);
  return code;
}

namespace {

// The tests run from the widest answer to the narrowest: 5 encrypted of 5 files gives "yes, every
// file", 2 of 5 gives "some files". With 0 files the equality 0 == 0 holds too, so the extra test
// on files is what sends an empty archive to "no".
const char* EncryptionOf(const ArchiveTotals& totals) {
  if (totals.encryptedHeaders) return "yes, names and data (a password is needed to read anything)";
  if (totals.encryptedFiles == totals.files && totals.files > 0) return "yes, every file";
  if (totals.encryptedFiles > 0) return "some files";
  return "no";
}

// Where the installation goes when no -d is given, as the script decides it.
void DefaultDestination(const ScriptDialog& dialog, char* folder, size_t size) {
  // TempMode is tested before a Path because RunTempFolder would replace the Path's destination in
  // a real run.
  if (frontEnd.tempMode) {
    CopyBounded(folder, "a temporary folder, removed after the run", size);
  } else if (dialog.destinationSet) {
    CopyBounded(folder, dialog.destination, size);
    for (char* p = folder; *p != 0; ++p) {
      if (*p == '\\') *p = '/';
    }
  } else {
    CopyBounded(folder, "the current folder", size);
  }
}

}  // namespace

int ShowModuleInfo() {
  ArchiveTotals totals;
  ReadTotalsQuietly(totals);
  // Zeroed memory leaves the "set" flags false and askYesNo null until a pass fills them in.
  ScriptDialog* dialog = static_cast<ScriptDialog*>(calloc(1, sizeof(ScriptDialog)));
  if (dialog == nullptr) errorReporter.ReportNoMemory();
  RunStartPasses(*dialog);
  char folder[kPathSize];
  DefaultDestination(*dialog, folder, sizeof folder);
  char text[kScriptLineSize + kPathSize + 512];
  snprintf(text, sizeof text,
           "Title: %s\nFiles: %u in %u folders, %lld bytes (%lld packed)%s\nDefault destination: %s\n"
           "Encrypted: %s\n",
           dialog->titleSet ? dialog->title : "(none)", totals.files, totals.folders,
           static_cast<long long>(totals.unpackedBytes), static_cast<long long>(totals.packedBytes),
           totals.moreVolumes ? ", in this first volume" : "", folder, EncryptionOf(totals));
  free(dialog);
  char shown[16384];
  MakeDisplayText(text, shown, sizeof shown, true);
  fputs(shown, stdout);
  if (sfxSettings.commentLength > 0) {
    // Four output bytes are reserved for each comment byte, plus the final zero: 100 bytes get
    // 401. The cast comes before the multiplication so that the product is not computed as an int.
    const size_t shownSize = static_cast<size_t>(sfxSettings.commentLength) * 4 + 1;
    char* script = static_cast<char*>(malloc(shownSize));
    if (script == nullptr) errorReporter.ReportNoMemory();
    MakeDisplayText(sfxSettings.comment, script, shownSize, true);
    // A newline is added only where the script lacks one; testing script[0] first keeps the index
    // from going below zero on empty text.
    printf("Script:\n%s%s", script, script[0] != 0 && script[strlen(script) - 1] != '\n' ? "\n" : "");
    free(script);
  } else {
    fputs("Script: none\n", stdout);
  }
  fflush(stdout);
  const int code = FinishRun();
  ConsoleFinish(code);
  return code;
}

// With HOME=/home/u, "~/apps" becomes "/home/u/apps", while "~other/apps" stays as typed. An unset
// or empty HOME also leaves the folder unchanged.
void ExpandHome(char* folder, size_t size) {
  if (folder[0] != '~' || (folder[1] != 0 && folder[1] != '/')) return;
  const char* home = getenv("HOME");
  if (home == nullptr || home[0] == 0) return;
  // The result is built in its own buffer because folder is still being read while the longer text
  // is written.
  char expanded[4096];
  snprintf(expanded, sizeof expanded, "%s%s", home, folder + 1);
  CopyBounded(folder, expanded, size);
}

void ReportNoTerminalToAsk() {
  ConsoleShowMessage("There is no terminal to ask on: run with -s (and -d DIR) to extract without questions");
}

// Meant for a run that ended with errors: any code without a text of its own, 0 included, gets the
// general last line.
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
