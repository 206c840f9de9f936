// The narrow registry functions: 8-bit text is UTF-8 here. Names convert on
// the way in and out; string values (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ)
// are stored as UTF-16 like the wide forms store them and convert too, so
// both forms see the same data.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/Wide.h"
#include "win32/errors.h"
#include "win32/registry.h"

using namespace win32;

namespace {

// Keeps the converted copy of a narrow argument alive while a wide call uses it. The pointer from
// get() is good only as long as the object: a temporary in an argument list lasts until the whole
// call expression ends, so it may be passed on but not stored.
class WideArg {
public:
    explicit WideArg(const char* text) {
        if (text) text_ = Widen(text);
    }
    const WCHAR* get() const { return text_ ? text_->c_str() : nullptr; }

private:
    // Empty optional stands for a null argument, which must not turn into an empty string:
    // RegDeleteKeyExW, for one, refuses null but takes "" as the handle's own key.
    std::optional<std::u16string> text_;
};

bool IsString(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Converts by size, not up to a terminator, so the zeros between and after the strings of a
// REG_MULTI_SZ are part of the text handed to Widen. The result has its own byte count: "ab" with
// its terminator goes in as 3 bytes and comes out as 6.
std::vector<BYTE> ToWide(DWORD type, const BYTE* data, DWORD size) {
    if (!IsString(type)) return std::vector<BYTE>(data, data + size);
    const std::u16string wide = Widen(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto* bytes = reinterpret_cast<const BYTE*>(wide.data());
    return std::vector<BYTE>(bytes, bytes + wide.size() * sizeof(WCHAR));
}

std::vector<BYTE> ToNarrow(DWORD type, std::vector<BYTE> data) {
    if (!IsString(type)) return data;
    // Whole UTF-16 units only: 5 stored bytes give 2 units and the odd last byte is dropped. The
    // bytes are copied into a string rather than read in place, since a byte vector does not
    // promise the type Narrow needs.
    std::u16string wide(data.size() / sizeof(WCHAR), u'\0');
    if (!wide.empty()) std::memcpy(wide.data(), data.data(), wide.size() * sizeof(WCHAR));
    const std::string narrow = Narrow(wide);
    return std::vector<BYTE>(narrow.begin(), narrow.end());
}

// Hands converted data out the way the wide calls do: a size query without
// a buffer, ERROR_MORE_DATA with the needed size when it is short.
LONG CopyOut(const std::vector<BYTE>& data, BYTE* buffer, DWORD* size) {
    LONG result = ERROR_SUCCESS;
    if (buffer) {
        // With a buffer, `size` must not be null; the callers refuse that pairing before they read
        // anything. A short buffer is left untouched.
        if (*size < data.size())
            result = ERROR_MORE_DATA;
        else if (!data.empty())
            std::memcpy(buffer, data.data(), data.size());
    }
    // Written last, because until here it still holds the capacity to compare with.
    if (size) *size = static_cast<DWORD>(data.size());
    return result;
}

// Lengths are UTF-8 bytes. On entry the count must include room for the terminator, on return it
// leaves it out: "abc" needs 4 and reports 3. When it is too short, both buffer and count stay as
// they were.
LONG CopyName(const std::u16string& wide, char* buffer, DWORD* chars) {
    const std::string name = Narrow(wide);
    if (name.size() + 1 > *chars) return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *chars = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Reads a value in full through a wide call that takes (type, data, size);
// the value may grow between the size query and the read.
template <class Read> LONG ReadAll(Read read, DWORD* type, std::vector<BYTE>* data) {
    DWORD size = 0;
    for (;;) {
        // A null buffer asks for the size alone. An error here ends the loop, so only the second
        // read can cause another round.
        if (LONG r = read(type, nullptr, &size)) return r;
        data->resize(size);
        LONG r = read(type, data->data(), &size);
        if (r == ERROR_MORE_DATA) continue;
        if (r) return r;
        // The value may also have shrunk since the size query; this cuts the vector to what the
        // read delivered.
        data->resize(size);
        return ERROR_SUCCESS;
    }
}

} // namespace

extern "C" {

LSTATUS WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                               REGSAM samDesired, const SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult,
                               LPDWORD lpdwDisposition) {
    WideArg subKey(lpSubKey), className(lpClass);
    // The wide form takes the class as a non-const pointer, which WideArg does not give, hence
    // this writable copy. A null class is still passed on as null.
    std::u16string classText = className.get() ? className.get() : u"";
    return RegCreateKeyExW(hKey, subKey.get(), Reserved, className.get() ? classText.data() : nullptr, dwOptions,
                           samDesired, lpSecurityAttributes, phkResult, lpdwDisposition);
}

LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
    return RegOpenKeyExW(hKey, WideArg(lpSubKey).get(), ulOptions, samDesired, phkResult);
}

// The value is read whole even for a size query, because its UTF-8 size is known only after
// conversion: "abc" with its terminator is stored as 8 bytes, but the caller is told 4.
LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                                LPDWORD lpcbData) {
    if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    WideArg name(lpValueName);
    DWORD type = 0;
    std::vector<BYTE> data;
    LONG r = ReadAll([&](DWORD* t, BYTE* d, DWORD* s) { return RegQueryValueExW(hKey, name.get(), nullptr, t, d, s); },
                     &type, &data);
    if (r) return r;
    if (lpType) *lpType = type;
    return CopyOut(ToNarrow(type, std::move(data)), lpData, lpcbData);
}

LSTATUS WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                              DWORD cbData) {
    // Has to be checked before converting: a null pointer becomes an empty vector below, so the
    // wide call would see size 0 and store an empty value instead of refusing.
    if (!lpData && cbData) return ERROR_NOACCESS;
    const std::vector<BYTE> data = lpData ? ToWide(dwType, lpData, cbData) : std::vector<BYTE>();
    return RegSetValueExW(hKey, WideArg(lpValueName).get(), Reserved, dwType, data.data(),
                          static_cast<DWORD>(data.size()));
}

