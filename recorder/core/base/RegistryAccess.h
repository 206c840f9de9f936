#pragma once
// The host's registry access: the current user's key, the local machine's
// key, and the display driver's own key (of the first adapter the display
// library reports). String readers add no terminator: callers pass zeroed
// buffers.
#include <map>
#include <string>

#include <windows.h>

namespace Utilities {

extern const char16_t* const kRecorderKey; // SOFTWARE\Qvx\DVR

bool ReadRegistryStringUser(const char16_t* keyPath, const char16_t* name, char16_t* buffer, DWORD bytes);
bool ReadRegistryStringMachine(const char16_t* keyPath, const char16_t* name, char16_t* buffer, DWORD bytes);
bool ReadRegistryStringDriver(const char16_t* name, char16_t* buffer, DWORD bytes);
bool ReadRegistryBinaryRecorderUser(const char16_t* name, BYTE* buffer520, DWORD* size);
bool ReadRegistryBinaryRecorderMachine(const char16_t* name, BYTE* buffer520, DWORD* size);
bool ReadRegistryBinaryDriver(const char16_t* name, BYTE* buffer520, DWORD* size);
bool ReadRegistryDwordUser(const char16_t* keyPath, const char16_t* name, DWORD* value);
bool ReadRegistryDwordMachine(const char16_t* keyPath, const char16_t* name, DWORD* value);
bool ReadRegistryDwordDriver(const char16_t* name, DWORD* value);
// The host's order for a setting: the current user's key, the local
// machine's key, then the driver key; the first value found wins.
bool ReadRegistryDwordFirstFound(const char16_t* keyPath, const char16_t* name, DWORD* value);
bool WriteRegistryStringRecorder(const char16_t* name, const char16_t* data, DWORD bytes);
bool WriteRegistryDwordRecorder(const char16_t* name, const DWORD* value);
bool DeleteRegistryTree(const char16_t* subkey);
bool ReadEncoderOverrides(std::map<std::u16string, std::u16string>* overrides);
bool ResolveDriverRegistryKey();
// Tests: the driver key is resolved once per process; a test that changes
// the machine's adapters resolves it anew.
void ForgetDriverRegistryKeyForTesting();

// The same type rules on a key the caller keeps open (the settings store
// re-reads its whole key after each change and opens it once for that).
bool ReadRegistryStringFromKey(HKEY key, const char16_t* name, char16_t* buffer, DWORD bytes);
bool ReadRegistryDwordFromKey(HKEY key, const char16_t* name, DWORD* value);

} // namespace Utilities
