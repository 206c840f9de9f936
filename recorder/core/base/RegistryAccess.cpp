#include "core/base/RegistryAccess.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/base/DisplayLibrary.h"

namespace Utilities {

const char16_t* const kRecorderKey = u"SOFTWARE\\Qvx\\DVR";

namespace {

std::mutex g_driverKeyMutex;
bool g_driverKeyResolved = false;
std::u16string g_driverKey;

bool ReadValue(HKEY root, const char16_t* keyPath, const char16_t* name, DWORD* type, BYTE* buffer, DWORD* bytes) {
    if (!keyPath || !name) return false;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, keyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    LSTATUS status = RegQueryValueExW(key, name, nullptr, type, buffer, bytes);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool DriverKey(std::u16string* path) {
    if (!ResolveDriverRegistryKey()) return false;
    std::lock_guard<std::mutex> guard(g_driverKeyMutex);
    *path = g_driverKey;
    return true;
}

bool ReadString(HKEY root, const char16_t* keyPath, const char16_t* name, char16_t* buffer, DWORD bytes) {
    if (!buffer) return false;
    DWORD type = 0;
    DWORD size = bytes;
    return ReadValue(root, keyPath, name, &type, reinterpret_cast<BYTE*>(buffer), &size) && type == REG_SZ;
}

bool ReadDword(HKEY root, const char16_t* keyPath, const char16_t* name, DWORD* value) {
    if (!value) return false;
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof(data);
    if (!ReadValue(root, keyPath, name, &type, reinterpret_cast<BYTE*>(&data), &size) || type != REG_DWORD ||
        size != sizeof(data)) {
        return false;
    }
    *value = data;
    return true;
}

bool ReadBinary(HKEY root, const char16_t* keyPath, const char16_t* name, BYTE* buffer, DWORD* size) {
    if (!buffer) return false;
    DWORD type = 0;
    DWORD bytes = 520;
    if (!ReadValue(root, keyPath, name, &type, buffer, &bytes) || type != REG_BINARY) return false;
    if (size) *size = bytes;
    return true;
}

} // namespace

bool ReadRegistryStringFromKey(HKEY key, const char16_t* name, char16_t* buffer, DWORD bytes) {
    if (!key || !name || !buffer) return false;
    DWORD type = 0;
    DWORD size = bytes;
    return RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS &&
           type == REG_SZ;
}

bool ReadRegistryDwordFromKey(HKEY key, const char16_t* name, DWORD* value) {
    if (!key || !name || !value) return false;
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof(data);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(data)) {
        return false;
    }
    *value = data;
    return true;
}

bool ReadRegistryStringUser(const char16_t* keyPath, const char16_t* name, char16_t* buffer, DWORD bytes) {
    return ReadString(HKEY_CURRENT_USER, keyPath, name, buffer, bytes);
}

bool ReadRegistryStringMachine(const char16_t* keyPath, const char16_t* name, char16_t* buffer, DWORD bytes) {
    return ReadString(HKEY_LOCAL_MACHINE, keyPath, name, buffer, bytes);
}

bool ReadRegistryStringDriver(const char16_t* name, char16_t* buffer, DWORD bytes) {
    std::u16string path;
    if (!name || !buffer || !DriverKey(&path)) return false;
    DWORD type = 0;
    DWORD size = bytes;
    return ReadValue(HKEY_LOCAL_MACHINE, path.c_str(), name, &type, reinterpret_cast<BYTE*>(buffer), &size);
}

bool ReadRegistryBinaryRecorderUser(const char16_t* name, BYTE* buffer, DWORD* size) {
    return ReadBinary(HKEY_CURRENT_USER, kRecorderKey, name, buffer, size);
}

bool ReadRegistryBinaryRecorderMachine(const char16_t* name, BYTE* buffer, DWORD* size) {
    return ReadBinary(HKEY_LOCAL_MACHINE, kRecorderKey, name, buffer, size);
}

bool ReadRegistryBinaryDriver(const char16_t* name, BYTE* buffer, DWORD* size) {
    std::u16string path;
    if (!name || !DriverKey(&path)) return false;
    return ReadBinary(HKEY_LOCAL_MACHINE, path.c_str(), name, buffer, size);
}

bool ReadRegistryDwordUser(const char16_t* keyPath, const char16_t* name, DWORD* value) {
    return ReadDword(HKEY_CURRENT_USER, keyPath, name, value);
}

bool ReadRegistryDwordMachine(const char16_t* keyPath, const char16_t* name, DWORD* value) {
    return ReadDword(HKEY_LOCAL_MACHINE, keyPath, name, value);
}

bool ReadRegistryDwordDriver(const char16_t* name, DWORD* value) {
    std::u16string path;
    if (!name || !DriverKey(&path)) return false;
    return ReadDword(HKEY_LOCAL_MACHINE, path.c_str(), name, value);
}

bool ReadRegistryDwordFirstFound(const char16_t* keyPath, const char16_t* name, DWORD* value) {
    return ReadRegistryDwordUser(keyPath, name, value) || ReadRegistryDwordMachine(keyPath, name, value) ||
           ReadRegistryDwordDriver(name, value);
}

namespace {

bool WriteRecorderValue(const char16_t* name, DWORD type, const BYTE* data, DWORD bytes) {
    if (!name) return false;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kRecorderKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    LSTATUS status = RegSetValueExW(key, name, 0, type, data, bytes);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

} // namespace

bool WriteRegistryStringRecorder(const char16_t* name, const char16_t* data, DWORD bytes) {
    if (!data) return false;
    return WriteRecorderValue(name, REG_SZ, reinterpret_cast<const BYTE*>(data), bytes);
}

bool WriteRegistryDwordRecorder(const char16_t* name, const DWORD* value) {
    if (!value) return false;
    return WriteRecorderValue(name, REG_DWORD, reinterpret_cast<const BYTE*>(value), sizeof(DWORD));
}

bool DeleteRegistryTree(const char16_t* subkey) {
    if (!subkey) return false;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRecorderKey, 0, DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS) {
        return false;
    }
    // A missing subkey must fail; the tree deletion alone would not say so.
    HKEY probe = nullptr;
    bool exists = RegOpenKeyExW(key, subkey, 0, KEY_QUERY_VALUE, &probe) == ERROR_SUCCESS;
    if (probe) RegCloseKey(probe);
    LSTATUS status = exists ? RegDeleteTreeW(key, subkey) : ERROR_FILE_NOT_FOUND;
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool ReadEncoderOverrides(std::map<std::u16string, std::u16string>* overrides) {
    const char16_t* const encoderKey = u"SOFTWARE\\Qvx\\DVR\\Encoder";
    HKEY key = nullptr;
    if (!overrides || RegOpenKeyExW(HKEY_CURRENT_USER, encoderKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return true;
    DWORD count = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                         nullptr) != ERROR_SUCCESS) {
        RegCloseKey(key);
        return true;
    }
    for (DWORD i = 0; i < count; ++i) {
        char16_t name[260] = {};
        DWORD nameLength = 260;
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) continue;
        char16_t text[261] = {};
        bool found =
            (ReadRegistryStringUser(encoderKey, name, text, 520) && text[0]) ||
            (std::memset(text, 0, sizeof(text)), ReadRegistryStringMachine(encoderKey, name, text, 520) && text[0]) ||
            (std::memset(text, 0, sizeof(text)), ReadRegistryStringDriver(name, text, 520) && text[0]);
        if (found) (*overrides)[name] = text;
    }
    RegCloseKey(key);
    return true;
}

void ForgetDriverRegistryKeyForTesting() {
    std::lock_guard<std::mutex> guard(g_driverKeyMutex);
    g_driverKeyResolved = false;
    g_driverKey.clear();
}

bool ResolveDriverRegistryKey() {
    std::lock_guard<std::mutex> guard(g_driverKeyMutex);
    if (g_driverKeyResolved) return true;
    using Core::DisplayLibrary;
    void* context = DisplayLibrary::GetRefreshedContext();
    auto x4 =
        reinterpret_cast<DisplayLibrary::AdapterInfoFn>(DisplayLibrary::GetEntryPoint(DisplayLibrary::kAdapterInfoX4));
    auto x3 =
        reinterpret_cast<DisplayLibrary::AdapterInfoFn>(DisplayLibrary::GetEntryPoint(DisplayLibrary::kAdapterInfoX3));
    auto query = x4 ? x4 : x3;
    if (!query) return false;
    int count = 0;
    void* records = nullptr;
    if (query(context, -1, &count, &records) != 0 || !records || count <= 0) {
        std::free(records);
        return false;
    }
    const char* path = static_cast<const char*>(records) + Core::kAdapterInfoDriverPath;
    std::u16string wide;
    for (size_t i = 0; i < 256 && path[i]; ++i) wide.push_back(static_cast<unsigned char>(path[i]));
    std::free(records);
    g_driverKey = wide;
    g_driverKeyResolved = true;
    return true;
}

} // namespace Utilities
