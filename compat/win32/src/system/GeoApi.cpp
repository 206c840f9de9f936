// The user's nation, kept as a decimal text in the user's hive.
#include <cstdio>
#include <string>

#include "win32/errors.h"
#include "win32/registry.h"
#include "win32/system.h"

namespace {

constexpr char16_t kGeoKey[] = u"Control Panel\\International\\Geo";
constexpr char16_t kNationValue[] = u"Nation";

} // namespace

extern "C" {

GEOID WINAPI GetUserGeoID(GEOCLASS geoClass) {
    if (geoClass != GEOCLASS_NATION) return GEOID_NOT_AVAILABLE;
    WCHAR text[16] = {};
    DWORD bytes = sizeof text - sizeof(WCHAR);
    DWORD type = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kGeoKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return GEOID_NOT_AVAILABLE;
    }
    const LSTATUS status = RegQueryValueExW(key, kNationValue, nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) return GEOID_NOT_AVAILABLE;
    // Only a whole positive decimal number is an id.
    GEOID id = 0;
    size_t digits = 0;
    for (const WCHAR* p = text; *p; ++p, ++digits) {
        if (*p < u'0' || *p > u'9' || id > 100000000) return GEOID_NOT_AVAILABLE;
        id = id * 10 + (*p - u'0');
    }
    return digits && id > 0 ? id : GEOID_NOT_AVAILABLE;
}

BOOL WINAPI SetUserGeoID(GEOID geoId) {
    if (geoId <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    char digits[16];
    std::snprintf(digits, sizeof digits, "%ld", static_cast<long>(geoId));
    std::u16string text(digits, digits + std::char_traits<char>::length(digits));
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kGeoKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                     nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        status = RegSetValueExW(key, kNationValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
        RegCloseKey(key);
    }
    if (status != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(status));
        return FALSE;
    }
    return TRUE;
}

} // extern "C"
