// `quz a`: packs files and folders into a new archive (or volume set), stored or compressed, solid or not,
// with a comment and encryption as asked.
#pragma once

#include <string>
#include <vector>

#include "pack/input_list.h"
#include "pack/pack_options.h"

// Returns the exit code: 0 done, 1 when inputs were skipped or changed size while they were read (reported),
// 2 when nothing could be packed or the archive may not be replaced, 255 when cancelled (the unfinished archive
// is deleted). A write failure ends the process with 5 after deleting the unfinished archive.
int PackArchive(const std::string& archivePath, const std::vector<InputArgument>& inputs, const PackOptions& options,
                PackResult& result);
// PackArchive for inputs already gathered; with options.source the blocks it keeps come first.
int PackInputList(const std::string& archivePath, const InputList& list, const PackOptions& options,
                  PackResult& result);
