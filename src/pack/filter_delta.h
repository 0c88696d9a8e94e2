// The packing side of the delta filter: data of interleaved channels (samples, pixels, table columns) is
// stored channel after channel, each byte as its difference to the channel's previous byte, which turns
// slowly changing values into small, repeating ones.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Writes the size bytes of block to out in the order and form the reader's filter undoes: for each channel,
// the negated differences of its bytes (the first one against 0).
void EncodeDelta(const uint8_t* block, uint32_t size, uint32_t channels, uint8_t* out);

// The channel count whose differences of a sample of data cost clearly fewer bits (order 0) than the bytes
// themselves, or 0 when none does. Looks at no more than sampleLimit bytes.
uint32_t ChooseDeltaChannels(const uint8_t* data, size_t size, size_t sampleLimit);
