// Large realistic text for the long tests and the benchmarks, from what any machine has.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

// Text files of this machine (documentation, licences, headers; compressed ones left out), in path order, up
// to size bytes; short of that, words from a small vocabulary make up the rest.
std::vector<uint8_t> MachineText(size_t size);
