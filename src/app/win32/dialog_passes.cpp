/*
 * Runs script passes for the dialogs: each call takes a fresh ScriptDialog, lets RunScriptPass
 * fill it from the comment, applies the parts marked as set to the window and frees it. The window
 * keeps its current texts where the script sets none.
 */
#include "app/win32/dialog_passes.h"

#include <stdlib.h>

#include "app/sfx_settings.h"
#include "ui/win32/script_text.h"

namespace {

constexpr int kDestinationId = 101;

// The TempMode question, owned by the start dialog.
bool AskYesNo(const char* question, const char* title) {
  // A message box that fails returns 0, which counts as No.
  return MessageBoxA(static_cast<HWND>(frontEnd.startDialog), question, title, MB_YESNO | MB_ICONQUESTION) ==
         IDYES;
}

// A pass's results are large (every folder choice); they live on the heap, not on the dialog's stack.
ScriptDialog* NewScriptDialog() {
  // Zeroed memory starts every "set" flag false and choiceCount at 0.
  ScriptDialog* fields = static_cast<ScriptDialog*>(calloc(1, sizeof(ScriptDialog)));
  if (fields != nullptr) fields->askYesNo = AskYesNo;
  return fields;
}

}  // namespace

bool RunStartDialogPass(ScriptPass pass, HWND dialog) {
  ScriptDialog* fields = NewScriptDialog();
  // Without memory the pass is skipped and the dialog goes on.
  if (fields == nullptr) return true;
  RunScriptPass(pass, sfxSettings.comment, fields);
  if (fields->titleSet) SetScriptWindowText(dialog, fields->title, sfxSettings.scriptIsUtf8);
  HWND destination = GetDlgItem(dialog, kDestinationId);
  for (int i = 0; i < fields->choiceCount; ++i) {
    SendMessageA(destination, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(fields->choices[i]));
  }
  if (fields->destinationSet) SetWindowTextA(destination, fields->destination);
  const bool goOn = !fields->endDialog;
  free(fields);
  return goOn;
}

void RunLicensePass(HWND dialog) {
  ScriptDialog* fields = NewScriptDialog();
  if (fields == nullptr) return;
  RunScriptPass(PassLicense, sfxSettings.comment, fields);
  if (fields->licenseTitleSet) SetScriptWindowText(dialog, fields->licenseTitle, sfxSettings.scriptIsUtf8);
  free(fields);
}
