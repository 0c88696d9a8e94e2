// Inputs for the packer's filters: bytes shaped like x86 machine code and like interleaved sample channels.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

// An x86-64 ELF header, then instructions of random bytes (never a marker) with a relative call (E8) to one of
// a few dozen functions every few dozen bytes, and now and then a jump (E9): what the x86 filter is for.
std::vector<uint8_t> X86LikeCode(size_t size, uint32_t seed);

// Channels of 8-bit samples, interleaved, each a slow wave with a little noise: what the delta filter is for.
std::vector<uint8_t> InterleavedWaves(size_t size, uint32_t channels, uint32_t seed);
