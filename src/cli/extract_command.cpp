// quz x, e, t and p: one extraction run over the selected members, ending with a result line.
#include <stdio.h>
#include <string.h>

#include "app/first_volume.h"
#include "app/run_steps.h"
#include "cli/member_patterns.h"
#include "cli/quz_arguments.h"
#include "cli/quz_commands.h"
#include "extract/extractor.h"
#include "platform/charset.h"
#include "platform/error_reporter.h"
#include "platform/paths.h"
#include "platform/times.h"
#include "ui/console/console_output.h"
#include "ui/console/console_settings.h"
#include "ui/console/result_line.h"
#include "ui/front_end_state.h"

namespace {

constexpr char kCommonSwitches[] =
    "  -p PASSWORD    password of encrypted entries or headers (asked on the terminal otherwise)\n"
    "  -q             quiet: no line per file\n"
    "MEMBERS are entry names or wildcards (* and ?), with / between folders; \"dir/*\" selects what is below\n"
    "dir. Without MEMBERS every entry is selected. The further volumes of a set are found beside the first one.\n";
constexpr char kReplaceSwitches[] =
    "  -o DIR         extract into DIR, created when missing (default: the current directory)\n"
    "  -y             replace existing files without asking\n"
    "  -n             never replace existing files (they are reported as kept)\n"
    "  --ask          ask before replacing (the default; without a terminal the file is kept, exit code 1)\n";

// Any letter but t, p and e gets the text for x. The replace switches are shown only for the two
// commands that write files.
void PrintUsage(char letter) {
  switch (letter) {
    case 't':
      fputs("Usage: quz t [SWITCHES] ARCHIVE [MEMBERS...]\nDecodes the selected entries and checks their CRC "
            "without writing anything.\n", stdout);
      break;
    case 'p':
      fputs("Usage: quz p [SWITCHES] ARCHIVE [MEMBERS...]\nWrites the data of the selected files to standard "
            "output, one after another; messages go to stderr.\n", stdout);
      break;
    case 'e':
      fputs("Usage: quz e [SWITCHES] ARCHIVE [MEMBERS...]\nExtracts the selected files without their folders, "
            "all into one destination.\n", stdout);
      fputs(kReplaceSwitches, stdout);
      break;
    default:
      fputs("Usage: quz x [SWITCHES] ARCHIVE [MEMBERS...]\nExtracts the selected entries with their paths.\n",
            stdout);
      fputs(kReplaceSwitches, stdout);
      break;
  }
  fputs(kCommonSwitches, stdout);
}

// Where the files go: the engine builds its paths with backslashes and a closing separator.
void SetDestination(ExtractOptions& options, const char* folder) {
  // Without -o the destination stays as ExtractOptions set it, and no folder is created here.
  if (folder == nullptr || folder[0] == 0) return;
  CopyBounded(options.destination, folder, sizeof options.destination - 1);
  // Made absolute first: a relative destination through a linked folder ("link/out") is the user's own choice,
  // and only the names below it are guarded against links.
  ToFullPath(options.destination, options.destination);
  ForwardToBackSlashes(options.destination);
  EnsureEndSeparator(options.destination);
  CreateFolderChain(options.destination, nullptr, false);
}

}  // namespace

int RunExtractCommand(int argc, char** argv) {
  const char* word = argv[1];
  const char letter = word[0];
  QuzArguments arguments;
  char error[256];
  // Arguments are read from argv[2] on, past the program name and the command word, whose first
  // letter alone picks the behaviour below.
  if (!ReadQuzArguments(argc - 2, argv + 2, arguments, error, sizeof error)) return UsageError(word, error);
  if (arguments.help) {
    PrintUsage(letter);
    return 0;
  }
  if (arguments.archive == nullptr) return UsageError(word, "no archive given");
  // -o is refused for t and p, since neither writes files and the folder would be silently
  // ignored.
  const bool writesFiles = letter == 'x' || letter == 'e';
  if (!writesFiles && arguments.outputFolder != nullptr) return UsageError(word, "-o is for x and e only");

  consoleSettings.archiver = true;
  consoleSettings.testing = letter == 't';
  // p puts file data on stdout, so messages have to go to stderr or they would end up inside the
  // data.
  consoleSettings.linesToStderr = letter == 'p';
  consoleSettings.quiet = arguments.quiet;
  consoleSettings.replaceSwitches = "-y replaces, -n keeps without asking";
  consoleSettings.passwordSwitch = "-p PASSWORD";
  if (arguments.password != nullptr) {
    CopyBounded(frontEnd.password, arguments.password, sizeof frontEnd.password);
  }
  // With neither -y nor -n both flags stay false, which leaves the question open for each existing
  // file.
  frontEnd.overwriteAll = arguments.overwrite == Overwrite::Always;
  frontEnd.skipAll = arguments.overwrite == Overwrite::Never;

  // Done before the volume check, which may already merge a Fatal code for this run.
  errorReporter.Reset();
  // A later volume is turned away before any extraction options are built, yet the run still ends
  // through FinishRun and ConsoleFinish, so its exit code is settled the same way as after an
  // extraction.
  if (IsLaterVolume(arguments.archive)) {
    ReportLaterVolume(arguments.archive);
    errorReporter.MergeCode(ExitCode::Fatal);
    const int code = FinishRun();
    ConsoleFinish(code);
    return code;
  }

  ExtractOptions options;
  // The engine sees only T or X: e and p are X runs that differ by withoutPaths and
  // toStandardOutput.
  options.commandLetter = letter == 't' ? 'T' : 'X';
  options.testMode = letter == 't';
  options.withoutPaths = letter == 'e';
  options.toStandardOutput = letter == 'p';
  // Copied from frontEnd and not from arguments, so without -p it takes whatever frontEnd already
  // holds.
  CopyBounded(options.password, frontEnd.password, sizeof options.password);
  AddMemberPatterns(arguments.members, options.patterns);
  options.archiveNames.Add(arguments.archive, nullptr);
  if (writesFiles) SetDestination(options, arguments.outputFolder);

  // Raised only around ExtractAll, so it is down again by the time the progress line is erased and
  // the result printed.
  frontEnd.extracting = true;
  Extractor extractor;
  extractor.ExtractAll(options);
  frontEnd.extracting = false;
  ConsoleEraseProgress();
  const int code = FinishRun();
  // A cancelled run, 255, prints no result line but still goes through ConsoleFinish; with other
  // codes, failures included, the line tells how much was done.
  if (code != 255) {
    ConsolePrintResult(letter == 't' ? "Tested" : letter == 'p' ? "Printed" : "Extracted", extractor.fileCount,
                       extractor.byteCount);
  }
  ConsoleFinish(code);
  return code;
}
