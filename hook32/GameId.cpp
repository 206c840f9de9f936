#include "GameId.h"

#include <string>

#include "HookState.h"

namespace hook {
namespace {

const WCHAR kIdsKey[] = u"SOFTWARE\\Qvx\\DVR\\IDs";
// Identifiers longer than 99 characters are not the stores' and are dropped.
constexpr DWORD kIdChars = 100;

bool ReadVariable(const WCHAR* name, WCHAR (&text)[kIdChars], DWORD* length) {
    *length = GetEnvironmentVariableW(name, text, kIdChars);
    return *length > 0 && *length < kIdChars;
}

void WriteValue(const std::u16string& name, const WCHAR* text, DWORD length) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kIdsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text), (length + 1) * sizeof(WCHAR));
    RegCloseKey(key);
}

} // namespace

void WriteGameId() {
    HKEY key = nullptr;
    // The recording host creates the key; without it nobody reads the values.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kIdsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
    RegCloseKey(key);
    WCHAR text[kIdChars];
    DWORD length = 0;
    if (ReadVariable(u"SteamAppId", text, &length))
        WriteValue(WithProcessId("steamappid_"), text, length);
    else if (ReadVariable(u"upc_product_id", text, &length))
        WriteValue(WithProcessId("upc_product_id_"), text, length);
}

void DeleteGameIds() {
    for (const char* prefix : {"steamappid_", "upc_product_id_"}) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kIdsKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) continue;
        RegDeleteValueW(key, WithProcessId(prefix).c_str());
        RegCloseKey(key);
    }
}

} // namespace hook
