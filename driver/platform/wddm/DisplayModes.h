#pragma once
// What the kernel driver is asked about a display mode and answers: whether
// a source can flip to it and what scanning it out needs.
#include "core/Formats.h"

#include <cstdint>

namespace Wddm {

struct ModeSupportQuery {
    uint32_t sourceId;
    uint32_t width;
    uint32_t height;
    ::Platform::SwizzledFormat format;
    uint32_t values[2];
    // Bit 0: stereo.
    uint32_t flags;
};

namespace ModeCapability {
// The source needs a display state of its own for the mode (state 2).
inline constexpr uint32_t DisplayState = 1u << 0;
// It needs an auxiliary display buffer as well (state 3).
inline constexpr uint32_t AuxDisplayBuffer = 1u << 1;
} // namespace ModeCapability

struct ModeSupport {
    // The kernel driver's name for the mode.
    uint32_t value;
    // 0 for a mode the kernel driver lists itself.
    uint32_t modeClass;
    uint32_t capabilities;
};

// A mode of the kernel driver's own list.
struct KmdMode {
    uint32_t width;
    uint32_t height;
    uint32_t refreshNumerator;
    uint32_t refreshDenominator;
    ::Platform::SwizzledFormat format;
};

// Pages of the kernel driver's mode list hold at most this many records of
// 64 bytes, from byte 264 of the packet.
inline constexpr uint32_t KmdModePage = 256;
inline constexpr uint32_t KmdModeRecordSize = 64;
inline constexpr uint32_t KmdModeHeaderSize = 264;
inline constexpr uint32_t KmdModePacketSize(uint32_t n) { return KmdModeHeaderSize + KmdModeRecordSize * n; }

} // namespace Wddm
