// The state of the run that every layer shares with the front end: the cancel request, set by a signal, a
// dialog's Cancel or a question answered with cancel and honoured by the readers, the extractor and the wait
// hook; and the count of error lines the front end has shown, which the run's result takes into account.
#pragma once

struct RunState {
  int stopRequest;  // 0 running, 1 cancel requested or aborted, 2 closing
  int errorCount;
};

// The one instance, zero at load.
extern RunState runState;
