#include "RegistryUtils.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "ComponentId.h"
#include "DisplayLibrary.h"
#include "Logger.h"
#include "ProtectedString.h"
#include "TextConvert.h"

namespace Utilities {

namespace {

const WCHAR kClassBase[] = u"SYSTEM\\ControlSet001\\Control\\Class\\";
const WCHAR kBrandingKey[] = u"SOFTWARE\\QvxBranding";
constexpr size_t kDriverPathOffset = 1056;

// The class key is shared by every thread; a DriverVersion read replaces it.
std::mutex g_classKeyMutex;
std::u16string g_classKey = kClassBase;
bool g_classKeyResolved = false;

bool ResolveDriverClassKey() {
    if (g_classKeyResolved) return true;
    typedef int (*AdapterInfoFn)(void*, int, int*, void**);
    void* fn = reinterpret_cast<void*>(Core::DisplayLibrary::Entry(Core::OxlEntry::Adapter_AdapterInfoX4_Get));
    if (!fn) fn = reinterpret_cast<void*>(Core::DisplayLibrary::Entry(Core::OxlEntry::Adapter_AdapterInfoX3_Get));
    if (!fn) return false;
    int count = 0;
    void* records = nullptr;
    int r = reinterpret_cast<AdapterInfoFn>(fn)(Core::DisplayLibrary::GetRefreshedContext(), -1, &count, &records);
    if (r == 0 && records && count > 0) {
        const char* ext = static_cast<const char*>(records) + kDriverPathOffset;
        std::u16string path = kClassBase;
        for (size_t i = 0; i < 256 && ext[i]; ++i) path += static_cast<char16_t>(static_cast<unsigned char>(ext[i]));
        g_classKey = path;
        g_classKeyResolved = true;
        Core::Logger::LogDebugStdString(Core::eventmanager_component, Utf8ToWide(Utf16ToUtf8(path)));
    }
    Core::DisplayLibrary::FreeBuffer(&records);
    return g_classKeyResolved;
}

// Reads one value of hive\key into buffer; accepts the listed types.
bool Query(HKEY hive, LPCWSTR key, LPCWSTR name, void* buffer, DWORD bytes, DWORD acceptedTypes, DWORD* type) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(hive, key, 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return false;
    DWORD size = bytes;
    DWORD t = REG_NONE;
    std::memset(buffer, 0, bytes);
    LSTATUS s = RegQueryValueExW(h, name, nullptr, &t, static_cast<BYTE*>(buffer), &size);
    RegCloseKey(h);
    if (s != ERROR_SUCCESS) {
        std::memset(buffer, 0, bytes);
        return false;
    }
    if (type) *type = t;
    if (acceptedTypes && !(acceptedTypes & (1u << t))) {
        std::memset(buffer, 0, bytes);
        return false;
    }
    return true;
}

bool QueryBinary(HKEY hive, LPCWSTR key, LPCWSTR name, void* buffer, DWORD* bytes) {
    if (!bytes) return false;
    HKEY h = nullptr;
    if (RegOpenKeyExW(hive, key, 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return false;
    DWORD size = *bytes;
    DWORD t = REG_NONE;
    LSTATUS s = RegQueryValueExW(h, name, nullptr, &t, static_cast<BYTE*>(buffer), &size);
    RegCloseKey(h);
    if (s != ERROR_SUCCESS || t != REG_BINARY) return false;
    *bytes = size;
    return true;
}

std::u16string CurrentClassKey() {
    std::lock_guard<std::mutex> guard(g_classKeyMutex);
    return ResolveDriverClassKey() ? g_classKey : std::u16string();
}

bool NonEmptyText(const WCHAR* buffer, DWORD bytes) { return bytes >= sizeof(WCHAR) && buffer[0] != 0; }

// Text buffers are always handed back terminated, even when the stored value
// filled them to the last byte.
void Terminate(WCHAR* buffer, DWORD bytes) {
    if (bytes >= sizeof(WCHAR)) buffer[bytes / sizeof(WCHAR) - 1] = 0;
}

} // namespace

std::u16string DriverClassKey() { return CurrentClassKey(); }

bool ReadDriverRegistryValue(LPCWSTR name, void* buffer, DWORD bytes) {
    std::u16string key;
    {
        std::lock_guard<std::mutex> guard(g_classKeyMutex);
        if (name && std::u16string_view(name) == u"DriverVersion") {
            g_classKey = kClassBase;
            g_classKeyResolved = false;
        }
        if (!ResolveDriverClassKey()) return false;
        key = g_classKey;
    }
    return Query(HKEY_LOCAL_MACHINE, key.c_str(), name, buffer, bytes, 0, nullptr);
}

bool ReadRegistryStringUser(LPCWSTR key, LPCWSTR name, WCHAR* buffer, DWORD bytes) {
    bool ok = Query(HKEY_CURRENT_USER, key, name, buffer, bytes, 1u << REG_SZ, nullptr);
    Terminate(buffer, bytes);
    return ok;
}

bool ReadRegistryStringMachine(LPCWSTR key, LPCWSTR name, WCHAR* buffer, DWORD bytes, bool branding) {
    LPCWSTR source = key;
    if (branding) {
        HKEY h = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kBrandingKey, 0, KEY_QUERY_VALUE, &h) == ERROR_SUCCESS) {
            RegCloseKey(h);
            source = kBrandingKey;
        }
    }
    bool ok = Query(HKEY_LOCAL_MACHINE, source, name, buffer, bytes, (1u << REG_SZ) | (1u << REG_EXPAND_SZ), nullptr);
    Terminate(buffer, bytes);
    return ok;
}

bool ReadRegistryString(LPCWSTR key, LPCWSTR name, WCHAR* buffer, DWORD bytes, bool branding) {
    if (key) {
        if (ReadRegistryStringUser(key, name, buffer, bytes) && NonEmptyText(buffer, bytes)) return true;
        if (ReadRegistryStringMachine(key, name, buffer, bytes, branding) && NonEmptyText(buffer, bytes)) return true;
    }
    bool ok = ReadDriverRegistryValue(name, buffer, bytes);
    Terminate(buffer, bytes);
    return ok;
}

bool ReadRegistryDwordUser(LPCWSTR key, LPCWSTR name, DWORD* value, DWORD bytes) {
    return Query(HKEY_CURRENT_USER, key, name, value, bytes, 1u << REG_DWORD, nullptr);
}

bool ReadRegistryDwordMachine(LPCWSTR key, LPCWSTR name, DWORD* value, DWORD bytes, bool branding) {
    LPCWSTR source = key;
    if (branding) {
        HKEY h = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kBrandingKey, 0, KEY_QUERY_VALUE, &h) == ERROR_SUCCESS) {
            RegCloseKey(h);
            source = kBrandingKey;
        }
    }
    return Query(HKEY_LOCAL_MACHINE, source, name, value, bytes, 1u << REG_DWORD, nullptr);
}

