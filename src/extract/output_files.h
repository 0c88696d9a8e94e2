// Creating output files past what stands in the way (an existing file, a short-name alias, a file where a
// folder goes), and applying the sub-blocks that belong to the last output.
#pragma once

#include <stdint.h>

#include "extract/extract_options.h"
#include "platform/wide_char.h"

class ArchiveReader;
class DiskFile;

// With a file object: true when the file was created. Without one (a folder entry meets a file): true when the
// way is free. name (1024 bytes) and wideName (1024 units, may be null) may be changed by a rename answer.
// rejected is set when the user chose to keep the existing file. A folder in the way of a file is never replaced:
// the call fails with rejected clear, so the caller reports that the file cannot be created.
bool CreateOutput(ExtractOptions& options, DiskFile* file, char* name, uint32_t dosTime, int64_t size,
                  bool& rejected, int overwriteMode, WideChar* wideName);

// For the sub-block just read: "ACL" becomes the file's security, "STM" an alternate stream; only where the
// system has them, otherwise nothing is done.
void ApplySubBlock(ExtractOptions& options, ArchiveReader& reader, const char* name, const WideChar* wideName);
