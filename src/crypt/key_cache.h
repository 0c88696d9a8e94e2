// The four most recent key derivations, so that files sharing password, salt and variant pay for it once.
#pragma once

#include <stdint.h>

struct KeyCacheEntry {
  uint8_t key[16];
  uint8_t iv[16];
  char password[128];
  uint8_t hasSalt;
  uint8_t salt[8];
  uint8_t variant;
};

// Lives for the whole run; its passwords are wiped when it goes away.
struct KeyCache {
  ~KeyCache();
  KeyCacheEntry entries[4];
  int next;  // the entry the next store overwrites: the oldest one
};

extern KeyCache keyCache;

// Copies the key and IV of the entry with the same password, salt (or none) and variant; false when none matches.
bool KeyCacheFind(const char* password, const uint8_t* salt, bool variant, uint8_t key[16], uint8_t iv[16]);
// Overwrites the oldest entry. A password that does not fit the 128-byte field whole is not stored.
void KeyCacheStore(const char* password, const uint8_t* salt, bool variant, const uint8_t key[16],
                   const uint8_t iv[16]);
// Wipes every entry (passwords included) and starts again at entry 0.
void KeyCacheClear();
