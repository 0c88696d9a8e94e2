// `quz a`: packs files and folders into a new archive.
#pragma once

#include <stdint.h>

// "100", "64k", "10m", "2g" as bytes; 0 when the text is not such a size.
uint64_t ParseVolumeSize(const char* text);
int AddCommand(int argc, char** argv);
