// `quz a`: packs files and folders into a new archive.
#pragma once

#include <stdint.h>

#include "pack/pack_options.h"

// "100", "64k", "10m", "2g" as bytes; 0 when the text is not such a size.
uint64_t ParseVolumeSize(const char* text);
// The text after "-mc": "-" no PPM; "+" every block PPM; then an order and ":" with the memory ("64m", "1g",
// or MiB without a unit). False when it is not such a text or a value cannot be coded.
bool ParsePpmSwitch(const char* text, PpmSettings& ppm);
int AddCommand(int argc, char** argv);
