/*
 * Asks questions on the console itself, so that they work while the standard streams are
 * redirected. TerminalAsk writes the prompt, reads one line byte by byte and puts back the echo
 * setting it changed.
 */
#include "platform/terminal.h"

#include <windows.h>

TerminalReply TerminalAsk(const char* prompt, char* answer, int size, bool echo) {
  if (size <= 0) return TerminalReply::Ended;
  answer[0] = 0;
  HANDLE in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return TerminalReply::NoTerminal;
  HANDLE out = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  DWORD mode = 0;
  // This both proves that the input is a console and keeps the mode to restore.
  if (!GetConsoleMode(in, &mode)) {
    CloseHandle(in);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    return TerminalReply::NoTerminal;
  }
  DWORD written;
  if (out != INVALID_HANDLE_VALUE) WriteConsoleA(out, prompt, lstrlenA(prompt), &written, nullptr);
  if (!echo) SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  int length = 0;
  bool gotLine = false;
  char c;
  DWORD got;
  while (ReadFile(in, &c, 1, &got, nullptr) && got == 1) {
    if (c == '\r') continue;
    if (c == '\n') {
      gotLine = true;
      break;
    }
    // The rest of a long line is read and dropped, so that it cannot answer the next question:
    // size 4 turns abcdef into abc.
    if (length < size - 1) answer[length++] = c;
  }
  answer[length] = 0;
  if (!echo) {
    SetConsoleMode(in, mode);
    // The Enter key was not echoed either, so the cursor still stands behind the prompt.
    if (out != INVALID_HANDLE_VALUE) WriteConsoleA(out, "\r\n", 2, &written, nullptr);
  }
  CloseHandle(in);
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  // Input that stops before a line end counts as Ended, even if some characters were stored.
  return gotLine ? TerminalReply::Answered : TerminalReply::Ended;
}

// The console keeps its own echo setting for the reading process only.
void TerminalRestoreFromSignal() {}

bool StderrIsTerminal() {
  // Fails for a file or a pipe, which have no console mode.
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

char UserPathSeparator() { return '\\'; }
