// The options of one extraction run: what to extract, from which archives, where to, and how.
#pragma once

#include <stdint.h>

#include "archive/reader_options.h"
#include "extract/name_list.h"
#include "platform/wide_char.h"

// The password and shared writing come from ReaderOptions, which the archive reader is given.
struct ExtractOptions : ReaderOptions {
  char commandLetter = 'X';  // 'X' extract with paths; 'T' decode and check only (quz t)
  NameList patterns;         // names of the entries to extract ("*" for all)
  NameList archiveNames;     // archives to process
  // Prefix of every output name; empty means the current directory.
  char destination[1024] = {};
  WideChar destinationW[1024] = {};
  int overwriteMode = 0;              // 0 ask before replacing, 1 replace without asking
  int timeModes[3] = {4, 4, 4};       // modification, creation, access: 0 off, anything else on
  bool restoreSecurity = true;        // apply "ACL" sub-blocks
  uint32_t windowSize = 0x400000;     // decoder window
  bool testMode = false;              // decode and check CRCs, create nothing
  bool withoutPaths = false;          // files go straight into the destination; folder entries are passed over
  bool toStandardOutput = false;      // the data of every selected file goes to standard output, one after another
};
