// Native routines for the filter programs that archives use most: executable call and branch addresses,
// delta-coded channels, 24-bit images, audio samples and upper-case text.
#pragma once

#include <stdint.h>

class FilterVm;

// The type numbers are those carried by the STANDARD command.
enum StandardFilter : uint32_t {
  NoStandardFilter = 0,
  X86Call = 1,
  X86CallJump = 2,
  Ia64Branch = 3,
  RgbImage = 4,
  AudioPredict = 5,
  DeltaBytes = 6,
  UpcaseText = 7,
};

// The type of a standard program recognised by its code length and CRC-32 (complemented), or
// NoStandardFilter.
StandardFilter FindStandardFilter(uint32_t length, uint32_t crc);

// Runs the routine of type over the machine's registers and memory, leaving the output position and size in
// the global area as an interpreted program would. Unknown types do nothing.
void RunStandard(FilterVm& machine, uint32_t type);
