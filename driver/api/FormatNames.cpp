/*
 * Turns API values into the text that messages print. Single values go through a bounds-checked
 * table lookup or a direct comparison, with a fixed fallback string, while usage flags are walked
 * bit by bit and joined in the caller's buffer. The returned pointers are string literals, so
 * nobody frees them and there is no state to guard.
 */
#include "api/FormatNames.h"

#include <cstdio>

namespace Gr {

namespace {

// The position is the channel format's number, so a new name must go in at its own value: entry 8
// is R8G8B8A8.
constexpr const char* kChannels[] = {
    "GR_CH_FMT_UNDEFINED",   "GR_CH_FMT_R4G4",     "GR_CH_FMT_R4G4B4A4",  "GR_CH_FMT_R5G6B5",
    "GR_CH_FMT_B5G6R5",      "GR_CH_FMT_R5G5B5A1", "GR_CH_FMT_R8",        "GR_CH_FMT_R8G8",
    "GR_CH_FMT_R8G8B8A8",    "GR_CH_FMT_B8G8R8A8", "GR_CH_FMT_R10G11B11", "GR_CH_FMT_R11G11B10",
    "GR_CH_FMT_R10G10B10A2", "GR_CH_FMT_R16",      "GR_CH_FMT_R16G16",    "GR_CH_FMT_R16G16B16A16",
    "GR_CH_FMT_R32",         "GR_CH_FMT_R32G32",   "GR_CH_FMT_R32G32B32", "GR_CH_FMT_R32G32B32A32",
    "GR_CH_FMT_R16G8",       "GR_CH_FMT_R32G8",    "GR_CH_FMT_R9G9B9E5",  "GR_CH_FMT_BC1",
    "GR_CH_FMT_BC2",         "GR_CH_FMT_BC3",      "GR_CH_FMT_BC4",       "GR_CH_FMT_BC5",
    "GR_CH_FMT_BC6U",        "GR_CH_FMT_BC6S",     "GR_CH_FMT_BC7",       "GR_CH_FMT_B10G10R10A2",
    "GR_CH_FMT_NV12",        "GR_CH_FMT_NV11",     "GR_CH_FMT_P010",      "GR_CH_FMT_P016",
};

constexpr const char* kNumerics[] = {
    "GR_NUM_FMT_UNDEFINED", "GR_NUM_FMT_UNORM", "GR_NUM_FMT_SNORM", "GR_NUM_FMT_UINT", "GR_NUM_FMT_SINT",
    "GR_NUM_FMT_FLOAT",     "GR_NUM_FMT_SRGB",  "GR_NUM_FMT_DS",    "GR_NUM_FMT_YUV",
};

constexpr const char* kUsages[] = {
    "GR_IMAGE_USAGE_SHADER_ACCESS_READ",
    "GR_IMAGE_USAGE_SHADER_ACCESS_WRITE",
    "GR_IMAGE_USAGE_COLOR_TARGET",
    "GR_IMAGE_USAGE_DEPTH_STENCIL",
};

constexpr const char* kAspects[] = {
    "GR_IMAGE_ASPECT_COLOR", "GR_IMAGE_ASPECT_DEPTH", "GR_IMAGE_ASPECT_STENCIL",
    "GR_IMAGE_ASPECT_Y",     "GR_IMAGE_ASPECT_UV",
};

// N is deduced from the table, so the bound follows when a table grows.
template <size_t N> const char* Named(const char* const (&names)[N], uint32_t index) {
    return index < N ? names[index] : "UNKNOWN";
}

} // namespace

const char* ChannelFormatName(uint32_t channel) { return Named(kChannels, channel); }
const char* NumericFormatName(uint32_t numeric) { return Named(kNumerics, numeric); }

const char* TilingName(GR_ENUM tiling) {
    return tiling == 0x1500 ? "GR_LINEAR_TILING" : tiling == 0x1501 ? "GR_OPTIMAL_TILING" : "UNKNOWN";
}

// Aspects count from 0x1700: 0x1702 becomes index 2, the stencil name, and 0x1705 is past the
// table.
const char* AspectName(GR_ENUM aspect) { return aspect >= 0x1700 ? Named(kAspects, aspect - 0x1700) : "UNKNOWN"; }

// The terminator is written before any size test, so size must be at least 1. No bits set gives an
// empty string.
void UsageNames(GR_FLAGS usage, char* out, size_t size) {
    size_t used = 0;
    out[0] = '\0';
    for (uint32_t bit = 0; bit < 32 && used < size; ++bit) {
        if ((usage & (1u << bit)) == 0) {
            continue;
        }
        const int n =
            std::snprintf(out + used, size - used, "%s%s", used == 0 ? "" : " | ", bit < 4 ? kUsages[bit] : "UNKNOWN");
        if (n < 0) {
            break;
        }
        // snprintf returns the length it wanted, not what it wrote, so a cut name pushes used to
        // size or beyond and the loop condition ends the walk.
        used += static_cast<size_t>(n);
    }
}

} // namespace Gr
