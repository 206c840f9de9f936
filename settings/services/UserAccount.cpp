/*
 * Reads facts about the current user from two sources: the process token for group membership and
 * a COM object for parental controls. The functions share no state, and each releases what it
 * acquired before returning. ParentalRestrictions needs COM initialised on the calling thread.
 */
#include "UserAccount.h"

#include <vector>

namespace Core::UserAccount {

bool HasAdministratorsGroup() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD size = 0;
    // This call is expected to fail; it only supplies the buffer size, which depends on how many
    // groups the token holds.
    GetTokenInformation(token, TokenGroups, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    bool found = false;
    if (size && GetTokenInformation(token, TokenGroups, buffer.data(), size, &size)) {
        SID_IDENTIFIER_AUTHORITY nt = {SECURITY_NT_AUTHORITY};
        PSID admins = nullptr;
        // Builds S-1-5-32-544, the same on each system, whereas the group's display name is
        // localised.
        if (AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                     &admins)) {
            const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
            for (DWORD i = 0; i < groups->GroupCount && !found; ++i) found = EqualSid(groups->Groups[i].Sid, admins);
            FreeSid(admins);
        }
    }
    CloseHandle(token);
    return found;
}

std::optional<DWORD> ParentalRestrictions() {
    void* object = nullptr;
    if (FAILED(CoCreateInstance(CLSID_WindowsParentalControls, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWindowsParentalControlsCore, &object)) ||
        !object)
        return std::nullopt;
    auto* controls = static_cast<IWindowsParentalControlsCore*>(object);
    // Stays empty unless GetRestrictions succeeds, so a caller can tell zero restrictions from
    // unknown ones.
    std::optional<DWORD> result;
    IWPCSettings* settings = nullptr;
    if (SUCCEEDED(controls->GetUserSettings(nullptr, &settings)) && settings) {
        DWORD restrictions = 0;
        if (SUCCEEDED(settings->GetRestrictions(&restrictions))) result = restrictions;
        settings->Release();
    }
    controls->Release();
    return result;
}

} // namespace Core::UserAccount
