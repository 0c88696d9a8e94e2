// Runs the built programs as processes: without a terminal (a new session, input from /dev/null), or on a
// pseudo-terminal driven by a script of prompts and answers.
#pragma once

#include <string>
#include <vector>

struct RunResult {
  int exitCode = -1;  // -1 when the process did not end normally
  std::string out;    // stdout; on a terminal everything the terminal received
  std::string err;    // stderr (empty on a terminal)
  bool echoAfter = true;  // on a terminal: whether echo was on when the program had ended
};

// A program named without a folder is looked for on PATH.
RunResult RunProgram(const std::vector<std::string>& argv, const std::string& folder);

// A program started without a terminal and left running; Finish collects its output and exit code.
struct StartedProgram {
  int pid = -1;
  int outPipe = -1;
  int errPipe = -1;
};
StartedProgram StartProgram(const std::vector<std::string>& argv, const std::string& folder);
RunResult FinishProgram(StartedProgram& program);

struct TerminalStep {
  std::string expect;  // text that must appear on the terminal before the answer is typed
  std::string send;    // typed as it is ("\n" ends a line, "\x03" is Ctrl-C, "\x04" is Ctrl-D)
  int signalNumber = 0;  // when set, this signal is sent to the program instead of typing
  bool echoOn = false;   // echo is turned on first, as a shell does before a stopped program is continued
};
// The terminal is kTerminalRows rows of kTerminalColumns columns.
constexpr int kTerminalRows = 24;
constexpr int kTerminalColumns = 80;
RunResult RunOnTerminal(const std::vector<std::string>& argv, const std::string& folder,
                        const std::vector<TerminalStep>& steps);

// The module the self-extractors are made of: $QUZ_SFX when set (another architecture's module, run through
// $QUZ_SFX_LAUNCHER), else the module of this build.
std::string ModulePath();
// The command that runs a self-extractor: its path, after the launcher ($QUZ_SFX_LAUNCHER, an emulator) if any.
std::vector<std::string> ModuleCommand(const std::string& selfExtractor);

// The module with the archive appended, made executable; false on failure.
bool MakeSelfExtractor(const std::string& path, const std::vector<uint8_t>& archive);
bool MakeSelfExtractorFromFile(const std::string& path, const std::string& archivePath);
// The marker is searched for in the first 512 KiB: a larger module (a debug build) cannot find its archive.
bool ModuleIsSmallEnough();
