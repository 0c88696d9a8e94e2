/*
 * Fills the caller's pattern list from the command-line words, editing a bounded local copy of
 * each so the words stay unchanged.
 */
#include "cli/member_patterns.h"

#include "platform/charset.h"
#include "platform/paths.h"

void AddMemberPatterns(const std::vector<const char*>& members, NameList& patterns) {
  if (members.empty()) {
    patterns.Add("*", nullptr);
    return;
  }
  // Repeated prefixes go too: "././a/b" ends as "a\b".
  for (const char* member : members) {
    while (member[0] == '.' && IsPathSeparator(static_cast<unsigned char>(member[1]))) member += 2;
    char pattern[kPathSize];
    CopyBounded(pattern, member, sizeof pattern);
    ForwardToBackSlashes(pattern);
    patterns.Add(pattern, nullptr);
  }
}
