#include "app/posix/script_terminal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/install_steps.h"
#include "app/posix/module_steps.h"
#include "app/sfx_settings.h"
#include "platform/charset.h"
#include "platform/error_reporter.h"
#include "platform/pager.h"
#include "platform/terminal.h"
#include "ui/console/console_output.h"
#include "ui/console/display_text.h"
#include "ui/html/html_text.h"
#include "ui/text_rows.h"

namespace {

// What the start dialog would show (its title and text), written in front of the first question asked.
char* preface;

void AddToPreface(const char* text) {
  const size_t old = preface != nullptr ? strlen(preface) : 0;
  const size_t added = strlen(text);
  char* grown = static_cast<char*>(realloc(preface, old + added + 1));
  if (grown == nullptr) return;
  memcpy(grown + old, text, added + 1);
  preface = grown;
}

void AddHtmlToPreface(const char* text) {
  char* plain = HtmlToText(text);
  if (plain == nullptr) return;
  AddToPreface(plain);
  const size_t length = strlen(plain);
  if (length == 0 || plain[length - 1] != '\n') AddToPreface("\n");
  free(plain);
}

// The question under the preface takes two rows: an empty line and the question itself.
constexpr int kQuestionRows = 2;
constexpr char kMorePrompt[] = "--More-- (Enter: next page, q: skip to the question) ";

// A script's lines end with "\r\n"; a pager would show the "\r".
void DropCarriageReturns(char* text) {
  char* out = text;
  for (const char* p = text; *p != 0; ++p) {
    if (!(p[0] == '\r' && p[1] == '\n')) *out++ = *p;
  }
  *out = 0;
}

// The text made safe for the terminal with its lines ended by "\n", in a new block (null when memory runs out).
char* DisplayCopy(const char* text, size_t length) {
  const size_t size = length * 4 + sizeof kMorePrompt;
  char* raw = strndup(text, length);
  char* shown = raw != nullptr ? static_cast<char*>(malloc(size)) : nullptr;
  if (shown != nullptr) {
    MakeDisplayText(raw, shown, size, true);
    DropCarriageReturns(shown);
  }
  free(raw);
  return shown;
}

// Shows the preface a page at a time until what is left fits above the question, which then shows the rest;
// "q" or Ctrl-D skips to the question. False when a cancel signal arrived.
bool PageAtATime(const TerminalSize& size) {
  const char* rest = preface;
  while (*rest != 0 && DisplayRows(rest, size.columns) + kQuestionRows > size.rows) {
    const char* end = EndOfRows(rest, size.rows - 1, size.columns);
    char* page = DisplayCopy(rest, static_cast<size_t>(end - rest));
    if (page == nullptr) break;
    strcat(page, kMorePrompt);
    char answer[16];
    const TerminalReply reply = TerminalAsk(page, answer, sizeof answer, true);
    free(page);
    if (reply == TerminalReply::Interrupted || runState.stopRequest != 0) return false;
    rest = end;
    if (reply != TerminalReply::Answered || answer[0] == 'q' || answer[0] == 'Q') rest += strlen(rest);
  }
  memmove(preface, rest, strlen(rest) + 1);
  return true;
}

// A preface taller than the terminal would scroll its start away before the question: it goes through the
// user's pager first, or a page at a time where there is none. False when the run was cancelled meanwhile.
bool PageLongPreface() {
  if (preface == nullptr) return true;
  const TerminalSize size = GetTerminalSize();
  // Without a terminal the question says there is none to ask on.
  if (size.rows == 0 || DisplayRows(preface, size.columns) + kQuestionRows <= size.rows) return true;
  char* shown = DisplayCopy(preface, strlen(preface));
  const PagerEnd end = shown != nullptr ? ShowInPager(shown) : PagerEnd::NoPager;
  free(shown);
  if (end == PagerEnd::Interrupted) {
    runState.stopRequest = 1;
    return false;
  }
  if (end == PagerEnd::NoPager) return PageAtATime(size);
  free(preface);
  preface = nullptr;
  return true;
}

// The question with the preface in front, asked once; the preface is then spent. A preface taller than the
// terminal is paged first.
TerminalReply AskOnce(const char* question, char* answer, int size) {
  if (!PageLongPreface()) return TerminalReply::Interrupted;
  char* prompt = nullptr;
  const size_t prefaceLength = preface != nullptr ? strlen(preface) : 0;
  prompt = static_cast<char*>(malloc(prefaceLength + strlen(question) + 2));
  if (prompt == nullptr) return TerminalReply::Ended;
  prompt[0] = 0;
  if (prefaceLength > 0) {
    strcpy(prompt, preface);
    strcat(prompt, "\n");
  }
  strcat(prompt, question);
  // The script's text comes from the archive: its control characters must not reach the terminal as such.
  const size_t shownSize = strlen(prompt) * 4 + 1;
  char* shown = static_cast<char*>(malloc(shownSize));
  if (shown != nullptr) {
    MakeDisplayText(prompt, shown, shownSize, true);
    DropCarriageReturns(shown);
  }
  const TerminalReply reply = TerminalAsk(shown != nullptr ? shown : prompt, answer, size, true);
  free(shown);
  free(prompt);
  free(preface);
  preface = nullptr;
  return reply;
}

bool AskWithPreface(const char* question, char* answer, int size) {
  const TerminalReply reply = AskOnce(question, answer, size);
  if (reply == TerminalReply::NoTerminal) ReportNoTerminalToAsk();
  return reply == TerminalReply::Answered && runState.stopRequest == 0;
}

bool IsYes(const char* answer) {
  while (*answer == ' ') ++answer;
  return answer[0] == 'y' || answer[0] == 'Y';
}

bool AskYesNo(const char* question, const char* title) {
  char text[kScriptLineSize * 2 + 32];
  snprintf(text, sizeof text, "%s%s%s [y/N]: ", title, title[0] != 0 ? "\n" : "", question);
  char answer[16];
  return AskWithPreface(text, answer, sizeof answer) && IsYes(answer);
}

constexpr char kAcceptAdvice[] = "read it (--info shows it) and give --accept to accept it without a question";

// The licence is accepted by a Yes typed on the terminal, or beforehand by --accept.
bool AcceptLicense(const char* title, const char* text) {
  if (sfxSettings.acceptLicense) return true;
  if (title[0] != 0) {
    AddToPreface("== ");
    AddToPreface(title);
    AddToPreface(" ==\n");
  }
  AddHtmlToPreface(text);
  char answer[16];
  const TerminalReply reply = AskOnce("Do you accept the license agreement? [y/N]: ", answer, sizeof answer);
  if (reply == TerminalReply::NoTerminal) {
    char message[200];
    snprintf(message, sizeof message, "This installer has a licence and there is no terminal to ask on: %s",
             kAcceptAdvice);
    ConsoleShowMessage(message);
  }
  return reply == TerminalReply::Answered && runState.stopRequest == 0 && IsYes(answer);
}

// A silent run never shows the licence: without --accept it must not install past it.
bool LicenseAcceptedForSilentRun(ScriptDialog& dialog) {
  if (frontEnd.silentMode != 1 || !sfxSettings.silentFromCommandLine || sfxSettings.acceptLicense) return true;
  if (sfxSettings.commentLength <= 0) return true;
  RunScriptPass(PassLicense, sfxSettings.comment, &dialog);
  if (sfxSettings.licenseText == nullptr) return true;
  free(sfxSettings.licenseText);
  sfxSettings.licenseText = nullptr;
  char message[200];
  snprintf(message, sizeof message, "This installer has a licence that a silent run does not show: %s",
           kAcceptAdvice);
  ConsoleShowMessage(message);
  errorReporter.MergeCode(ExitCode::Fatal);
  ++runState.errorCount;
  return false;
}

// Engine paths may hold backslashes; the system takes slashes.
void ToSlashes(char* path) {
  for (char* p = path; *p != 0; ++p) {
    if (*p == '\\') *p = '/';
  }
}

}  // namespace

