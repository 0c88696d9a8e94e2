// What every fuzz target shares: a front end that answers nothing and shows nothing, and a guard that turns
// the engine's fatal end of the process into a return to the fuzzing loop.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Runs body(context); a fatal stop inside it (the engine ends the process through EndProcess) returns here
// instead. True when body returned by itself.
bool RunGuarded(void (*body)(void* context), void* context);

template <typename Body>
bool RunGuarded(Body& body) {
  return RunGuarded([](void* context) { (*static_cast<Body*>(context))(); }, &body);
}

// Leaves this many interpreted filter steps for the next input, so that one looping program costs
// milliseconds instead of the hundreds a real archive is allowed.
void LimitFilterSteps(int64_t steps);
