#include "temp_folder.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::error_code error;
  fs::path base = fs::temp_directory_path(error);
  if (error) base = "/tmp";
  // A name of our own that no other folder has yet: creation fails when it exists, so races cannot share one.
  static unsigned sequence;
  unsigned seed = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 1000; ++attempt) {
    fs::path candidate = base / ("quz-test-" + std::to_string(seed % 1000000007u) + "-" + std::to_string(++sequence));
    if (fs::create_directory(candidate, error) && !error) {
      path_ = candidate.generic_string();
      return;
    }
    seed = seed * 1103515245u + 12345u;
  }
}

TempFolder::~TempFolder() {
  if (path_.empty()) return;
  std::error_code error;
  // Folders left without write permission by a test must not keep their contents from being removed.
  for (auto it = fs::recursive_directory_iterator(path_, error); !error && it != fs::end(it); it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
  }
  fs::remove_all(path_, error);
}

std::string ListTree(const std::string& folder) {
  std::vector<std::string> entries;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::end(it); it.increment(error)) {
    // Lexically, so that a link is named where it stands and not where it points.
    const std::string name = it->path().lexically_relative(folder).generic_string();
    if (it->is_symlink(error)) {
      entries.push_back(name + "@");
    } else if (it->is_directory(error)) {
      entries.push_back(name + "/");
    } else {
      entries.push_back(name + ":" + std::to_string(it->file_size(error)));
    }
  }
  std::sort(entries.begin(), entries.end());
  std::string joined;
  for (const std::string& entry : entries) joined += (joined.empty() ? "" : ";") + entry;
  return joined;
}

void EmptyFolder(const std::string& folder) {
  std::error_code error;
  for (auto it = fs::directory_iterator(folder, error); !error && it != fs::end(it); it.increment(error)) {
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

bool WriteWholeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  return static_cast<bool>(out);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
