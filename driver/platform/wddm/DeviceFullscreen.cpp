// What the device tells the kernel driver when full screen is taken or
// given up.
#include "wddm/Adapter.h"
#include "wddm/AdapterInfo.h"
#include "wddm/Device.h"
#include "wddm/Escape.h"

namespace Wddm {

namespace {

constexpr uint32_t FullscreenFlagCode = 0x1000503;
constexpr uint32_t FullscreenFlagSize = 140;
constexpr uint32_t OwnershipStateCode = 0x1001403;
constexpr uint32_t OwnershipStateSize = 188;

} // namespace

::Platform::Result Device::SetFullscreenFlag(uint32_t value) const {
    uint8_t packet[FullscreenFlagSize] = {};
    InitEscapeHeader(packet, FullscreenFlagCode, 0);
    WriteAt<uint32_t>(packet, 132, value);
    return SendEscape(packet, sizeof packet, true);
}

// A linked adapter's other GPUs are told too (bits 3, 7 and 8), which
// needs the hardware.
::Platform::Result Device::SetFullscreenOwnershipState(uint32_t taking) const {
    const bool linked = adapter_->GpuCount() > 1;
    uint32_t flags = 1u | (taking != 0 ? 1u << 1 : 0u);
    if (linked) {
        flags |= (1u << 3) | (1u << 7) | (1u << 8);
    }
    uint8_t packet[OwnershipStateSize] = {};
    InitEscapeHeader(packet, OwnershipStateCode, 0);
    WriteAt<uint32_t>(packet, 128, flags);
    return SendEscape(packet, sizeof packet, linked);
}

} // namespace Wddm
