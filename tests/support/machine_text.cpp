/*
 * Collects readable files from a few system folders in sorted order, joins them until the wanted
 * size is reached, and fills any shortfall with pseudo-random words.
 */
#include "machine_text.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

std::vector<uint8_t> MachineText(size_t size) {
  std::vector<std::string> paths;
  for (const char* root : {"/usr/share/doc", "/usr/share/common-licenses", "/usr/include"}) {
    std::error_code error;
    // A missing or unreadable root sets error and ends only that root's walk, without an
    // exception.
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      const std::string path = it->path().string();
      if (it->is_regular_file(error) && path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") != 0)
        paths.push_back(path);
    }
  }
  // Directory iteration has no defined order; sorting makes the text repeatable on one machine.
  std::sort(paths.begin(), paths.end());
  std::vector<uint8_t> text;
  for (const std::string& path : paths) {
    if (text.size() >= size) break;
    std::ifstream in(path, std::ios::binary);
    text.insert(text.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The fixed seed gives the same filler on every run.
  std::mt19937 rng(7);
  const char* const words[] = {"window ", "flush ", "match ", "literal ", "distance ", "table ", "\n", "the "};
  while (text.size() < size) {
    for (const char* w = words[rng() % 8]; *w != 0; w++) text.push_back(static_cast<uint8_t>(*w));
  }
  // Cuts off what the last file or word added beyond size.
  text.resize(size);
  return text;
}
