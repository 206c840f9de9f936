// The older short forms programs still call, each the Ex form with the
// defaults it stands for: keys open with the most rights the caller may
// have, names of subkeys come without class or time, the default value
// is a string.
#include <string>

#include "win32/errors.h"
#include "win32/registry.h"

namespace {

// One body for both widths: the key helpers differ only in their string type.
template <typename Char> struct Calls;
// Constants chosen at compile time by character type, so setDefault and queryDefault call the
// matching Ex functions directly. Only these two widths are defined; another type does not
// compile.
template <> struct Calls<WCHAR> {
    static constexpr auto create = RegCreateKeyExW;
    static constexpr auto open = RegOpenKeyExW;
    static constexpr auto set = RegSetValueExW;
    static constexpr auto query = RegQueryValueExW;
};
template <> struct Calls<char> {
    static constexpr auto create = RegCreateKeyExA;
    static constexpr auto open = RegOpenKeyExA;
    static constexpr auto set = RegSetValueExA;
    static constexpr auto query = RegQueryValueExA;
};

// Writes the unnamed value of the key, or of a subkey that is created if it does not exist.
// Without a subkey the caller's handle is used as it is, so it must itself have been opened with
// KEY_SET_VALUE.
template <typename Char> LSTATUS setDefault(HKEY hKey, const Char* subKey, DWORD type, const Char* data) {
    if (type != REG_SZ || !data) return ERROR_INVALID_PARAMETER;
    HKEY target = hKey;
    if (subKey && *subKey) {
        const LSTATUS made = Calls<Char>::create(hKey, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                                 nullptr, &target, nullptr);
        if (made != ERROR_SUCCESS) return made;
    }
    // The size is taken from the text and includes the terminator: "abc" gives 4 bytes narrow and
    // 8 wide. The text must therefore be terminated.
    const DWORD bytes = static_cast<DWORD>((std::char_traits<Char>::length(data) + 1) * sizeof(Char));
    const LSTATUS result = Calls<Char>::set(target, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(data), bytes);
    // Closes only the handle opened above; the caller's own handle must survive the call.
    if (target != hKey) RegCloseKey(target);
    return result;
}

// Reads the unnamed value of the key or of an existing subkey; unlike setDefault it creates
// nothing. Sizes are bytes in both widths, and the value's type is not asked for.
template <typename Char> LSTATUS queryDefault(HKEY hKey, const Char* subKey, Char* data, PLONG bytesInOut) {
    if (data && !bytesInOut) return ERROR_INVALID_PARAMETER;
    HKEY source = hKey;
    if (subKey && *subKey) {
        const LSTATUS opened = Calls<Char>::open(hKey, subKey, 0, KEY_QUERY_VALUE, &source);
        if (opened != ERROR_SUCCESS) return opened;
    }
    const DWORD capacity = bytesInOut ? static_cast<DWORD>(*bytesInOut) : 0;
    DWORD bytes = capacity;
    LSTATUS result = Calls<Char>::query(source, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(data),
                                        bytesInOut ? &bytes : nullptr);
    // Can only mean a missing value here, as a missing subkey has already returned from the open
    // above.
    if (result == ERROR_FILE_NOT_FOUND) {
        // A key whose default value was never set reads as the empty string.
        result = ERROR_SUCCESS;
        if (data) {
            if (capacity < sizeof(Char))
                result = ERROR_MORE_DATA;
            else
                data[0] = 0;
        }
        // The empty string still takes its terminator: 1 byte narrow, 2 wide. This is reported for
        // a size query and for a buffer that is too short as well.
        bytes = sizeof(Char);
    }
    // Other errors leave the caller's count as it was.
    if (bytesInOut && (result == ERROR_SUCCESS || result == ERROR_MORE_DATA)) *bytesInOut = static_cast<LONG>(bytes);
    if (source != hKey) RegCloseKey(source);
    return result;
}

} // namespace

extern "C" {

// When the result is the caller's own handle, closing it closes hKey too, so the two must not be
// closed separately.
LSTATUS WINAPI RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    // No sub-key hands back the caller's own handle, not a second one.
    if (!lpSubKey || !*lpSubKey) {
        *phkResult = hKey;
        return ERROR_SUCCESS;
    }
    return RegOpenKeyExW(hKey, lpSubKey, 0, MAXIMUM_ALLOWED, phkResult);
}

LSTATUS WINAPI RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    // Has to be caught before the Ex form, which would insert a new handle for an ordinary key.
    if (!lpSubKey || !*lpSubKey) {
        *phkResult = hKey;
        return ERROR_SUCCESS;
    }
    return RegOpenKeyExA(hKey, lpSubKey, 0, MAXIMUM_ALLOWED, phkResult);
}

// Without a subkey this differs from RegOpenKeyW: the Ex form makes a second handle to the same
// key, which needs its own close.
LSTATUS WINAPI RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
    return RegCreateKeyExW(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, MAXIMUM_ALLOWED, nullptr, phkResult,
                           nullptr);
}

LSTATUS WINAPI RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    return RegCreateKeyExA(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, MAXIMUM_ALLOWED, nullptr, phkResult,
                           nullptr);
}

// The count comes by value, so the length the Ex form writes back stays in the local copy; the
// caller finds the end of the name by its terminator.
LSTATUS WINAPI RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName) {
    DWORD chars = cchName;
    return RegEnumKeyExW(hKey, dwIndex, lpName, &chars, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS WINAPI RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) {
    DWORD chars = cchName;
    return RegEnumKeyExA(hKey, dwIndex, lpName, &chars, nullptr, nullptr, nullptr, nullptr);
}

// A null subkey opens the root itself, giving a real handle with the rights asked for in place of
// the predefined one.
LSTATUS WINAPI RegOpenCurrentUser(REGSAM samDesired, PHKEY phkResult) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    return RegOpenKeyExW(HKEY_CURRENT_USER, nullptr, 0, samDesired, phkResult);
}

// The caller's byte count is ignored; setDefault measures the text.
LSTATUS WINAPI RegSetValueW(HKEY hKey, LPCWSTR lpSubKey, DWORD dwType, LPCWSTR lpData, DWORD) {
    return setDefault(hKey, lpSubKey, dwType, lpData);
}

LSTATUS WINAPI RegSetValueA(HKEY hKey, LPCSTR lpSubKey, DWORD dwType, LPCSTR lpData, DWORD) {
    return setDefault(hKey, lpSubKey, dwType, lpData);
}

LSTATUS WINAPI RegQueryValueW(HKEY hKey, LPCWSTR lpSubKey, LPWSTR lpData, PLONG lpcbData) {
    return queryDefault(hKey, lpSubKey, lpData, lpcbData);
}

LSTATUS WINAPI RegQueryValueA(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, PLONG lpcbData) {
    return queryDefault(hKey, lpSubKey, lpData, lpcbData);
}

} // extern "C"
