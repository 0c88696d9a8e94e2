/*
 * Runs a script's start with message boxes for its questions. StartScriptInWindows collects the
 * script's fields in a zeroed ScriptDialog, copies title and text into two file-wide variables,
 * asks about licence and folder, and hands back the destination. ScriptWindowTitle and
 * ScriptPlainText read those variables, so they give the script's values only after it has run.
 */
#include "app/win32/script_windows.h"

#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include "app/install_steps.h"
#include "app/sfx_settings.h"
#include "platform/charset.h"
#include "ui/html/html_text.h"

namespace {

constexpr char kDefaultTitle[] = "Tabrel self-extracting archive";

char windowTitle[kScriptLineSize] = "Tabrel self-extracting archive";
char* plainText;

bool AskYesNo(const char* question, const char* title) {
  return MessageBoxA(static_cast<HWND>(sfxSettings.startDialog), question, title,
                     MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool AcceptLicense(const char* title, const char* text) {
  char* plain = HtmlToText(text);
  // A failed conversion still asks, with an empty text. No is the default button, so pressing
  // Enter alone does not accept.
  const bool accepted = MessageBoxA(nullptr, plain != nullptr ? plain : "", title[0] != 0 ? title : windowTitle,
                                    MB_YESNO | MB_ICONINFORMATION | MB_DEFBUTTON2) == IDYES;
  free(plain);
  return accepted;
}

}  // namespace

const char* ScriptWindowTitle() { return windowTitle; }

const char* ScriptPlainText() { return plainText != nullptr ? plainText : ""; }

bool StartScriptInWindows(char* destination, size_t size) {
  ScriptDialog* dialog = static_cast<ScriptDialog*>(calloc(1, sizeof(ScriptDialog)));
  if (dialog == nullptr) return false;
  dialog->askYesNo = AskYesNo;
  RunStartPasses(*dialog);
  // Done before the licence step, because AcceptLicense falls back on windowTitle when its own
  // title is empty.
  if (dialog->titleSet) CopyBounded(windowTitle, dialog->title, sizeof windowTitle);
  if (windowTitle[0] == 0) CopyBounded(windowTitle, kDefaultTitle, sizeof windowTitle);
  if (sfxSettings.scriptText != nullptr) {
    if (sfxSettings.silentMode == 0) plainText = HtmlToText(sfxSettings.scriptText);
    free(sfxSettings.scriptText);
    sfxSettings.scriptText = nullptr;
  }
  const bool go = RunLicenseAndTempFolder(*dialog, AcceptLicense);
  if (dialog->destinationSet) CopyBounded(destination, dialog->destination, size);
  free(dialog);
  return go;
}
