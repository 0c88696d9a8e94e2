// Where quz finds the self-extracting modules: by target system, beside quz itself, in the lib/quz folder of
// the prefix quz is installed in, and in a build tree's output folders.
#pragma once

#include <string>
#include <vector>

enum class ModuleTarget { LinuxX86_64, LinuxAarch64, WindowsX86, WindowsX86_64 };

// "linux-x86_64", "linux-aarch64", "windows-x86", "windows-x86_64".
const char* ModuleTargetName(ModuleTarget target);
// The target of a name above; false for any other name.
bool ModuleTargetNamed(const std::string& name, ModuleTarget& target);
// The target of the system quz was built for; false where no module runs on it.
bool HostModuleTarget(ModuleTarget& target);
// The file name a module has where it is installed: quzsfx-linux-x86_64 ... quzsfx-windows-x86_64.exe.
std::string InstalledModuleName(ModuleTarget target);

struct ModuleSearch {
  std::string found;                // empty when no place holds the module
  std::vector<std::string> places;  // every path looked at, in order
};
ModuleSearch FindModule(ModuleTarget target);
