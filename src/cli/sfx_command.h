// `quz s`: a self-extractor made of a module and an archive appended to it.
#pragma once

#include <string>

// The module to use: the one given, else the POSIX module beside quz, or with windows the Windows module
// (beside quz, or in the Windows build folders next to quz's). Empty when none is found.
std::string FindSfxModule(const std::string& given, bool windows);
// Writes module + archive to output; false (reported) on failure, leaving no output behind.
bool WriteSelfExtractor(const std::string& output, const std::string& module, const std::string& archive,
                        bool overwrite);
int SfxCommand(int argc, char** argv);
