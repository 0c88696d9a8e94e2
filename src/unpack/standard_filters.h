// Native routines for the filter programs that archives use most: executable call and branch addresses,
// delta-coded channels, 24-bit images, audio samples and upper-case text. Each gives exactly what the
// interpreter makes of its program.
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
  // This packer's own programs for code past the first 16 MiB of an entry, where the x86 routines' image no
  // longer reaches: the same conversions with the block's position taken modulo 16 MiB.
  X86CallWindowed = 8,
  X86CallJumpWindowed = 9,
};

// The type of a standard program recognised by its code length and CRC-32 (complemented), or
// NoStandardFilter.
StandardFilter FindStandardFilter(uint32_t length, uint32_t crc);

// Runs the routine of type over the machine's registers and memory, leaving the output position and size in
// the global area as an interpreted program would. Unknown types do nothing.
void RunStandard(FilterVm& machine, uint32_t type);
