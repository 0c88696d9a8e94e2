// The questions of the run, asked on the user's terminal. Ctrl-C (or SIGTERM, SIGHUP) during a question cancels
// the run at once. Without a terminal no question waits: a password or a volume that is needed ends the run with
// a message naming the switch or the file that gives it, and an existing file is kept and reported.
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "platform/charset.h"
#include "platform/error_reporter.h"
#include "platform/folder_scan.h"
#include "platform/run_state.h"
#include "platform/secure_wipe.h"
#include "platform/terminal.h"
#include "platform/times.h"
#include "platform/ui_calls.h"
#include "ui/console/console_output.h"
#include "ui/console/console_settings.h"
#include "ui/console/display_text.h"
#include "ui/front_end_state.h"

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

// Asks one question. A cancel signal, during the question or before it, cancels the run.
TerminalReply Ask(const char* prompt, char* answer, int size, bool echo) {
  if (runState.stopRequest != 0) return TerminalReply::Interrupted;
  ConsoleEraseProgress();
  fflush(stdout);
  TerminalReply reply = TerminalAsk(prompt, answer, size, echo);
  if (runState.stopRequest != 0) reply = TerminalReply::Interrupted;
  if (reply == TerminalReply::Interrupted) runState.stopRequest = 1;
  return reply;
}

void KeepExisting(const char* name, const char* reason) {
  ++consoleSettings.keptFiles;
  char line[1400];
  snprintf(line, sizeof line, "Kept the existing file %s%s", name, reason);
  if (!consoleSettings.quiet && !consoleSettings.checking) ConsoleWriteLine(line, false);
}

}  // namespace

bool AskPassword(int occasion, const char* name, char* password, int size) {
  if (size <= 0) return false;
  if (frontEnd.password[0] != 0) {
    CopyBounded(password, frontEnd.password, static_cast<size_t>(size));
    return password[0] != 0;
  }
  password[0] = 0;
  // Ctrl-D answered "no password" once: the run goes on without one and does not ask for each file again.
  static bool declined = false;
  if (declined) return false;
  char shownName[1100];
  MakeDisplayText(name, shownName, sizeof shownName, false);
  if (frontEnd.typedPassword[0] == 0) {
    char prompt[1200];
    snprintf(prompt, sizeof prompt, "Enter password for the encrypted %s %s: ", occasion == 2 ? "archive" : "file",
             shownName);
    const TerminalReply reply = Ask(prompt, frontEnd.typedPassword, sizeof frontEnd.typedPassword, false);
    if (reply != TerminalReply::Answered) {
      SecureWipe(frontEnd.typedPassword, sizeof frontEnd.typedPassword);
      if (reply == TerminalReply::NoTerminal) {
        // Not a cancel of the run: the extraction skips what needs the password and goes on with the rest. Said
        // once: a check before the extraction asks too.
        declined = true;
        char text[1400];
        snprintf(text, sizeof text, "%s is encrypted and there is no terminal to ask for its password: give the "
                 "password with %s", shownName, consoleSettings.passwordSwitch);
        ConsoleShowMessage(text);
      } else if (reply == TerminalReply::Ended) {
        declined = true;
      } else {
        runState.stopRequest = 1;
      }
      return false;
    }
  }
  CopyBounded(password, frontEnd.typedPassword, static_cast<size_t>(size));
  if (frontEnd.typedPassword[0] != 0) {
    CopyBounded(frontEnd.password, frontEnd.typedPassword, sizeof frontEnd.password);
  }
  return password[0] != 0;
}

namespace {

// The answer the user gave before (all, none) or that a silent run takes; false when the question must be asked.
bool AnswerInAdvance(char* answer, char* name) {
  if (frontEnd.overwriteAll) {
    ClearAttributes(name, nullptr);
    *answer = 'Y';
    return true;
  }
  if (frontEnd.skipAll) {
    KeepExisting(name, "");
    *answer = 'N';
    return true;
  }
  // A silent run never stops to ask; keeping the file loses nothing and the run says so.
  if (frontEnd.silentMode != 0) {
    char reason[200];
    snprintf(reason, sizeof reason, " (a silent run does not ask: %s)", consoleSettings.replaceSwitches);
    KeepExisting(name, reason);
    errorReporter.MergeCode(ExitCode::Warning);
    *answer = 'N';
    return true;
  }
  return false;
}

TerminalReply AskReplaceQuestion(const char* shownName, const char* name, long long size, unsigned dosTime,
                                 char* reply, int replySize) {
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
           shownName, existing, incoming);
  return Ask(prompt, reply, replySize, true);
}

