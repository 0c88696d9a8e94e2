// quz: lists, tests and extracts Quz archives with the engine and the terminal front end of the module.
#include <stdio.h>
#include <string.h>

#include "app/run_steps.h"
#include "app/sfx_settings.h"
#include "cli/add_command.h"
#include "cli/list_archive.h"
#include "cli/sfx_command.h"
#include "cli/store_folder.h"
#include "extract/error_reporter.h"
#include "extract/extractor.h"
#include "platform/charset.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/times.h"
#include "ui/console/console_output.h"

namespace {

constexpr char kUsage[] =
    "Usage: quz COMMAND [-pPASSWORD] ARCHIVE [DESTINATION]\n"
    "  l ARCHIVE                  list the entries: attributes, size, packed size, method, time, flags, name\n"
    "  t ARCHIVE                  decode every entry and check its CRC; nothing is written\n"
    "  x ARCHIVE [DESTINATION]    extract with paths into DESTINATION (default: the current directory)\n"
    "  a [switches] ARCHIVE FILES pack files and folders into a new archive (quz a --help)\n"
    "  s [switches] OUTPUT ARCHIVE  make a self-extractor of an archive (quz s --help)\n"
    "  -pPASSWORD                 password of encrypted entries or headers (asked on the terminal otherwise)\n"
    "The further volumes of a multi-volume archive are found by name beside the first one.\n"
    "Exit codes: 0 done, 1 warnings, 2 fatal error, 3 corrupt data, 5 write error, 6 cannot open,\n"
    "8 out of memory, 9 cannot create files, 255 cancelled.\n";

constexpr char kListUsage[] =
    "Usage: quz l [-pPASSWORD] ARCHIVE\n"
    "Lists every entry. Flags: D folder, E encrypted, S solid, U Unicode name, L symbolic link (written as a\n"
    "file), < continued from the previous volume, > continued in the next volume.\n";
constexpr char kTestUsage[] =
    "Usage: quz t [-pPASSWORD] ARCHIVE\n"
    "Decodes every entry and checks its CRC without writing anything.\n";
constexpr char kExtractUsage[] =
    "Usage: quz x [-pPASSWORD] ARCHIVE [DESTINATION]\n"
    "Extracts every entry with its path into DESTINATION, which is created when missing (default: the\n"
    "current directory). Existing files are asked about on the terminal; with no terminal they are kept.\n";

struct Arguments {
  const char* archive = nullptr;
  const char* destination = nullptr;
  bool help = false;
  bool valid = true;
};

Arguments ReadArguments(int argc, char** argv) {
  Arguments arguments;
  for (int i = 2; i < argc; ++i) {
    const char* argument = argv[i];
    if (strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0) {
      arguments.help = true;
    } else if (argument[0] == '-' && argument[1] == 'p') {
      CopyBounded(sfxSettings.password, argument + 2, sizeof sfxSettings.password);
    } else if (arguments.archive == nullptr) {
      arguments.archive = argument;
    } else if (arguments.destination == nullptr) {
      arguments.destination = argument;
    } else {
      arguments.valid = false;
    }
  }
  if (arguments.archive == nullptr) arguments.valid = false;
  return arguments;
}

int Extract(const Arguments& arguments, bool test) {
  errorReporter.Reset();
  ExtractOptions options;
  options.commandLetter = test ? 'T' : 'X';
  options.testMode = test;
  CopyBounded(options.password, sfxSettings.password, sizeof options.password);
  options.patterns.Add("*", nullptr);
  options.archiveNames.Add(arguments.archive, nullptr);
  if (arguments.destination != nullptr && arguments.destination[0] != 0) {
    // The engine builds its paths with backslashes; the system layer turns them back.
    CopyBounded(options.destination, arguments.destination, sizeof options.destination - 1);
    ForwardToBackSlashes(options.destination);
    EnsureEndSeparator(options.destination);
    CreateFolderChain(options.destination, nullptr, false);
  }
  sfxSettings.extracting = true;
  {
    Extractor extractor;
    extractor.ExtractAll(options);
  }
  sfxSettings.extracting = false;
  if (sfxSettings.errorCount > 0 && sfxSettings.stopRequest == 0) {
    ConsoleShowMessage(LoadText(ResultMessage(errorReporter.exitCode)));
  }
  return FinishRun();
}

}  // namespace

int main(int argc, char** argv) {
  InitDbcs();
  ConsoleCatchInterrupt();
  if (argc < 2 || strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0) {
    fputs(kUsage, argc < 2 ? stderr : stdout);
    EndProcess(argc < 2 ? 2 : 0);
  }
  const char* command = argv[1];
  if (strcmp(command, "_store") == 0 && (argc == 4 || argc == 5)) {
    EndProcess(StoreFolder(argv[2], argv[3], argc == 5 ? argv[4] : nullptr));
  }
  if (strcmp(command, "a") == 0) EndProcess(AddCommand(argc, argv));
  if (strcmp(command, "s") == 0) EndProcess(SfxCommand(argc, argv));
  const char* usage = strcmp(command, "l") == 0   ? kListUsage
                      : strcmp(command, "t") == 0 ? kTestUsage
                      : strcmp(command, "x") == 0 ? kExtractUsage
                                                  : nullptr;
  if (usage == nullptr) {
    fprintf(stderr, "quz: unknown command \"%s\"\n%s", command, kUsage);
    EndProcess(2);
  }
  const Arguments arguments = ReadArguments(argc, argv);
  if (arguments.help) {
    fputs(usage, stdout);
    EndProcess(0);
  }
  const bool takesDestination = command[0] == 'x';
  if (!arguments.valid || (!takesDestination && arguments.destination != nullptr)) {
    fputs(usage, stderr);
    EndProcess(2);
  }
  if (command[0] == 'l') EndProcess(ListArchive(arguments.archive));
  EndProcess(Extract(arguments, command[0] == 't'));
}
