#pragma once
// Registry access in the application's one search order: the current user's
// key, then the local machine's key (or the branding key for branded reads),
// then the display driver's class key of the first adapter. Writes go to the
// current user's hive.
#include <windows.h>

#include <string>

namespace Utilities {

bool ReadRegistryString(LPCWSTR key, LPCWSTR name, WCHAR* buffer, DWORD bytes, bool branding);
bool ReadRegistryStringMachine(LPCWSTR key, LPCWSTR name, WCHAR* buffer, DWORD bytes, bool branding);
bool ReadRegistryStringUser(LPCWSTR key, LPCWSTR name, WCHAR* buffer, DWORD bytes);
bool ReadRegistryDword(LPCWSTR key, LPCWSTR name, DWORD* value, bool branding);
bool ReadRegistryDwordMachine(LPCWSTR key, LPCWSTR name, DWORD* value, DWORD bytes, bool branding);
bool ReadRegistryDwordUser(LPCWSTR key, LPCWSTR name, DWORD* value, DWORD bytes);
bool ReadRegistryDwordDriver(LPCWSTR name, DWORD* value, DWORD bytes);
bool ReadDriverRegistryValue(LPCWSTR name, void* buffer, DWORD bytes);

bool WriteRegistryString(LPCWSTR key, LPCWSTR name, LPCWSTR value);
bool WriteRegistryDword(LPCWSTR key, LPCWSTR name, DWORD value);
bool DeleteRegistryValue(LPCWSTR key, LPCWSTR name);

// The display driver's class key path below HKEY_LOCAL_MACHINE, resolved
// through the display library; empty while it cannot be resolved.
std::u16string DriverClassKey();

}  // namespace Utilities
