// The process environment: reading one variable and expanding %NAME% forms in a text.
#pragma once

#include <stddef.h>

// The value of the variable, cut to size - 1 bytes; false when it is not set (the buffer is then empty).
bool ReadEnvironment(const char* name, char* value, size_t size);
// Sets the variable for this process and the programs it starts; false when the system refuses.
bool WriteEnvironment(const char* name, const char* value);

// Every %NAME% whose variable is set is replaced by its value; any other "%" stays as written. The result is cut
// to size - 1 bytes and always terminated. Source and destination must differ.
void ExpandEnvironment(const char* source, char* destination, size_t size);

// Writes a variable's value at the end of destination (length bytes used of size, kept terminated); false when
// it does not fit, which ends the expansion there.
using PutExpandedValue = bool (*)(char* destination, size_t& length, size_t size, const char* value);
// As ExpandEnvironment, with each value written by put, which may quote it for where it lands. False when the
// result was cut.
bool ExpandEnvironmentWith(const char* source, char* destination, size_t size, PutExpandedValue put);
