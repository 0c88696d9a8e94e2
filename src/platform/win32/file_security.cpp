#include "platform/file_security.h"

#include <string.h>
#include <windows.h>

#include "platform/charset.h"

namespace {

bool privilegesDone;
bool securityPrivilegeEnabled;

// True when the privilege was enabled and the system reports no partial success.
bool EnablePrivilege(HANDLE token, const char* privilegeName) {
  TOKEN_PRIVILEGES privileges;
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!LookupPrivilegeValueA(nullptr, privilegeName, &privileges.Privileges[0].Luid)) return false;
  return AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) && GetLastError() == 0;
}

// The audit list can be set only with the security privilege; restoring an owner other than the user needs the
// restore privilege. Asked for once: a refusal is not retried.
void EnablePrivileges() {
  if (privilegesDone) return;
  privilegesDone = true;
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return;
  securityPrivilegeEnabled = EnablePrivilege(token, "SeSecurityPrivilege");
  EnablePrivilege(token, "SeRestorePrivilege");
  CloseHandle(token);
}

// The descriptor comes from the archive: every part it points at must lie inside the bytes before the system
// reads it. A SID is 8 bytes plus 4 per sub-authority (count at its second byte); an ACL gives its own size.
bool PartFits(const uint8_t* descriptor, size_t size, DWORD offset, bool isSid) {
  if (offset == 0) return true;
  if (offset > size || size - offset < 8) return false;
  size_t length;
  if (isSid) {
    length = 8 + 4 * static_cast<size_t>(descriptor[offset + 1]);
  } else {
    length = static_cast<size_t>(descriptor[offset + 2]) | (static_cast<size_t>(descriptor[offset + 3]) << 8);
  }
  return length <= size - offset;
}

bool DescriptorFits(const uint8_t* descriptor, size_t size) {
  if (size < sizeof(SECURITY_DESCRIPTOR_RELATIVE)) return false;
  SECURITY_DESCRIPTOR_RELATIVE head;
  memcpy(&head, descriptor, sizeof head);
  if ((head.Control & SE_SELF_RELATIVE) == 0) return false;
  if (!PartFits(descriptor, size, head.Owner, true) || !PartFits(descriptor, size, head.Group, true) ||
      !PartFits(descriptor, size, head.Sacl, false) || !PartFits(descriptor, size, head.Dacl, false)) {
    return false;
  }
  return IsValidSecurityDescriptor(reinterpret_cast<PSECURITY_DESCRIPTOR>(const_cast<uint8_t*>(descriptor))) != 0;
}

}  // namespace

bool SetSecurityFromBytes(const char* name, const WideChar* wideName, const uint8_t* descriptor, size_t size) {
  if (!DescriptorFits(descriptor, size)) return false;
  EnablePrivileges();
  SECURITY_INFORMATION information = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                     DACL_SECURITY_INFORMATION;
  if (securityPrivilegeEnabled) information |= SACL_SECURITY_INFORMATION;
  auto* bytes = reinterpret_cast<PSECURITY_DESCRIPTOR>(const_cast<uint8_t*>(descriptor));
  if (wideName != nullptr && wideName[0] != 0) {
    return SetFileSecurityW(reinterpret_cast<const wchar_t*>(wideName), information, bytes) != 0;
  }
  return SetFileSecurityA(name, information, bytes) != 0;
}
