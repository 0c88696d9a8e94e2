// The packing side of the x86 filter: relative call (and jump) targets made absolute, so that the many calls
// of one function become the same bytes wherever they are. The reader's filter turns them back.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Targets are made absolute within an image of this size; the reader turns back exactly those in it.
inline constexpr uint32_t kX86ImageSize = 0x1000000;

// Converts every marker (E8, and E9 with jumpsToo) the reader's filter will examine: those that start before
// the block's last four bytes, scanning past each converted value. fileOffset is the block's position in the
// entry; the block must end below 2^31 there.
void MakeX86AddressesAbsolute(uint8_t* block, uint32_t size, uint32_t fileOffset, bool jumpsToo);

enum class X86Code { None, Calls, CallsAndJumps };

// Whether a block of an executable looks like x86 machine code (rather than data), judged by its call markers
// followed by a near displacement.
X86Code DetectX86Code(const uint8_t* block, size_t size);

// For a block not known to be machine code (say, inside a bundle of files): whether the calls' targets, once
// absolute, repeat clearly more often than their relative forms do, as in code where one function is called
// from many places. fileOffset is the block's position in the entry.
bool AbsoluteCallsRepeat(const uint8_t* block, size_t size, uint32_t fileOffset);

// Whether data starts with the header of a PE or ELF executable for x86 or x86-64.
bool StartsLikeX86Executable(const uint8_t* data, size_t size);
