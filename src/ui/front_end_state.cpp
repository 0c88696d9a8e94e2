/*
 * Defines the shared front-end state, whose static storage starts with empty passwords.
 */
#include "ui/front_end_state.h"

FrontEndState frontEnd;
