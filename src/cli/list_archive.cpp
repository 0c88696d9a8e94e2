/*
 * Runs quz l: reads the arguments, passes the password on through frontEnd and the member patterns
 * through ExtractOptions, and lets ListArchive do the work and supply the exit code. Help and
 * argument errors return early, before consoleSettings or frontEnd is touched.
 */
#include "cli/list_archive.h"

#include <stdio.h>

#include "app/archive_listing.h"
#include "cli/member_patterns.h"
#include "cli/quz_arguments.h"
#include "cli/quz_commands.h"
#include "extract/extract_options.h"
#include "platform/charset.h"
#include "ui/console/console_output.h"
#include "ui/console/console_settings.h"
#include "ui/front_end_state.h"

namespace {

constexpr char kUsage[] =
    "Usage: quz l [SWITCHES] ARCHIVE [MEMBERS...]\n"
    "Lists the entries (all, or those matching MEMBERS), then the archive comment.\n"
    "  -p PASSWORD    password of encrypted headers (asked on the terminal otherwise)\n"
    "  --json         one JSON object per line and entry, nothing else: name, type (file, folder or link),\n"
    "                 size, packed, modified (local time, YYYY-MM-DDTHH:MM:SS), crc (8 hex digits),\n"
    "                 method, encrypted, solid, split_before, split_after, attributes, and mode (octal\n"
    "                 permission bits, only for entries from a Unix host)\n";

}  // namespace

int RunListCommand(int argc, char** argv) {
  const char* word = argv[1];
  QuzArguments arguments;
  char error[256];
  if (!ReadQuzArguments(argc - 2, argv + 2, arguments, error, sizeof error)) return UsageError(word, error);
  if (arguments.help) {
    fputs(kUsage, stdout);
    return 0;
  }
  if (arguments.archive == nullptr) return UsageError(word, "no archive given");
  // The argument reader is shared with the extracting commands, so -o parses here as well and has
  // to be refused by hand.
  if (arguments.outputFolder != nullptr) return UsageError(word, "-o is for x and e only");
  consoleSettings.archiver = true;
  consoleSettings.passwordSwitch = "-p PASSWORD";
  // Without -p, frontEnd.password is left as it was.
  if (arguments.password != nullptr) {
    CopyBounded(frontEnd.password, arguments.password, sizeof frontEnd.password);
  }
  ExtractOptions options;
  // With no MEMBERS this adds "*", so every entry is listed.
  AddMemberPatterns(arguments.members, options.patterns);
  const int code = ListArchive(arguments.archive, options, arguments.json);
  ConsoleFinish(code);
  return code;
}
