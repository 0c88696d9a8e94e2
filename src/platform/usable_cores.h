// How many cores the process may run on, for sizing its threads to them.
#pragma once

// The cores this process may be scheduled on: those of its affinity set where it has one smaller than the
// machine (taskset, a container's cpuset, a job object), else every core; at least 1.
int UsableCores();
