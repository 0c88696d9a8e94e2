#include "app/run_steps.h"

#include <stdlib.h>
#include <string.h>

#include "app/script_reader.h"
#include "app/sfx_settings.h"
#include "archive/archive_reader.h"
#include "extract/extractor.h"
#include "platform/error_reporter.h"
#include "platform/grow_array.h"
#include "platform/secure_wipe.h"

void ReadArchiveComment() {
  errorReporter.Reset();
  ArchiveReader reader;
  if (!reader.OpenAndIdentify(sfxSettings.moduleName, nullptr)) return;
  GrowArray<char> text;
  if (!reader.ReadComment(&text, nullptr) || text.Size() == 0) return;
  char* comment = static_cast<char*>(malloc(text.Size() + 1));
  if (comment == nullptr) errorReporter.ReportNoMemory();
  memcpy(comment, text.Data(), text.Size());
  comment[text.Size()] = 0;
  sfxSettings.scriptIsUtf8 = ScriptIsUtf8(comment);
  // The mark is no part of the first line.
  const size_t mark = static_cast<size_t>(ByteOrderMarkLength(comment));
  memmove(comment, comment + mark, text.Size() + 1 - mark);
  free(sfxSettings.comment);
  sfxSettings.comment = comment;
  sfxSettings.commentLength = static_cast<int>(text.Size() - mark);
  frontEnd.hasComment = sfxSettings.commentLength > 0;
}

void ExtractModuleArchive(uint32_t* files, int64_t* bytes) {
  // A Presetup that failed before is still a failure after the extraction.
  const bool programFailed = errorReporter.exitCode == static_cast<int>(ExitCode::ProgramFailed);
  errorReporter.Reset();
  ExtractOptions options;
  options.commandLetter = 'X';
  options.patterns.Add("*", nullptr);
  options.archiveNames.Add(sfxSettings.moduleName, nullptr);
  Extractor extractor;
  extractor.ExtractAll(options);
  if (programFailed) errorReporter.MergeCode(ExitCode::ProgramFailed);
  if (files != nullptr) *files = extractor.fileCount;
  if (bytes != nullptr) *bytes = extractor.byteCount;
}

MessageId ResultMessage(int exitCode) {
  if (exitCode == static_cast<int>(ExitCode::CreateFailed)) return MsgSomeNotCreated;
  if (exitCode == static_cast<int>(ExitCode::BadData)) return MsgSomeCorrupt;
  return MsgErrorsEncountered;
}

int FinishRun() {
  SecureWipe(frontEnd.typedPassword, sizeof frontEnd.typedPassword);
  if (sfxSettings.commentLength > 0) {
    free(sfxSettings.comment);
    sfxSettings.comment = nullptr;
    sfxSettings.commentLength = 0;
    frontEnd.hasComment = false;
  }
  // A cancel given during the run (1) outranks a warning; a run wound down once it was over (2) keeps its code.
  if (runState.stopRequest == 1 || (runState.stopRequest != 0 && errorReporter.exitCode == 0)) {
    errorReporter.MergeCode(ExitCode::Cancelled);
  }
  // An error line means the run did not fully succeed, whatever the engine merged.
  if (errorReporter.exitCode == 0 && runState.errorCount > 0) errorReporter.MergeCode(ExitCode::Warning);
  runState.stopRequest = 2;
  return errorReporter.exitCode;
}
