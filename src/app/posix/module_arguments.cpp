/*
 * Turns the command line into settings: ReadModuleArguments walks the words, FindSwitch looks each
 * one up in kSwitches, and the row's apply function stores the result. The action and the json
 * flag go to the caller's ModuleArguments, the rest straight into the shared frontEnd, sfxSettings
 * and consoleSettings. Switches act in the order given, so a later one overrides an earlier one on
 * the same setting. Words after "--" bypass the table and are joined for Setup by
 * ReadSetupArguments.
 */
#include "app/posix/module_arguments.h"

#include <stdio.h>
#include <string.h>

#include "app/sfx_settings.h"
#include "platform/charset.h"
#include "platform/posix/shell_quoting.h"
#include "ui/console/console_settings.h"

namespace {

using Apply = void (*)(ModuleArguments&, const char* value);

// One row per switch. apply gets a null value when takesValue is false, so such a row must not
// read it.
struct ModuleSwitch {
  const char* shortName;  // after "-"; null when there is none
  const char* longName;   // after "--"; null when there is none
  bool takesValue;
  Apply apply;
};

void SetDestination(ModuleArguments&, const char* value) {
  CopyBounded(sfxSettings.initialDestination, value, sizeof sfxSettings.initialDestination);
}

// The script's passes can change silentMode too, so the flag records that this mode came from the
// user. The number matters beyond being non-zero: RunLicenseAndTempFolder leaves out the licence
// pass for mode 1 only.
void SetSilent(int mode) {
  frontEnd.silentMode = mode;
  sfxSettings.silentFromCommandLine = true;
}

// The order of rows is free, since long names are compared whole and the longest short name wins.
// The action rows share one field: "--list --info" ends as Info.
const ModuleSwitch kSwitches[] = {
    {"h", "help", false, [](ModuleArguments& a, const char*) { a.action = ModuleAction::Help; }},
    {nullptr, "version", false, [](ModuleArguments& a, const char*) { a.action = ModuleAction::Version; }},
    {nullptr, "list", false, [](ModuleArguments& a, const char*) { a.action = ModuleAction::List; }},
    {nullptr, "json", false, [](ModuleArguments& a, const char*) { a.json = true; }},
    {nullptr, "check", false, [](ModuleArguments& a, const char*) { a.action = ModuleAction::Check; }},
    {nullptr, "info", false, [](ModuleArguments& a, const char*) { a.action = ModuleAction::Info; }},
    {nullptr, "nocheck", false, [](ModuleArguments&, const char*) { sfxSettings.noCheck = true; }},
    {nullptr, "accept", false, [](ModuleArguments&, const char*) { sfxSettings.acceptLicense = true; }},
    {"d", "target", true, SetDestination},
    {"p", "password", true,
     [](ModuleArguments&, const char* v) { CopyBounded(frontEnd.password, v, sizeof frontEnd.password); }},
    // The silent switches of the Windows module: -s and -s1 hidden, -s2 with the window (here the same).
    {"s", nullptr, false, [](ModuleArguments&, const char*) { SetSilent(1); }},
    {"s1", nullptr, false, [](ModuleArguments&, const char*) { SetSilent(1); }},
    {"s2", nullptr, false, [](ModuleArguments&, const char*) { SetSilent(2); }},
    {"q", "quiet", false,
     [](ModuleArguments&, const char*) {
       SetSilent(1);
       consoleSettings.quiet = true;
     }},
    {"sp", "setup-parameters", true,
     [](ModuleArguments&, const char* v) {
       // An empty value, as in "--setup-parameters=", leaves the script's parameters in force,
       // because BuildParameters replaces them only with a non-empty text.
       CopyBounded(sfxSettings.setupParameters, v, sizeof sfxSettings.setupParameters);
     }},
    {"y", "overwrite", false,
     [](ModuleArguments&, const char*) {
       // -y, -n and --ask each write both flags, so the last one given wins and the two are never
       // on together: "-y -n" ends with skipAll alone.
       frontEnd.overwriteAll = true;
       frontEnd.skipAll = false;
       sfxSettings.overwriteFromCommandLine = true;
     }},
    {"n", "no-overwrite", false,
     [](ModuleArguments&, const char*) {
       frontEnd.skipAll = true;
       frontEnd.overwriteAll = false;
       sfxSettings.overwriteFromCommandLine = true;
     }},
    {nullptr, "ask", false,
     [](ModuleArguments&, const char*) {
       // Both flags off means asking; overwriteFromCommandLine still marks that as the user's
       // choice.
       frontEnd.skipAll = false;
       frontEnd.overwriteAll = false;
       sfxSettings.overwriteFromCommandLine = true;
     }},
    {nullptr, "noexec", false, [](ModuleArguments&, const char*) { sfxSettings.noExecute = true; }},
    {nullptr, "keep", false, [](ModuleArguments&, const char*) { frontEnd.keepTempFolder = true; }},
};

// The switch a word names and, for a switch with a value, where the value is: attached (value set) or in the
// next word (value left null). Null when no switch matches.
const ModuleSwitch* FindSwitch(const char* word, const char** value) {
  *value = nullptr;
  if (word[1] == '-') {
    const char* name = word + 2;
    const char* equals = strchr(name, '=');
    // For "--target=/opt/x" the length is 6 and the value "/opt/x". "--target=" gives an empty
    // value, not null, so the next word is not taken for it.
    const size_t length = equals != nullptr ? static_cast<size_t>(equals - name) : strlen(name);
    for (const ModuleSwitch& entry : kSwitches) {
      // Comparing the lengths first refuses abbreviations: "--over" does not match "overwrite".
      if (entry.longName == nullptr || strlen(entry.longName) != length || strncmp(entry.longName, name, length))
        continue;
      // "--list=x" matches a name but has a value it cannot take; the caller reports it as an
      // unknown switch.
      if (equals != nullptr && !entry.takesValue) return nullptr;
      if (equals != nullptr) *value = equals + 1;
      return &entry;
    }
    return nullptr;
  }
  // The longest short name that leads the word wins, so "-sp" is not read as "-s" with a value.
  const char* name = word + 1;
  const ModuleSwitch* best = nullptr;
  size_t bestLength = 0;
  for (const ModuleSwitch& entry : kSwitches) {
    if (entry.shortName == nullptr) continue;
    const size_t length = strlen(entry.shortName);
    if (strncmp(entry.shortName, name, length) != 0) continue;
    // A switch without a value must fill the whole word: "-s" is passed over for "-s2", which has
    // its own row, and "-sx" matches nothing.
    if (name[length] != 0 && !entry.takesValue) continue;
    if (length > bestLength) {
      best = &entry;
      bestLength = length;
    }
  }
  // "-pabc" gives the value "abc", and "-p" alone leaves null, which sends the caller to the next
  // word. An equals sign is not special here: "-d=x" has the value "=x".
  if (best != nullptr && name[bestLength] != 0) *value = name + bestLength;
  return best;
}

// The words after "--", each one word for the shell, go to the end of Setup's parameters.
bool ReadSetupArguments(int first, int argc, char** argv, char* error, int errorSize) {
  char* text = sfxSettings.appendedArguments;
  const size_t size = sizeof sfxSettings.appendedArguments;
  size_t length = 0;
  // With nothing after "--" the text stays empty, and BuildParameters then appends nothing.
  text[0] = 0;
  for (int i = first; i < argc; ++i) {
    // The separating space needs a byte besides the terminator: once length is size - 1 the buffer
    // is full and the next word is refused. The first word gets no space.
    const bool spaced = length == 0 || length + 1 < size;
    if (spaced && length > 0) text[length++] = ' ';
    if (!spaced || !AppendShellValue(text, length, size, argv[i], ShellContext::Plain)) {
      snprintf(error, static_cast<size_t>(errorSize), "the arguments after -- are too long (at most %zu bytes)",
               size - 1);
      return false;
    }
  }
  return true;
}

}  // namespace

