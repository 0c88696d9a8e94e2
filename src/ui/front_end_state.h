// What the run sequence tells its front end: answers given before any question is asked, the state of the
// start dialog, and the temporary folder that the end of the run removes. The run sequence sets it; the
// terminal and the dialogs read it and keep the answers a user gives for all entries.
#pragma once

struct FrontEndState {
  // Answers given in advance, by the command line or the script.
  char password[128];       // offered to every question for a password before the user is asked
  char typedPassword[128];  // the last password typed, offered again for the next encrypted entry
  int silentMode;
  bool overwriteAll;
  bool skipAll;

  // The start dialog (Windows) or the terminal's progress line.
  void* startDialog;
  bool hasComment;  // the archive has a comment, so the dialog shows a text and stays open at the end
  bool extracting;
  bool closeOnOk;
  bool woundDown;
  bool logShown;

  // A TempMode folder, removed when the run winds down unless it is to stay.
  bool tempMode;
  bool tempModeDeclined;
  bool keepTempFolder;  // POSIX --keep
};

// The one instance, zero at load.
extern FrontEndState frontEnd;
