// What the archive reader takes from the run's options: the password for encrypted headers (asked for on
// demand and kept here) and whether archives are opened allowing other writers. The extraction's options
// extend it, so one record serves the reader and the extractor.
#pragma once

struct ReaderOptions {
  ReaderOptions() = default;
  ReaderOptions(const ReaderOptions&) = delete;
  ReaderOptions& operator=(const ReaderOptions&) = delete;
  // The password must not outlive the run in memory.
  ~ReaderOptions();

  char password[128] = {};  // for encrypted headers (filled by the reader on demand) and encrypted entries
  bool shareWrite = false;  // archives are opened allowing other writers
};
