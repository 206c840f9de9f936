#include "wddm/RegistryReader.h"

#include "core/AllocCallbacks.h"
#include "d3dkmthk.h"
#include "wddm/Adapter.h"
#include "wddm/Platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <windows.h>

namespace Wddm {

namespace {

constexpr long kOk = 0;
constexpr long kFail = static_cast<long>(0x80004005); // E_FAIL
constexpr long kOutOfMemory = static_cast<long>(0x8007000E); // E_OUTOFMEMORY
constexpr uint32_t kQueryOutputRoom = 1024;
constexpr uint32_t kBinaryLimit = 510;

struct KeyRow {
    const char* suffix; // null: the row is the UMD key or the adapter key itself
    bool umd;
};

// Rows of the settings keys, by key index.
constexpr KeyRow kRows[RegistrySettingsKeyCount] = {{nullptr, true},           {"\\", true},
                                                    {"\\OMBRIX", true},        {"\\OMBRIX\\ARDO1", true},
                                                    {"\\OMBRIX\\ARDO4", true}, {nullptr, false}};

// Direct-mode path pieces below "UMD\<client>" for key indexes 1-4.
constexpr const char* kDirectPieces[5] = {nullptr, "\\", "\\OMBRIX\\", "\\OMBRIX\\ARDO1\\", "\\OMBRIX\\ARDO4\\"};

void CopyText(char* dst, const char* src, size_t capacity) {
    if (capacity == 0) {
        return;
    }
    const size_t n = strnlen(src, capacity - 1);
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

// Joins up to four pieces into a 512-byte path, cut at 511 characters.
void JoinPath(char (&out)[RegistryTextSize], const char* a, const char* b, const char* c = "", const char* d = "") {
    size_t o = 0;
    for (const char* piece : {a, b, c, d}) {
        for (; *piece != 0 && o < RegistryTextSize - 1; ++piece) {
            out[o++] = *piece;
        }
    }
    out[o] = 0;
}

// UTF-16 to the multibyte code page (UTF-8 here), up to the first zero of
// the input; false when the text does not fit with its terminator or holds
// an unpaired surrogate.
bool Utf16ToNarrow(const char16_t* in, size_t inLength, char* out, size_t capacity) {
    size_t length = 0;
    while (length < inLength && in[length] != 0) {
        ++length;
    }
    if (capacity == 0 || (length > 0 && capacity == 1)) {
        return false;
    }
    int written = 0;
    if (length > 0) {
        written = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, in, static_cast<int>(length), out,
                                      static_cast<int>(capacity - 1), nullptr, nullptr);
        if (written == 0) {
            return false;
        }
    }
    out[written] = 0;
    return true;
}

void ParseSetting(const char* text, ::Platform::SettingType type, void* out, uint32_t size) {
    switch (type) {
    case ::Platform::SettingBool: *static_cast<bool*>(out) = std::strtol(text, nullptr, 10) != 0; break;
    case ::Platform::SettingInt32:
        *static_cast<int32_t*>(out) = static_cast<int32_t>(std::strtol(text, nullptr, 0));
        break;
    case ::Platform::SettingUint32:
        *static_cast<uint32_t*>(out) = static_cast<uint32_t>(std::strtoul(text, nullptr, 0));
        break;
    case ::Platform::SettingUint64: *static_cast<uint64_t*>(out) = std::strtoull(text, nullptr, 0); break;
    case ::Platform::SettingFloat: *static_cast<float*>(out) = static_cast<float>(std::strtod(text, nullptr)); break;
    case ::Platform::SettingString: CopyText(static_cast<char*>(out), text, size); break;
    default: break;
    }
}

} // namespace

bool IsSkippedValueName(uint32_t length, const char* name) {
    // Comparing the terminator too means only true suffixes match.
    auto endsWith = [&](const char* suffix, uint32_t n) {
        return length > n && std::memcmp(name + length - n, suffix, n + 1) == 0;
    };
    return endsWith("_DEF", 4) || endsWith("_SET", 4) || endsWith("_TBL", 4) || endsWith("_NA", 3);
}

RegistryReader::RegistryReader(Platform* platform, const Adapter* adapter) : platform_(platform), adapter_(adapter) {}

::Platform::Result RegistryReader::Create(Platform* platform, const char* adapterKeyPath, const char* clientSubkey,
                                          RegistryReader** reader, bool direct, const Adapter* adapter) {
    *reader = nullptr;
    void* memory =
        ::Platform::Allocate(platform->GetAllocCallbacks(), sizeof(RegistryReader), 8, ::Platform::AllocInternal);
    if (memory == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    auto* r = new (memory) RegistryReader(platform, adapter);
    if (clientSubkey != nullptr) {
        CopyText(r->clientSubkey_, clientSubkey, RegistryTextSize);
    }
    if (!direct) {
        const long hr = r->Init(adapterKeyPath);
        if (hr != kOk) {
            Destroy(r);
            return hr == kOutOfMemory ? ::Platform::ErrorOutOfMemory : ::Platform::ErrorInitializationFailed;
        }
    }
    *reader = r;
    return ::Platform::Success;
}

void RegistryReader::Destroy(RegistryReader* reader) {
    if (reader == nullptr) {
        return;
    }
    const ::Platform::AllocCallbacks callbacks = reader->platform_->GetAllocCallbacks();
    reader->Release();
    reader->~RegistryReader();
    ::Platform::Release(callbacks, reader);
}

long RegistryReader::Init(const char* adapterKeyPath) {
    cache_ = static_cast<RegistryValueCache*>(::Platform::AllocateZeroed(
        platform_->GetAllocCallbacks(), sizeof(RegistryValueCache), 8, ::Platform::AllocInternal));
    if (cache_ == nullptr) {
        valid_ = false;
        return kOutOfMemory;
    }
    CopyText(cache_->clientSubkey, clientSubkey_, RegistryTextSize);
    if (adapterKeyPath == nullptr) {
        return kOk;
    }
    const char* word = platform_->UseEmulationThunks() ? "SOFTWARE" : "SYSTEM";
    const char* found = std::strstr(adapterKeyPath, word);
    if (found == nullptr) {
        return kOk;
    }
    CopyText(cache_->adapterKeyPath, found, RegistryTextSize);
    long hr = kOk;
    for (uint32_t row = 0; row < RegistrySettingsKeyCount && hr == kOk; ++row) {
        char path[RegistryTextSize];
        if (!kRows[row].umd) {
            CopyText(path, cache_->adapterKeyPath, sizeof path);
        } else if (kRows[row].suffix == nullptr) {
            JoinPath(path, cache_->adapterKeyPath, "\\UMD");
        } else {
            JoinPath(path, cache_->adapterKeyPath, "\\UMD\\", clientSubkey_, kRows[row].suffix);
        }
        const long rowResult = LoadRegistryKey(row, path);
        if (row == RegistrySettingsKeyCount - 1 || rowResult == kOutOfMemory) {
            hr = rowResult;
        }
    }
    if (hr != kOk) {
        FreeLists();
        ::Platform::Release(platform_->GetAllocCallbacks(), cache_);
        cache_ = nullptr;
        valid_ = false;
    }
    return hr;
}

long RegistryReader::LoadRegistryKey(uint32_t keyIndex, const char* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return kFail;
    }
    auto* list = static_cast<RegistryValueList*>(::Platform::AllocateZeroed(
        platform_->GetAllocCallbacks(), sizeof(RegistryValueList), 8, ::Platform::AllocInternal));
    long hr = kOutOfMemory;
    if (list != nullptr) {
        cache_->lists[keyIndex] = list;
        CopyText(list->path, path, RegistryTextSize);
        hr = EnumRegistryValues(list, key);
        if (hr != kOk) {
            FreeLists();
        }
    }
    RegCloseKey(key);
    return hr;
}

long RegistryReader::EnumRegistryValues(RegistryValueList* list, void* keyHandle) {
    HKEY key = static_cast<HKEY>(keyHandle);
    for (DWORD index = 0;; ++index) {
        char name[RegistryTextSize];
        alignas(2) uint8_t data[RegistryTextSize];
        DWORD nameLength = sizeof name;
        DWORD dataSize = sizeof data;
        DWORD type = 0;
        const LSTATUS st = RegEnumValueA(key, index, name, &nameLength, nullptr, &type, data, &dataSize);
        if (st == ERROR_NO_MORE_ITEMS) {
            return kOk;
        }
        if (st != ERROR_SUCCESS || IsSkippedValueName(nameLength, name)) {
            continue;
        }
        long hr = kOk;
        if (type == REG_SZ) {
            data[sizeof data - 1] = 0;
            hr = AddPair(list, name, reinterpret_cast<const char*>(data));
        } else if (type == REG_BINARY && dataSize <= kBinaryLimit) {
            data[dataSize] = 0;
            data[dataSize + 1] = 0;
            char text[RegistryTextSize];
            char16_t wide[RegistryTextSize / 2];
            std::memcpy(wide, data, dataSize + 2);
            if (Utf16ToNarrow(wide, dataSize / 2 + 1, text, sizeof text)) {
                hr = AddPair(list, name, text);
            }
        }
        if (hr != kOk) {
            return hr;
        }
    }
}

long RegistryReader::AddPair(RegistryValueList* list, const char* name, const char* text) {
    auto* pair = static_cast<RegistryValuePair*>(::Platform::AllocateZeroed(
        platform_->GetAllocCallbacks(), sizeof(RegistryValuePair), 8, ::Platform::AllocInternal));
    if (pair == nullptr) {
        return kOutOfMemory;
    }
    CopyText(pair->name, name, RegistryTextSize);
    CopyText(pair->text, text, RegistryTextSize);
    pair->next = list->front;
    if (list->front != nullptr) {
        list->front->prev = pair;
    }
    list->front = pair;
    ++list->count;
    return kOk;
}

void RegistryReader::FreeLists() {
    if (cache_ == nullptr) {
        return;
    }
    const ::Platform::AllocCallbacks& callbacks = platform_->GetAllocCallbacks();
    for (RegistryValueList*& list : cache_->lists) {
        if (list == nullptr) {
            continue;
        }
        for (RegistryValuePair* p = list->front; p != nullptr;) {
            RegistryValuePair* next = p->next;
            ::Platform::Release(callbacks, p);
            p = next;
        }
        ::Platform::Release(callbacks, list);
        list = nullptr;
    }
}

void RegistryReader::Release() {
    FreeLists();
    if (cache_ != nullptr) {
        ::Platform::Release(platform_->GetAllocCallbacks(), cache_);
        cache_ = nullptr;
    }
    valid_ = false;
}

bool RegistryReader::FindInList(uint32_t keyIndex, const char* name, char text[RegistryTextSize]) const {
    if (keyIndex >= RegistrySettingsKeyCount || cache_->lists[keyIndex] == nullptr) {
        return false;
    }
    for (const RegistryValuePair* p = cache_->lists[keyIndex]->front; p != nullptr; p = p->next) {
        if (_stricmp(p->name, name) == 0) {
            CopyText(text, p->text, RegistryTextSize);
            return true;
        }
    }
    return false;
}

int32_t RegistryReader::QueryRegistryValue(const char* valuePath, char text[RegistryTextSize],
                                           uint32_t registryType) const {
    alignas(8) uint8_t record[KMT_QUERYREGISTRY_FIXED_SIZE + kQueryOutputRoom] = {};
    auto* info = reinterpret_cast<KMT_QUERYREGISTRY_INFO*>(record);
    info->QueryType = KMT_QUERYREGISTRY_ADAPTERKEY;
    size_t n = 0;
    for (; valuePath[n] != 0 && n < 259; ++n) {
        info->ValueName[n] = static_cast<unsigned char>(valuePath[n]);
    }
    info->ValueType = registryType;
    info->OutputValueSize = kQueryOutputRoom;
    D3DKMT_QUERYADAPTERINFO q = {adapter_->AdapterHandle(), KMTQAITYPE_QUERYREGISTRY, record, sizeof record};
    if (platform_->Thunks().Call(Thunk::QueryAdapterInfo, &q) != 0 ||
        info->Status != KMT_QUERYREGISTRY_STATUS_SUCCESS) {
        return -1;
    }
    if (info->OutputValueSize > kQueryOutputRoom) {
        return 1;
    }
    text[0] = 0;
    if (registryType == REG_SZ || registryType == REG_BINARY) {
        char16_t wide[kQueryOutputRoom / 2 + 1] = {};
        std::memcpy(wide, info->Output, info->OutputValueSize);
        if (!Utf16ToNarrow(wide, info->OutputValueSize / 2, text, RegistryTextSize)) {
            text[0] = 0;
        }
    } else if (registryType == REG_DWORD && info->OutputValueSize == 4) {
        // The caller parses text: a 32-bit value is given as its decimal
        // text rather than lost.
        uint32_t v;
        std::memcpy(&v, info->Output, 4);
        std::snprintf(text, RegistryTextSize, "%u", v);
    }
    return text[0] != 0 ? 0 : 1;
}

bool RegistryReader::FindDirect(const char* name, uint32_t keyIndex, char text[RegistryTextSize]) const {
    if (IsSkippedValueName(static_cast<uint32_t>(std::strlen(name)), name)) {
        return false;
    }
    char path[RegistryTextSize];
    if (keyIndex == 5) {
        if (std::strstr(name, "KMD_") != nullptr) {
            return QueryRegistryValue(name, text, REG_DWORD) == 0;
        }
        return std::strcmp(name, "DriverDesc") == 0 && QueryRegistryValue(name, text, REG_SZ) == 0;
    }
    if (keyIndex == 0) {
        JoinPath(path, "UMD\\", name);
        return QueryRegistryValue(path, text, REG_BINARY) == 0 || QueryRegistryValue(path, text, REG_SZ) == 0;
    }
    if (keyIndex <= 4) {
        JoinPath(path, "UMD\\", clientSubkey_, kDirectPieces[keyIndex], name);
    } else {
        JoinPath(path, "UMD\\", name);
    }
    return QueryRegistryValue(path, text, REG_SZ) == 0;
}

bool RegistryReader::ReadSetting(const char* name, ::Platform::SettingType type, void* out, uint32_t keyIndex,
                                 bool direct, uint32_t size) const {
    char text[RegistryTextSize] = {};
    bool found = false;
    if (direct) {
        found = adapter_ != nullptr && FindDirect(name, keyIndex, text);
    } else if (cache_ != nullptr && valid_) {
        found = FindInList(1, name, text) || (keyIndex != 1 && FindInList(keyIndex, name, text));
    }
    if (found) {
        ParseSetting(text, type, out, size);
    }
    return found;
}

} // namespace Wddm
