/*
 * Shows one fixed list of switches in a modal message box captioned with the module's file name,
 * and returns once the user closes it; the text is not derived from the parser, so both must be
 * changed together.
 */
#include "app/win32/switch_help.h"

#include <windows.h>

#include "platform/paths.h"

namespace {

constexpr char kSwitches[] =
    "Switches (each may also start with /):\r\n\r\n"
    "-d<folder> or -d <folder>\tinstall into this folder\r\n"
    "-s or -s1\tsilent: no start dialog unless the run ends with errors\r\n"
    "-s2\tstart by itself with the dialog shown\r\n"
    "-sp<parameters>\tparameters for the program run after the installation\r\n"
    "-p<password>\tpassword of encrypted files\r\n"
    "/?, -? or --help\tthis list\r\n\r\n"
    "Questions (replacing files, passwords) still appear with -s; the archive's script answers them.";

}  // namespace

void ShowSwitchHelp(const char* moduleName) {
  MessageBoxA(nullptr, kSwitches, NamePartOf(moduleName), MB_OK | MB_ICONINFORMATION);
}
