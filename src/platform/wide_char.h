// Wide names are UTF-16 on every system; the Windows layer hands them to the wide calls as they are.
#pragma once

using WideChar = char16_t;
