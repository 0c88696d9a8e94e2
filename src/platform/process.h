// Ending the process: the only way out of a run besides returning from main.
#pragma once

[[noreturn]] void EndProcess(int code);