LSTATUS WINAPI RegSetKeyValueA(HKEY hKey, LPCSTR lpSubKey, LPCSTR lpValueName, DWORD dwType, LPCVOID lpData,
                               DWORD cbData) {
    if (!lpData && cbData) return ERROR_NOACCESS;
    // The wide call gets the size of the converted data, never cbData, which counts the narrow
    // bytes.
    const std::vector<BYTE> data =
        lpData ? ToWide(dwType, static_cast<const BYTE*>(lpData), cbData) : std::vector<BYTE>();
    return RegSetKeyValueW(hKey, WideArg(lpSubKey).get(), WideArg(lpValueName).get(), dwType, data.data(),
                           static_cast<DWORD>(data.size()));
}

LSTATUS WINAPI RegGetValueA(HKEY hkey, LPCSTR lpSubKey, LPCSTR lpValue, DWORD dwFlags, LPDWORD pdwType, PVOID pvData,
                            LPDWORD pcbData) {
    if (pvData && !pcbData) return ERROR_INVALID_PARAMETER;
    // Noted before CopyOut replaces *pcbData with the needed size. If a 10-byte value meets a
    // 4-byte buffer, `finish` must clear 4 bytes; using the updated count would write past the
    // end.
    const DWORD capacity = pcbData ? *pcbData : 0;
    auto finish = [&](LONG result) {
        if (result != ERROR_SUCCESS && (dwFlags & RRF_ZEROONFAILURE) && pvData) std::memset(pvData, 0, capacity);
        return result;
    };
    WideArg subKey(lpSubKey), value(lpValue);
    // The wide call only sees the temporary vector, so zeroing there would not reach the caller's
    // buffer. `finish` does it instead, and also covers a failure that shows up only after
    // conversion.
    const DWORD flags = dwFlags & ~RRF_ZEROONFAILURE;
    DWORD type = 0;
    std::vector<BYTE> data;
    LONG r = ReadAll(
        [&](DWORD* t, BYTE* d, DWORD* s) { return RegGetValueW(hkey, subKey.get(), value.get(), flags, t, d, s); },
        &type, &data);
    if (r) return finish(r);
    if (pdwType) *pdwType = type;
    return finish(CopyOut(ToNarrow(type, std::move(data)), static_cast<BYTE*>(pvData), pcbData));
}

LSTATUS WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    return RegDeleteValueW(hKey, WideArg(lpValueName).get());
}

LSTATUS WINAPI RegDeleteKeyValueA(HKEY hKey, LPCSTR lpSubKey, LPCSTR lpValueName) {
    return RegDeleteKeyValueW(hKey, WideArg(lpSubKey).get(), WideArg(lpValueName).get());
}

