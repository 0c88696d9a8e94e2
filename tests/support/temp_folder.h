// A fresh folder under the system's temporary folder for one test, removed with everything in it afterwards,
// and a listing of what a run left in a folder.
#pragma once

#include <string>

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder's path, without a trailing slash.
  const std::string& Path() const { return path_; }
  // The path of a name inside the folder.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Every entry below the folder, sorted, separated by ";": "name:size" for a file, "name/" for a folder, and
// "name@" for a symbolic link (never followed). Names are relative, with "/" between their parts.
std::string ListTree(const std::string& folder);

// Removes everything inside the folder, keeping the folder.
void EmptyFolder(const std::string& folder);

// Writes the bytes to a new file; false on failure.
bool WriteWholeFile(const std::string& path, const std::string& content);
// The whole file, or "<missing>" when it cannot be read.
std::string ReadWholeFile(const std::string& path);
