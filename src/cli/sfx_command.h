// `quz s`: a self-extractor made of a module and an archive appended to it.
#pragma once

#include <string>

// The module a self-extractor is made of: the file given (-sfx=MODULE), else the module for the target named
// (--target; empty: the system quz runs on), found beside quz or in the lib/quz folder beside quz's folder.
// Empty after an error that says why: an unknown target, the file given missing, or every place looked at.
std::string ChooseSfxModule(const std::string& given, const std::string& targetName);
// "--target NAME" or "--target=NAME" at argv[i]: 1 when taken (i moves past the value), 0 when argv[i] is another
// word, -1 (reported) when the value is missing.
int TakeTargetSwitch(int& i, int argc, char** argv, std::string& targetName);
// Writes module + archive to output; false (reported) on failure, leaving no output behind.
bool WriteSelfExtractor(const std::string& output, const std::string& module, const std::string& archive,
                        bool overwrite);
int SfxCommand(int argc, char** argv);
