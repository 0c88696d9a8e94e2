// The script's moments in the run that every front end shares: the passes at the start, the actions around the
// extraction and the TempMode folder at the end. The front end adds what it shows: text, licence, questions.
#pragma once

#include "app/script_passes.h"

// After the comment was read: PassFlags, then PassDialog. Returns silentMode as it was between the two, which
// decides whether the default text is shown. Without a comment no pass runs.
int RunStartPasses(ScriptDialog& dialog);
// The Install action, once the destination is the current directory: remembers it, then PassPresetup and
// PassDelete.
void RunActionsBeforeExtraction(const char* destination);
// After the extraction: PassShortcut, then PassSetup when no error was logged and no stop was requested.
void RunActionsAfterExtraction();
// The end of the run, also a fatal one: a TempMode folder is removed with everything in it.
void RemoveTempModeFolder();
