// The arguments of the archive commands (l, t, x, e, p): switches may stand anywhere, a value may follow its
// switch as the next word or be attached to it, and "--" ends the switches.
#pragma once

#include <vector>

// What to do with a file that already exists where an entry goes.
enum class Overwrite { Ask, Always, Never };

struct QuzArguments {
  const char* archive = nullptr;             // the first operand
  std::vector<const char*> members;          // further operands: entry names or wildcards ("*" when none)
  const char* outputFolder = nullptr;        // -o DIR
  const char* password = nullptr;            // -p PASSWORD
  Overwrite overwrite = Overwrite::Ask;      // -y / -n
  bool quiet = false;                        // -q
  bool json = false;                         // --json (l)
  bool technical = false;                    // -v (l): every column
  bool help = false;                         // -h / --help
};

// Reads the words after the command word. False (with a one-line reason in error) on an unknown switch or a
// switch that lacks its value; operands are not checked here.
bool ReadQuzArguments(int argc, char** argv, QuzArguments& arguments, char* error, int errorSize);
