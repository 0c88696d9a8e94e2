// The compressed entries of a real archive, found by walking its block headers, so that decoder tests and
// benchmarks can run real packed streams without the archive reader.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct CorpusEntry {
  std::string name;
  bool subBlock = false;  // a named sub-block ("CMT" ...) rather than a file
  bool solid = false;
  int unpackVersion = 0;
  uint8_t method = 0;     // '0' stored, '1'..'5' compressed
  uint32_t dataCrc = 0;
  int64_t unpackedSize = 0;
  std::vector<uint8_t> packed;
};

// False when the file cannot be read or holds no marker. Encrypted entries and folders are left out.
bool ReadCorpusEntries(const std::string& path, std::vector<CorpusEntry>& entries);
