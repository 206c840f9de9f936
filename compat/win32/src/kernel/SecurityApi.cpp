#include <cstring>

#include "core/Wide.h"
#include "kernel/Sddl.h"
#include "win32/errors.h"
#include "win32/kernel.h"

using namespace win32;

namespace {

// The self-relative descriptor header: revision, control bits and the
// offsets of owner, group, SACL and DACL (0: none). Every process of a
// machine root runs as one user and objects are that user's alone, so the
// entries themselves are not kept.
struct SelfRelativeDescriptor {
  uint8_t revision;
  uint8_t sbz1;
  uint16_t control;
  uint32_t owner;
  uint32_t group;
  uint32_t sacl;
  uint32_t dacl;
};
static_assert(sizeof(SelfRelativeDescriptor) == 20, "descriptor layout");

constexpr uint16_t kDaclPresent = 0x0004;
constexpr uint16_t kSaclPresent = 0x0010;
constexpr uint16_t kDaclProtected = 0x1000;
constexpr uint16_t kSelfRelative = 0x8000;

}  // namespace

extern "C" BOOL WINAPI ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR StringSecurityDescriptor,
                                                                            DWORD StringSDRevision,
                                                                            PSECURITY_DESCRIPTOR* SecurityDescriptor,
                                                                            PULONG SecurityDescriptorSize) {
  if (!StringSecurityDescriptor || !SecurityDescriptor) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (StringSDRevision != SDDL_REVISION_1) {
    SetLastError(ERROR_UNKNOWN_REVISION);
    return FALSE;
  }
  SddlSummary summary;
  if (!ParseSddl(WView(StringSecurityDescriptor), &summary)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* sd = static_cast<SelfRelativeDescriptor*>(LocalAlloc(LPTR, sizeof(SelfRelativeDescriptor)));
  if (!sd) return FALSE;
  sd->revision = 1;
  sd->control = kSelfRelative | (summary.hasDacl ? kDaclPresent : 0) | (summary.daclProtected ? kDaclProtected : 0) |
                (summary.hasSacl ? kSaclPresent : 0);
  *SecurityDescriptor = sd;
  if (SecurityDescriptorSize) *SecurityDescriptorSize = sizeof(SelfRelativeDescriptor);
  return TRUE;
}

extern "C" BOOL WINAPI ConvertStringSecurityDescriptorToSecurityDescriptorA(LPCSTR StringSecurityDescriptor,
                                                                            DWORD StringSDRevision,
                                                                            PSECURITY_DESCRIPTOR* SecurityDescriptor,
                                                                            PULONG SecurityDescriptorSize) {
  if (!StringSecurityDescriptor) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string wide = Widen(StringSecurityDescriptor);
  return ConvertStringSecurityDescriptorToSecurityDescriptorW(wide.c_str(), StringSDRevision, SecurityDescriptor,
                                                              SecurityDescriptorSize);
}

extern "C" BOOL WINAPI IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor) {
  if (!pSecurityDescriptor) return FALSE;
  SelfRelativeDescriptor sd;
  std::memcpy(&sd, pSecurityDescriptor, sizeof sd);
  return sd.revision == 1 ? TRUE : FALSE;
}
