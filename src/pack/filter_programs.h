// The byte code of the filters the packer emits. Each is a complete program for the filter machine, so that a
// reader which interprets it gets what one which recognises it runs natively; the bytes after its final
// return bring it to the length and CRC-32 by which readers recognise the standard filters.
#pragma once

#include <stdint.h>

struct FilterCode {
  const uint8_t* bytes;
  uint32_t length;
};

// Relative x86 call targets (E8) made absolute; blocks of 4 bytes up to the machine's block limit. The
// program takes the block length in R4 and the block's position in the file in R6, and expects positions
// below 2^31.
FilterCode X86CallCode();
// The same for calls and jumps (E8 and E9).
FilterCode X86CallJumpCode();
// The same programs for blocks past the first 16 MiB of an entry, where the standard ones no longer reach:
// they take the block's position modulo 16 MiB. Not standard programs: a reader that does not recognise
// them interprets them.
FilterCode X86CallWindowedCode();
FilterCode X86CallJumpWindowedCode();
// Byte channels stored one after another, each as differences. The program takes the channel count in R0,
// the block length in R4 and twice the block length in R2 (which the records give it, as the code has no
// room to compute it), and handles blocks whose length is a multiple of the channel count, at least the
// channel count and below half the machine's block limit, the only ones the packer writes.
FilterCode DeltaCode();
