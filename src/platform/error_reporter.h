// The run's exit code and the end of the run on a fatal error.
#pragma once

enum class ExitCode : int {
  Ok = 0,
  Warning = 1,
  Fatal = 2,
  BadData = 3,
  ProgramFailed = 4,  // the installer: a Setup or Presetup program failed (POSIX)
  WriteFailed = 5,
  OpenFailed = 6,
  NoMemory = 8,
  CreateFailed = 9,
  Cancelled = 255,
};

class ErrorReporter {
 public:
  int exitCode = 0;

  void Reset() { exitCode = 0; }
  // A warning never hides an error, a cancel hides only a warning, a later fatal error does not hide an earlier
  // data or create error, and a failed program is never hidden by a lower code.
  void MergeCode(ExitCode code);
  // Records the code, closes every file (deleting unfinished outputs), winds the front end down and ends the
  // process with this code, whatever was recorded before.
  [[noreturn]] void Stop(ExitCode code);

  [[noreturn]] void ReportNoMemory();
  [[noreturn]] void ReportCloseError(const char* fileName);
  [[noreturn]] void ReportReadError(const char* fileName);
  [[noreturn]] void ReportWriteError(const char* fileName);
  [[noreturn]] void ReportSeekError(const char* fileName);
  bool AskRetryWrite(const char* fileName);
  void ReportOpenFailure(const char* fileName);
  void ReportCreateFailure(const char* fileName);
};

extern ErrorReporter errorReporter;
