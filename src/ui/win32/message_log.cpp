// The Windows front end until the dialogs arrive: questions take their Cancel/No answer (a password given with -p
// answers the password question), a failed write asks
// Retry/Cancel in a message box, and the log is kept for the final error box.
#include <stdarg.h>
#include <stdio.h>
#include <windows.h>

#include "app/sfx_settings.h"
#include "platform/temp_install_folder.h"
#include "ui/messages.h"
#include "ui/ui_calls.h"

namespace {

char logText[8192];
size_t logLength;

void Append(const char* format, va_list args, bool error, bool always) {
  if (!always && sfxSettings.stopRequest != 0) return;
  char line[1024];
  vsnprintf(line, sizeof line, format, args);
  if (line[0] == 0) return;
  if (error) ++sfxSettings.errorCount;
  int written = snprintf(logText + logLength, sizeof logText - logLength, "%s\r\n", line);
  if (written > 0 && logLength + static_cast<size_t>(written) < sizeof logText) logLength += written;
}

}  // namespace

bool FileProgress(const char*, bool) { return sfxSettings.stopRequest == 0; }

void ShowProgress(long long, long long) {}

// The password of the command line answers without asking; the password dialog comes with the start dialog.
bool AskPassword(int, const char*, char* password, int size) {
  if (size <= 0 || sfxSettings.password[0] == 0) return false;
  lstrcpynA(password, sfxSettings.password, size);
  return password[0] != 0;
}

void AskReplace(char* answer, char*, long long, unsigned) {
  if (sfxSettings.overwriteAll) {
    *answer = 'Y';
  } else if (sfxSettings.skipAll) {
    *answer = 'N';
  }
}

int AskNextVolume(char*) { return -1; }

bool AskRetryWrite(const char* text) {
  DWORD lastError = GetLastError();
  int choice = MessageBoxA(static_cast<HWND>(sfxSettings.startDialog), text, LoadText(MsgError),
                           MB_RETRYCANCEL | MB_ICONWARNING);
  SetLastError(lastError);
  return choice == IDRETRY;
}

void LogLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Append(format, args, false, false);
  va_end(args);
}

void LogError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Append(format, args, true, false);
  va_end(args);
}

void LogErrorAlways(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Append(format, args, true, true);
  va_end(args);
}

void PumpOneMessage() {
  MSG message;
  if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

void WindDown() {
  sfxSettings.woundDown = true;
  if (sfxSettings.tempMode) RemoveTempFolder(sfxSettings.tempModeDeclined);
}
