#pragma once
// The hook library loaded by name, as the loader outside the system does.
#include <gtest/gtest.h>

#include <string>

#include "windows.h"

struct HookLibrary {
    HMODULE module = nullptr;
    int32_t (*init)() = nullptr;
    void (*terminate)() = nullptr;

    HookLibrary() {
        module = LoadLibraryW(u"kinrechook32.dll");
        if (!module) return;
        init = reinterpret_cast<int32_t (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "Init")));
        terminate = reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "Terminate")));
    }
    ~HookLibrary() {
        if (module) FreeLibrary(module);
    }
    bool Loaded() const { return module && init && terminate; }
};

inline std::u16string WithPid(const char* prefix) {
    char text[64];
    std::snprintf(text, sizeof text, "%s%X", prefix, static_cast<unsigned>(GetCurrentProcessId()));
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

inline const WCHAR* IdsKey() { return u"SOFTWARE\\Qvx\\DVR\\IDs"; }

inline bool SetHookEventExists() {
    HANDLE e = OpenEventW(SYNCHRONIZE, FALSE, WithPid("QvxSetHookE_").c_str());
    if (!e) return false;
    CloseHandle(e);
    return true;
}

// The value's text, or nullopt-like "<none>" when it is absent.
inline std::u16string ReadId(const std::u16string& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, IdsKey(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return u"<no key>";
    WCHAR text[256] = {};
    DWORD size = sizeof text - sizeof(WCHAR);
    DWORD type = 0;
    LSTATUS rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return u"<none>";
    if (type != REG_SZ) return u"<not text>";
    return std::u16string(text);
}

inline void CreateIdsKey() {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, IdsKey(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}
