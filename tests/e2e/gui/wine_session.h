// The Windows module and the dialog driver run under wine on the display the GUI test script provides.
// QUZ_WIN64_DIR names the Windows build folder (quzsfx.exe and quzgui.exe); DISPLAY and WINEPREFIX come from
// the script. Every wait is bounded: a window that never appears fails the test instead of hanging it.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "pack/module_branding.h"

// The Windows form of a path on this machine (the Z: drive of wine).
std::string WindowsPath(const std::string& path);

// The Windows module with the archive appended, written to path, the module copy carrying the branding when one
// is given; false on failure.
bool MakeWindowsSelfExtractor(const std::string& path, const std::vector<uint8_t>& archive,
                              const ModuleBranding* branding = nullptr);

// What is missing for the GUI tests to run, or "" when all is there.
std::string MissingGuiSetup();

// A program started under wine in the background.
class WineProgram {
 public:
  WineProgram() = default;
  WineProgram(const WineProgram&) = delete;
  WineProgram& operator=(const WineProgram&) = delete;
  // Ends the program if it still runs.
  ~WineProgram();

  bool Start(const std::vector<std::string>& argv, const std::string& folder);
  // The exit code, or -1 when the program did not end within ms (it is then killed).
  int Wait(int ms);

 private:
  pid_t pid_ = -1;
};

struct DriverResult {
  bool ok = false;
  std::string out;
  std::string err;
};

// Runs the dialog driver with these commands (see gui_driver.cpp) and waits for it.
DriverResult Drive(const std::vector<std::string>& commands);

// Saves a picture of the window with this caption as NAME.png in QUZ_SHOTS_DIR, when that is set.
void Screenshot(const std::string& name, const std::string& caption);
