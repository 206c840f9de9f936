// Security identifiers and group membership of the process's token.
#include <cstdlib>
#include <cstring>

#include "kernel/HandleTable.h"
#include "token/Groups.h"
#include "token/ProcessToken.h"
#include "win32/token.h"

using namespace win32;
using namespace win32::token;

namespace {

constexpr size_t kSidHeader = 8;

size_t SidLength(const void* sid) { return kSidHeader + 4 * static_cast<size_t>(static_cast<const uint8_t*>(sid)[1]); }

bool ValidSid(const void* sid) {
    if (!sid) return false;
    const auto* p = static_cast<const uint8_t*>(sid);
    return p[0] == 1 && p[1] <= SID_MAX_SUB_AUTHORITIES;
}

} // namespace

extern "C" {

BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD s0, DWORD s1, DWORD s2,
                                     DWORD s3, DWORD s4, DWORD s5, DWORD s6, DWORD s7, PSID* sid) {
    if (!authority || !sid || count > 8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD subs[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
    auto* p = static_cast<uint8_t*>(std::calloc(1, kSidHeader + 4 * count));
    if (!p) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    p[0] = 1;
    p[1] = count;
    std::memcpy(p + 2, authority->Value, 6);
    std::memcpy(p + kSidHeader, subs, 4 * count);
    *sid = p;
    return TRUE;
}

PVOID WINAPI FreeSid(PSID sid) {
    std::free(sid);
    return nullptr;
}

BOOL WINAPI IsValidSid(PSID sid) { return ValidSid(sid) ? TRUE : FALSE; }

DWORD WINAPI GetLengthSid(PSID sid) { return ValidSid(sid) ? static_cast<DWORD>(SidLength(sid)) : 0; }

BOOL WINAPI EqualSid(PSID a, PSID b) {
    if (!ValidSid(a) || !ValidSid(b)) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return SidLength(a) == SidLength(b) && std::memcmp(a, b, SidLength(a)) == 0;
}

BOOL WINAPI CheckTokenMembership(HANDLE token, PSID sid, PBOOL isMember) {
    if (!isMember || !ValidSid(sid)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (token) {
        uint32_t access = 0;
        if (!HandleTable::Instance().Get<TokenObject>(token, &access)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (!(access & TOKEN_QUERY)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    *isMember = FALSE;
    const std::string wanted(static_cast<const char*>(sid), SidLength(sid));
    for (const Group& g : TokenGroupsOf(ReadAccountFacts())) {
        if (g.sid == wanted && (g.attributes & SE_GROUP_ENABLED) && !(g.attributes & SE_GROUP_USE_FOR_DENY_ONLY)) {
            *isMember = TRUE;
        }
    }
    return TRUE;
}

} // extern "C"
