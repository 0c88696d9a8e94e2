// quz: lists, tests and extracts Quz archives with the engine and the terminal front end of the module.
#include <stdio.h>
#include <string.h>

#include "cli/add_command.h"
#include "cli/quz_commands.h"
#include "cli/sfx_command.h"
#include "cli/store_folder.h"
#include "platform/charset.h"
#include "platform/process.h"
#include "ui/console/console_output.h"

namespace {

constexpr char kVersion[] = "quz 1.0\n";

int RunStoreCommand(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    return UsageError("_store", "give the archive to write, the folder to store and optionally a comment file");
  }
  return StoreFolder(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
}

struct QuzCommand {
  const char* word;
  const char* summary;  // null: not shown in the overview
  int (*run)(int argc, char** argv);  // the whole argument vector: argv[1] is the command word
};

// One line per command; a new command adds its line here and its function in a file of its own.
constexpr QuzCommand kCommands[] = {
    {"l", "list the entries of an archive", RunListCommand},
    {"t", "test: decode every entry and check it, writing nothing", RunExtractCommand},
    {"x", "extract with full paths", RunExtractCommand},
    {"e", "extract without paths, every file into one folder", RunExtractCommand},
    {"p", "print the data of the selected files to standard output", RunExtractCommand},
    {"a", "add files and folders to a new archive", AddCommand},
    {"s", "make a self-extractor of an archive (a Windows one with --icon, --version-info)", SfxCommand},
    // A stored (uncompressed) archive of a folder, made with the test fixtures' writer for the demo.
    {"_store", nullptr, RunStoreCommand},
};

void PrintOverview(FILE* stream) {
  fputs("Usage: quz COMMAND [SWITCHES] ARCHIVE [MEMBERS...]\nCommands:\n", stream);
  for (const QuzCommand& command : kCommands) {
    if (command.summary != nullptr) fprintf(stream, "  %-4s %s\n", command.word, command.summary);
  }
  fputs("Switches may stand anywhere after the command; \"quz COMMAND --help\" tells more. For l, t, x, e, p:\n"
        "  -o DIR         extract into DIR (created when missing)\n"
        "  -p PASSWORD    password of encrypted entries or headers (asked on the terminal otherwise)\n"
        "  -y             replace existing files without asking\n"
        "  -n             never replace existing files\n"
        "  -q             quiet: only errors and the kept files\n"
        "  --version      the program's version\n"
        "Exit codes: 0 done, 1 warnings, 2 fatal error, 3 corrupt data, 5 write error, 6 cannot open,\n"
        "8 out of memory, 9 cannot create files, 255 cancelled.\n",
        stream);
}

}  // namespace

int UsageError(const char* word, const char* reason) {
  fprintf(stderr, "quz: %s\nTry \"quz %s --help\".\n", reason, word);
  return 2;
}

int main(int argc, char** argv) {
  TreatFileSizeLimitAsWriteError();
  InitDbcs();
  ConsoleCatchInterrupt();
  if (argc < 2) {
    PrintOverview(stderr);
    EndProcess(2);
  }
  const char* word = argv[1];
  if (strcmp(word, "--help") == 0 || strcmp(word, "-h") == 0 || strcmp(word, "help") == 0) {
    PrintOverview(stdout);
    EndProcess(0);
  }
  if (strcmp(word, "--version") == 0) {
    fputs(kVersion, stdout);
    EndProcess(0);
  }
  for (const QuzCommand& command : kCommands) {
    if (strcmp(command.word, word) == 0) EndProcess(command.run(argc, argv));
  }
  fprintf(stderr, "quz: unknown command \"%s\"\n", word);
  PrintOverview(stderr);
  EndProcess(2);
}
