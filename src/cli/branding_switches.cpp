/*
 * Turns --icon and --version-info words into a ModuleBranding in two stages. TakeBrandingSwitch
 * only collects text while the command line is read; LoadBranding later opens the icon file and
 * checks the pairs, so parsing itself touches no file. Failures are reported on stderr here, which
 * leaves callers only the result to pass on.
 */
#include "cli/branding_switches.h"

#include <stdio.h>
#include <string.h>

#include "platform/charset.h"
#include "platform/wide_char.h"

namespace {

// The value of a switch named name at argv[i]: attached after '=' or the next word.
int TakeValue(const char* name, int& i, int argc, char** argv, std::string& value) {
  const char* argument = argv[i];
  const size_t length = strlen(name);
  // The character after the name must end the word or be '=', so "--icons" is not mistaken for
  // "--icon".
  if (strncmp(argument, name, length) != 0 || (argument[length] != 0 && argument[length] != '=')) return 0;
  if (argument[length] == '=') {
    value = argument + length + 1;
  } else if (i + 1 < argc) {
    value = argv[++i];
  } else {
    value.clear();
  }
  // "--icon=" and "--icon" as the last word both leave value empty and are refused alike.
  if (!value.empty()) return 1;
  fprintf(stderr, "quz: %s needs %s\n", name, strcmp(name, "--icon") == 0 ? "an icon file (.ico)" : "KEY=VALUE");
  return -1;
}

std::string KeyList() {
  std::string list;
  for (const char* key : VersionKeys()) list += std::string(list.empty() ? "" : ", ") + key;
  return list;
}

bool ReadIcon(const std::string& path, std::vector<IconImage>& images) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) {
    fprintf(stderr, "quz: cannot read the icon file %s\n", path.c_str());
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t buffer[1 << 16];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  const bool readError = ferror(file) != 0;
  fclose(file);
  std::string error = "read error";
  if (readError || !ReadIconFile(bytes, images, error)) {
    fprintf(stderr, "quz: %s: %s; nothing written\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

bool AddPair(const std::string& pair, VersionInfo& info) {
  // Splits at the first '=', so a value may contain more of them: "KEY=a=b" gives the value "a=b".
  const size_t equals = pair.find('=');
  const char* key = equals == std::string::npos ? nullptr : VersionKeyNamed(pair.substr(0, equals));
  if (key == nullptr) {
    fprintf(stderr, "quz: --version-info %s: %s; the keys are %s\n", pair.c_str(),
            equals == std::string::npos ? "KEY=VALUE wanted" : "unknown key", KeyList().c_str());
    return false;
  }
  for (const auto& given : info.texts) {
    if (given.first == key) {
      fprintf(stderr, "quz: --version-info: %s is given twice\n", key);
      return false;
    }
  }
  const std::string value = pair.substr(equals + 1);
  // One unit per byte plus the terminator, which the u16string built from wide.data() needs to
  // find its end.
  std::vector<WideChar> wide(value.size() + 1);
  if (value.empty() || !AnsiToWide(value.c_str(), wide.data(), wide.size())) {
    fprintf(stderr, "quz: --version-info %s: %s\n", pair.c_str(),
            value.empty() ? "the value is empty" : "the value cannot be converted to Unicode");
    return false;
  }
  info.texts.emplace_back(key, std::u16string(wide.data()));
  return true;
}

}  // namespace

int TakeBrandingSwitch(int& i, int argc, char** argv, BrandingRequest& request) {
  const int icon = TakeValue("--icon", i, argc, argv, request.icon);
  // Any answer but 0 ends the search, because i may already stand on the icon's value.
  if (icon != 0) return icon;
  std::string pair;
  const int version = TakeValue("--version-info", i, argc, argv, pair);
  if (version > 0) request.versionPairs.push_back(pair);
  return version;
}

bool LoadBranding(const BrandingRequest& request, ModuleBranding& branding) {
  // Starts from empty, so a reused branding keeps nothing from an earlier call; after false it may
  // be partly filled.
  branding = ModuleBranding();
  if (!request.icon.empty() && !ReadIcon(request.icon, branding.icon)) return false;
  for (const std::string& pair : request.versionPairs) {
    if (!AddPair(pair, branding.version)) return false;
  }
  branding.hasVersion = !request.versionPairs.empty();
  std::string error;
  // Runs after the loop so that it works on the complete set of pairs.
  if (branding.hasVersion && !DeriveNumericVersions(branding.version, error)) {
    fprintf(stderr, "quz: --version-info %s\n", error.c_str());
    return false;
  }
  return true;
}
