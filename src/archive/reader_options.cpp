/*
 * Wipes the password's whole buffer, past its terminator too, on destruction.
 */
#include "archive/reader_options.h"

#include "platform/secure_wipe.h"

ReaderOptions::~ReaderOptions() { SecureWipe(password, sizeof password); }
