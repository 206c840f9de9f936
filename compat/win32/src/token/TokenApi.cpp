// The process's token: opening it, what it says, and turning its privileges
// on and off.
#include <cstring>
#include <memory>

#include "core/Wide.h"
#include "kernel/HandleTable.h"
#include "token/Groups.h"
#include "token/Privileges.h"
#include "token/ProcessToken.h"
#include "win32/process.h"
#include "win32/token.h"

using namespace win32;
using namespace win32::token;

namespace {

// The token behind a handle with the access asked for; last error set when
// there is none.
bool TokenAccess(HANDLE handle, uint32_t needed) {
    uint32_t access = 0;
    if (!HandleTable::Instance().Get<TokenObject>(handle, &access)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if ((access & needed) != needed) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

// Writes the groups record: the header and array first, the SIDs after it,
// each group pointing at its SID inside the caller's buffer.
DWORD GroupsRecord(void* buffer, DWORD length) {
    const std::vector<Group> groups = TokenGroupsOf(ReadAccountFacts());
    const size_t head = offsetof(TOKEN_GROUPS, Groups) + groups.size() * sizeof(SID_AND_ATTRIBUTES);
    size_t total = (head + 3) & ~size_t{3};
    for (const Group& g : groups) total += g.sid.size();
    if (!buffer || length < total) return static_cast<DWORD>(total);
    auto* record = static_cast<TOKEN_GROUPS*>(buffer);
    record->GroupCount = static_cast<DWORD>(groups.size());
    auto* base = static_cast<unsigned char*>(buffer);
    size_t at = (head + 3) & ~size_t{3};
    for (size_t i = 0; i < groups.size(); ++i) {
        std::memcpy(base + at, groups[i].sid.data(), groups[i].sid.size());
        record->Groups[i].Sid = base + at;
        record->Groups[i].Attributes = groups[i].attributes;
        at += groups[i].sid.size();
    }
    return static_cast<DWORD>(total);
}

DWORD PrivilegesRecord(void* buffer, DWORD length) {
    const std::vector<PrivilegeState> held = ProcessToken::Instance().Privileges();
    const size_t total = offsetof(TOKEN_PRIVILEGES, Privileges) + held.size() * sizeof(LUID_AND_ATTRIBUTES);
    if (!buffer || length < total) return static_cast<DWORD>(total);
    auto* record = static_cast<TOKEN_PRIVILEGES*>(buffer);
    record->PrivilegeCount = static_cast<DWORD>(held.size());
    for (size_t i = 0; i < held.size(); ++i) {
        record->Privileges[i].Luid = LUID{held[i].id, 0};
        record->Privileges[i].Attributes = held[i].attributes;
    }
    return static_cast<DWORD>(total);
}

} // namespace

extern "C" {

BOOL WINAPI OpenProcessToken(HANDLE process, DWORD access, PHANDLE token) {
    if (!token) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD pid = GetProcessId(process);
    if (pid == 0) return FALSE;
    if (pid != GetCurrentProcessId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (access & ~TOKEN_ALL_ACCESS) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    HANDLE h = HandleTable::Instance().Insert(std::make_shared<TokenObject>(), access);
    if (!h) return FALSE;
    *token = h;
    return TRUE;
}

BOOL WINAPI GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, LPVOID info, DWORD length,
                                PDWORD returnLength) {
    if (!TokenAccess(token, TOKEN_QUERY)) return FALSE;
    if (!returnLength) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    DWORD needed = 0;
    switch (infoClass) {
    case TokenGroups: needed = GroupsRecord(nullptr, 0); break;
    case TokenPrivileges: needed = PrivilegesRecord(nullptr, 0); break;
    case TokenElevation: needed = sizeof(TOKEN_ELEVATION); break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
    *returnLength = needed;
    if (!info || length < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    switch (infoClass) {
    case TokenGroups: *returnLength = GroupsRecord(info, length); break;
    case TokenPrivileges: *returnLength = PrivilegesRecord(info, length); break;
    default: {
        const AccountFacts facts = ReadAccountFacts();
        static_cast<TOKEN_ELEVATION*>(info)->TokenIsElevated = facts.elevated ? 1 : 0;
        break;
    }
    }
    // The record may have grown since it was measured (machine.json changed).
    if (*returnLength > length) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI AdjustTokenPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES newState, DWORD bufferLength,
                                  PTOKEN_PRIVILEGES previousState, PDWORD returnLength) {
    if (!TokenAccess(token, TOKEN_ADJUST_PRIVILEGES | (previousState ? TOKEN_QUERY : 0))) return FALSE;
    if (!disableAll && !newState) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ProcessToken& state = ProcessToken::Instance();
    const std::vector<PrivilegeState> before = state.Privileges();
    if (previousState) {
        // Room for every held privilege is asked for, whatever changes.
        const DWORD needed =
            static_cast<DWORD>(offsetof(TOKEN_PRIVILEGES, Privileges) + before.size() * sizeof(LUID_AND_ATTRIBUTES));
        if (returnLength) *returnLength = needed;
        if (bufferLength < needed) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
    }
    bool allAssigned = true;
    std::vector<PrivilegeState> changed;
    auto enabledBefore = [&](uint32_t id) {
        for (const PrivilegeState& p : before) {
            if (p.id == id) return (p.attributes & SE_PRIVILEGE_ENABLED) != 0;
        }
        return false;
    };
    if (disableAll) {
        for (const PrivilegeState& p : before) {
            if (p.attributes & SE_PRIVILEGE_ENABLED) changed.push_back(p);
        }
        state.DisableAll();
    } else {
        for (DWORD i = 0; i < newState->PrivilegeCount; ++i) {
            const LUID_AND_ATTRIBUTES& entry = newState->Privileges[i];
            const uint32_t id = entry.Luid.LowPart;
            if (entry.Luid.HighPart != 0 || !state.Set(id, entry.Attributes)) {
                allAssigned = false;
                continue;
            }
            const bool was = enabledBefore(id);
            const bool now = (entry.Attributes & SE_PRIVILEGE_ENABLED) && !(entry.Attributes & SE_PRIVILEGE_REMOVED);
            if (was != now) changed.push_back({id, was ? SE_PRIVILEGE_ENABLED : 0u});
        }
    }
    if (previousState) {
        previousState->PrivilegeCount = static_cast<DWORD>(changed.size());
        for (size_t i = 0; i < changed.size(); ++i) {
            previousState->Privileges[i].Luid = LUID{changed[i].id, 0};
            previousState->Privileges[i].Attributes = changed[i].attributes & SE_PRIVILEGE_ENABLED;
        }
    }
    SetLastError(allAssigned ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
    return TRUE;
}

BOOL WINAPI LookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, PLUID luid) {
    if (!name || !luid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (systemName && *systemName) {
        SetLastError(ERROR_BAD_NETPATH);
        return FALSE;
    }
    const std::optional<uint32_t> id = PrivilegeId(WView(name));
    if (!id) {
        SetLastError(ERROR_NO_SUCH_PRIVILEGE);
        return FALSE;
    }
    *luid = LUID{*id, 0};
    return TRUE;
}

} // extern "C"
