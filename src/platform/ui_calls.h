// The engine's calls toward the user interface. Each front end (the terminal, the Windows dialogs, the
// scripted implementation of the tests) defines these free functions; the one linked in answers them.
// This header includes nothing, so that any layer may call the interface without depending on it.
#pragma once

// Once per selected entry ("Extracting %s" or "Skipping %s"); false when a cancel was requested. wideName, when
// given, is the entry's Unicode name, for front ends that can show what name cannot.
bool FileProgress(const char* name, bool skipping, const char16_t* wideName);
// Progress of the packed data of the current volume; pumps window messages.
void ShowProgress(long long total, long long done);
// occasion 1: an encrypted file; 2: encrypted archive headers. True when the buffer holds a password.
bool AskPassword(int occasion, const char* name, char* password, int size);
// Answers one of "YNARC" through *answer: replace, keep, replace all, renamed (name holds the new name),
// cancel. The name buffer holds 1024 bytes. A front end that cannot ask leaves *answer unchanged.
void AskReplace(char* answer, char* name, long long size, unsigned dosTime);
// The volume name buffer (1024 bytes) may be edited. 1 OK, 0 Cancel, -1 the question cannot be shown.
int AskNextVolume(char* name);
// A failed write: true to try it again.
bool AskRetryWrite(const char* text);
// The message log: plain lines, and error lines that are counted in the run's error count.
void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An error line that is shown even while a cancel request is pending.
void LogErrorAlways(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Handles at most one pending window message, so that a long run stays responsive.
void PumpOneMessage();
// The fatal end: the front end closes what it shows and removes a temporary folder before the process ends.
void WindDown();
