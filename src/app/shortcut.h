// The script's Shortcut command.
#pragma once

#include "platform/paths.h"

// The target and the arguments a shortcut's target field gives, relative to the current directory: a quoted
// program ends at its closing quote; otherwise, when the whole field names no entry, the last space (or "/" on
// Windows) before which an existing entry is named splits it. The target is returned as written, uncut by
// ToFullPath.
void SplitShortcutTarget(const char* field, char target[kPathSize], char arguments[kPathSize]);

// The link file's name in its folder: the name part of the name field, or of the target field as written when the
// name field is empty, with the system's link extension added unless it already ends with it.
void ShortcutFileName(const char* nameField, const char* targetField, char name[kPathSize]);

// Creates the shortcut that a script's six fields describe (kind P, S, T, or the desktop for anything else;
// target; subfolder; description; name; icon), creating the subfolder when missing. The target and the icon are
// written as full paths. No shortcut is made, and an error is logged, when the target was not installed, when
// the subfolder would lead out of the kind's folder (absolute, or with a ".." part), or when the link cannot be
// written.
void CreateShortcut(const char* kind, const char* target, const char* subfolder, const char* description,
                    const char* name, const char* icon);
