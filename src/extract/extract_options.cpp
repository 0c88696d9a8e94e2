#include "extract/extract_options.h"

#include <string.h>

ExtractOptions::~ExtractOptions() { memset(password, 0, sizeof password); }
