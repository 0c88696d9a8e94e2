// The PPM decoder as it stood before its speed work, compiled from that revision beside today's decoder, so
// that one benchmark run times both on the same streams. Its types are renamed at compile time; this header
// shows only plain functions.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct BaselinePpmDecoder;

// Null when the build has no baseline (the revision could not be read from git).
BaselinePpmDecoder* NewBaselinePpmDecoder();
void DeleteBaselinePpmDecoder(BaselinePpmDecoder* decoder);
// Decodes `count` bytes of one PPM block that starts a new model; false when the block header is refused.
bool BaselinePpmDecode(BaselinePpmDecoder* decoder, const uint8_t* packed, size_t packedSize, uint8_t* out,
                       size_t count);
