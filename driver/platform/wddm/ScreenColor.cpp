// The colour of a screen's display: its capability record from the kernel
// driver (luminances, primaries and the colour spaces, transfer modes and
// features it takes) and setting its colour space.
#include "core/AllocCallbacks.h"
#include "wddm/AdapterInfo.h"
#include "wddm/Device.h"
#include "wddm/Escape.h"
#include "wddm/Platform.h"
#include "wddm/Screen.h"

#include <cstring>

namespace Wddm {

namespace {

using ::Platform::Result;

constexpr uint32_t GenericCode = 0x2000000;
constexpr uint32_t DisplayIndexSub = 0x150007;
constexpr uint32_t DisplayIndexSize = 172;
constexpr uint32_t ColorCapsSub = 0x130004;
constexpr uint32_t ColorCapsPacketSize = 580;
constexpr uint32_t SetColorSpaceSub = 0x150062;
constexpr uint32_t SetColorSpaceSize = 252;

// Record offsets.
constexpr uint32_t CapsValid = 4;
constexpr uint32_t CapsMinLuminance = 349;
constexpr uint32_t CapsAvgLuminance = 353;
constexpr uint32_t CapsMaxLuminance = 357;
constexpr uint32_t CapsWordD = 361;
constexpr uint32_t CapsWordE = 365;
constexpr uint32_t CapsChromaticities = 369;
constexpr uint32_t CapsWordF = 409;
constexpr uint32_t CapsExtra = 413;

constexpr uint32_t Bit(uint32_t word, uint32_t bit) { return (word >> bit) & 1u; }

// The code of the lowest set bit of the field, 0 when none is.
uint32_t LowestCode(uint32_t flags, uint32_t firstBit, const uint32_t* codes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (Bit(flags, firstBit + i) != 0) {
            return codes[i];
        }
    }
    return 0;
}

} // namespace