LSTATUS WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) { return RegDeleteKeyW(hKey, WideArg(lpSubKey).get()); }

LSTATUS WINAPI RegDeleteKeyExA(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, DWORD Reserved) {
    return RegDeleteKeyExW(hKey, WideArg(lpSubKey).get(), samDesired, Reserved);
}

LSTATUS WINAPI RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey) { return RegDeleteTreeW(hKey, WideArg(lpSubKey).get()); }

LSTATUS WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                             LPSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    if (!lpName || !lpcchName || lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
    // Room for a key name of 255 units and its terminator. The class buffer stays empty when no
    // class is asked for.
    std::u16string name(256, u'\0'), className(lpClass ? 256 : 0, u'\0');
    for (;;) {
        DWORD nameChars = static_cast<DWORD>(name.size());
        DWORD classChars = static_cast<DWORD>(className.size());
        LONG r = RegEnumKeyExW(hKey, dwIndex, name.data(), &nameChars, nullptr, lpClass ? className.data() : nullptr,
                               lpClass ? &classChars : nullptr, lpftLastWriteTime);
        // ERROR_MORE_DATA does not tell which buffer was short or by how much, so the class buffer
        // grows blindly: 256, 1024, 4096, 16384, 65536 units. At 65536 the error goes to the
        // caller, which also keeps the loop finite.
        if (r == ERROR_MORE_DATA && lpClass && className.size() < (1u << 16)) {
            className.resize(className.size() * 4);
            continue;
        }
        if (r) return r;
        // Cut to the reported length, or the unused zeros of the buffer would be converted as part
        // of the name.
        name.resize(nameChars);
        className.resize(lpClass ? classChars : 0);
        break;
    }
    if (LONG r = CopyName(name, lpName, lpcchName)) return r;
    return lpClass ? CopyName(className, lpClass, lpcchClass) : ERROR_SUCCESS;
}

LSTATUS WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                             LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    std::u16string name(16384, u'\0');
    DWORD type = 0;
    std::vector<BYTE> data;
    LONG r = ReadAll(
        [&](DWORD* t, BYTE* d, DWORD* s) {
            // ReadAll calls this at least twice, and a success cuts the name to its length.
            // Without restoring the full buffer, a name "abc" would offer 3 units to the second
            // call, which needs 4 and would fail with ERROR_MORE_DATA.
            name.assign(16384, u'\0');
            DWORD chars = static_cast<DWORD>(name.size());
            LONG result = RegEnumValueW(hKey, dwIndex, name.data(), &chars, nullptr, t, d, s);
            if (result == ERROR_SUCCESS) name.resize(chars);
            return result;
        },
        &type, &data);
    if (r) return r;
    if (LONG n = CopyName(name, lpValueName, lpcchValueName)) return n;
    if (lpType) *lpType = type;
    return CopyOut(ToNarrow(type, std::move(data)), lpData, lpcbData);
}

LSTATUS WINAPI RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                                LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                                LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                                PFILETIME lpftLastWriteTime) {
    if (lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
    DWORD classChars = 0;
    // The first call fills in everything but the class text and asks for the length of that text.
    // The second call passes null for the other results, so they come from one reading of the key.
    LONG r =
        RegQueryInfoKeyW(hKey, nullptr, &classChars, nullptr, lpcSubKeys, lpcbMaxSubKeyLen, lpcbMaxClassLen, lpcValues,
                         lpcbMaxValueNameLen, lpcbMaxValueLen, lpcbSecurityDescriptor, lpftLastWriteTime);
    if (r || !lpcchClass) return r;
    std::u16string className(classChars + 1, u'\0');
    DWORD chars = classChars + 1;
    if ((r = RegQueryInfoKeyW(hKey, className.data(), &chars, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr)))
        return r;
    className.resize(chars);
    // A length query still needs the text itself, since the UTF-8 length cannot be derived from
    // the count of UTF-16 units.
    if (!lpClass) {
        *lpcchClass = static_cast<DWORD>(Narrow(className).size());
        return ERROR_SUCCESS;
    }
    r = CopyName(className, lpClass, lpcchClass);
    // CopyName leaves the count alone when the buffer is short; here the caller is told the
    // length, without the terminator, so it must add one for its next buffer.
    if (r) *lpcchClass = static_cast<DWORD>(Narrow(className).size());
    return r;
}

} // extern "C"
