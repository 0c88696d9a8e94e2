/*
 * Turns the script's folder into a flat value name, which saving and loading derive the same way,
 * so scriptPath must hold the folder as the script gave it before SaveDestination is called.
 */
#include "app/saved_destination.h"

#include "app/sfx_settings.h"
#include "platform/charset.h"
#include "platform/saved_values.h"

void RegistryValueName(const char* folder, char name[kPathSize]) {
  CopyBounded(name, folder, kPathSize);
  for (char* p = name; *p != 0; ++p) {
    if (*p == ':' || *p == '\\' || *p == '/') *p = '%';
  }
}

void SaveDestination(const char* destination) {
  if (!sfxSettings.savePath || sfxSettings.scriptPath[0] == 0) return;
  char name[kPathSize];
  RegistryValueName(sfxSettings.scriptPath, name);
  WriteSavedValue(name, destination);
}

void LoadSavedDestination(char folder[kPathSize]) {
  if (!sfxSettings.savePath) return;
  char name[kPathSize];
  RegistryValueName(folder, name);
  char saved[kPathSize];
  // When nothing is stored, the caller's folder stays as it was.
  if (ReadSavedValue(name, saved, sizeof saved)) CopyBounded(folder, saved, kPathSize);
}
