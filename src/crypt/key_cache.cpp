/*
 * Keeps derived keys in a ring of four entries: a store fills the slot at next and advances it, a
 * lookup scans all four, and clearing wipes them and restarts the ring. An empty password field
 * marks a free slot, so an empty password is neither stored nor found.
 */
#include "crypt/key_cache.h"

#include <string.h>

#include "platform/secure_wipe.h"

KeyCache keyCache;

KeyCache::~KeyCache() { KeyCacheClear(); }

namespace {

bool Matches(const KeyCacheEntry& entry, const char* password, const uint8_t* salt, bool variant) {
  // Only passwords that fit the field whole are stored, so a longer one never matches a cut copy of itself.
  return strncmp(entry.password, password, sizeof entry.password) == 0 && entry.hasSalt == (salt != nullptr) &&
         (salt == nullptr || memcmp(entry.salt, salt, 8) == 0) && entry.variant == variant;
}

}  // namespace

bool KeyCacheFind(const char* password, const uint8_t* salt, bool variant, uint8_t key[16], uint8_t iv[16]) {
  for (const KeyCacheEntry& entry : keyCache.entries) {
    if (entry.password[0] != 0 && Matches(entry, password, salt, variant)) {
      memcpy(key, entry.key, 16);
      memcpy(iv, entry.iv, 16);
      return true;
    }
  }
  return false;
}

void KeyCacheStore(const char* password, const uint8_t* salt, bool variant, const uint8_t key[16],
                   const uint8_t iv[16]) {
  const size_t length = strlen(password);
  KeyCacheEntry& entry = keyCache.entries[keyCache.next];
  if (length == 0 || length >= sizeof entry.password) return;
  // Wiping first removes the tail of a longer old password, which the copy below would not cover.
  SecureWipe(&entry, sizeof entry);
  memcpy(entry.password, password, length + 1);
  entry.hasSalt = salt != nullptr;
  if (salt != nullptr) memcpy(entry.salt, salt, 8);
  entry.variant = variant;
  memcpy(entry.key, key, 16);
  memcpy(entry.iv, iv, 16);
  // Reached only after a completed store, so a rejected password evicts nothing; slot 3 wraps to
  // 0.
  keyCache.next = (keyCache.next + 1) % 4;
}

void KeyCacheClear() {
  SecureWipe(keyCache.entries, sizeof keyCache.entries);
  keyCache.next = 0;
}