// Stops at the first bad word with a message in error. Switches before it have already changed the
// shared settings, so after false the caller should not go on with them.
bool ReadModuleArguments(int argc, char** argv, ModuleArguments& arguments, char* error, int errorSize) {
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    // Later words are no longer looked up, so "-- -s" hands -s to Setup instead of making this run
    // silent.
    if (strcmp(word, "--") == 0) return ReadSetupArguments(i + 1, argc, argv, error, errorSize);
    if (word[0] != '-' || word[1] == 0) {
      snprintf(error, static_cast<size_t>(errorSize), "unexpected argument \"%s\" (the destination is given "
               "with -d DIR or --target DIR)", word);
      return false;
    }
    const char* value = nullptr;
    const ModuleSwitch* entry = FindSwitch(word, &value);
    if (entry == nullptr) {
      snprintf(error, static_cast<size_t>(errorSize), "unknown switch %s", word);
      return false;
    }
    if (entry->takesValue && value == nullptr) {
      if (i + 1 >= argc) {
        snprintf(error, static_cast<size_t>(errorSize), "%s needs a value", word);
        return false;
      }
      // The next word is taken whatever it looks like: "-d --list" sets the destination to
      // "--list". Advancing i keeps it from being read again as a switch.
      value = argv[++i];
    }
    entry->apply(arguments, value);
  }
  return true;
}

