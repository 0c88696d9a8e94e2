// The installation script's passes: each reads the whole comment from the start and runs only the commands that
// act at its moment of the run. "Silent" and "Overwrite" act in every pass.
#pragma once

#include "app/script_reader.h"
#include "platform/paths.h"

enum ScriptPass : int {
  PassDialog = 0,      // start dialog creation, after the default text: Text, Title, Path
  PassTempFolder = 1,  // start dialog creation, after the licence: TempMode folder and question
  PassDelete = 2,      // Install, after PassPresetup: Delete
  PassLicense = 3,     // licence dialog creation: License
  PassSetup = 4,       // Install, after PassShortcut, only without errors and stop request: Setup
  PassPresetup = 5,    // Install, after the destination check: Presetup
  PassShortcut = 6,    // Install, after the extraction: Shortcut
  PassFlags = 7,       // start dialog creation, right after the comment is read: TempMode flag, SavePath
};

// What the passes set in the dialog that runs them. A front end applies the fields after the pass: the start
// dialog's caption and destination field, the licence dialog's caption.
struct ScriptDialog {
  static constexpr int kMaxChoices = 8;

  bool titleSet;
  char title[kScriptLineSize];
  bool destinationSet;
  char destination[kPathSize];
  // The destination field's drop-down list, in the order the "Path" commands add them; further ones are dropped.
  int choiceCount;
  char choices[kMaxChoices][kPathSize];
  bool licenseTitleSet;
  char licenseTitle[kScriptLineSize];
  // The TempMode question (Yes and No, owned by the start dialog); null answers No. True for Yes.
  bool (*askYesNo)(const char* question, const char* title);
  // The TempMode question was not answered Yes: the start dialog ends with 1.
  bool endDialog;
};

// Runs one pass over the script (zero-terminated; null does nothing). The dialog may be null for passes that set
// nothing in one (PassSetup and the Install passes); a TempMode question then takes the No answer.
void RunScriptPass(ScriptPass pass, const char* script, ScriptDialog* dialog);
