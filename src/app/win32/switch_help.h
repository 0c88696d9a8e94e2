// The answer to /?, -? and --help: a message box with the switches the module takes.
#pragma once

void ShowSwitchHelp(const char* moduleName);
