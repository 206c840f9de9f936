/*
 * Computes the depth metadata's control words and rectangles for each mip level, then its place in
 * the image's memory. Init derives the per-level data from the settings and padded sizes first,
 * since that needs no library, and asks the address library for the layout afterwards. Only an
 * accepted layout moves the running offset. Init keeps a pointer to the settings, so they must
 * outlive this object.
 */
#include "newest/Htile.h"

#include "newest/Settings.h"

#include <algorithm>
#include <cmath>

namespace Ardo4 {

namespace {

// A depth format's capability bit for stencil targets.
constexpr uint32_t FeatureStencilTarget = 1u << 11;
// Mip levels above this many pixels a render back end compress in parts.
constexpr uint64_t LargeArea = 262144;
constexpr uint64_t RectArea = 524288;

} // namespace

uint32_t Htile::GetTileSwizzleXor(const MetaSurface& surface) const {
    // Before Init there are no settings, and the base class's value is used.
    return settings_ != nullptr && settings_->h264312760 ? 0 : MaskRam::GetTileSwizzleXor(surface);
}

uint32_t Htile::GetLog2Samples(const MetaSurface& surface) const { return Log2Of(surface.samples); }

// For 8192 x 8192 pixels and 4 units the limit is 2097152, side 1448, t 23 and u 22, which gives
// {53, 52, 75, 75}.
HtileRect Htile::Rect(uint32_t width, uint32_t height, uint64_t area, uint32_t units) {
    width = std::max(width, 1u);
    height = std::max(height, 1u);
    const uint64_t limit = uint64_t{units} * RectArea;
    if (area <= limit) {
        return {0, 0, uint8_t((width - 1) >> 6), uint8_t((height - 1) >> 6)};
    }
    // The largest near-square part of the level one pass covers, centred.
    const float ratio = float(width) / float(height);
    const uint32_t side = uint32_t(std::floor(std::sqrt(float(limit) / ratio)));
    const uint32_t t = std::min(height >> 6, (side + 63) >> 6);
    // A level under 64 pixels high has t = 0, which must not reach the division.
    const uint32_t u = t == 0 ? width >> 6 : uint32_t(std::min<uint64_t>(limit / (64ull * t), width) >> 6);
    const uint32_t x0 = (width - 64 * u) >> 7;
    const uint32_t y0 = (height - 64 * t) >> 7;
    return {uint8_t(x0), uint8_t(y0), uint8_t(x0 + u), uint8_t(y0 + t)};
}

int32_t Htile::Init(const MetaSurface& surface, const Settings& settings, void* library, uint64_t* runningOffset,
                    bool reserveEquation) {
    settings_ = &settings;
    controlFlags_ = HtileControl::Valid | (settings.h3595964543 ? 1u << 1 : 0) | (settings.h1980889386 ? 1u << 2 : 0) |
                    ((surface.formatFeatures & FeatureStencilTarget) == 0 ? HtileControl::NoStencil : 0);
    const uint32_t units = std::max(surface.activeUnits, 1u);
    const bool rects = settings.h3211778437 && !settings.h4011209522;
    const uint32_t mips = std::min(surface.mipLevels, SurfaceAddrCalls::MetaMipLimit);
    for (uint32_t mip = 0; mip < mips; ++mip) {
        const uint64_t area = uint64_t{surface.padded[mip].width} * surface.padded[mip].height;
        uint32_t word = mipControl_[mip] & ~(0x1FFFu << 4);
        // With 4 units, 1024 x 1024 padded pixels give exactly 262144 each, which is not above the
        // limit, so the bit is cleared.
        word = area / units > LargeArea ? word | (1u << 1) : word & ~(1u << 1);
        if (rects) {
            word = (word | (1u << 3)) & ~(1u << 2);
            word |= settings.h1522517871 ? 1u << 2 : 0;
            mipRect_[mip] = Rect(surface.width >> mip, surface.height >> mip, area, units);
        }
        mipControl_[mip] = word;
    }
    // Control words and rectangles are already written at this point; the running offset is
    // untouched.
    if (library == nullptr) {
        return -3;
    }
    const uint32_t flags = MetaFlagsOf(surface.addrConfig);
    const SurfaceAddrCalls::MetaQuery query =
        Query(surface, surface.swizzleMode, surface.arraySize, surface.fragments, surface.mipLevels, true);
    SurfaceAddrCalls::MetaLayout layout{};
    if (!SurfaceAddrCalls::DepthMeta(library, query, &layout)) {
        return -3;
    }
    for (uint32_t mip = 0; mip < mips; ++mip) {
        mipControl_[mip] = (mipControl_[mip] & ~(3u << 18)) | (flags & 1u) << 18 | ((flags >> 1) & 1u) << 19;
    }
    // The order matters: Place reads the alignment and size that Take stores, and the equation's
    // room goes behind the placed metadata.
    Take(layout, true);
    Place(runningOffset);
    BuildEquation(surface, settings);
    ReserveEquation(surface, reserveEquation, runningOffset);
    return 0;
}

} // namespace Ardo4
