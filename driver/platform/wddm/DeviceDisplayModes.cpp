// What the device asks the kernel driver about display modes and tells it
// about a source's display state.
#include "core/AllocCallbacks.h"
#include "core/DisplayFormats.h"
#include "wddm/AdapterInfo.h"
#include "wddm/AllocationPrivateData.h"
#include "wddm/Device.h"
#include "wddm/DisplayModes.h"
#include "wddm/Escape.h"
#include "wddm/GpuMemory.h"

#include "core/Image.h"

#include <cstring>

namespace Wddm {

namespace {

constexpr uint32_t ModeSupportCode = 0x1001003;
constexpr uint32_t ModeSupportSize = 256;
constexpr uint32_t SourceDisplayStateCode = 0x3000703;
constexpr uint32_t SourceDisplayStateSize = 256;
constexpr uint32_t AuxBufferInfoCode = 0x1003003;
constexpr uint32_t AuxBufferInfoSize = 456;
constexpr uint32_t KmdModeListCode = 0x3002e03;
constexpr uint32_t Block1InterfaceWord = 500;

constexpr uint32_t Bit(uint32_t word, uint32_t bit) { return (word >> bit) & 1u; }

} // namespace

::Platform::Result Device::QueryModeSupport(const ModeSupportQuery& mode, ModeSupport* out) const {
    if (out == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    uint8_t packet[ModeSupportSize] = {};
    InitEscapeHeader(packet, ModeSupportCode, 0);
    WriteAt<uint32_t>(packet, 128, 64);
    WriteAt<uint32_t>(packet, 132, mode.sourceId);
    WriteAt<uint32_t>(packet, 136, mode.width);
    WriteAt<uint32_t>(packet, 140, mode.height);
    WriteAt<uint32_t>(packet, 144, Formats::ToDisplayFormat(mode.format, false, false));
    WriteAt<uint32_t>(packet, 148, DisplayFormatCode(mode.format.format, mode.format.swizzle));
    WriteAt<uint32_t>(packet, 152, mode.values[0]);
    WriteAt<uint32_t>(packet, 156, mode.values[1]);
    WriteAt<uint32_t>(packet, 160, (mode.flags & 0x3u) | (mode.flags & 0xCu) << 1);
    WriteAt<uint32_t>(packet, 192, 64);
    const ::Platform::Result r = SendEscape(packet, sizeof packet, false);
    if (r != ::Platform::Success) {
        return r;
    }
    const uint32_t word = ReadAt<uint32_t>(packet, 212);
    out->value = ReadAt<uint32_t>(packet, 196);
    out->modeClass = (word >> 3) & 0x7u;
    uint32_t caps = out->capabilities & ~0x3Fu;
    if ((word & 0x3u) == 1) {
        caps |= Bit(word, 6) | Bit(word, 7) << 1;
    } else if ((word & 0x3u) == 2) {
        caps |= 1u << 2;
    }
    caps |= Bit(word, 11) << 3 | Bit(word, 8) << 4 | Bit(word, 10) << 5;
    out->capabilities = caps;
    return ::Platform::Success;
}

bool Device::ListsKmdModes() const { return ((ReadAt<uint32_t>(block1_, Block1InterfaceWord) >> 19) & 1u) != 0; }

::Platform::Result Device::QueryKmdModePage(uint32_t first, uint32_t n, uint8_t* packet, uint32_t* count) const {
    InitEscapeHeader(packet, KmdModeListCode, 0);
    WriteAt<uint32_t>(packet, 128, 64);
    WriteAt<uint32_t>(packet, 132, 64);
    WriteAt<uint32_t>(packet, 136, n);
    WriteAt<uint32_t>(packet, 140, first);
    WriteAt<uint32_t>(packet, 196, 64 + 64 * n);
    WriteAt<uint32_t>(packet, 200, 64 + 64 * n);
    const ::Platform::Result r = SendEscape(packet, KmdModePacketSize(n), false);
    *count = r == ::Platform::Success ? ReadAt<uint32_t>(packet, 204) : 0;
    return r;
}

::Platform::Result Device::GetKmdModeList(uint32_t* count, KmdMode* modes) const {
    if (count == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    if (!ListsKmdModes()) {
        return ::Platform::Unsupported;
    }
    if (modes == nullptr) {
        uint8_t packet[KmdModeHeaderSize] = {};
        return QueryKmdModePage(0, 0, packet, count);
    }
    const uint32_t room = *count;
    *count = 0;
    if (room == 0) {
        return ::Platform::ErrorInvalidValue;
    }
    const uint64_t bytes = KmdModeHeaderSize + uint64_t(KmdModeRecordSize) * room;
    auto* packet =
        static_cast<uint8_t*>(::Platform::AllocateZeroed(GetAllocCallbacks(), bytes, 8, ::Platform::AllocInternal));
    if (packet == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    ::Platform::Result r = ::Platform::Success;
    uint32_t written = 0;
    for (uint32_t start = 0; start < room; start += KmdModePage) {
        const uint32_t n = room - start < KmdModePage ? room - start : KmdModePage;
        std::memset(packet, 0, KmdModePacketSize(n));
        uint32_t got = 0;
        r = QueryKmdModePage(start, n, packet, &got);
        for (uint32_t i = 0; i < got && i < n; ++i) {
            const uint8_t* record = packet + KmdModeHeaderSize + KmdModeRecordSize * i;
            const uint32_t code = ReadAt<uint32_t>(record, 16);
            if (code != 22 && code != 23 && code != 24 && code != 35) {
                continue;
            }
            modes[written++] = {ReadAt<uint32_t>(record, 4), ReadAt<uint32_t>(record, 8), ReadAt<uint32_t>(record, 20),
                                ReadAt<uint32_t>(record, 24), Formats::FromDisplayFormat(code)};
        }
    }
    ::Platform::Release(GetAllocCallbacks(), packet);
    *count = written;
    return r;
}

::Platform::Result Device::GetAuxDisplayBufferInfo(uint32_t value, const ::Platform::Image& image,
                                                   uint32_t out[16]) const {
    const auto* memory = static_cast<const GpuMemory*>(image.BoundMemory());
    if (memory == nullptr) {
        return ::Platform::ErrorMemoryNotBound;
    }
    uint8_t packet[AuxBufferInfoSize] = {};
    InitEscapeHeader(packet, AuxBufferInfoCode, 0);
    WriteAt<uint32_t>(packet, 128, 32);
    WriteAt<uint32_t>(packet, 132, value);
    WriteAt<uint32_t>(packet, 136, memory->FirstAllocation());
    WriteAt<uint32_t>(packet, 164, 288);
    const ::Platform::Result r = SendEscape(packet, sizeof packet, false);
    if (r != ::Platform::Success) {
        return r;
    }
    for (uint32_t k = 0; k < 8; ++k) {
        out[2 * k] = ReadAt<uint32_t>(packet, 168 + 32 * k);
        out[2 * k + 1] = ReadAt<uint32_t>(packet, 172 + 32 * k);
    }
    return ::Platform::Success;
}

::Platform::Result Device::SetSourceDisplayState(uint32_t sourceId, uint32_t state) const {
    uint8_t packet[SourceDisplayStateSize] = {};
    InitEscapeHeader(packet, SourceDisplayStateCode, 0);
    WriteAt<uint32_t>(packet, 128, 64);
    WriteAt<uint32_t>(packet, 132, state == 1 ? 1u : state == 2 ? 3u : state == 3 ? 6u : 0u);
    WriteAt<uint32_t>(packet, 136, sourceId);
    WriteAt<uint32_t>(packet, 192, 64);
    return SendEscape(packet, sizeof packet, true);
}

} // namespace Wddm
