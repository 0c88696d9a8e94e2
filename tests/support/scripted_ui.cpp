/*
 * Stands in for the user interface during tests: each question takes its answer from the front of
 * a queue, and each message or progress report is recorded. All of it works on one shared state
 * object, which a test fills before running the code and reads afterwards. Each question is
 * counted even when its queue is empty, so a test can tell an unasked question from one that got
 * the default answer.
 */
#include "scripted_ui.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "platform/ui_calls.h"

namespace {

ScriptedUi state;

// Text beyond 1023 characters is cut, so a test must not expect longer lines in the log.
std::string Format(const char* format, va_list args) {
  char text[1024];
  vsnprintf(text, sizeof text, format, args);
  return text;
}

}  // namespace

ScriptedUi& Scripted() { return state; }
// Replacing the whole object clears the queues, the counters, the log and cancelProgress together.
void ScriptedUiReset() { state = ScriptedUi(); }

bool ScriptedUi::HasLine(const std::string& text) const {
  for (const Line& line : log) {
    if (line.text == text) return true;
  }
  return false;
}

bool ScriptedUi::HasError(const std::string& text) const {
  for (const Line& line : log) {
    if (line.error && line.text == text) return true;
  }
  return false;
}

std::string ScriptedUi::Joined() const {
  std::string all;
  for (const Line& line : log) all += (line.error ? "E: " : "   ") + line.text + "\n";
  return all;
}

// The name is recorded before the answer is given, so a cancelled file still appears in progress.
bool FileProgress(const char* name, bool skipping, const char16_t*) {
  state.progress.push_back(std::string(skipping ? "Skipping " : "Extracting ") + name);
  return !state.cancelProgress;
}

void ShowProgress(long long, long long) {}

bool AskPassword(int, const char*, char* password, int size) {
  ++state.passwordQuestions;
  if (state.passwords.empty()) return false;
  std::string answer = state.passwords.front();
  state.passwords.erase(state.passwords.begin());
  snprintf(password, static_cast<size_t>(size), "%s", answer.c_str());
  // A queued empty string is used up but counts as no password, like an empty queue. Only the
  // empty queue leaves the buffer untouched.
  return password[0] != 0;
}

void AskReplace(char* answer, char* name, long long, unsigned) {
  ++state.replaceQuestions;
  char reply = 'C';
  if (!state.replaceAnswers.empty()) {
    reply = state.replaceAnswers[0];
    state.replaceAnswers.erase(0, 1);
  }
  // A new name is taken only for an 'R' answer. With answers "RC" and one rename, the first call
  // writes that name and the second leaves name alone.
  if (reply == 'R' && !state.renames.empty()) {
    snprintf(name, 1024, "%s", state.renames.front().c_str());
    state.renames.erase(state.renames.begin());
  }
  *answer = reply;
}

int AskNextVolume(char* name) {
  ++state.volumeQuestions;
  // Names and answers are separate queues: a name is written even when the reply turns out to be
  // 0.
  if (!state.volumeNames.empty()) {
    snprintf(name, 1024, "%s", state.volumeNames.front().c_str());
    state.volumeNames.erase(state.volumeNames.begin());
  }
  if (state.volumeAnswers.empty()) return 0;
  int reply = state.volumeAnswers.front();
  state.volumeAnswers.erase(state.volumeAnswers.begin());
  return reply;
}

bool AskRetryWrite(const char*) {
  ++state.retryQuestions;
  if (state.retryAnswers.empty()) return false;
  bool reply = state.retryAnswers.front();
  state.retryAnswers.erase(state.retryAnswers.begin());
  return reply;
}

void LogLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = Format(format, args);
  va_end(args);
  // A message that formats to nothing leaves no line.
  if (!text.empty()) state.log.push_back({false, text});
}

void LogError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = Format(format, args);
  va_end(args);
  if (!text.empty()) state.log.push_back({true, text});
}

// Recorded just like LogError, so a test cannot tell the two apart in the log.
void LogErrorAlways(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = Format(format, args);
  va_end(args);
  if (!text.empty()) state.log.push_back({true, text});
}

void PumpOneMessage() {}

void WindDown() { ++state.windDowns; }
