// Text handed to /bin/sh: values that must stay one word whatever they hold (a file name, a destination, an
// argument given after "--"), written so that the shell reads them back byte for byte and runs none of them.
#pragma once

#include <stddef.h>

// Where a value lands in shell text: outside quotes, inside '...' or inside "...".
enum class ShellContext { Plain, SingleQuoted, DoubleQuoted };

// The context after the shell reads text, starting in context (a backslash outside single quotes escapes the
// next character).
ShellContext ShellContextAfter(const char* text, size_t length, ShellContext context);

// Appends value to text (length bytes used of size) so that the shell reads it as written in that context;
// false when it does not fit (text is then unchanged).
bool AppendShellValue(char* text, size_t& length, size_t size, const char* value, ShellContext context);
