// Layout steps of the second tiled back end around the shared layout: the
// texture-compatible check of smaller levels, the stencil plane's row and
// the pitch padding of compression metadata.
#include "RecordSizes.h"
#include "TiledLibB.h"
#include "LayoutMath.h"

#include <algorithm>

namespace SurfaceAddr {
inline namespace Lib {

Result TiledLibB::LayoutSurface(const TiledSurfaceInput& input, TiledSurfaceOutput* output) const {
    if (input.tileIndex == -1) {
        output->macroModeIndex = -1;
    }
    output->tileIndex = input.tileIndex;
    Result result = CommonLayout(input, output);
    if (result != Result::Ok) {
        return result;
    }
    if (input.mipLevel != 0 && (output->resultFlags & TiledResult::TextureCompatible) != 0 &&
        output->tileMode != input.tileMode && (chipFlags_ & 0x2000) != 0) {
        const bool compatible =
            IsTextureCompatible(output->tileInfo, input.bitsPerPixel, output->tileMode, output->microKind, *output);
        output->resultFlags =
            (output->resultFlags & ~TiledResult::TextureCompatible) | (compatible ? TiledResult::TextureCompatible : 0);
    }
    if (output->macroModeIndex == -3) {
        output->macroModeIndex = -1;
    }
    if ((input.flags & TiledFlag::FallBackToMicro) == 0 || (input.flags & TiledFlag::Depth) == 0) {
        return Result::Ok;
    }
    output->stencilTileIndex = -1;
    if (output->tileIndex >= 0 && output->tileIndex <= 4 && !MatchStencilMode(input.flags, input.samples, output)) {
        auto again = [&](int32_t mode, uint32_t clear) {
            TiledSurfaceInput retry = input;
            retry.tileMode = mode;
            retry.flags &= ~clear;
            retry.tileIndex = -1;
            retry.tileInfo = nullptr;
            output->tileIndex = -1;
            output->macroModeIndex = -1;
            if (output->tileInfo != nullptr) {
                *output->tileInfo = TileInfo{};
            }
            return CommonLayout(retry, output);
        };
        bool matched = false;
        if ((output->resultFlags & TiledResult::TextureCompatible) != 0) {
            result = again(input.tileMode, TiledFlag::TextureCompatible);
            if (output->macroModeIndex == -3) {
                output->macroModeIndex = -1;
            }
            matched = result == Result::Ok &&
                      MatchStencilMode(input.flags & ~TiledFlag::TextureCompatible, input.samples, output);
        }
        if (!matched && input.samples < 2) {
            result = again(int32_t(TileMode::MicroThin), 0);
        }
    }
    if (output->tileIndex == 5) {
        output->stencilTileIndex = 5;
    }
    return result;
}

uint32_t TiledLibB::MetaMacroTileSize(const TileInfo* info) const {
    const uint32_t layout = info != nullptr ? info->pipeLayout : tileModes_[0].info.pipeLayout;
    switch (layout) {
    case 8:
    case 11:
    case 13:
    case 14:
    case 15:
    case 17:
    case 18: return 64;
    default: return 32;
    }
}

Result TiledLibB::LayoutFmask(const TiledFmaskInput& input, TiledFmaskOutput* output) const {
    const int32_t row = input.tileMode == int32_t(TileMode::MacroThin) ? 14 : 15;
    const uint32_t s = std::max(input.samples, 1u);
    const uint32_t f = input.fragments != 0 ? input.fragments : s;
    uint32_t n = (f == 2 || f == 4 || f == 8 || f == 16) ? Log2Of(f) : 0;
    if (f < s) {
        ++n;
    }
    const uint32_t bits = std::max(8u, s * (n == 3 ? 4 : n));
    const int32_t macroIndex = MacroModeOfIndex(row, TiledFlag::Fmask, bits, s, output->tileInfo, nullptr, nullptr);
    output->tileIndex = row;
    output->macroModeIndex = macroIndex;
    // The layout runs on the settings the row's macro mode gave.
    TiledFmaskInput onRow = input;
    onRow.tileInfo = output->tileInfo;
    TiledSurfaceOutput laid{};
    const Result r = LayoutFmaskCore(onRow, row, macroIndex, output, &laid);
    if (r != Result::Ok) {
        return r;
    }
    output->macroModeIndex = laid.macroModeIndex;
    // The row again, as the tile-index lookup would find it for a thin
    // kind, without the depth split test.
    int32_t found = -1;
    if (laid.tileMode == int32_t(TileMode::Linear)) {
        found = -2;
    } else {
        for (uint32_t i = 0; i < tileModeCount_ && found < 0; ++i) {
            const TileModeEntry& e = tileModes_[i];
            if (e.tileMode == laid.tileMode && e.microKind == uint32_t(MicroKind::Thin) &&
                (!IsMacroMode(e.tileMode) || e.info.pipeLayout == output->tileInfo->pipeLayout)) {
                found = int32_t(i);
            }
        }
    }
    output->tileIndex = found;
    return Result::Ok;
}

Result TiledLibB::CompressionMetaInfo(const TiledCompressionInput* input, TiledCompressionOutput* output) const {
    if (!RecordsFit(input, output)) {
        return Result::RecordSizeMismatch;
    }
    const TiledCompressionInput& in = *input;
    if ((chipFlags_ & 0x2000) == 0 || !IsMacroMode(in.tileMode)) {
        return Result::Unsupported;
    }
    const uint64_t pipes = PipeCount(&in.tileInfo);
    const uint64_t unit = pipes * interleaveBytes_;
    const uint64_t align = unit * in.tileInfo.bankCount;
    if (align == 0 || align > UINT32_MAX || in.bitsPerElement == 0) {
        return Result::InvalidInput;
    }
    const uint64_t b = in.imageBytes / 256;
    uint64_t split = b;
    const uint64_t perSplit = in.tileInfo.splitBytes / (uint64_t(in.bitsPerElement) * 8);
    if (in.samples >= 2 && perSplit < in.samples) {
        split = perSplit != 0 ? b / (in.samples / perSplit) : 0;
        if (split % unit != 0) {
            split = 0;
        }
    }
    output->align = uint32_t(align);
    if (b % align == 0) {
        output->bytes = b;
        output->aligned = 1;
        output->splitUsable = 1;
    } else {
        const uint64_t padded = AlignUp(b, unit);
        output->bytes = padded;
        if (split == b) {
            split = padded;
        }
        output->splitUsable = b % unit == 0 ? 1 : 0;
        output->aligned = 0;
    }
    output->splitBytes = split;
    return Result::Ok;
}

bool TiledLibB::MatchStencilMode(uint32_t flags, uint32_t samples, TiledSurfaceOutput* output) const {
    const int32_t own = output->macroModeIndex;
    if (own < 0 || uint32_t(own) >= macroModeCount_) {
        return false;
    }
    const MacroModeEntry& want = macroModes_[own];
    const bool compatible = (output->resultFlags & TiledResult::TextureCompatible) != 0;
    for (uint32_t i = 0; i < 5 && i < tileModeCount_; ++i) {
        const TileModeEntry& e = tileModes_[i];
        if (!IsMacroMode(e.tileMode)) {
            continue;
        }
        uint64_t t = uint64_t(Thickness(e.tileMode)) * 64;
        uint64_t s = e.info.splitBytes;
        if (e.microKind != uint32_t(MicroKind::Depth)) {
            s = std::max<uint64_t>(256, s * t);
        }
        s = std::min<uint64_t>(dramRowBytes_, s);
        if ((flags & TiledFlag::Fmask) == 0) {
            t *= std::max(samples, 1u);
        }
        uint32_t k = Log2Of(uint32_t(std::max<uint64_t>(64, std::min(s, t)) / 64));
        if ((flags & TiledFlag::Sparse) != 0 || IsSparseMode(e.tileMode)) {
            k += 8;
        }
        if (k >= macroModeCount_) {
            continue;
        }
        const MacroModeEntry& m = macroModes_[k];
        if (m.bankCount == want.bankCount && m.bankTilesWide == want.bankTilesWide &&
            m.bankTilesHigh == want.bankTilesHigh && m.macroAspect == want.macroAspect &&
            (!compatible || s >= uint64_t(samples) * 64)) {
            output->stencilTileIndex = int32_t(i);
            return true;
        }
    }
    return false;
}

void TiledLibB::FinishMacroLayout(int32_t mode, uint32_t, uint32_t flags, uint32_t mipLevel, uint32_t,
                                  TiledSurfaceOutput* output) const {
    if (mipLevel == 0 && mode == int32_t(TileMode::SparseWrapThin) && (chipFlags_ & 0x10000) != 0 &&
        (flags & TiledFlag::SparsePitch256) != 0 && (flags & TiledFlag::Sparse) == 0 &&
        (output->resultFlags & TiledResult::PipesDiffer) != 0) {
        output->pitchAlign = AlignUp32(output->pitchAlign, 256);
        output->resultFlags &= ~TiledResult::PipesDiffer;
    }
}

void TiledLibB::PadPitchForDcc(int32_t mode, uint32_t bits, uint32_t flags, uint32_t samples, const TileInfo& info,
                               uint32_t mipLevel, uint32_t* pitch, uint32_t* pitchAlign, uint32_t height,
                               uint32_t heightAlign) const {
    if ((chipFlags_ & 0x2000) == 0 || (flags & 0x80000u) == 0 || samples <= 1 || mipLevel != 0 || !IsMacroMode(mode) ||
        bits < 8) {
        return;
    }
    const uint32_t e = info.splitBytes / (bits * 8);
    if (e >= samples || e == 0) {
        return;
    }
    const uint64_t h = uint64_t(interleaveBytes_) * PipeCount(&info) * 256;
    if (((uint64_t(e) * *pitch * bits * height + 7) / 8) % h == 0) {
        return;
    }
    uint64_t m = h / (bits / 8) / e;
    const uint64_t unit = uint64_t(heightAlign) * *pitchAlign;
    if (unit == 0 || m < unit || m % unit != 0) {
        return;
    }
    uint32_t q = heightAlign != 0 ? height / heightAlign : 0;
    m /= unit;
    while (q > 1 && q % 2 == 0 && m >= 2 && m % 2 == 0) {
        q /= 2;
        m /= 2;
    }
    *pitchAlign = uint32_t(*pitchAlign * m);
    *pitch = AlignUp32(*pitch, *pitchAlign);
}

} // namespace Lib
} // namespace SurfaceAddr
