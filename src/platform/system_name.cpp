/*
 * Chooses between the caller's two pointers without copying their text; only a converted name
 * lives in the object, so the caller's strings must outlive it.
 */
#include "platform/system_name.h"

#include "platform/charset.h"

SystemName::SystemName(const char* name, const WideChar* wideName) : narrow(name), wide(nullptr) {
  converted[0] = 0;
  if (wideName != nullptr && wideName[0] != 0) {
    if (WideCallsAvailable()) {
      wide = wideName;
      return;
    }
    if (name == nullptr || name[0] == 0) {
      WideToAnsi(wideName, converted, sizeof converted);
      narrow = converted;
    }
  }
  if (narrow == nullptr) narrow = converted;
}
