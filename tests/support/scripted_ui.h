// The scripted front end of the tests: answers are queued by a test, and the log is kept for it to read.
#pragma once

#include <string>
#include <vector>

struct ScriptedUi {
  struct Line {
    bool error;
    std::string text;
  };
  std::vector<Line> log;
  std::vector<std::string> progress;  // "Extracting x" / "Skipping x"
  std::vector<std::string> passwords; // answers to AskPassword, in order; empty queue: no password
  std::string replaceAnswers;         // answers to AskReplace, in order; empty: 'C'
  std::vector<std::string> renames;   // the new names of 'R' answers, in order
  std::vector<int> volumeAnswers;     // answers to AskNextVolume; empty queue: 0 (Cancel)
  std::vector<std::string> volumeNames; // names put into the buffer with the answers, in order (optional)
  std::vector<bool> retryAnswers;     // answers to AskRetryWrite; empty queue: false
  int passwordQuestions = 0;
  int replaceQuestions = 0;
  int volumeQuestions = 0;
  int retryQuestions = 0;
  int windDowns = 0;
  bool cancelProgress = false;        // FileProgress answers false

  bool HasLine(const std::string& text) const;
  bool HasError(const std::string& text) const;
  std::string Joined() const;
};

// Reset to no answers and an empty log; each test starts with ScriptedUiReset().
ScriptedUi& Scripted();
void ScriptedUiReset();
