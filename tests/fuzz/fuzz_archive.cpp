// The archive reader and the extraction driver in test mode on any archive: every entry decoded and checked,
// nothing written. The input lives in a memory file, made once and refilled for each input.
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

#include "extract/extract_options.h"
#include "extract/extractor.h"
#include "fuzz_support.h"
#include "platform/error_reporter.h"
#include "platform/run_state.h"

namespace {

struct Harness {
  int file = -1;
  char path[64] = {};
  Extractor extractor;  // its decoder and window serve every input
};

Harness& TheHarness() {
  static Harness* harness = [] {
    Harness* made = new Harness;
    made->file = memfd_create("fuzz-archive", 0);
    snprintf(made->path, sizeof made->path, "/proc/self/fd/%d", made->file);
    return made;
  }();
  return *harness;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Harness& harness = TheHarness();
  if (ftruncate(harness.file, 0) != 0 || pwrite(harness.file, data, size, 0) != static_cast<ssize_t>(size)) {
    return 0;
  }
  errorReporter.Reset();
  runState.stopRequest = 0;
  auto extract = [&] {
    ExtractOptions options;
    options.commandLetter = 'T';
    options.testMode = true;
    options.patterns.Add("*", nullptr);
    options.archiveNames.Add(harness.path, nullptr);
    // The corpus's password, so that encrypted entries and headers are decoded too.
    snprintf(options.password, sizeof options.password, "password");
    harness.extractor.ExtractAll(options);
  };
  RunGuarded(extract);
  return 0;
}
