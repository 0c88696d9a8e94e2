/*
 * Wipes the inherited password buffer when a run's options are destroyed.
 */
#include "extract/extract_options.h"

#include "platform/secure_wipe.h"

ExtractOptions::~ExtractOptions() { SecureWipe(password, sizeof password); }