bool StartScriptOnTerminal(char* destination, size_t size) {
  ScriptDialog* dialog = static_cast<ScriptDialog*>(calloc(1, sizeof(ScriptDialog)));
  if (dialog == nullptr) return false;
  dialog->askYesNo = AskYesNo;
  RunStartPasses(*dialog);
  if (dialog->titleSet && frontEnd.silentMode != 1) {
    AddToPreface("== ");
    AddToPreface(dialog->title);
    AddToPreface(" ==\n");
  }
  if (sfxSettings.scriptText != nullptr) {
    if (frontEnd.silentMode == 0) AddHtmlToPreface(sfxSettings.scriptText);
    free(sfxSettings.scriptText);
    sfxSettings.scriptText = nullptr;
  }
  const bool go = LicenseAcceptedForSilentRun(*dialog) && RunLicenseAndTempFolder(*dialog, AcceptLicense);
  if (dialog->destinationSet) CopyBounded(destination, dialog->destination, size);
  ToSlashes(destination);
  free(dialog);
  return go;
}

bool ConfirmInstallOnTerminal(char* destination, size_t size) {
  char question[1400];
  if (frontEnd.tempMode) {
    snprintf(question, sizeof question, "Destination folder: %s\nPress Enter to extract, or press Ctrl-D to "
             "cancel: ", destination);
  } else {
    snprintf(question, sizeof question, "Destination folder: %s\nPress Enter to extract, type another folder, or "
             "press Ctrl-D to cancel: ", destination);
  }
  char answer[1024];
  if (!AskWithPreface(question, answer, sizeof answer)) return false;
  if (answer[0] != 0 && !frontEnd.tempMode) {
    ExpandHome(answer, sizeof answer);
    CopyBounded(destination, answer, size);
  }
  return true;
}
