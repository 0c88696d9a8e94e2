// The run's settings and state: the command line, the script's results, the comment and the run state.
#pragma once

struct SfxSettings {
  // From the command line.
  char initialDestination[1024];
  char setupParameters[1024];
  char appendedArguments[4096];  // POSIX: the arguments after "--", each quoted for the shell, for Setup
  char password[128];
  int silentMode;
  bool silentFromCommandLine;
  bool overwriteFromCommandLine;  // -y, -n or --ask was given: the script's Overwrite does not change it
  bool elevatedInstance;
  // /?, -? or --help: the switches are shown instead of installing.
  bool helpRequested;
  bool noExecute;       // POSIX --noexec: extract only: no Setup or Presetup program, no Delete, no shortcut
  bool keepTempFolder;  // POSIX --keep: a TempMode folder stays after the run
  bool noCheck;         // POSIX --nocheck: the archive is not checked whole before the installation
  bool acceptLicense;   // POSIX --accept: the licence is taken without asking

  // From the script in the archive comment.
  bool tempMode;
  bool tempModeDeclined;
  bool savePath;
  char scriptPath[1024];
  bool overwriteAll;
  bool skipAll;
  char* scriptText;
  char* licenseText;

  // The archive comment, followed by one zero byte that commentLength does not count.
  char* comment;
  int commentLength;
  // The script is UTF-8 (its byte-order mark, if any, already dropped from comment).
  bool scriptIsUtf8;

  // Run state.
  char moduleName[1024];
  char typedPassword[128];
  int stopRequest;  // 0 running, 1 cancel requested or aborted, 2 closing
  int errorCount;
  bool extracting;
  bool closeOnOk;
  bool woundDown;
  bool logShown;
  void* startDialog;
  void* elevatedProcess;
  void* dialogIcon;
  void* dialogBitmap;
};

// The one instance, zero at load.
extern SfxSettings sfxSettings;
