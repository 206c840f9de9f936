/*
 * Converts, checks and fills in security descriptors and ACL headers. String conversion runs
 * ParseSddl and allocates a header that carries control bits but no owner, group or entries.
 * InitializeSecurityDescriptor and SetSecurityDescriptorDacl work on the other, absolute form and
 * are called in that order, since the second refuses a descriptor whose revision is not set yet.
 */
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
// Callers read this memory as the platform's own structure, and the same size is reported to them,
// so padding must not creep in.
static_assert(sizeof(SelfRelativeDescriptor) == 20, "descriptor layout");

} // namespace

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
    // LPTR zeroes the block, which is what leaves sbz1 and the four offsets at 0. The block passes
    // to the caller, who frees it with LocalFree.
    auto* sd = static_cast<SelfRelativeDescriptor*>(LocalAlloc(LPTR, sizeof(SelfRelativeDescriptor)));
    if (!sd) return FALSE;
    sd->revision = 1;
    // "D:P(A;;GA;;;SY)" gives SE_SELF_RELATIVE, SE_DACL_PRESENT and SE_DACL_PROTECTED.
    sd->control = SE_SELF_RELATIVE | (summary.hasDacl ? SE_DACL_PRESENT : 0) |
                  (summary.daclProtected ? SE_DACL_PROTECTED : 0) | (summary.hasSacl ? SE_SACL_PRESENT : 0);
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
    // A null output pointer is left for the wide form to reject.
    return ConvertStringSecurityDescriptorToSecurityDescriptorW(wide.c_str(), StringSDRevision, SecurityDescriptor,
                                                                SecurityDescriptorSize);
}

// Both forms start with the revision byte and the control word.
extern "C" BOOL WINAPI IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor) {
    if (!pSecurityDescriptor) return FALSE;
    return static_cast<const BYTE*>(pSecurityDescriptor)[0] == SECURITY_DESCRIPTOR_REVISION ? TRUE : FALSE;
}

extern "C" BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD dwRevision) {
    if (!pSecurityDescriptor) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (dwRevision != SECURITY_DESCRIPTOR_REVISION) {
        SetLastError(ERROR_UNKNOWN_REVISION);
        return FALSE;
    }
    // Whatever the caller's memory held is wiped, so the descriptor starts with no control bits,
    // owner, group or lists.
    auto* sd = static_cast<SECURITY_DESCRIPTOR*>(pSecurityDescriptor);
    *sd = SECURITY_DESCRIPTOR{};
    sd->Revision = SECURITY_DESCRIPTOR_REVISION;
    return TRUE;
}

extern "C" BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, BOOL bDaclPresent,
                                                 PACL pDacl, BOOL bDaclDefaulted) {
    auto* sd = static_cast<SECURITY_DESCRIPTOR*>(pSecurityDescriptor);
    // A self-relative descriptor holds 32-bit offsets where the absolute form has pointers, so
    // storing pDacl in one would overwrite the wrong bytes. Descriptors made by the string
    // conversion above are refused for this reason.
    if (!sd || sd->Revision != SECURITY_DESCRIPTOR_REVISION || (sd->Control & SE_SELF_RELATIVE)) {
        SetLastError(ERROR_INVALID_SECURITY_DESCR);
        return FALSE;
    }
    // Clears both bits first so that a second call does not inherit the state of an earlier one.
    sd->Control &= static_cast<WORD>(~(SE_DACL_PRESENT | SE_DACL_DEFAULTED));
    if (bDaclPresent) {
        // A present but null list grants everyone everything: here, as any
        // descriptor, it means the user's own processes.
        sd->Control |= SE_DACL_PRESENT | (bDaclDefaulted ? SE_DACL_DEFAULTED : 0);
        // Stores the pointer without copying the list, so the ACL must outlive its use through the
        // descriptor.
        sd->Dacl = pDacl;
    } else {
        sd->Dacl = nullptr;
    }
    return TRUE;
}

extern "C" BOOL WINAPI InitializeAcl(PACL pAcl, DWORD nAclLength, DWORD dwAclRevision) {
    // Tested before the pointer, so a null list with a short length reports
    // ERROR_INSUFFICIENT_BUFFER.
    if (nAclLength < sizeof(ACL)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // The size field is a WORD, hence the limit of 0xFFFF. A length of 30 passes and is stored as
    // 28.
    if (!pAcl || dwAclRevision < MIN_ACL_REVISION || dwAclRevision > MAX_ACL_REVISION || nAclLength > 0xFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The list keeps whole DWORDs: a length that is not a multiple of four
    // is cut down to one.
    *pAcl = ACL{static_cast<BYTE>(dwAclRevision), 0, static_cast<WORD>(nAclLength & ~3u), 0, 0};
    return TRUE;
}
