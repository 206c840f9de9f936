#pragma once
#include "core/Formats.h"
#include "gr/GrApi.h"

#include <cstdint>

namespace Gr {

// The API format word: channel format in bits 0-15, numeric format in bits
// 16-31.
inline constexpr uint32_t ChannelFormatCount = 36;
inline constexpr uint32_t NumericFormatCount = 9;

namespace NumericFormat {
inline constexpr uint32_t Undefined = 0;
inline constexpr uint32_t Unorm = 1;
inline constexpr uint32_t Uint = 3;
inline constexpr uint32_t Sint = 4;
inline constexpr uint32_t Float = 5;
inline constexpr uint32_t Ds = 7;
} // namespace NumericFormat

inline constexpr GR_ENUM LinearTiling = 0x1500;

inline uint32_t ChannelOf(GR_UINT32 format) { return format & 0xFFFFu; }
inline uint32_t NumericOf(GR_UINT32 format) { return format >> 16; }
inline GR_UINT32 MakeFormat(uint32_t channel, uint32_t numeric) { return channel | numeric << 16; }

// Both parts within their lists.
bool IsWellFormedFormat(GR_UINT32 format);
// Well formed, and neither part undefined.
bool NamesRealFormat(GR_UINT32 format);

// The platform format and swizzle of an API format; platform format 0 for
// one the platform cannot hold (and for any word outside the lists).
Platform::SwizzledFormat ConvertFormat(GR_UINT32 format);
// The same as image creation looks it up: a depth-stencil format is a plain
// one of its channel format with optimal tiling, and none with linear.
Platform::SwizzledFormat ConvertImageFormat(GR_UINT32 format, GR_ENUM tiling);
// The API format word that translates into the platform's format and
// swizzle: the first in channel and numeric order; 0 (undefined) when none
// does.
GR_UINT32 ApiFormatOf(const Platform::SwizzledFormat& format);

// The channel and numeric format a platform format goes back to, as the
// validation layer and the views name it: rows that share a platform format
// are told apart by whether the swizzle starts blue-first, not by the
// whole swizzle; a format no row makes has channel 0 (the blue-first 10-bit
// channel for a Z Y X W swizzle) and numeric format 0.
uint32_t ChannelFormatOf(const Platform::SwizzledFormat& format);
uint32_t NumericFormatOf(const Platform::SwizzledFormat& format);

// The feature words grGetFormatInfo answers: linear tiling, then optimal.
struct FormatFeatures {
    uint32_t linear;
    uint32_t optimal;
};
FormatFeatures FormatFeaturesOf(GR_UINT32 format);

// Bits of a feature word that say where a format may be used.
namespace FormatFeature {
inline constexpr uint32_t ColorTarget = 1u << 4;
inline constexpr uint32_t Blend = 1u << 5;
inline constexpr uint32_t DepthTarget = 1u << 6;
inline constexpr uint32_t StencilTarget = 1u << 7;
} // namespace FormatFeature

// grGetFormatInfo's body (device slot 34).
GR_RESULT GetFormatInfoEntry(GR_DEVICE device, GR_UINT32 format, GR_ENUM infoType, GR_SIZE* pDataSize, void* pData);

} // namespace Gr
