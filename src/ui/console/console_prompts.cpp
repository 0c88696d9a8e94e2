// The questions of the run, asked on the user's terminal. Without a terminal (or when its input ends) every
// question takes its Cancel or No answer, so an unattended run never waits and never replaces a file unasked.
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "platform/secure_wipe.h"
#include "app/sfx_settings.h"
#include "platform/charset.h"
#include "platform/folder_scan.h"
#include "platform/terminal.h"
#include "platform/times.h"
#include "ui/console/console_output.h"
#include "ui/ui_calls.h"

namespace {

// The rename answer keeps what the rename field of the dialog keeps.
constexpr int kRenameCapacity = 80;

char FirstLetter(const char* answer) {
  while (*answer == ' ' || *answer == '\t') ++answer;
  return (*answer >= 'A' && *answer <= 'Z') ? static_cast<char>(*answer - 'A' + 'a') : *answer;
}

void DescribeFile(char* text, size_t size, uint64_t bytes, uint32_t dosTime, bool withSize) {
  TimeStamp time;
  SetFromDosTime(time, dosTime);
  char sizeText[40] = "";
  if (withSize) snprintf(sizeText, sizeof sizeText, "%" PRIu64 " bytes, ", bytes);
  snprintf(text, size, "%smodified on %04d-%02d-%02d %02d:%02d", sizeText, static_cast<int>(time.year),
           static_cast<int>(time.month), static_cast<int>(time.day), static_cast<int>(time.hour),
           static_cast<int>(time.minute));
}

bool Ask(const char* prompt, char* answer, int size, bool echo) {
  ConsoleEraseProgress();
  return TerminalAsk(prompt, answer, size, echo);
}

}  // namespace

bool AskPassword(int, const char* name, char* password, int size) {
  if (size <= 0) return false;
  if (sfxSettings.password[0] != 0) {
    CopyBounded(password, sfxSettings.password, static_cast<size_t>(size));
    return password[0] != 0;
  }
  if (sfxSettings.typedPassword[0] == 0) {
    char prompt[1200];
    snprintf(prompt, sizeof prompt, "Enter password for the encrypted file %s: ", name);
    if (!Ask(prompt, sfxSettings.typedPassword, sizeof sfxSettings.typedPassword, false)) {
      SecureWipe(sfxSettings.typedPassword, sizeof sfxSettings.typedPassword);
      password[0] = 0;
      sfxSettings.stopRequest = 1;
      return false;
    }
  }
  CopyBounded(password, sfxSettings.typedPassword, static_cast<size_t>(size));
  if (sfxSettings.typedPassword[0] != 0) {
    CopyBounded(sfxSettings.password, sfxSettings.typedPassword, sizeof sfxSettings.password);
  }
  return password[0] != 0;
}

void AskReplace(char* answer, char* name, long long size, unsigned dosTime) {
  for (;;) {
    if (sfxSettings.overwriteAll) {
      ClearAttributes(name, nullptr);
      *answer = 'Y';
      return;
    }
    if (sfxSettings.skipAll) {
      *answer = 'N';
      return;
    }
    char existing[120] = "";
    ScanEntry found;
    if (LookUpEntry(name, nullptr, found)) {
      DescribeFile(existing, sizeof existing, found.size, found.dosTime, !found.isDirectory);
    }
    char incoming[120];
    DescribeFile(incoming, sizeof incoming, static_cast<uint64_t>(size), dosTime, true);
    char prompt[1500];
    snprintf(prompt, sizeof prompt,
             "The following file already exists\n  %s\n  %s\nWould you like to replace the existing file with this "
             "one?\n  %s\n[y]es, [n]o, [a]ll, n[o]ne, [r]ename, [c]ancel: ",
             name, existing, incoming);
    char reply[16];
    if (!Ask(prompt, reply, sizeof reply, true)) {
      *answer = 'N';
      return;
    }
    switch (FirstLetter(reply)) {
      case 'y':
        ClearAttributes(name, nullptr);
        *answer = 'Y';
        return;
      case 'n':
        *answer = 'N';
        return;
      case 'a':
        sfxSettings.overwriteAll = true;
        ClearAttributes(name, nullptr);
        *answer = 'Y';
        return;
      case 'o':
        sfxSettings.skipAll = true;
        *answer = 'N';
        return;
      case 'c':
        sfxSettings.stopRequest = 1;
        *answer = 'C';
        return;
      case 'r': {
        char newName[kRenameCapacity];
        if (Ask("Rename to: ", newName, sizeof newName, true) && newName[0] != 0) {
          CopyBounded(name, newName, 1024);
          *answer = 'R';
          return;
        }
        break;  // like Cancel in the rename field: the question comes again
      }
      default:
        break;
    }
  }
}

int AskNextVolume(char* name) {
  char prompt[1300];
  snprintf(prompt, sizeof prompt,
           "You need to have the following volume to continue extraction:\n  %s\nPress Enter to try again, type "
           "another name, or press Ctrl-D to cancel: ",
           name);
  char reply[1024];
  if (!Ask(prompt, reply, sizeof reply, true)) return 0;
  if (reply[0] != 0) CopyBounded(name, reply, 1024);
  return 1;
}

bool AskRetryWrite(const char* text) {
  char prompt[1200];
  snprintf(prompt, sizeof prompt, "%s\n[r]etry or [c]ancel: ", text);
  char reply[16];
  return Ask(prompt, reply, sizeof reply, true) && FirstLetter(reply) == 'r';
}
