// Optional x86 instructions behind the CRC-32, SHA-1 and AES fast paths, and those fast paths themselves.
// Every fast path gives exactly the result of the portable code; it is used only when the processor has it.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum : uint32_t { CpuClmul = 1, CpuAesNi = 2, CpuShaNi = 4 };

// The features of this processor, detected on the first call.
uint32_t CpuFeatures();
// Keeps only the features in keep (detection still happens once): lets tests and benchmarks run the portable
// code on any machine.
void MaskCpuFeatures(uint32_t keep);

// size >= 64.
uint32_t Crc32Clmul(uint32_t crc, const uint8_t* data, size_t size);
// Hashes blocks of 64 bytes into state; alter leaves each block holding its message schedule as sixteen
// little-endian words, slot s holding W[64 + s].
void Sha1BlocksShaNi(uint32_t state[5], uint8_t* data, size_t blocks, bool alter);
// CBC decryption in place with the equivalent-inverse schedule (44 words in byte order); chain carries on.
void AesCbcDecryptNi(const uint32_t roundKeys[44], uint8_t chain[16], uint8_t* data, size_t blocks);