// The text is one printf format with program as its sole argument, so a percent sign added to it
// must be doubled. Switches and exit codes are written out by hand and have to follow changes to
// kSwitches and ExitCode.
void PrintModuleHelp(const char* program) {
  printf("Usage: %s [SWITCHES] [-- SETUP-ARGUMENTS...]\n"
         "Extracts the archive attached to this program and runs its installation steps.\n"
         "  -d DIR, --target DIR   destination folder, created when missing (default: the script's, else the\n"
         "                         current folder)\n"
         "  -s, -s1, -s2           silent: no questions, only errors and the result line are shown\n"
         "  -q, --quiet            as -s, without the result line\n"
         "  -y, --overwrite        replace existing files without asking\n"
         "  -n, --no-overwrite     never replace existing files (they are reported as kept)\n"
         "  --ask                  ask before replacing (the default on a terminal; a silent run or one\n"
         "                         without a terminal keeps the file and ends with exit code 1)\n"
         "  --accept               accept the licence without asking (needed by -s when there is one)\n"
         "  -p PASSWORD, --password PASSWORD   password of an encrypted archive (asked on the terminal\n"
         "                         otherwise, three tries; Ctrl-D goes on without it, skipping what needs it)\n"
         "  -sp PARAMETERS, --setup-parameters PARAMETERS   parameters for the programs the archive starts\n"
         "  --noexec               extract only: no Setup or Presetup program, no Delete, no shortcuts\n"
         "  --keep                 keep the temporary folder of an archive that extracts into one\n"
         "  --nocheck              do not check the whole archive before writing (faster; a damaged\n"
         "                         installer then installs what can be read)\n"
         "  --info                 title, sizes, destination, encryption and script of the installer, and exit\n"
         "  --list [--json]        list the attached archive and exit\n"
         "  --check                test the attached archive (decode and check every file) and exit\n"
         "  --version, -h, --help  the version, or this text\n"
         "  -- ARGUMENTS...        appended to the parameters of the archive's Setup programs\n"
         "A switch given here always wins over the installer's script, which only sets defaults.\n"
         "Before writing anything the whole archive is checked (a wrong password is asked again) and the free\n"
         "space compared with the size. Without a silent switch the destination is confirmed on the terminal;\n"
         "with no terminal the run is cancelled. Ctrl-C cancels at any time and removes the file being written.\n"
         "Setup and Presetup programs run in the foreground on this terminal and are waited for.\n"
         "Exit codes: 0 done, 1 warnings, 2 fatal error (or a licence not accepted in a silent run), 3 corrupt\n"
         "data or a wrong password, 4 a Setup or Presetup program failed, 5 write error or not enough space,\n"
         "6 cannot open, 8 out of memory, 9 cannot create files or the destination, 255 cancelled.\n",
         program);
}
