// The generic verification action over the machine's trusted packages.
#include <algorithm>
#include <string>

#include "core/Wide.h"
#include "trust/TrustedPackages.h"
#include "win32/wintrust.h"

extern "C" {

const GUID WINTRUST_ACTION_GENERIC_VERIFY_V2 = {
    0x00aac56b, 0xcd44, 0x11d0, {0x8c, 0xc2, 0x00, 0xc0, 0x4f, 0xc2, 0x95, 0xee}};

LONG WINAPI WinVerifyTrust(HWND, GUID* action, LPVOID record) {
    if (!action || !record) return E_INVALIDARG;
    if (!(*action == WINTRUST_ACTION_GENERIC_VERIFY_V2)) return TRUST_E_PROVIDER_UNKNOWN;
    const auto* data = static_cast<const WINTRUST_DATA*>(record);
    // Older callers pass the shorter record without the signature settings.
    if (data->cbStruct < offsetof(WINTRUST_DATA, pSignatureSettings)) return E_INVALIDARG;
    if (data->dwStateAction == WTD_STATEACTION_CLOSE) return 0;
    if (data->dwUnionChoice != WTD_CHOICE_FILE) return TRUST_E_SUBJECT_FORM_UNKNOWN;
    const WINTRUST_FILE_INFO* file = data->pFile;
    if (!file || file->cbStruct < offsetof(WINTRUST_FILE_INFO, pgKnownSubject) || !file->pcwszFilePath ||
        !*file->pcwszFilePath)
        return E_INVALIDARG;
    std::string path = win32::Narrow(win32::WView(file->pcwszFilePath));
    std::replace(path.begin(), path.end(), '\\', '/');
    const auto digest = win32::trust::FileDigest(path);
    if (!digest) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    return win32::trust::IsTrustedDigest(*digest) ? 0 : TRUST_E_NOSIGNATURE;
}

} // extern "C"
