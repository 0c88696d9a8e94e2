// The run's settings and state: the command line, the script's results, the comment and the run state. What
// the front end and the lower layers read of it lives beside them: the cancel request and error count in
// RunState (platform/run_state.h), the answers given in advance and the dialog's state in FrontEndState
// (ui/front_end_state.h).
#pragma once

#include "platform/run_state.h"
#include "ui/front_end_state.h"

struct SfxSettings {
  // From the command line.
  char initialDestination[1024];
  char setupParameters[1024];
  char appendedArguments[4096];  // POSIX: the arguments after "--", each quoted for the shell, for Setup
  bool silentFromCommandLine;
  bool overwriteFromCommandLine;  // -y, -n or --ask was given: the script's Overwrite does not change it
  bool elevatedInstance;
  // /?, -? or --help: the switches are shown instead of installing.
  bool helpRequested;
  bool noExecute;       // POSIX --noexec: extract only: no Setup or Presetup program, no Delete, no shortcut
  bool noCheck;         // POSIX --nocheck: the archive is not checked whole before the installation
  bool acceptLicense;   // POSIX --accept: the licence is taken without asking

  // From the script in the archive comment.
  bool savePath;
  char scriptPath[1024];
  char* scriptText;
  char* licenseText;

  // The archive comment, followed by one zero byte that commentLength does not count.
  char* comment;
  int commentLength;
  // The script is UTF-8 (its byte-order mark, if any, already dropped from comment).
  bool scriptIsUtf8;

  // Run state.
  char moduleName[1024];
  void* elevatedProcess;
  void* dialogIcon;
  void* dialogBitmap;
};

// The one instance, zero at load.
extern SfxSettings sfxSettings;

// The run's settings, state and front-end state back as at load (the tests run many runs in one process).
void ResetSfxSettings();
