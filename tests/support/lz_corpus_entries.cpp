/*
 * The whole file is loaded, the marker is searched for at every offset, and the blocks after it
 * are walked by the sizes in their headers. File and sub-block headers become entries with a copy
 * of their packed bytes; other blocks are only stepped over.
 */
#include "lz_corpus_entries.h"

#include <stdio.h>
#include <string.h>

namespace {

// Little-endian, with bytes past the end read as zero: 34 12 gives 0x1234.
uint32_t Le(const std::vector<uint8_t>& d, size_t at, int width) {
  uint32_t v = 0;
  for (int i = width - 1; i >= 0; i--) v = v << 8 | (at + i < d.size() ? d[at + i] : 0);
  return v;
}

}  // namespace

bool ReadCorpusEntries(const std::string& path, std::vector<CorpusEntry>& entries) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::vector<uint8_t> data;
  uint8_t chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) data.insert(data.end(), chunk, chunk + n);
  fclose(f);

  static const uint8_t kMarker[7] = {'Q', 'u', 'z', '!', 0x1A, 0x07, 0x00};
  size_t pos = 0;
  while (pos + 7 <= data.size() && memcmp(&data[pos], kMarker, 7) != 0) pos++;
  if (pos + 7 > data.size()) return false;
  pos += 7;
  while (pos + 7 <= data.size()) {
    const uint32_t type = data[pos + 2];
    const uint32_t flags = Le(data, pos + 3, 2);
    const uint32_t size = Le(data, pos + 5, 2);
    // A size below the seven fixed bytes ends the walk; a zero size could otherwise hold it at one
    // place.
    if (size < 7) break;
    uint64_t next = pos + size;
    if (type == 0x74 || type == 0x7A) {
      // Flag 0x100 adds the upper halves of both sizes at offsets 32 and 36, which moves the name
      // from 32 to 40.
      const uint64_t packed = Le(data, pos + 7, 4) | (flags & 0x100 ? uint64_t(Le(data, pos + 32, 4)) << 32 : 0);
      const bool folder = (flags & 0xE0) == 0xE0;
      // An entry whose data runs past the end of the file is left out, not cut.
      if (!folder && (flags & 0x04) == 0 && pos + size + packed <= data.size()) {
        CorpusEntry e;
        e.subBlock = type == 0x7A;
        e.solid = (flags & 0x10) != 0;
        e.unpackedSize = Le(data, pos + 11, 4) | (flags & 0x100 ? int64_t(Le(data, pos + 36, 4)) << 32 : 0);
        e.dataCrc = Le(data, pos + 16, 4);
        e.unpackVersion = data[pos + 24];
        e.method = data[pos + 25];
        const size_t nameAt = pos + (flags & 0x100 ? 40 : 32);
        const uint32_t nameLength = Le(data, pos + 26, 2);
        for (uint32_t i = 0; i < nameLength && nameAt + i < data.size() && data[nameAt + i] != 0; i++)
          e.name += static_cast<char>(data[nameAt + i]);
        e.packed.assign(data.begin() + static_cast<long>(pos + size),
                        data.begin() + static_cast<long>(pos + size + packed));
        entries.push_back(std::move(e));
      }
      // The data is stepped over even when the entry was left out.
      next += packed;
    } else if (flags & 0x8000) {
      next += Le(data, pos + 7, 4);
    }
    if (type == 0x7B) break;
    pos = static_cast<size_t>(next);
  }
  return true;
}
