// The kernel driver's own registry values, read in two escapes (size with a
// token, then the bytes), and the application profiles kept among them.
#include "core/AllocCallbacks.h"
#include "core/ApplicationProfile.h"
#include "wddm/AdapterInfo.h"
#include "wddm/Device.h"
#include "wddm/Escape.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace Wddm {

namespace {

constexpr uint32_t SizeQueryCode = 0x3002903;
constexpr uint32_t SizeQuerySize = 1352;
constexpr uint32_t ReadCode = 0x3002a03;
constexpr uint32_t ReadSize = 264;
constexpr uint32_t NameChars = 256;
// Profiles are binary values whose record starts {kind, value}.
constexpr uint32_t ProfileValueKind = REG_BINARY;

// A name widened into a field of 256 UTF-16 characters; longer names are cut.
void PutWideName(uint8_t* packet, uint32_t offset, const char* name) {
    const int length = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
    if (length <= 1) {
        return;
    }
    std::vector<WCHAR> wide(length);
    MultiByteToWideChar(CP_ACP, 0, name, -1, wide.data(), length);
    const size_t chars = std::min<size_t>(length - 1, NameChars);
    std::memcpy(packet + offset, wide.data(), chars * sizeof(WCHAR));
}

} // namespace

::Platform::Result Device::QueryKmdRegistryValueSize(const char* keyName, const char* valueName, uint32_t valueKind,
                                                     uint32_t* size, uint64_t* token) const {
    if (keyName == nullptr || size == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    uint8_t packet[SizeQuerySize] = {};
    InitEscapeHeader(packet, SizeQueryCode, 3);
    WriteAt<uint32_t>(packet, 128, 1152);
    WriteAt<uint32_t>(packet, 132, 1152);
    PutWideName(packet, 136, keyName);
    if (valueName != nullptr) {
        PutWideName(packet, 648, valueName);
    }
    WriteAt<uint32_t>(packet, 1208, valueKind);
    WriteAt<uint32_t>(packet, 1284, 64);
    WriteAt<uint32_t>(packet, 1288, 64);
    const ::Platform::Result r = SendEscape(packet, sizeof packet, false);
    if (r != ::Platform::Success) {
        return r;
    }
    *size = ReadAt<uint32_t>(packet, 1292);
    if (token != nullptr) {
        *token = ReadAt<uint64_t>(packet, 1296);
    }
    return ::Platform::Success;
}

::Platform::Result Device::ReadKmdRegistryValue(const char* keyName, const char* valueName, uint32_t valueKind,
                                                const void** buffer, uint32_t* size) {
    if (kmdRegistryBuffer_ != nullptr) {
        ::Platform::Release(GetAllocCallbacks(), kmdRegistryBuffer_);
        kmdRegistryBuffer_ = nullptr;
    }
    uint32_t bytes = 0;
    uint64_t token = 0;
    if (QueryKmdRegistryValueSize(keyName, valueName, valueKind, &bytes, &token) != ::Platform::Success || bytes == 0) {
        return ::Platform::Unsupported;
    }
    void* data = ::Platform::AllocateZeroed(GetAllocCallbacks(), bytes, 8, ::Platform::AllocInternal);
    if (data == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    uint8_t packet[ReadSize] = {};
    InitEscapeHeader(packet, ReadCode, 3);
    WriteAt<uint32_t>(packet, 128, 64);
    WriteAt<uint32_t>(packet, 132, 64);
    WriteAt<uint32_t>(packet, 136, bytes);
    WriteAt<uint64_t>(packet, 140, token);
    WriteAt<uint64_t>(packet, 148, reinterpret_cast<uint64_t>(data));
    WriteAt<uint32_t>(packet, 196, 64);
    WriteAt<uint32_t>(packet, 200, 64);
    const ::Platform::Result r = SendEscape(packet, sizeof packet, false);
    if (r != ::Platform::Success) {
        ::Platform::Release(GetAllocCallbacks(), data);
        return r;
    }
    kmdRegistryBuffer_ = data;
    if (buffer != nullptr) {
        *buffer = data;
    }
    if (size != nullptr) {
        *size = bytes;
    }
    return ::Platform::Success;
}

::Platform::Result Device::QueryApplicationProfile(const void* query, void* out) {
    const auto* q = static_cast<const ::Platform::ApplicationProfileQuery*>(query);
    if (q == nullptr || q->name == nullptr || out == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    const void* data = nullptr;
    uint32_t size = 0;
    const ::Platform::Result r = ReadKmdRegistryValue(q->name, q->executablePath, ProfileValueKind, &data, &size);
    if (r != ::Platform::Success) {
        return r;
    }
    // A record too short for its kind and value is no profile.
    if (size < sizeof(::Platform::ApplicationProfile)) {
        return ::Platform::ErrorInvalidValue;
    }
    std::memcpy(out, data, sizeof(::Platform::ApplicationProfile));
    return ::Platform::Success;
}

} // namespace Wddm
