#pragma once
// Registry access in the application's one search order: the current user's
// key, then the local machine's key (or the branding key for branded reads),
// then the display driver's class key of the first adapter. Writes go to the
// current user's hive.
#include <windows.h>

#include <QString>

#include <map>
#include <string>
#include <vector>

namespace Utilities {

bool ReadRegistryString(LPCWSTR key, LPCWSTR name, WCHAR* buffer, DWORD bytes, bool branding);
bool ReadRegistryStringMachine(LPCWSTR key, LPCWSTR name, WCHAR* buffer, DWORD bytes, bool branding);
bool ReadRegistryStringUser(LPCWSTR key, LPCWSTR name, WCHAR* buffer, DWORD bytes);
bool ReadRegistryDword(LPCWSTR key, LPCWSTR name, DWORD* value, bool branding);
bool ReadRegistryDwordMachine(LPCWSTR key, LPCWSTR name, DWORD* value, DWORD bytes, bool branding);
bool ReadRegistryDwordUser(LPCWSTR key, LPCWSTR name, DWORD* value, DWORD bytes);
bool ReadRegistryDwordDriver(LPCWSTR name, DWORD* value, DWORD bytes);
bool ReadDriverRegistryValue(LPCWSTR name, void* buffer, DWORD bytes);
// As ReadRegistryString without branding, into a 520-byte buffer.
bool ReadRegistryQString(LPCWSTR key, LPCWSTR name, QString* text);
bool ReadRegistryBinaryUser(LPCWSTR key, LPCWSTR name, void* buffer, DWORD* bytes);
bool ReadRegistryBinaryMachine(LPCWSTR key, LPCWSTR name, void* buffer, DWORD* bytes);
bool ReadRegistryBinaryDriver(LPCWSTR name, void* buffer, DWORD* bytes);
// A text kept encrypted (REG_BINARY of at most 1024 bytes) under the current
// user, the local machine or the driver key; false unless it decrypts and,
// with its terminating zero, fits into `chars` characters.
bool ReadProtectedRegistryString(LPCWSTR key, LPCWSTR name, WCHAR* text, DWORD chars);
// Every non-empty text value of the key, by name with ASCII letters lower-cased,
// each read in the search order user, machine, driver key. True once a key
// path is given, whether or not the key exists.
bool ReadRegistryValues(HKEY hive, LPCWSTR key, std::map<std::u16string, std::u16string>* values);

bool WriteRegistryString(LPCWSTR key, LPCWSTR name, LPCWSTR value);
// At most 259 characters; a longer text is refused and nothing is written.
bool WriteRegistryQString(LPCWSTR key, LPCWSTR name, const QString& text);
bool WriteRegistryDword(LPCWSTR key, LPCWSTR name, DWORD value);
bool WriteRegistryInt(LPCWSTR key, LPCWSTR name, int value);
bool WriteRegistryBinary(LPCWSTR key, LPCWSTR name, const void* data, DWORD bytes);
// Encrypts the text for the current user and writes it as REG_BINARY; nothing
// is written when encryption fails.
bool WriteProtectedRegistryString(LPCWSTR key, LPCWSTR name, const std::wstring& text);
bool DeleteRegistryValue(LPCWSTR key, LPCWSTR name);
bool DeleteRegistryTree(LPCWSTR key, LPCWSTR subkey);
bool FlushRegistryKey(HKEY key);
// RegCreateKeyExW as it is, except that a null sub-key name creates nothing:
// ERROR_INVALID_PARAMETER, and *result is left as it was.
LSTATUS CreateRegistryKey(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM access,
                          LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);

// Appends the names of the key's direct sub-keys; false when the key cannot
// be opened or a step fails (the names found so far stay appended).
bool EnumRegistrySubKeys(HKEY hive, LPCWSTR key, std::vector<std::u16string>* names);
// The key's last write time as a file time; 0 when it cannot be had.
uint64_t GetRegistryKeyWriteTime(HKEY hive, LPCWSTR key);
bool RegistryKeyExists(HKEY hive, LPCWSTR key);

// The display driver's class key path below HKEY_LOCAL_MACHINE, resolved
// through the display library; empty while it cannot be resolved.
std::u16string DriverClassKey();

} // namespace Utilities
