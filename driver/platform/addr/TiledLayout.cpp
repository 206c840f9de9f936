// The layouts both tiled back ends share: the dispatcher, the linear, micro
// and macro layouts, and the padding they end with.
#include "TiledLib.h"
#include "LayoutMath.h"

namespace SurfaceAddr {
inline namespace Lib {

namespace {

// Bytes of `slices` slices of pitch x height elements, or false when the
// product does not fit in 64 bits.
bool SurfaceBytes(uint64_t bits, uint64_t pitch, uint64_t height, uint64_t samples, uint64_t slices, uint64_t* out) {
    const unsigned __int128 b = (static_cast<unsigned __int128>(bits) * pitch * height * samples + 7) / 8;
    const unsigned __int128 total = b * slices;
    if (total > UINT64_MAX) {
        return false;
    }
    *out = static_cast<uint64_t>(total);
    return true;
}

struct LaidOut {
    uint32_t pitch, height, slices;
    uint64_t bytes;
    int32_t mode;
    uint32_t baseAlign, pitchAlign, heightAlign, depthAlign;
};

void StoreLayout(const LaidOut& l, TiledSurfaceOutput* out) {
    out->pitch = l.pitch;
    out->height = l.height;
    out->slices = l.slices;
    out->bytes = l.bytes;
    out->tileMode = l.mode;
    out->baseAlign = l.baseAlign;
    out->pitchAlign = l.pitchAlign;
    out->heightAlign = l.heightAlign;
    out->depthAlign = l.depthAlign;
}

bool IsThinMacro(int32_t mode) { return IsMacroMode(mode) && Thickness(mode) == 1; }

} // namespace

uint32_t TiledLib::ApplyPitchRule(uint32_t flags, uint32_t pitchAlign) const {
    if ((flags & (TiledFlag::Pitch32 | TiledFlag::Pitch32MinAlign)) != 0) {
        pitchAlign = AlignUp32(pitchAlign, 32);
        if ((flags & TiledFlag::Pitch32MinAlign) != 0) {
            pitchAlign = std::max(pitchAlign, MinPitchAlign());
        }
    }
    return pitchAlign;
}

void TiledLib::PadSurfaceDims(int32_t mode, uint32_t bits, uint32_t flags, uint32_t padCount, uint32_t samples,
                              const TileInfo& info, uint32_t mipLevel, uint32_t* pitch, uint32_t* pitchAlign,
                              uint32_t* height, uint32_t heightAlign, uint32_t* slices, uint32_t sliceAlign) const {
    const bool cube = (flags & TiledFlag::Cube) != 0;
    if (cube && mipLevel > 0) {
        padCount = (*slices > 1 ? 1 : 0) + 2;
    } else if (padCount == 0) {
        padCount = 3;
    }
    *pitch = AlignUp32(*pitch, *pitchAlign);
    if (padCount > 1) {
        *height = AlignUp32(*height, heightAlign);
    }
    const bool thick = Thickness(mode) > 1;
    if (padCount > 2 || thick) {
        if (cube && !(HasConfig(ConfigBit::RoundCubePow2) && (flags & TiledFlag::RoundCubeSlices) == 0)) {
            *slices = NextPow2(*slices);
        }
        if (thick) {
            *slices = AlignUp32(*slices, sliceAlign);
        }
    }
    PadPitchForDcc(mode, bits, flags, samples, info, mipLevel, pitch, pitchAlign, *height, heightAlign);
}

Result TiledLib::CommonLayout(const TiledSurfaceInput& input, TiledSurfaceOutput* output) const {
    if (input.samples < input.fragments) {
        return Result::InvalidInput;
    }
    TileInfo local{};
    TileInfo* const callerInfo = output->tileInfo;
    if (callerInfo == nullptr) {
        output->tileInfo = &local;
    }
    const bool ok = Dispatch(input, output);
    if (ok && (input.flags & TiledFlag::SkipTileIndex) == 0) {
        output->tileIndex = FindTileIndex(output->tileInfo, output->tileMode, output->microKind, output->tileIndex);
        if (IsMacroMode(output->tileMode) && output->macroModeIndex == -1) {
            output->macroModeIndex = MacroModeOfIndex(output->tileIndex, input.flags, input.bitsPerPixel, input.samples,
                                                      output->tileInfo, nullptr, nullptr);
        }
    }
    if (callerInfo == nullptr) {
        output->tileInfo = nullptr;
    }
    return ok ? Result::Ok : Result::InvalidInput;
}

bool TiledLib::Dispatch(const TiledSurfaceInput& input, TiledSurfaceOutput* output) const {
    int32_t mode = input.tileMode;
    if ((input.flags & TiledFlag::KeepThick) == 0) {
        mode = DegradeThickMode(mode, input.bitsPerPixel);
    }
    const uint32_t samples = input.fragments != 0 ? input.fragments : input.samples;
    output->samples = samples;
    *output->tileInfo = input.tileInfo != nullptr ? *input.tileInfo : TileInfo{};
    output->microKind = SelectTileIndex(mode, input.flags, input.bitsPerPixel, input.width, input.height, samples,
                                        input.tileInfo, output->tileInfo, input.microKind, output);
    const uint32_t padCount = (input.flags & TiledFlag::Cube) != 0 ? (input.mipLevel == 0 ? 2 : 0) : 0;
    TiledSurfaceInput work = input;
    work.samples = samples;
    if (LaidOutLinear(mode)) {
        return LinearLayout(work, mode, padCount, output);
    }
    if (LaidOutMicro(mode)) {
        return MicroLayout(work, mode, padCount, output);
    }
    return LaidOutMacro(mode) && MacroLayout(work, mode, padCount, output);
}

bool TiledLib::LinearLayout(const TiledSurfaceInput& in, int32_t mode, uint32_t padCount,
                            TiledSurfaceOutput* out) const {
    const uint32_t bits = in.bitsPerPixel;
    const uint32_t bytes = (bits + 7) / 8;
    uint32_t baseAlign = 1;
    uint32_t pitchAlign = 1;
    if (mode == int32_t(TileMode::Linear)) {
        baseAlign = std::max(bits / 8, 1u);
    } else {
        baseAlign = interleaveBytes_;
        pitchAlign = (in.flags & TiledFlag::InterleaveLinearPitch) != 0 ? std::max(64u, interleaveBytes_ / bytes)
                                                                        : std::max(8u, 64 / bytes);
    }
    pitchAlign = ApplyPitchRule(in.flags, pitchAlign);
    uint32_t heightAlign = 1;
    uint32_t pitch = in.width;
    uint32_t height = in.height;
    uint32_t slices = in.slices;
    PadSurfaceDims(mode, bits, in.flags, padCount, in.samples, *out->tileInfo, in.mipLevel, &pitch, &pitchAlign,
                   &height, heightAlign, &slices, 1);
    if (mode == int32_t(TileMode::LinearPadded)) {
        const uint32_t unit = std::max(64u, interleaveBytes_ / bytes);
        // The pitch steps by its alignment until whole units fill the slice;
        // at most `unit` steps are needed.
        for (uint32_t i = 0; i < unit && (uint64_t(pitch) * height * in.samples) % unit != 0; ++i) {
            pitch = AlignUp32(pitch + pitchAlign, pitchAlign);
        }
        heightAlign = 1;
        while ((uint64_t(heightAlign) * pitch) % unit != 0) {
            ++heightAlign;
        }
    }
    uint64_t size = 0;
    if (in.pitchRequest == 0 && in.heightRequest == 0) {
        if (!SurfaceBytes(bits, pitch, height, in.samples, slices, &size)) {
            return false;
        }
    } else {
        if (in.pitchRequest != 0) {
            pitchAlign = in.pitchRequest;
            pitch = AlignUp32(pitch, pitchAlign);
        }
        if (in.heightRequest != 0) {
            heightAlign = in.heightRequest;
            height = AlignUp32(height, heightAlign);
        }
        if (!SurfaceBytes(bits, pitch, height, 1, slices, &size)) {
            return false;
        }
    }
    StoreLayout({pitch, height, slices, size, mode, baseAlign, pitchAlign, heightAlign, 1}, out);
    return true;
}

bool TiledLib::MicroLayout(const TiledSurfaceInput& in, int32_t mode, uint32_t padCount,
                           TiledSurfaceOutput* out) const {
    if (in.mipLevel != 0 && mode == int32_t(TileMode::MicroThick) && in.slices < 4) {
        mode = ThinModeForSlices(mode, in.slices, nullptr);
    }
    const uint32_t thickness = Thickness(mode);
    const uint32_t bits = in.bitsPerPixel;
    const uint32_t bytes = std::max((bits + 7) / 8, 1u);
    const bool depthPlane = (in.flags & TiledFlag::Depth) != 0 && (in.flags & TiledFlag::NoStencilPlane) == 0;
    uint32_t baseAlign = interleaveBytes_;
    uint32_t pitchAlign = 8;
    if ((in.flags & TiledFlag::Stereo) != 0) {
        const uint32_t e = depthPlane ? 8 : bits;
        pitchAlign = std::max(8u, 8 * ((interleaveBytes_ * 8 / (e * in.samples)) / (thickness * 64)));
    }
    pitchAlign = ApplyPitchRule(in.flags, pitchAlign);
    if ((in.flags & TiledFlag::MicroBase4K) != 0 && in.mipLevel == 0) {
        baseAlign = AlignUp32(baseAlign, 4096);
        pitchAlign = AlignUp32(pitchAlign, std::max(512 / bytes, 1u));
    }
    uint32_t pitch = in.width;
    uint32_t height = in.height;
    uint32_t slices = in.slices;
    PadSurfaceDims(mode, bits, in.flags, padCount, in.samples, *out->tileInfo, in.mipLevel, &pitch, &pitchAlign,
                   &height, 8, &slices, thickness);
    auto sliceOf = [&](uint32_t p) { return (uint64_t(in.samples) * p * bits * height + 7) / 8; };
    // Each step adds a multiple of 8 x 8 elements, so the base alignment
    // (at most 4 KiB) is reached within as many steps as it has bytes.
    for (uint32_t i = 0; i < baseAlign && (thickness * sliceOf(pitch)) % baseAlign != 0; ++i) {
        pitch += pitchAlign;
    }
    if (depthPlane) {
        for (uint32_t i = 0; i < baseAlign && (uint64_t(pitch) * height) % baseAlign != 0; ++i) {
            pitch += pitchAlign;
        }
    }
    uint64_t size = 0;
    if (!SurfaceBytes(bits, pitch, height, in.samples, slices, &size)) {
        return false;
    }
    StoreLayout({pitch, height, slices, size, mode, baseAlign, pitchAlign, 8, thickness}, out);
    return true;
}

bool TiledLib::MacroAlign(int32_t mode, uint32_t bits, uint32_t flags, uint32_t mipLevel, uint32_t samples,
                          TiledSurfaceOutput* out) const {
    TileInfo& info = *out->tileInfo;
    if (info.bankCount < 2 || !IsPow2Upto(info.bankCount, 16) || !IsPow2Upto(info.bankTilesWide, 8) ||
        !IsPow2Upto(info.bankTilesHigh, 8) || !IsPow2Upto(info.macroAspect, 8) || info.bankCount < info.macroAspect) {
        return false;
    }
    const uint32_t thickness = Thickness(mode);
    const uint32_t tileBytes =
        uint32_t(std::min<uint64_t>(info.splitBytes, (uint64_t(thickness) * bits * samples * 64 + 7) / 8));
    if (tileBytes == 0) {
        return false;
    }
    const uint32_t pipes = PipeCount(&info);
    info.bankTilesHigh =
        AlignUp32(info.bankTilesHigh, std::max(1u, interleaveBytes_ / (tileBytes * info.bankTilesWide)));
    if (samples == 1) {
        info.macroAspect =
            AlignUp32(info.macroAspect, std::max(1u, interleaveBytes_ / (tileBytes * info.bankTilesWide * pipes)));
    }
    const uint32_t blockWidth = info.macroAspect * pipes * info.bankTilesWide * 8;
    const uint32_t blockHeight = info.bankTilesHigh * info.bankCount * 8 / info.macroAspect;
    out->pitchAlign = ApplyPitchRule(flags, blockWidth);
    out->heightAlign = blockHeight;
    out->baseAlign = info.bankTilesHigh * tileBytes * pipes * info.bankTilesWide * info.bankCount;
    out->blockWidth = blockWidth;
    out->blockHeight = blockHeight;
    out->blockDepth = thickness;
    FinishMacroLayout(mode, bits, flags, mipLevel, samples, out);
    return true;
}

int32_t TiledLib::MacroDegrade(int32_t mode, uint32_t bits, uint32_t width, uint32_t height, uint32_t slices,
                               uint32_t samples, uint32_t blockWidth, uint32_t blockHeight,
                               const TileInfo& info) const {
    const uint32_t p2 = NextPow2(bits);
    uint32_t t = (Thickness(mode) * p2 * samples * 64 + 7) / 8;
    if (slices < Thickness(mode)) {
        mode = ThinModeForSlices(mode, slices, &t);
    }
    t = std::min(info.splitBytes, t);
    const bool small = width < blockWidth || height < blockHeight;
    if (IsThinMacro(mode)) {
        const uint32_t pipes = PipeCount(&info);
        if (small || uint64_t(pipes) * info.macroAspect * info.bankTilesWide * t < interleaveBytes_ ||
            uint64_t(info.bankTilesHigh) * info.bankTilesWide * t < interleaveBytes_) {
            return int32_t(TileMode::MicroThin);
        }
    } else if (IsMacroMode(mode) && small) {
        return int32_t(TileMode::MicroThick);
    }
    return mode;
}

bool TiledLib::MacroLayout(const TiledSurfaceInput& in, int32_t mode, uint32_t padCount,
                           TiledSurfaceOutput* out) const {
    const uint32_t bits = in.bitsPerPixel;
    if (!MacroAlign(mode, bits, in.flags, in.mipLevel, in.samples, out)) {
        return false;
    }
    if (in.mipLevel != 0) {
        const int32_t m2 = MacroDegrade(mode, bits, in.width, in.height, in.slices, in.samples, out->blockWidth,
                                        out->blockHeight, *out->tileInfo);
        if (!IsMacroMode(m2)) {
            return MicroLayout(in, m2, padCount, out);
        }
        if (Thickness(m2) != Thickness(mode)) {
            return MacroLayout(in, m2, padCount, out);
        }
        if (m2 != mode) {
            mode = m2;
            if (!MacroAlign(mode, bits, in.flags, in.mipLevel, in.samples, out)) {
                return false;
            }
        }
    }
    const TileInfo& info = *out->tileInfo;
    uint32_t pitch = in.width;
    uint32_t height = in.height;
    uint32_t slices = in.slices;
    PadSurfaceDims(mode, bits, in.flags, padCount, in.samples, info, in.mipLevel, &pitch, &out->pitchAlign, &height,
                   out->heightAlign, &slices, Thickness(mode));
    if ((in.flags & TiledFlag::Stereo) != 0 && out->stereo != nullptr && info.macroAspect > 2) {
        height = AlignUp32(height, info.bankTilesHigh * info.bankCount * 4);
    }
    if (RunsMipChainCheck() && (in.flags & TiledFlag::WantEquation) != 0 && in.mipLevels > 1 && in.mipLevel == 0) {
        int32_t levelMode = mode;
        for (uint32_t i = 1; i < in.mipLevels && i < 32; ++i) {
            const uint32_t w = std::max(1u, pitch >> i);
            const uint32_t h = std::max(1u, in.height >> i);
            const uint32_t s = (in.flags & TiledFlag::Volume) != 0 ? std::max(1u, in.slices >> i) : in.slices;
            levelMode = MacroDegrade(levelMode, bits, w, h, s, in.samples, out->blockWidth, out->blockHeight, info);
            if (!IsMacroMode(levelMode)) {
                break;
            }
            if (AlignUp(w, out->pitchAlign) != AlignUp(w, out->blockWidth)) {
                return MicroLayout(in, int32_t(TileMode::MicroThin), padCount, out);
            }
        }
        mode = levelMode;
    }
    out->pitch = pitch;
    if (HasConfig(ConfigBit::OlderSurfaceInfo) && in.samples == 1) {
        CheckNextLevelDegrade(in, out);
    }
    uint64_t size = 0;
    if (!SurfaceBytes(NextPow2(bits), pitch, height, in.samples, slices, &size)) {
        return false;
    }
    out->height = height;
    out->slices = slices;
    out->tileMode = mode;
    out->depthAlign = Thickness(mode);
    out->bytes = size;
    return true;
}

void TiledLib::CheckNextLevelDegrade(const TiledSurfaceInput& in, TiledSurfaceOutput* out) const {
    if ((in.flags & TiledFlag::Pow2) == 0) {
        return;
    }
    const uint32_t w =
        (in.mipLevel != 0 && in.baseWidth != 0) ? in.baseWidth >> std::min(in.mipLevel + 1, 31u) : out->pitch / 2;
    uint32_t h = out->height / 2;
    if (IsBlockCompressedFormat(in.format)) {
        h = (h + 3) / 4;
    }
    h = NextPow2(h);
    uint32_t s = in.slices;
    if ((in.flags & TiledFlag::Volume) != 0) {
        s = std::max(1u, s / 2);
    }
    const int32_t next = MacroDegrade(in.tileMode, in.bitsPerPixel, w, h, s, in.samples, out->blockWidth,
                                      out->blockHeight, *out->tileInfo);
    out->resultFlags =
        (out->resultFlags & ~TiledResult::NextLevelMicro) | (IsMicroMode(next) ? TiledResult::NextLevelMicro : 0);
}

bool TiledLib::TileAlignments(const TiledSurfaceInput& in, int32_t mode, uint32_t* pitchAlign, uint32_t* heightAlign,
                              uint32_t* baseAlign) const {
    TileInfo info = in.tileInfo != nullptr ? *in.tileInfo : TileInfo{};
    TiledSurfaceOutput out{};
    out.size = sizeof out;
    out.tileInfo = &info;
    out.tileIndex = HasConfig(ConfigBit::UseTileIndex) && in.tileIndex != -1 ? in.tileIndex : -1;
    out.macroModeIndex = -1;
    const uint32_t samples = in.fragments != 0 ? in.fragments : in.samples;
    out.microKind = SelectTileIndex(mode, in.flags, in.bitsPerPixel, in.width, in.height, samples, in.tileInfo, &info,
                                    in.microKind, &out);
    if (!MacroAlign(mode, in.bitsPerPixel, in.flags, in.mipLevel, samples, &out)) {
        return false;
    }
    *pitchAlign = out.pitchAlign;
    *heightAlign = out.heightAlign;
    *baseAlign = out.baseAlign;
    return true;
}

} // namespace Lib
} // namespace SurfaceAddr
