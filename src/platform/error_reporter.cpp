#include "platform/error_reporter.h"

#include <stdio.h>

#include "platform/disk_file.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/ui_calls.h"

ErrorReporter errorReporter;

void ErrorReporter::MergeCode(ExitCode code) {
  const int value = static_cast<int>(code);
  switch (code) {
    case ExitCode::Warning:
      if (exitCode == 0) exitCode = value;
      break;
    case ExitCode::Cancelled:
      // The user's cancel says more of how the run ended than a warning before it; errors stay.
      if (exitCode == 0 || exitCode == static_cast<int>(ExitCode::Warning)) exitCode = value;
      break;
    case ExitCode::Fatal:
      if (exitCode == 0 || exitCode == static_cast<int>(ExitCode::Warning)) exitCode = value;
      break;
    case ExitCode::Ok:
      break;
    case ExitCode::ProgramFailed:
      // A program that failed is not hidden by a lower code, nor does it hide a higher one.
      if (exitCode < value) exitCode = value;
      break;
    default:
      // A later error replaces an earlier one, except a lower one after a failed program.
      if (exitCode != static_cast<int>(ExitCode::ProgramFailed) || value > exitCode) exitCode = value;
      break;
  }
}

void ErrorReporter::Stop(ExitCode code) {
  MergeCode(code);
  CloseAllFiles();
  WindDown();
  EndProcess(static_cast<int>(code));
}

void ErrorReporter::ReportNoMemory() {
  LogErrorAlways("%s", LoadText(MsgNoMemory));
  Stop(ExitCode::NoMemory);
}

void ErrorReporter::ReportCloseError(const char*) {
  LogError("%s", LoadText(MsgCloseError));
  Stop(ExitCode::Fatal);
}

void ErrorReporter::ReportReadError(const char* fileName) {
  LogError(LoadText(MsgReadError), fileName);
  Stop(ExitCode::Fatal);
}

void ErrorReporter::ReportWriteError(const char* fileName) {
  LogError(LoadText(MsgWriteError), fileName);
  Stop(ExitCode::WriteFailed);
}

void ErrorReporter::ReportSeekError(const char* fileName) {
  LogError(LoadText(MsgSeekError), fileName);
  Stop(ExitCode::Fatal);
}

bool ErrorReporter::AskRetryWrite(const char* fileName) {
  char text[1024];
  snprintf(text, sizeof text, LoadText(MsgWriteError), fileName);
  return ::AskRetryWrite(text);
}

void ErrorReporter::ReportOpenFailure(const char* fileName) { LogError(LoadText(MsgCannotOpen), fileName); }

void ErrorReporter::ReportCreateFailure(const char* fileName) { LogError(LoadText(MsgCannotCreate), fileName); }
