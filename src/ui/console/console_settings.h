// How the terminal front end speaks: set once by the program that links it (the module or quz) before a run,
// and the counts it keeps for the run's result line.
#pragma once

struct ConsoleSettings {
  bool archiver = false;       // quz: messages speak of archives, not of an installation
  bool testing = false;        // quz t: the per-entry line says "Testing"
  bool linesToStderr = false;  // standard output carries file data (quz p): every line goes to stderr
  bool quiet = false;          // plain lines are left out; errors and kept files are still reported
  bool checking = false;       // the check before installing: plain lines are left out, the progress line stays
  // The switches that answer the replace question, named when the question cannot be asked.
  const char* replaceSwitches = "";
  // The switch that gives a password, named when the password cannot be asked.
  const char* passwordSwitch = "";
  // The folder the program was started in (empty: the current one): a relative name typed at a question is
  // relative to it, though the module works inside the destination by then.
  char startFolder[1024] = {};
  int keptFiles = 0;           // existing files kept because of an answer or a switch
};

extern ConsoleSettings consoleSettings;
