// `quz s`: a self-extractor made of a module and an archive appended to it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "cli/branding_switches.h"

// The module a self-extractor is made of: the file given (-sfx=MODULE), else the module for the target named
// (--target; empty: the system quz runs on), found beside quz or in the lib/quz folder beside quz's folder.
// Empty after an error that says why: an unknown target, the file given missing, or every place looked at.
std::string ChooseSfxModule(const std::string& given, const std::string& targetName);
// "--target NAME" or "--target=NAME" at argv[i]: 1 when taken (i moves past the value), 0 when argv[i] is another
// word, -1 (reported) when the value is missing.
int TakeTargetSwitch(int& i, int argc, char** argv, std::string& targetName);
// The bytes an installer starts with: the module file's, with the author's icon and version information when
// given (rewritten is then set).
struct ModuleCopy {
  std::string path;
  std::vector<uint8_t> bytes;
  bool rewritten = false;
};
// Reads the module and puts the branding into its resources; false (reported) when the module cannot be read,
// is not a Windows module while branding is given, cannot take it, or would no longer let the installer find
// its archive. Called before anything is written.
bool MakeModuleCopy(const std::string& module, const ModuleBranding& branding, ModuleCopy& copy);
// Writes the module copy + archive to output (a rewritten copy gets the whole file's checksum); false (reported)
// on failure, leaving no output behind.
bool WriteSelfExtractor(const std::string& output, const ModuleCopy& module, const std::string& archive,
                        bool overwrite);
int SfxCommand(int argc, char** argv);
