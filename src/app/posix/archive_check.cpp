/*
 * Tries the archive before installation: first the password of encrypted headers, then a full
 * decode that writes nothing. Both loops hold the error lines during a try and judge it
 * afterwards. They share frontEnd.password: a refused typed one is wiped, so the next round starts
 * without one, and OpenEncryptedHeaders stores the one that worked, which TestModuleArchive then
 * uses. A stop request is looked at before a password is called wrong.
 */
#include "app/posix/archive_check.h"

#include <stdio.h>

#include "app/archive_totals.h"
#include "app/sfx_settings.h"
#include "archive/archive_reader.h"
#include "extract/extractor.h"
#include "platform/charset.h"
#include "platform/error_reporter.h"
#include "platform/secure_wipe.h"
#include "ui/console/console_output.h"
#include "ui/console/console_settings.h"

namespace {

// Counts the first try too: MayAskAgain answers true after tries 1 and 2, false after 3. The
// "(three tries)" message and the help text spell the number out and must change with it.
constexpr int kPasswordTries = 3;

// A password from the command line is the user's final word; a typed one may be typed again.
bool MayAskAgain(int tries, bool given) { return !given && tries < kPasswordTries; }

void ForgetPassword() {
  SecureWipe(frontEnd.password, sizeof frontEnd.password);
  SecureWipe(frontEnd.typedPassword, sizeof frontEnd.typedPassword);
}

void ReportWrongPassword(bool given, int tries) {
  char text[300];
  snprintf(text, sizeof text, "Wrong password%s: nothing was installed", given ? " (given with -p)"
           : tries > 1 ? " (three tries)" : "");
  ConsoleShowMessage(text);
  errorReporter.MergeCode(ExitCode::BadData);
  ++runState.errorCount;
}

}  // namespace

void TestModuleArchive(Extractor& extractor) {
  ExtractOptions options;
  options.commandLetter = 'T';
  options.testMode = true;
  CopyBounded(options.password, frontEnd.password, sizeof options.password);
  options.patterns.Add("*", nullptr);
  options.archiveNames.Add(sfxSettings.moduleName, nullptr);
  extractor.ExtractAll(options);
}

namespace {

// One pass in test mode over the whole archive, its error lines held; the extractor's counts are returned.
int TestArchive(uint32_t* encryptedFailures, bool* passwordMissing) {
  // The caller judges the code this pass leaves, so a code from an earlier try must not remain.
  errorReporter.Reset();
  // The entries' names are left out; the progress line shows how far the check has come.
  consoleSettings.checking = true;
  Extractor extractor;
  TestModuleArchive(extractor);
  consoleSettings.checking = false;
  ConsoleEraseProgress();
  *encryptedFailures = extractor.encryptedFailures;
  *passwordMissing = extractor.passwordCancelled;
  return errorReporter.exitCode;
}

}  // namespace

bool ReadTotalsQuietly(ArchiveTotals& totals) {
  ConsoleHoldErrors();
  // Holding the lines does not undo a merged exit code, so the code is saved and put back as well.
  const int codeBefore = errorReporter.exitCode;
  const bool found = ReadArchiveTotals(sfxSettings.moduleName, totals);
  ConsoleReleaseErrors(false);
  errorReporter.exitCode = codeBefore;
  return found;
}

bool OpenEncryptedHeaders() {
  const bool given = frontEnd.password[0] != 0;
  for (int tries = 1;; ++tries) {
    ExtractOptions options;
    CopyBounded(options.password, frontEnd.password, sizeof options.password);
    ArchiveReader reader(&options);
    reader.reportErrors = false;
    // True means only that no password was refused; a module that cannot be opened is not a
    // password question.
    if (!reader.Open(sfxSettings.moduleName, nullptr)) return true;
    // The reader asks for the password at the first encrypted header, and closes the archive when it is wrong.
    ConsoleHoldErrors();
    const int codeBefore = errorReporter.exitCode;
    const bool identified = reader.Identify(true);
    // Without encrypted headers the answer is true whatever Identify returned.
    const bool opened = !reader.encryptedHeaders || (identified && reader.IsOpen());
    ConsoleReleaseErrors(false);
    errorReporter.exitCode = codeBefore;
    if (opened) {
      if (reader.encryptedHeaders) CopyBounded(frontEnd.password, options.password, sizeof frontEnd.password);
      return true;
    }
    if (runState.stopRequest != 0) return false;
    if (!MayAskAgain(tries, given)) {
      ReportWrongPassword(given, tries);
      return false;
    }
    ConsoleShowMessage("Wrong password: try again");
    ForgetPassword();
  }
}

bool CheckBeforeInstalling() {
  const bool given = frontEnd.password[0] != 0;
  ArchiveTotals totals;
  ReadTotalsQuietly(totals);
  if (frontEnd.silentMode == 0 && !consoleSettings.quiet) printf("Checking the installer before writing...\n");
  for (int tries = 1;; ++tries) {
    ConsoleHoldErrors();
    uint32_t encryptedFailures = 0;
    bool passwordMissing = false;
    const int code = TestArchive(&encryptedFailures, &passwordMissing);
    if (runState.stopRequest != 0) {
      ConsoleReleaseErrors(false);
      return false;
    }
    // Every encrypted file failing while the others pass: the password, not the data.
    const bool wrongPassword = encryptedFailures > 0 && encryptedFailures >= totals.encryptedFiles &&
                               code == static_cast<int>(ExitCode::BadData) && !passwordMissing;
    // With three encrypted files, three failures and BadData mean the password; two mean damage
    // and reach the last message. The test for more than zero keeps damage in an archive without
    // encrypted files (0 >= 0) from being blamed on the password.
    if (wrongPassword) {
      ConsoleReleaseErrors(false);
      if (!MayAskAgain(tries, given)) {
        ReportWrongPassword(given, tries);
        return false;
      }
      ConsoleShowMessage("Wrong password: try again");
      ForgetPassword();
      continue;
    }
    // A warning passes only when a password was missing; one with another cause stops the
    // installation.
    const bool onlySkipped = code == static_cast<int>(ExitCode::Warning) && passwordMissing;
    if (code == 0 || onlySkipped) {
      ConsoleReleaseErrors(false);
      // The skipped files' warning is cleared here, because the extraction skips them again and
      // reports for itself.
      errorReporter.Reset();
      return true;
    }
    // No Reset on this path: the code the test left stays as the run's exit code.
    ConsoleReleaseErrors(true);
    ConsoleShowMessage("This installer is damaged or incomplete: nothing was installed (--nocheck installs what "
                       "can be read)");
    return false;
  }
}