// Acts on the letter typed; false when the question comes again (an unknown letter, an empty new name).
bool TakeReplaceLetter(char letter, char* answer, char* name) {
  switch (letter) {
    case 'y':
    case 'a':
      if (letter == 'a') frontEnd.overwriteAll = true;
      ClearAttributes(name, nullptr);
      *answer = 'Y';
      return true;
    case 'n':
    case 'o':
      if (letter == 'o') frontEnd.skipAll = true;
      KeepExisting(name, "");
      *answer = 'N';
      return true;
    case 'c':
      runState.stopRequest = 1;
      *answer = 'C';
      return true;
    case 'r': {
      char newName[kRenameCapacity];
      const TerminalReply renamed = Ask("Rename to: ", newName, sizeof newName, true);
      if (renamed == TerminalReply::Interrupted) {
        *answer = 'C';
        return true;
      }
      if (renamed == TerminalReply::Answered && newName[0] != 0) {
        CopyBounded(name, newName, 1024);
        *answer = 'R';
        return true;
      }
      return false;  // like Cancel in the rename field: the question comes again
    }
    default:
      return false;
  }
}

}  // namespace

void AskReplace(char* answer, char* name, long long size, unsigned dosTime) {
  if (AnswerInAdvance(answer, name)) return;
  char shownName[1100];
  MakeDisplayText(name, shownName, sizeof shownName, false);
  for (;;) {
    char reply[16];
    const TerminalReply got = AskReplaceQuestion(shownName, name, size, dosTime, reply, sizeof reply);
    if (got == TerminalReply::Interrupted) {
      *answer = 'C';
      return;
    }
    if (got == TerminalReply::NoTerminal) {
      char reason[200];
      snprintf(reason, sizeof reason, " (no terminal to ask: %s)", consoleSettings.replaceSwitches);
      KeepExisting(name, reason);
      errorReporter.MergeCode(ExitCode::Warning);
      *answer = 'N';
      return;
    }
    if (got == TerminalReply::Ended) {
      KeepExisting(name, "");
      *answer = 'N';
      return;
    }
    if (TakeReplaceLetter(FirstLetter(reply), answer, name)) return;
  }
}

namespace {

// Volumes named at the question, remembered for the run: the check before an installation and the
// extraction after it look for the same volumes, and the user answers once.
struct NamedVolume {
  char asked[1024];
  char typed[1024];
};
NamedVolume namedVolumes[8];
int namedVolumeCount;

bool AnswerFromEarlier(char* name) {
  for (int i = 0; i < namedVolumeCount; ++i) {
    if (strcmp(namedVolumes[i].asked, name) != 0) continue;
    CopyBounded(name, namedVolumes[i].typed, 1024);
    return true;
  }
  return false;
}

void Remember(const char* asked, const char* typed) {
  if (namedVolumeCount >= 8 || strcmp(asked, typed) == 0) return;
  CopyBounded(namedVolumes[namedVolumeCount].asked, asked, 1024);
  CopyBounded(namedVolumes[namedVolumeCount].typed, typed, 1024);
  ++namedVolumeCount;
}

}  // namespace

int AskNextVolume(char* name) {
  if (AnswerFromEarlier(name)) return 1;
  char asked[1024];
  CopyBounded(asked, name, sizeof asked);
  char shownName[1100];
  MakeDisplayText(name, shownName, sizeof shownName, false);
  char prompt[1300];
  snprintf(prompt, sizeof prompt,
           "You need to have the following volume to continue extraction:\n  %s\nPress Enter to try again, type "
           "another name, or press Ctrl-D to cancel: ",
           shownName);
  char reply[1024];
  const TerminalReply got = Ask(prompt, reply, sizeof reply, true);
  // Recorded before the reader counts the volume as absent: the run ends as cancelled, not with a warning.
  if (got == TerminalReply::Interrupted) errorReporter.MergeCode(ExitCode::Cancelled);
  if (got == TerminalReply::NoTerminal) {
    char text[1300];
    snprintf(text, sizeof text, "The volume %s is needed and there is no terminal to ask for it: put it beside the "
             "first volume", shownName);
    ConsoleShowMessage(text);
  }
  if (got != TerminalReply::Answered) return 0;
  if (reply[0] == '/' || (reply[0] != 0 && consoleSettings.startFolder[0] == 0)) {
    CopyBounded(name, reply, 1024);
  } else if (reply[0] != 0) {
    char typed[2100];
    snprintf(typed, sizeof typed, "%s/%s", consoleSettings.startFolder, reply);
    CopyBounded(name, typed, 1024);
  }
  Remember(asked, name);
  return 1;
}

bool AskRetryWrite(const char* text) {
  char shown[1200];
  MakeDisplayText(text, shown, sizeof shown, true);
  char prompt[1300];
  snprintf(prompt, sizeof prompt, "%s\n[r]etry or [c]ancel: ", shown);
  char reply[16];
  return Ask(prompt, reply, sizeof reply, true) == TerminalReply::Answered && FirstLetter(reply) == 'r';
}
