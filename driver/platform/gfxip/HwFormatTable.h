#pragma once
// The hardware's codes of each platform channel format on this generation:
// what a colour target, an image or buffer descriptor and a depth target
// program for it. Formats past the table have all codes 0.
#include <cstdint>

namespace Ardo4 {

struct HwFormatRow {
    uint32_t format;
    uint32_t colorFormat; // 0: never a colour target
    uint32_t colorNumberType;
    uint32_t imageDataFormat;
    uint32_t imageNumberFormat;
    uint32_t bufferDataFormat;
    uint32_t bufferNumberFormat;
    uint32_t depthCode;
    uint32_t stencilCode;
};

inline constexpr uint32_t HwFormatCount = 168;

const HwFormatRow& HwFormatOf(uint32_t format);

} // namespace Ardo4
