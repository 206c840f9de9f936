// What the device asks the kernel driver about display modes and tells it
// about a source's display state.
#include "core/DisplayFormats.h"
#include "wddm/AdapterInfo.h"
#include "wddm/AllocationPrivateData.h"
#include "wddm/Device.h"
#include "wddm/DisplayModes.h"
#include "wddm/Escape.h"
#include "wddm/GpuMemory.h"

#include "core/Image.h"

namespace Wddm {

namespace {

constexpr uint32_t ModeSupportCode = 0x1001003;
constexpr uint32_t ModeSupportSize = 256;
constexpr uint32_t SourceDisplayStateCode = 0x3000703;
constexpr uint32_t SourceDisplayStateSize = 256;
constexpr uint32_t AuxBufferInfoCode = 0x1003003;
constexpr uint32_t AuxBufferInfoSize = 456;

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