Result Screen::FetchColorCapabilities() {
    if (colorCaps_ != nullptr) {
        return ::Platform::Success;
    }
    if (device_ == nullptr) {
        return ::Platform::ErrorUnknown;
    }
    if (displayIndex_ < 0) {
        uint8_t packet[DisplayIndexSize] = {};
        InitEscapeHeader(packet, GenericCode, 0);
        WriteAt<uint32_t>(packet, 128, 24);
        WriteAt<uint32_t>(packet, 132, 24);
        WriteAt<uint32_t>(packet, 136, DisplayIndexSub);
        WriteAt<uint32_t>(packet, 148, 8);
        WriteAt<uint32_t>(packet, 152, targetId_);
        WriteAt<uint32_t>(packet, 156, 12);
        WriteAt<uint32_t>(packet, 160, 12);
        if (device_->SendEscape(packet, sizeof packet, true) != ::Platform::Success) {
            return ::Platform::ErrorUnknown;
        }
        displayIndex_ = ReadAt<int32_t>(packet, 168);
    }
    uint8_t packet[ColorCapsPacketSize] = {};
    InitEscapeHeader(packet, GenericCode, 0);
    WriteAt<uint32_t>(packet, 128, 16);
    WriteAt<uint32_t>(packet, 132, 16);
    WriteAt<uint32_t>(packet, 136, ColorCapsSub);
    WriteAt<uint32_t>(packet, 140, static_cast<uint32_t>(displayIndex_));
    WriteAt<uint32_t>(packet, 148, ColorCapsSize);
    WriteAt<uint32_t>(packet, 152, ColorCapsSize);
    if (device_->SendEscape(packet, sizeof packet, true) != ::Platform::Success ||
        ReadAt<uint32_t>(packet + 152, CapsValid) == 0) {
        return ::Platform::ErrorUnknown;
    }
    auto* caps = static_cast<uint8_t*>(
        ::Platform::Allocate(platform_->GetAllocCallbacks(), ColorCapsSize, 8, ::Platform::AllocInternal));
    if (caps == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    std::memcpy(caps, packet + 152, ColorCapsSize);
    colorCaps_ = caps;
    return ::Platform::Success;
}

Result Screen::GetColorSpaceProperties(ColorSpaceProperties* out) {
    if (out == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    if (FetchColorCapabilities() != ::Platform::Success) {
        return ::Platform::ErrorUnknown;
    }
    const uint8_t* caps = colorCaps_;
    *out = {};
    for (uint32_t i = 0; i < 8; ++i) {
        out->chromaticities[i] = ReadAt<uint32_t>(caps, CapsChromaticities + 4 * i);
    }
    out->minLuminance = ReadAt<uint32_t>(caps, CapsMinLuminance);
    out->maxLuminance = ReadAt<uint32_t>(caps, CapsMaxLuminance);
    out->avgLuminance = ReadAt<uint32_t>(caps, CapsAvgLuminance);
    const uint32_t d = ReadAt<uint32_t>(caps, CapsWordD);
    const uint32_t e = ReadAt<uint32_t>(caps, CapsWordE);
    const uint32_t f = ReadAt<uint32_t>(caps, CapsWordF);
    uint32_t spaces = Bit(d, 0) * 0x1u | Bit(d, 1) * 0x2u | Bit(e, 0) * 0x1000u | Bit(e, 2) * 0x2000u;
    uint32_t features = 0;
    // The wider colour spaces and the features count only for a display
    // that reports a feature at all.
    if ((f & 0x7u) != 0) {
        features = Bit(f, 0) * 0x2u | Bit(f, 1) * 0x1u | Bit(f, 2) * 0x4u | (Bit(f, 2) & caps[CapsExtra] & 1u) * 0x8u;
        spaces |= Bit(d, 2) * 0x4u | Bit(d, 4) * 0x8u | Bit(d, 5) * 0x10u | Bit(d, 6) * 0x20u | Bit(d, 7) * 0x40u;
        spaces |= Bit(e, 7) * 0x80000u | Bit(e, 3) * 0x4000u | Bit(e, 9) * 0x8000u | Bit(e, 4) * 0x10000u |
                  Bit(e, 5) * 0x20000u | Bit(e, 6) * 0x40000u;
    }
    out->featureFlags = features;
    out->colorSpaceFlags = spaces;
    return ::Platform::Success;
}

Result Screen::SetColorSpace(const ColorSpaceRequest& request) {
    if (FetchColorCapabilities() != ::Platform::Success) {
        return ::Platform::ErrorUnknown;
    }
    static constexpr uint32_t SpaceCodes[] = {1, 2, 4, 16, 32, 64, 128};
    static constexpr uint32_t TransferCodes[] = {1, 4, 8, 512, 16, 32, 64, 128};
    const bool custom = (request.flags & ColorSpaceFlag::CustomValues) != 0;
    // Red, green, blue, white in the request and the record; the escape
    // wants green, blue, red, white.
    uint32_t points[8];
    for (uint32_t i = 0; i < 8; ++i) {
        points[i] = custom ? request.chromaticities[i] : ReadAt<uint32_t>(colorCaps_, CapsChromaticities + 4 * i);
    }
    uint8_t packet[SetColorSpaceSize] = {};
    InitEscapeHeader(packet, GenericCode, 0);
    WriteAt<uint32_t>(packet, 128, 116);
    WriteAt<uint32_t>(packet, 132, 116);
    WriteAt<uint32_t>(packet, 136, SetColorSpaceSub);
    WriteAt<uint32_t>(packet, 140, static_cast<uint32_t>(displayIndex_));
    WriteAt<uint32_t>(packet, 148, 100);
    WriteAt<uint32_t>(packet, 152, 2);
    WriteAt<uint32_t>(packet, 156, LowestCode(request.flags, 0, SpaceCodes, 7));
    WriteAt<uint32_t>(packet, 160, LowestCode(request.flags, 12, TransferCodes, 8));
    const uint32_t order[8] = {2, 3, 4, 5, 0, 1, 6, 7};
    for (uint32_t i = 0; i < 8; ++i) {
        WriteAt<uint32_t>(packet, 164 + 4 * i, points[order[i]]);
    }
    WriteAt<uint32_t>(packet, 196, custom ? request.minLuminance : ReadAt<uint32_t>(colorCaps_, CapsMinLuminance));
    WriteAt<uint32_t>(packet, 200, custom ? request.maxLuminance : ReadAt<uint32_t>(colorCaps_, CapsMaxLuminance));
    WriteAt<uint32_t>(packet, 204, 1000);
    WriteAt<uint32_t>(packet, 208, 1000);
    WriteAt<uint32_t>(packet, 212, request.localDimmingOff ? 1u : 0u);
    const Result r = device_->SendEscape(packet, sizeof packet, true);
    if (r != ::Platform::Success) {
        return r;
    }
    device_->SetColorSpaceFlags(request.flags);
    return ::Platform::Success;
}

} // namespace Wddm
