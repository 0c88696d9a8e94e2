/*
 * Runs an installation script one pass at a time: a call reads the text from its start and acts on
 * the commands that belong to the given pass, while Silent and Overwrite apply in all of them.
 * Results go to sfxSettings, frontEnd and runState, and to the dialog when the caller gives one.
 * The flags pass has to precede the dialog pass, because SavePath decides whether a Path is
 * replaced by the remembered folder. A refused Path or a missing temporary folder stops the run
 * from inside the pass instead of returning a failure.
 */
#include "app/script_passes.h"

#include <stdlib.h>
#include <string.h>

#include "app/delete_by_mask.h"
#include "app/launch_program.h"
#include "app/saved_destination.h"
#include "app/script_path.h"
#include "app/sfx_settings.h"
#include "app/shortcut.h"
#include "platform/charset.h"
#include "platform/error_reporter.h"
#include "platform/temp_install_folder.h"
#include "platform/ui_calls.h"

namespace {

constexpr int kFieldCount = 6;

// The values are indexes into kCommandNames, and CmdNone doubles as the number of names. A new
// command goes before CmdNone and at the same position in both lists.
enum Command : int {
  CmdDelete,
  CmdText,
  CmdTitle,
  CmdPath,
  CmdSilent,
  CmdOverwrite,
  CmdSetup,
  CmdTempMode,
  CmdLicense,
  CmdPresetup,
  CmdShortcut,
  CmdSavePath,
  CmdNone,
};

// In the order names are compared; the first that matches wins.
constexpr const char* kCommandNames[] = {"Delete",   "Text",    "Title",    "Path",     "Silent",   "Overwrite",
                                         "Setup",    "TempMode", "License", "Presetup", "Shortcut", "SavePath"};

Command CommandOf(const char* name) {
  for (int i = 0; i < CmdNone; ++i) {
    if (CompareNoCase(name, kCommandNames[i]) == 0) return static_cast<Command>(i);
  }
  return CmdNone;
}

// One line of the script as the commands see it.
struct ScriptCommand {
  char name[kScriptLineSize];
  char value[kScriptLineSize];
  char fields[kFieldCount][kScriptLineSize];
  ScriptLine line;
  const char* next;  // the position after the line
};

void AppendScriptText(const char* text) {
  const size_t added = strlen(text);
  const size_t old = sfxSettings.scriptText != nullptr ? strlen(sfxSettings.scriptText) : 0;
  // The 5 extra bytes are "<br>" and the final zero: 10 old and 3 added bytes need 10 + 4 + 3 + 1
  // = 18.
  char* grown = static_cast<char*>(realloc(sfxSettings.scriptText, old + added + 5));
  if (grown == nullptr) errorReporter.ReportNoMemory();
  // A block that realloc has just created holds no string yet, and strcat needs one to append to.
  if (old == 0) grown[0] = 0;
  if (old != 0) strcat(grown, "<br>");
  strcat(grown, text);
  sfxSettings.scriptText = grown;
}

void RunText(const ScriptCommand& command) {
  if (command.line.hadEquals) {
    AppendScriptText(command.value);
    return;
  }
  char* block = ReadScriptBlock(command.next);
  if (block == nullptr) errorReporter.ReportNoMemory();
  AppendScriptText(block);
  free(block);
}

void AddChoice(ScriptDialog& dialog, const char* folder) {
  // A full list drops the folder without a message; the destination itself was set before and is
  // not affected.
  if (dialog.choiceCount >= ScriptDialog::kMaxChoices) return;
  CopyBounded(dialog.choices[dialog.choiceCount++], folder, kPathSize);
}

// A destination cut short, or dropped, would put the files somewhere the script never named.
[[noreturn]] void RefuseLongPath(const char* value) {
  LogErrorAlways("The installation script is refused: its Path (%u bytes) makes a folder name longer than %d bytes",
                 static_cast<unsigned>(strlen(value)), kPathSize - 1);
  errorReporter.Stop(ExitCode::Fatal);
}

void RunPath(const ScriptCommand& command, ScriptDialog* dialog) {
  // A destination from the command line disables the Path altogether: neither scriptPath nor the
  // dialog is touched, and no remembered folder is looked up.
  if (sfxSettings.initialDestination[0] != 0) return;
  char folder[kPathSize];
  if (!ScriptPathFolder(command.value, folder)) RefuseLongPath(command.value);
  // The script's own folder is kept before LoadSavedDestination may overwrite the local copy,
  // since SaveDestination uses it as the key.
  CopyBounded(sfxSettings.scriptPath, folder, sizeof sfxSettings.scriptPath);
  LoadSavedDestination(folder);
  if (dialog == nullptr) return;
  CopyBounded(dialog->destination, folder, sizeof dialog->destination);
  dialog->destinationSet = true;
  AddChoice(*dialog, sfxSettings.scriptPath);
  // If the script names C:\App and D:\App was remembered, the destination is D:\App and the
  // choices are C:\App, then D:\App. Equal folders are listed once.
  if (strcmp(folder, sfxSettings.scriptPath) != 0) AddChoice(*dialog, folder);
}

// A switch on the command line always wins: the script only sets what the user left open.
void RunSilent(const ScriptCommand& command) {
  // Mode 1 is final: a later Silent line cannot lower it.
  if (frontEnd.silentMode == 1 || sfxSettings.silentFromCommandLine) return;
  const char first = command.value[0];
  // Only the first character counts: "1" gives 1, while an empty value or "yes" gives 2.
  frontEnd.silentMode = (first >= '0' && first <= '9') ? first - '0' : 2;
}

void RunOverwrite(const ScriptCommand& command) {
  if (sfxSettings.overwriteFromCommandLine) return;
  switch (command.value[0]) {
    case '0':
      frontEnd.overwriteAll = false;
      frontEnd.skipAll = false;
      break;
    case '1':
    // Overwrite without a value means the same as 1. The cases set both flags, so replacing all
    // and skipping all are never on together; an unknown value leaves them as they were.
    case 0:
      frontEnd.overwriteAll = true;
      frontEnd.skipAll = false;
      break;
    case '2':
      frontEnd.overwriteAll = false;
      frontEnd.skipAll = true;
      break;
    default:
      break;
  }
}

// The TempMode question: "question,title", or "question@title" when the value holds no comma.
void AskTempModeQuestion(const ScriptCommand& command, ScriptDialog* dialog) {
  static char question[kScriptLineSize];
  char title[kScriptLineSize];
  question[0] = 0;
  title[0] = 0;
  // "Continue?@Setup" gives the question "Continue?" and the title "Setup". In "a@b,Setup" the
  // comma decides, and the "@" stays part of the question.
  if (strchr(command.value, ',') == nullptr) {
    const char* at = strchr(command.value, '@');
    if (at != nullptr) {
      // The size counts the terminating zero, hence the 1 added to the length before the "@".
      CopyBounded(question, command.value, static_cast<size_t>(at - command.value) + 1);
      CopyBounded(title, at + 1, sizeof title);
    }
  }
  // An empty title also leads here, so a value with neither separator still gives its text as the
  // question, and "Continue?@" keeps its "@".
  if (title[0] == 0) {
    CopyBounded(question, command.fields[0], sizeof question);
    CopyBounded(title, command.fields[1], sizeof title);
  }
  UnescapeQuestion(question);
  // Without a dialog or a callback nobody can agree, which counts as No.
  const bool yes = dialog != nullptr && dialog->askYesNo != nullptr && dialog->askYesNo(question, title);
  if (yes) return;
  frontEnd.tempModeDeclined = true;
  // FinishRun turns a 1 here into the Cancelled exit code.
  runState.stopRequest = 1;
  if (dialog != nullptr) dialog->endDialog = true;
}

// Without its own folder a TempMode run would extract, run and remove somewhere else: it ends here instead, with
// nothing extracted and nothing removed.
[[noreturn]] void ReportNoTempFolder() {
  char base[kPathSize];
  if (!TempFolderBase(base)) base[0] = 0;
  LogErrorAlways("Cannot create a temporary folder in \"%s\" for this installer: the folder is missing or not "
                 "writable (TMPDIR, or TEMP and TMP on Windows, name it)",
                 base);
  errorReporter.Stop(ExitCode::CreateFailed);
}

void RunTempFolder(const ScriptCommand& command, ScriptDialog* dialog) {
  char folder[kPathSize];
  if (!ChooseTempFolder(folder)) ReportNoTempFolder();
  if (dialog != nullptr) {
    CopyBounded(dialog->destination, folder, sizeof dialog->destination);
    dialog->destinationSet = true;
  }
  // The folder is already chosen when the question is asked. A silent switch on the command line
  // skips the question and goes on as if it had been answered Yes.
  if (command.value[0] != 0 && !sfxSettings.silentFromCommandLine) AskTempModeQuestion(command, dialog);
}

void RunLicense(const ScriptCommand& command, ScriptDialog* dialog) {
  if (command.value[0] != 0 && dialog != nullptr) {
    CopyBounded(dialog->licenseTitle, command.value, sizeof dialog->licenseTitle);
    dialog->licenseTitleSet = true;
  }
  char* block = ReadScriptBlock(command.next);
  if (block == nullptr) errorReporter.ReportNoMemory();
  // The new block is complete before the old one is freed. With several License commands the last
  // one stays, owned by sfxSettings until it is freed.
  free(sfxSettings.licenseText);
  sfxSettings.licenseText = block;
}

void RunCommand(Command id, ScriptPass pass, ScriptCommand& command, ScriptDialog* dialog) {
  switch (id) {
    case CmdDelete:
      if (pass == PassDelete) DeleteByMask(command.value);
      break;
    case CmdText:
      if (pass == PassDialog) RunText(command);
      break;
    case CmdTitle:
      if (pass == PassDialog && dialog != nullptr) {
        CopyBounded(dialog->title, command.value, sizeof dialog->title);
        dialog->titleSet = true;
      }
      break;
    case CmdPath:
      if (pass == PassDialog) RunPath(command, dialog);
      break;
    case CmdSilent:
      RunSilent(command);
      break;
    case CmdOverwrite:
      RunOverwrite(command);
      break;
    case CmdSetup:
      if (pass == PassSetup) LaunchProgram(command.line.rawValue, command.line.rawValueLength, false);
      break;
    case CmdTempMode:
      if (pass == PassFlags) {
        frontEnd.tempMode = true;
        // Only 0 is raised, so a mode of 1 set earlier survives. A mode other than 0 also makes
        // the POSIX run skip its destination question.
        if (frontEnd.silentMode == 0) frontEnd.silentMode = 2;
      } else if (pass == PassTempFolder) {
        RunTempFolder(command, dialog);
      }
      break;
    case CmdLicense:
      if (pass == PassLicense) RunLicense(command, dialog);
      break;
    case CmdPresetup:
      if (pass == PassPresetup) LaunchProgram(command.line.rawValue, command.line.rawValueLength, true);
      break;
    case CmdShortcut:
      if (pass == PassShortcut) {
        CreateShortcut(command.fields[0], command.fields[1], command.fields[2], command.fields[3], command.fields[4],
                       command.fields[5]);
      }
      break;
    case CmdSavePath:
      if (pass == PassFlags) sfxSettings.savePath = true;
      break;
    case CmdNone:
      break;
  }
}

}  // namespace

