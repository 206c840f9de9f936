#pragma once
// Reads the driver's settings below the adapter's registry key, by name and
// key index: from an in-memory copy of six settings keys (cached mode) or
// one value at a time through the kernel driver (direct mode).
#include "core/CoreSettings.h"
#include "core/Result.h"

#include <cstdint>

namespace Wddm {

class Adapter;
class Platform;

inline constexpr uint32_t RegistryTextSize = 512;
inline constexpr uint32_t RegistrySettingsKeyCount = 6;

struct RegistryValuePair {
    char name[RegistryTextSize];
    char text[RegistryTextSize];
    RegistryValuePair* next;
    RegistryValuePair* prev;
};

struct RegistryValueList {
    char path[RegistryTextSize];
    uint32_t count;
    RegistryValuePair* front;
};

struct RegistryValueCache {
    char adapterKeyPath[RegistryTextSize];
    char clientSubkey[RegistryTextSize];
    RegistryValueList* lists[RegistrySettingsKeyCount];
};

// True when a name of the given length (terminator included in the
// comparison) ends in "_DEF", "_SET", "_TBL" or "_NA".
bool IsSkippedValueName(uint32_t length, const char* name);

class RegistryReader {
public:
    // 0, -4 (no memory) or -3 (the adapter key failed to open); the out
    // pointer is null on failure.
    static ::Platform::Result Create(Platform* platform, const char* adapterKeyPath, const char* clientSubkey,
                                     RegistryReader** reader, bool direct, const Adapter* adapter);
    // Frees the reader made by Create.
    static void Destroy(RegistryReader* reader);

    // True when found and written to out; out keeps its contents otherwise.
    bool ReadSetting(const char* name, ::Platform::SettingType type, void* out, uint32_t keyIndex, bool direct,
                     uint32_t size) const;
    // 0 text obtained, 1 too large / not text / empty, -1 kernel failure.
    int32_t QueryRegistryValue(const char* valuePath, char text[RegistryTextSize], uint32_t registryType) const;
    void Release();
    bool IsValid() const { return valid_; }

private:
    RegistryReader(Platform* platform, const Adapter* adapter);
    long Init(const char* adapterKeyPath);
    long LoadRegistryKey(uint32_t keyIndex, const char* path);
    long EnumRegistryValues(RegistryValueList* list, void* key);
    long AddPair(RegistryValueList* list, const char* name, const char* text);
    void FreeLists();
    bool FindInList(uint32_t keyIndex, const char* name, char text[RegistryTextSize]) const;
    bool FindDirect(const char* name, uint32_t keyIndex, char text[RegistryTextSize]) const;

    RegistryValueCache* cache_ = nullptr;
    bool valid_ = true;
    Platform* platform_;
    char clientSubkey_[RegistryTextSize] = {};
    const Adapter* adapter_;
};

} // namespace Wddm
