#include "app/command_line.h"

#include <string.h>

#include "app/sfx_settings.h"
#include "platform/charset.h"

namespace {

// Tokens longer than this are read to their end but only this much is kept.
constexpr int kTokenCapacity = 1024;

void ApplySwitch(const char* token) {
  if (token[0] != '-' && token[0] != '/') return;
  const char second = UpperChar(token[1]);
  if (second == 0) return;
  const char third = UpperChar(token[2]);
  switch (second) {
    case 'D':
      CopyBounded(sfxSettings.initialDestination, token + 2, sizeof sfxSettings.initialDestination);
      break;
    case 'E':
      if (third == 'L' && token[3] == 0) sfxSettings.elevatedInstance = true;
      break;
    case 'P':
      CopyBounded(frontEnd.password, token + 2, sizeof frontEnd.password);
      break;
    case 'S':
      if (third == 0 || third == '1') {
        frontEnd.silentMode = 1;
        sfxSettings.silentFromCommandLine = true;
      } else if (third == '2') {
        frontEnd.silentMode = 2;
        sfxSettings.silentFromCommandLine = true;
      } else if (third == 'P') {
        CopyBounded(sfxSettings.setupParameters, token + 3, sizeof sfxSettings.setupParameters);
      }
      break;
    default:
      break;
  }
}

}  // namespace

namespace {

// Reads the token at *p into token (quotes dropped, spaces inside quotes kept) and moves *p past it; false when
// only blanks were left.
bool ReadToken(const char** p, char* token) {
  while (**p == ' ' || **p == '\t') ++*p;
  if (**p == 0) return false;
  int length = 0;
  bool quoted = false;
  for (; **p != 0; ++*p) {
    if (**p == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && (**p == ' ' || **p == '\t')) break;
    if (length < kTokenCapacity - 1) token[length++] = **p;
  }
  token[length] = 0;
  return true;
}

bool IsHelpSwitch(const char* token) {
  return strcmp(token, "/?") == 0 || strcmp(token, "-?") == 0 || strcmp(token, "--help") == 0;
}

bool IsBareDestinationSwitch(const char* token) {
  return (token[0] == '-' || token[0] == '/') && UpperChar(token[1]) == 'D' && token[2] == 0;
}

}  // namespace

void ParseCommandLine(const char* commandLine) {
  char token[kTokenCapacity];
  const char* p = commandLine;
  if (!ReadToken(&p, token)) return;  // the program path
  while (ReadToken(&p, token)) {
    if (IsHelpSwitch(token)) {
      sfxSettings.helpRequested = true;
      continue;
    }
    ApplySwitch(token);
    // "-d C:\My Folder" as two words: the word after a bare -d is its value unless it is a switch itself.
    const char* next = p;
    char value[kTokenCapacity];
    if (IsBareDestinationSwitch(token) && ReadToken(&next, value) && value[0] != '-' && value[0] != '/') {
      CopyBounded(sfxSettings.initialDestination, value, sizeof sfxSettings.initialDestination);
      p = next;
    }
  }
}

void JoinArguments(int argc, char** argv, GrowArray<char>& commandLine) {
  commandLine.Clear();
  for (int i = 0; i < argc; ++i) {
    const char* argument = argv[i];
    if (i > 0) commandLine.Push(' ');
    const bool wrap = argument[0] == 0 || strpbrk(argument, " \t") != nullptr;
    if (wrap) commandLine.Push('"');
    commandLine.Append(argument, strlen(argument));
    if (wrap) commandLine.Push('"');
  }
  commandLine.Push(0);
}
