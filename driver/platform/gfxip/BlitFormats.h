#pragma once
// Format and view-type helpers the blit operations share.
#include "core/Formats.h"
#include "gfxip/BlitImage.h"

#include <cstdint>

namespace GfxIp {

inline uint32_t NumericOf(uint32_t format) {
    const ::Platform::FormatInfo* info = ::Platform::GetFormatInfo(format);
    return info != nullptr ? info->numericFormat : 0;
}

inline uint32_t BitsPerElement(uint32_t format) {
    const ::Platform::FormatInfo* info = ::Platform::GetFormatInfo(format);
    return info != nullptr ? info->bitsPerElement : 0;
}

inline bool IsBlockCompressed(uint32_t format) {
    const ::Platform::FormatInfo* info = ::Platform::GetFormatInfo(format);
    return info != nullptr && (info->properties & (1u << 1)) != 0;
}

// Shaders read and write sRGB data as the plain numbers of its UNORM twin.
inline void StripSrgb(::Platform::SwizzledFormat* format) {
    if (NumericOf(format->format) == ::Platform::NumericSrgb) {
        format->format = Formats::ToUnorm(format->format);
    }
}

// The view type of a view record from the hardware object's answer: 0 1D,
// 1 2D, 2 3D.
inline uint32_t ViewTypeOf(const BlitImage& image) {
    const uint32_t type = image.ViewType();
    return type <= 1 ? type : 2;
}

} // namespace GfxIp
