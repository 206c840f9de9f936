/*
 * Writes test values through a call that creates missing keys itself, and clears the recorder's
 * keys between tests.
 */
#pragma once
// Small registry writers for the recorder's tests.
#include <cstring>
#include <string>

#include <windows.h>

namespace recordertest {

inline void SetDword(HKEY root, const char16_t* key, const char16_t* name, DWORD value) {
    RegSetKeyValueW(root, key, name, REG_DWORD, &value, sizeof(value));
}

inline void SetText(HKEY root, const char16_t* key, const char16_t* name, const std::u16string& text,
                    DWORD type = REG_SZ) {
    // The size is in bytes and includes the terminator: "abc" is stored as 8.
    RegSetKeyValueW(root, key, name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

inline void ClearRecorderKeys() {
    // Removes subkeys such as Encoder too.
    RegDeleteTreeW(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\DVR");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Qvx\\DVR");
}

} // namespace recordertest
