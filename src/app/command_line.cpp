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
      CopyBounded(sfxSettings.password, token + 2, sizeof sfxSettings.password);
      break;
    case 'S':
      if (third == 0 || third == '1') {
        sfxSettings.silentMode = 1;
        sfxSettings.silentFromCommandLine = true;
      } else if (third == '2') {
        sfxSettings.silentMode = 2;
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

void ParseCommandLine(const char* commandLine) {
  char token[kTokenCapacity];
  const char* p = commandLine;
  int tokenCount = 0;
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == 0) return;
    int length = 0;
    bool quoted = false;
    for (; *p != 0; ++p) {
      if (*p == '"') {
        quoted = !quoted;
        continue;
      }
      if (!quoted && (*p == ' ' || *p == '\t')) break;
      if (length < kTokenCapacity - 1) token[length++] = *p;
    }
    token[length] = 0;
    if (tokenCount++ > 0) ApplySwitch(token);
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
