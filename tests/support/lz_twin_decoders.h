// Two LZ decoders over the same streams: one with the fast loop, one with every symbol through the careful
// path. Their outputs must agree on every stream, which the differential tests and the fuzz target check.
#pragma once

#include <stdint.h>

#include <random>
#include <vector>

#include "lz_stream_builder.h"
#include "unpack/lz_decoder.h"
#include "unpack/packed_data_pipe.h"

class LzTwinDecoders {
 public:
  LzTwinDecoders();

  // Decodes each entry (solid from the second on) with both decoders. Adds a test failure naming the first
  // output byte where the two differ, or where both differ from expected when it is given; true when all
  // agree.
  bool ExpectSameOutput(const std::vector<std::vector<uint8_t>>& entries, const std::vector<size_t>& sizes,
                        const std::vector<uint8_t>* expected = nullptr);
  // One entry from a builder, checked against its model.
  bool ExpectSameOutput(const LzStreamBuilder& builder);

  PackedDataPipe fastPipe, carefulPipe;
  LzDecoder fast, careful;
};

// The weights of the symbol kinds a random stream draws.
struct SymbolMix {
  int literalRuns;
  int matches;
  int longMatches;  // 240 bytes and longer: the longest symbols, which meet the window's stops first
  int shortMatches;
  int recentMatches;
  int repeatLast;
};

// Appends random symbols until the output reaches `until` bytes. Every distance stays within the output so
// far, so the expected output follows from the stream alone.
void AppendRandomSymbols(LzStreamBuilder& builder, std::mt19937& rng, size_t until, const SymbolMix& mix);
