// The script's moments in the run that every front end shares: the passes at the start, the actions around the
// extraction and the TempMode folder at the end. The front end adds what it shows: text, licence, questions.
#pragma once

#include "app/script_passes.h"

// After the comment was read: PassFlags, then PassDialog. Returns silentMode as it was between the two, which
// decides whether the default text is shown. Without a comment no pass runs.
int RunStartPasses(ScriptDialog& dialog);
// The licence and TempMode steps of the start, after the text is shown: unless silentMode is 1, PassLicense, and
// a licence the script gives is shown by accept (its title, empty for none, and its text), which answers whether
// it was accepted; then PassTempFolder. False when the run ends here: the licence was declined (stopRequest is
// then 1) or the TempMode question was not answered Yes.
bool RunLicenseAndTempFolder(ScriptDialog& dialog, bool (*accept)(const char* title, const char* text));
// The Install action, once the destination is the current directory: remembers it, then PassPresetup and
// PassDelete (neither with --noexec).
void RunActionsBeforeExtraction(const char* destination);
// After the extraction: PassShortcut, then PassSetup when the extraction logged no error and no stop was
// requested
// (neither with --noexec).
void RunActionsAfterExtraction();
// The end of the run, also a fatal one: a TempMode folder is removed with everything in it.
void RemoveTempModeFolder();
