/*
 * Defines the shared run state, zeroed before any dynamic initialization runs.
 */
#include "platform/run_state.h"

RunState runState;
