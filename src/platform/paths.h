// Taking file names and paths apart and putting them together, and making names from the archive safe.
// Strings are zero-terminated, in buffers of 1024 characters; nothing is allocated. Functions that step "by
// characters" treat a lead byte and its trail byte as one character when the ANSI code page is multi-byte, so a
// trail byte that looks like a backslash or a dot is never taken for one.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/wide_char.h"

constexpr int kPathSize = 1024;

inline bool IsPathSeparator(unsigned c) { return c == '\\' || c == '/'; }
inline bool IsDriveSeparator(unsigned c) { return c == ':'; }

// The name part: after the last separator, or after "X:" (by characters).
char* NamePartOf(char* path);
const char* NamePartOf(const char* path);
WideChar* NamePartOf(WideChar* path);
const WideChar* NamePartOf(const WideChar* path);
// The start of the last character, or the terminator of an empty string (by characters).
const char* LastCharOf(const char* text);
// The dot that starts the extension of the name part, or nullptr.
char* ExtensionOf(char* path);
const char* ExtensionOf(const char* path);
// The extension (given without its dot) equals the path's, ignoring case.
bool HasExtension(const char* path, const char* extension);
// The wide name when present and not empty, else the 8-bit one, holds "*" or "?".
bool HasWildcards(const char* name, const WideChar* wideName);
// Everything before the name part, the last separator included, cut to size - 1 bytes.
void FolderPartOf(const char* path, char* folder, size_t size);
// Cuts the name part and its separator off, keeping a root such as "\" or "C:\".
void CutNamePart(char* path);
// Appends a backslash unless the path ends with one; the buffer holds kPathSize bytes.
void EnsureEndSeparator(char* path);

// The part of an archive name that stays inside the destination: drive letters, UNC prefixes, leading
// separators, ".." components and runs of dots are dropped. Returns a pointer into the source; when a destination
// (kPathSize units) is given the result is also copied there, and it may be the source itself.
char* SafeRelativePath(char* path, char* destination = nullptr);
WideChar* SafeRelativePath(WideChar* path, WideChar* destination = nullptr);

// A file of this name can be created without change (by characters).
bool NameIsCreatable(const char* name);
// Replaces unusable characters by "_" in place; extended also replaces <>|" and control characters.
void FixNameCharacters(char* name, bool extended);
// Forward slashes become backslashes, in the destination when one is given (else in place). A destination not
// larger than the source's length is made empty. Returns the string converted.
char* ForwardToBackSlashes(char* source, char* destination = nullptr, size_t destinationSize = 0);
bool StartsWithDrive(const char* path);
// "X:\" or "\\server\share\" or empty; the buffer holds kPathSize bytes.
void RootOfPath(const char* path, char* root);
// The number after the last ";" (0 when none); with truncate the ";" and what follows are cut off.
uint32_t ParseVersionSuffix(char* name, WideChar* wideName, bool truncate);
// The absolute form of the path; source and destination may be the same kPathSize buffer. When the system
// cannot give the full path (or it does not fit), the source is kept.
void ToFullPath(const char* source, char* destination);
