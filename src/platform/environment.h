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
