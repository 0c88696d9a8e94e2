#include "cli/quz_arguments.h"

#include <stdio.h>
#include <string.h>

namespace {

// A switch that takes a value: its short letter, its long name, and where the value goes.
struct ValueSwitch {
  char letter;
  const char* longName;
  const char* QuzArguments::*field;
};

constexpr ValueSwitch kValueSwitches[] = {
    {'o', "output", &QuzArguments::outputFolder},
    {'p', "password", &QuzArguments::password},
};

struct FlagSwitch {
  char letter;  // 0: only the long name
  const char* longName;
  void (*apply)(QuzArguments&);
};

constexpr FlagSwitch kFlagSwitches[] = {
    {'y', "yes", [](QuzArguments& a) { a.overwrite = Overwrite::Always; }},
    {'n', "no-overwrite", [](QuzArguments& a) { a.overwrite = Overwrite::Never; }},
    {0, "overwrite", [](QuzArguments& a) { a.overwrite = Overwrite::Always; }},
    {0, "ask", [](QuzArguments& a) { a.overwrite = Overwrite::Ask; }},
    {'q', "quiet", [](QuzArguments& a) { a.quiet = true; }},
    {0, "json", [](QuzArguments& a) { a.json = true; }},
    {'v', "verbose", [](QuzArguments& a) { a.technical = true; }},
    {'h', "help", [](QuzArguments& a) { a.help = true; }},
};

// "--name" or "--name=value": the value part, or null when the word is not this long switch.
const char* MatchLong(const char* word, const char* name, bool& hasValue) {
  const size_t length = strlen(name);
  if (strncmp(word + 2, name, length) != 0) return nullptr;
  const char* rest = word + 2 + length;
  if (*rest == 0) {
    hasValue = false;
    return rest;
  }
  if (*rest != '=') return nullptr;
  hasValue = true;
  return rest + 1;
}

// One long switch; i moves past a value taken from the next word.
bool ReadLong(int argc, char** argv, int& i, QuzArguments& arguments, char* error, int errorSize) {
  const char* word = argv[i];
  bool hasValue = false;
  for (const ValueSwitch& entry : kValueSwitches) {
    const char* value = MatchLong(word, entry.longName, hasValue);
    if (value == nullptr) continue;
    if (!hasValue) {
      if (i + 1 >= argc) {
        snprintf(error, static_cast<size_t>(errorSize), "%s needs a value", word);
        return false;
      }
      value = argv[++i];
    }
    arguments.*entry.field = value;
    return true;
  }
  for (const FlagSwitch& entry : kFlagSwitches) {
    if (MatchLong(word, entry.longName, hasValue) == nullptr) continue;
    if (hasValue) break;
    entry.apply(arguments);
    return true;
  }
  snprintf(error, static_cast<size_t>(errorSize), "unknown switch %s", word);
  return false;
}

// A word of short switches: flags may be grouped ("-yq"); a value switch takes the rest of the word or, when
// that is empty, the next word.
bool ReadShort(int argc, char** argv, int& i, QuzArguments& arguments, char* error, int errorSize) {
  const char* word = argv[i];
  for (const char* p = word + 1; *p != 0; ++p) {
    bool known = false;
    for (const ValueSwitch& entry : kValueSwitches) {
      if (entry.letter != *p) continue;
      const char* value = p + 1;
      if (*value == 0) {
        if (i + 1 >= argc) {
          snprintf(error, static_cast<size_t>(errorSize), "-%c needs a value", *p);
          return false;
        }
        value = argv[++i];
      }
      arguments.*entry.field = value;
      return true;
    }
    for (const FlagSwitch& entry : kFlagSwitches) {
      if (entry.letter == 0 || entry.letter != *p) continue;
      entry.apply(arguments);
      known = true;
      break;
    }
    if (!known) {
      snprintf(error, static_cast<size_t>(errorSize), "unknown switch -%c in %s", *p, word);
      return false;
    }
  }
  return true;
}

}  // namespace

bool ReadQuzArguments(int argc, char** argv, QuzArguments& arguments, char* error, int errorSize) {
  bool switchesEnded = false;
  for (int i = 0; i < argc; ++i) {
    const char* word = argv[i];
    const bool isSwitch = !switchesEnded && word[0] == '-' && word[1] != 0;
    if (isSwitch && strcmp(word, "--") == 0) {
      switchesEnded = true;
      continue;
    }
    if (isSwitch) {
      const bool read = word[1] == '-' ? ReadLong(argc, argv, i, arguments, error, errorSize)
                                       : ReadShort(argc, argv, i, arguments, error, errorSize);
      if (!read) return false;
      continue;
    }
    if (arguments.archive == nullptr) {
      arguments.archive = word;
    } else {
      arguments.members.push_back(word);
    }
  }
  return true;
}
