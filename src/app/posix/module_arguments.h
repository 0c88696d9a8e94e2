// The POSIX module's command line, read the way Unix installers read theirs: only "-" starts a switch, a value
// may follow its switch as the next word or be attached to it ("-d DIR", "-dDIR", "--target DIR",
// "--target=DIR"), and an unknown switch or a stray word is an error rather than something to skip. The
// Windows module keeps its own switch rules.
#pragma once

enum class ModuleAction { Install, Help, Version, List, Check, Info };

struct ModuleArguments {
  ModuleAction action = ModuleAction::Install;
  bool json = false;  // --list --json
};

// Reads argv into the module's arguments and sfxSettings (destination, password, silent mode, Setup
// parameters, overwrite choice, --noexec, --keep, --quiet). False with a one-line reason in error.
bool ReadModuleArguments(int argc, char** argv, ModuleArguments& arguments, char* error, int errorSize);

// The text of --help; program is the name the module was started by.
void PrintModuleHelp(const char* program);