bool ReadRegistryDwordDriver(LPCWSTR name, DWORD* value, DWORD bytes) {
    std::u16string key = CurrentClassKey();
    if (key.empty()) return false;
    return Query(HKEY_LOCAL_MACHINE, key.c_str(), name, value, bytes, 1u << REG_DWORD, nullptr);
}

bool ReadRegistryDword(LPCWSTR key, LPCWSTR name, DWORD* value, bool branding) {
    DWORD v = 0;
    if (ReadRegistryDwordUser(key, name, &v, sizeof v) || ReadRegistryDwordMachine(key, name, &v, sizeof v, branding) ||
        ReadRegistryDwordDriver(name, &v, sizeof v)) {
        *value = v;
        return true;
    }
    return false;
}

bool WriteRegistryString(LPCWSTR key, LPCWSTR name, LPCWSTR value) {
    if (!value) return false;
    size_t len = std::char_traits<char16_t>::length(value);
    return RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_SZ, value,
                           static_cast<DWORD>((len + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}

bool WriteRegistryQString(LPCWSTR key, LPCWSTR name, const QString& text) {
    if (!key || !name || text.size() >= 260) return false;
    std::u16string value = text.toStdU16String();
    return RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_SZ, value.c_str(),
                           static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}

bool WriteRegistryInt(LPCWSTR key, LPCWSTR name, int value) {
    return WriteRegistryDword(key, name, static_cast<DWORD>(value));
}

bool WriteRegistryBinary(LPCWSTR key, LPCWSTR name, const void* data, DWORD bytes) {
    if (!key || !name) return false;
    return RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_BINARY, data, bytes) == ERROR_SUCCESS;
}

bool WriteProtectedRegistryString(LPCWSTR key, LPCWSTR name, const std::wstring& text) {
    uint8_t* block = nullptr;
    uint32_t size = 0;
    if (!ProtectStringData(text, &block, &size)) return false;
    bool ok = WriteRegistryBinary(key, name, block, size);
    std::free(block);
    return ok;
}

bool ReadProtectedRegistryString(LPCWSTR key, LPCWSTR name, WCHAR* text, DWORD chars) {
    if (!text || !chars) return false;
    uint8_t block[1024];
    DWORD size = sizeof block;
    if (!ReadRegistryBinaryUser(key, name, block, &size)) {
        size = sizeof block;
        if (!ReadRegistryBinaryMachine(key, name, block, &size)) {
            size = sizeof block;
            if (!ReadRegistryBinaryDriver(name, block, &size)) return false;
        }
    }
    std::u16string plain;
    bool ok = UnprotectStringData(block, size, &plain) && plain.size() + 1 <= chars;
    if (ok) std::memcpy(text, plain.c_str(), (plain.size() + 1) * sizeof(WCHAR));
    std::fill(plain.begin(), plain.end(), u'\0');
    std::memset(block, 0, sizeof block);
    return ok;
}

bool DeleteRegistryTree(LPCWSTR key, LPCWSTR subkey) {
    HKEY h = nullptr;
    if (!key || RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS) return false;
    bool ok = RegDeleteTreeW(h, subkey) == ERROR_SUCCESS;
    RegCloseKey(h);
    return ok;
}

bool FlushRegistryKey(HKEY key) { return RegFlushKey(key) == ERROR_SUCCESS; }

LSTATUS CreateRegistryKey(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM access,
                          LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition) {
    if (!subKey) return ERROR_INVALID_PARAMETER;
    return RegCreateKeyExW(key, subKey, reserved, keyClass, options, access, security, result, disposition);
}

bool ReadRegistryQString(LPCWSTR key, LPCWSTR name, QString* text) {
    WCHAR buffer[260] = {};
    if (!ReadRegistryString(key, name, buffer, sizeof buffer, false)) return false;
    if (text) *text = QString::fromStdU16String(buffer);
    return true;
}

bool ReadRegistryBinaryUser(LPCWSTR key, LPCWSTR name, void* buffer, DWORD* bytes) {
    return key && name && QueryBinary(HKEY_CURRENT_USER, key, name, buffer, bytes);
}

bool ReadRegistryBinaryMachine(LPCWSTR key, LPCWSTR name, void* buffer, DWORD* bytes) {
    return key && name && QueryBinary(HKEY_LOCAL_MACHINE, key, name, buffer, bytes);
}

bool ReadRegistryBinaryDriver(LPCWSTR name, void* buffer, DWORD* bytes) {
    std::u16string key = CurrentClassKey();
    return name && !key.empty() && QueryBinary(HKEY_LOCAL_MACHINE, key.c_str(), name, buffer, bytes);
}

bool ReadRegistryValues(HKEY hive, LPCWSTR key, std::map<std::u16string, std::u16string>* values) {
    if (!key || !values) return false;
    HKEY h = nullptr;
    if (RegOpenKeyExW(hive, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return true;
    for (DWORD i = 0;; ++i) {
        WCHAR name[260] = {};
        DWORD chars = 260;
        if (RegEnumValueW(h, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        WCHAR text[260] = {};
        if (!ReadRegistryString(key, name, text, sizeof text, false) || !text[0]) continue;
        std::u16string lower(name);
        for (char16_t& c : lower)
            if (c < 0x80) c = static_cast<char16_t>(std::tolower(static_cast<int>(c)));
        (*values)[lower] = text;
    }
    RegCloseKey(h);
    return true;
}

bool EnumRegistrySubKeys(HKEY hive, LPCWSTR key, std::vector<std::u16string>* names) {
    HKEY h = nullptr;
    if (!names || RegOpenKeyExW(hive, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    bool ok = true;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256] = {};
        DWORD chars = 256;
        LSTATUS s = RegEnumKeyExW(h, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
        if (s == ERROR_NO_MORE_ITEMS) break;
        if (s != ERROR_SUCCESS) {
            ok = false;
            break;
        }
        names->emplace_back(name, chars);
    }
    RegCloseKey(h);
    return ok;
}

uint64_t GetRegistryKeyWriteTime(HKEY hive, LPCWSTR key) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(hive, key, 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return 0;
    FILETIME written = {};
    LSTATUS s = RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, &written);
    RegCloseKey(h);
    if (s != ERROR_SUCCESS) return 0;
    return (static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
}

bool RegistryKeyExists(HKEY hive, LPCWSTR key) {
    if (!key) return false;
    // Paths of 1024 characters or more are refused.
    size_t length = std::char_traits<char16_t>::length(key);
    if (length >= 1024) return false;
    HKEY h = nullptr;
    if (RegOpenKeyExW(hive, key, 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

bool WriteRegistryDword(LPCWSTR key, LPCWSTR name, DWORD value) {
    return RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_DWORD, &value, sizeof value) == ERROR_SUCCESS;
}

bool DeleteRegistryValue(LPCWSTR key, LPCWSTR name) {
    return RegDeleteKeyValueW(HKEY_CURRENT_USER, key, name) == ERROR_SUCCESS;
}

} // namespace Utilities
