// The key and IV of an encrypted archive from a password: 262144 rounds of SHA-1 over the password's UTF-16
// form and the salt.
#pragma once

#include <stdint.h>

// salt is 8 bytes or null; preserveInput selects the input rule of archives of version 36 and later (see
// Sha1Update). The password's first 127 UTF-16 units take part.
void DeriveKey(const char* password, const uint8_t* salt, bool preserveInput, uint8_t key[16], uint8_t iv[16]);