void RunScriptPass(ScriptPass pass, const char* script, ScriptDialog* dialog) {
  if (script == nullptr) return;
  // Lines and fields of 4 KiB each are too large for the stack of every caller; one run at a time uses them.
  ScriptCommand* command = static_cast<ScriptCommand*>(malloc(sizeof(ScriptCommand)));
  if (command == nullptr) errorReporter.ReportNoMemory();
  const char* position = script;
  // The position after the line is stored before the command runs, because Text and License read
  // their block from there.
  while ((command->next = ReadScriptLine(position, command->name, command->value, kScriptLineSize,
                                         &command->line)) != nullptr) {
    const Command id = CommandOf(command->name);
    // Names, folders and programs of a UTF-8 script go to the system in its code page; titles and texts stay
    // UTF-8 for the dialogs, which show them whole.
    if (sfxSettings.scriptIsUtf8 && id != CmdTitle && id != CmdText && id != CmdLicense) {
      MixedUtf8ToAnsi(command->value, kScriptLineSize);
    }
    const char* field = command->value;
    // The split comes after the conversion above, so the fields hold the converted text as well.
    for (char* out : command->fields) field = NextField(field, out, kScriptLineSize);
    if (id != CmdNone) RunCommand(id, pass, *command, dialog);
    position = command->next;
  }
  free(command);
}
