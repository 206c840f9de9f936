// The first tiled back end: creation from the kernel driver's words, the
// row table it assumes, and its tile-mode rewrites.
#include "TiledLibA.h"
#include "LayoutMath.h"

#include <algorithm>
#include <iterator>

namespace SurfaceAddr {
inline namespace Lib {

namespace {

bool SameInfo(const TileInfo& a, const TileInfo& b) {
    return a.bankCount == b.bankCount && a.bankTilesWide == b.bankTilesWide && a.bankTilesHigh == b.bankTilesHigh &&
           a.macroAspect == b.macroAspect && a.splitBytes == b.splitBytes && a.pipeLayout == b.pipeLayout;
}

// Index 0-4 of 8, 16, 32, 64 and 128 bits; -1 for other sizes.
int32_t SizeIndex(uint32_t bits) {
    switch (bits) {
    case 8: return 0;
    case 16: return 1;
    case 32: return 2;
    case 64: return 3;
    case 128: return 4;
    default: return -1;
    }
}

} // namespace

uint32_t TiledLibA::ChipFamilyToInternal(uint32_t family, uint32_t revision) {
    if (family == 110) {
        chipFlags_ &= ~0x3Fu;
        chipFlags_ |= 0x1;
        chipFlags_ |= revision < 20 ? 0x2 : revision < 40 ? 0x4 : revision < 60 ? 0x8 : revision < 70 ? 0x10 : 0x20;
    }
    return 5;
}

bool TiledLibA::DecodeTileModes(const CreateInput& input) {
    uint32_t count = 0;
    const uint32_t* words = StartTileDecode(input, &count);
    if (words == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t v = words[i];
        TileModeEntry& e = tileModes_[i];
        const uint32_t mode = Field(v, 2, 4);
        e.tileMode = mode == 8 ? 16 : mode == 14 ? 17 : mode == 15 ? 18 : int32_t(mode);
        e.microKind = Field(v, 0, 2);
        e.info = TileInfo{2u << Field(v, 20, 2), 1u << Field(v, 14, 2),  1u << Field(v, 16, 2),
                          1u << Field(v, 18, 2), 64u << Field(v, 11, 3), Field(v, 6, 5) + 1};
    }
    return true;
}

bool TiledLibA::InitFromConfig(const CreateInput& input) {
    if (!DecodeAddressConfig(input)) {
        return false;
    }
    chipPipes_ = (chipFlags_ & (0x2 | 0x4)) != 0 ? 8 : (chipFlags_ & (0x8 | 0x10)) != 0 ? 4 : 2;
    const bool ok = DecodeTileModes(input);
    maxSamples_ = 16;
    if (ok) {
        BuildEquationTable();
    }
    return ok;
}

bool TiledLibA::MacroRowTakesEquation(uint32_t row, uint32_t elementClass) const {
    // Bit c of a row's mask: element class c may get an equation.
    static constexpr uint8_t kClasses[26] = {0x07, 0,    0,    0x02, 0x07, 0,    0x04, 0, 0x1F, 0x1F, 0x01, 0x02, 0x0C,
                                             0x1F, 0x01, 0x02, 0x04, 0x18, 0x1F, 0,    0, 0x01, 0x02, 0x04, 0x08, 0x10};
    return row < 26 && elementClass < 5 && (kClasses[row] & (1u << elementClass)) != 0;
}

uint32_t TiledLibA::EquationKeyExtra(uint32_t row) const {
    // The sparse rows: their blocks are widened to 64 KiB.
    constexpr uint32_t kSparseRows = (1u << 3) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 21) | (1u << 22) |
                                     (1u << 23) | (1u << 24) | (1u << 25) | (1u << 30);
    return row < 32 && (kSparseRows & (1u << row)) != 0 ? 1u << 30 : 0;
}

void TiledLibA::BuildExtraEquations() {
    firstExtraEquation_ = equationCount_;
    if (tileModeCount_ <= 3) {
        return;
    }
    const TileModeEntry& row = tileModes_[3];
    const TileInfo& info = row.info;
    if (info.macroAspect == 0) {
        return;
    }
    for (uint32_t k = 0; k < 5; ++k) {
        Equation eq{};
        if (MacroEquation(k, row.tileMode, row.microKind, info, &eq) == 0) {
            StoreEquation(eq, 0, PipesOfConfig(info.pipeLayout) * info.macroAspect * info.bankTilesWide * 8,
                          info.bankCount * info.bankTilesHigh * 8 / info.macroAspect, 1);
        }
    }
}

uint32_t TiledLibA::MaxBaseAlignment() const {
    const uint64_t pipes = PipesOfConfig(tileModes_[0].info.pipeLayout);
    uint64_t largest = 65536;
    for (uint32_t i = 0; i < tileModeCount_; ++i) {
        const TileModeEntry& e = tileModes_[i];
        if (IsMacroMode(e.tileMode) && !IsSparseMode(e.tileMode)) {
            largest = std::max(largest, uint64_t(std::min(e.info.splitBytes, 8192u)) * e.info.bankTilesHigh *
                                            e.info.bankTilesWide * e.info.bankCount * pipes);
        }
    }
    return uint32_t(std::min<uint64_t>(largest, UINT32_MAX));
}

uint32_t TiledLibA::MaxMetaBaseAlignment() const { return WidestRowPipes() * interleaveBytes_; }

int32_t TiledLibA::RowFromTable(int32_t mode, uint32_t flags, uint32_t bits, uint32_t samples, uint32_t kind) const {
    const int32_t size = SizeIndex(bits);
    const bool depth = (flags & TiledFlag::Depth) != 0;
    const bool stencil = (flags & TiledFlag::Stencil) != 0;
    const bool thin = Thickness(mode) == 1;
    if (!IsMacroMode(mode)) {
        if (Is(mode, TileMode::LinearPadded)) {
            return 8;
        }
        if (Is(mode, TileMode::Linear)) {
            return -2;
        }
        if (depth || stencil) {
            return 4;
        }
        if (kind == uint32_t(MicroKind::Display)) {
            return 9;
        }
        return thin ? 13 : 18;
    }
    if ((flags & TiledFlag::Sparse) != 0) {
        if (samples <= 1) {
            if (depth) {
                return bits == 16 ? 3 : bits == 32 ? 6 : -1;
            }
            return size < 0 ? -1 : (thin ? 21 : 26) + size;
        }
        if (depth) {
            return bits == 16 ? 5 : bits == 32 ? 7 : -1;
        }
        constexpr int32_t kSeveral[] = {23, 24, 25, 30};
        return size >= 0 && size < 4 ? kSeveral[size] : -1;
    }
    if (depth || stencil) {
        if ((flags & 0x100u) == 0) {
            return 3;
        }
        if (!depth) {
            return 0;
        }
        return samples <= 1 ? 0 : (samples == 2 || samples == 4) ? 1 : samples == 8 ? 2 : -1;
    }
    if (kind == uint32_t(MicroKind::Display)) {
        return bits == 8 ? 10 : bits == 16 ? 11 : (bits == 32 || bits == 64) ? 12 : -1;
    }
    if (thin) {
        const uint32_t key = (flags & TiledFlag::Fmask) != 0 ? bits * samples : bits;
        return key == 8 ? 14 : key == 16 ? 15 : key == 32 ? 16 : (key == 64 || key == 128) ? 17 : -1;
    }
    const uint32_t thickness = Thickness(mode);
    return thickness == 4 ? 20 : thickness == 8 ? 19 : -1;
}

uint32_t TiledLibA::SelectTileIndex(int32_t mode, uint32_t flags, uint32_t bits, uint32_t, uint32_t, uint32_t samples,
                                    const TileInfo* in, TileInfo* out, uint32_t kind,
                                    TiledSurfaceOutput* output) const {
    if (!IsLinearMode(mode)) {
        if (bits == 128 || Thickness(mode) > 1 || (flags & (TiledFlag::Fmask | TiledFlag::Sparse)) != 0) {
            kind = kThinKind;
        }
        if ((flags & kDepthOrStencil) != 0) {
            kind = kDepthKind;
        }
    }
    output->resultFlags =
        (output->resultFlags & ~TiledResult::Sparse) | ((flags & TiledFlag::Sparse) != 0 ? TiledResult::Sparse : 0);
    if (out != nullptr && !IsAbsent(*out)) {
        if (in != nullptr && (flags & TiledFlag::Stencil) != 0 && in->splitBytes == 0) {
            *out = tileModes_[0].info;
        }
        output->tileIndex = -1;
        output->microKind = kind;
        return kind;
    }
    const int32_t row = RowFromTable(mode, flags, bits, samples, kind);
    output->tileIndex = row;
    if (row >= 0 && uint32_t(row) < tileModeCount_) {
        if (out != nullptr) {
            *out = tileModes_[row].info;
        }
        kind = tileModes_[row].microKind;
    } else if (row == -2 && out != nullptr) {
        *out = tileModes_[8].info;
    }
    output->microKind = kind;
    return kind;
}

Result TiledLibA::TileInfoOfIndex(uint32_t, int32_t row, int32_t, TileInfo* info, int32_t* mode, uint32_t* kind) const {
    if (!HasConfig(ConfigBit::UseTileIndex) || row == -1) {
        return Result::Ok;
    }
    if (row == -2) {
        if (info != nullptr) {
            *info = TileInfo{2, 1, 1, 1, 64, 1};
        }
        if (mode != nullptr) {
            *mode = 0;
        }
        if (kind != nullptr) {
            *kind = 0;
        }
        return Result::Ok;
    }
    if (row < 0 || uint32_t(row) >= tileModeCount_) {
        return Result::InvalidInput;
    }
    const TileModeEntry& e = tileModes_[row];
    if (info != nullptr) {
        *info = e.info;
    } else if (IsMacroMode(e.tileMode)) {
        return Result::InvalidInput;
    }
    WriteModeAndKind(e, mode, kind);
    return Result::Ok;
}

bool TiledLibA::MacroRowFits(const TileModeEntry& row, const TileInfo* info, uint32_t, bool) const {
    return SameInfo(row.info, info != nullptr ? *info : TileInfo{});
}

void TiledLibA::DegradeTileMode(TiledSurfaceInput* in) const {
    int32_t m = in->tileMode;
    switch (static_cast<TileMode>(m)) {
    case TileMode::SparseWrapThin: m = int32_t(TileMode::MacroThin); break;
    case TileMode::SparseWrapThick:
    case TileMode::SparseThick: m = int32_t(TileMode::MacroThick); break;
    case TileMode::SparseThickRotating: m = int32_t(TileMode::MacroThickRotating); break;
    default: break;
    }
    if (m != in->tileMode) {
        in->tileMode = m;
        in->flags |= TiledFlag::Sparse;
    }
}

void TiledLibA::AdjustTileModeForMips(TiledSurfaceInput* in) const {
    if ((in->flags & TiledFlag::WantEquation) != 0 && in->samples < 2 && IsMacroMode(in->tileMode)) {
        in->tileMode = Thickness(in->tileMode) > 1 ? int32_t(TileMode::MicroThick)
                       : in->slices == 1           ? int32_t(TileMode::MacroThin)
                                                   : int32_t(TileMode::MicroThin);
    }
}

uint32_t TiledLibA::SparseTileMode(TiledSurfaceInput* in) const {
    in->tileMode = int32_t(TileMode::MacroThin);
    in->flags |= TiledFlag::Sparse;
    if (in->microKind != kDepthKind) {
        in->microKind = kThinKind;
    }
    return in->microKind;
}

void TiledLibA::PickDefaultTileMode(TiledSurfaceInput* in) const {
    int32_t mode = int32_t(TileMode::MacroThin);
    uint32_t kind = kThinKind;
    const uint32_t flags = in->flags;
    if ((flags & TiledFlag::Volume) != 0) {
        mode = in->slices < 4   ? int32_t(TileMode::MacroThin)
               : in->slices < 8 ? int32_t(TileMode::MacroThick)
                                : int32_t(TileMode::MacroThicker);
    } else if ((flags & kDepthOrStencil) != 0) {
        kind = kDepthKind;
    } else if (in->bitsPerPixel <= 32 || (flags & (TiledFlag::Pitch32 | TiledFlag::Pitch32MinAlign)) != 0) {
        kind = uint32_t(MicroKind::Display);
    }
    if ((flags & TiledFlag::Sparse) != 0) {
        mode = int32_t(TileMode::MacroThin);
        if (kind == uint32_t(MicroKind::Display)) {
            kind = kThinKind;
        }
    }
    in->tileMode = mode;
    in->microKind = kind;
    in->flags |= TiledFlag::OptimiseSize;
    RefineTileMode(in);
    DegradeTileMode(in);
}

int32_t TiledLibA::ThinModeForSlices(int32_t mode, uint32_t slices, uint32_t* tileBytes) const {
    // The thinner mode and how many of the old tile's slices it keeps.
    int32_t thinner = mode;
    uint32_t divisor = 1;
    auto to = [&](TileMode m, uint32_t d) {
        thinner = int32_t(m);
        divisor = d;
    };
    const bool four = slices > 3;
    switch (static_cast<TileMode>(mode)) {
    case TileMode::MicroThick: to(TileMode::MicroThin, 4); break;
    case TileMode::MacroThick: to(TileMode::MacroThin, 4); break;
    case TileMode::MacroThickRotating: to(TileMode::MacroThinRotating, 4); break;
    case TileMode::MacroThicker: four ? to(TileMode::MacroThick, 2) : to(TileMode::MacroThin, 8); break;
    case TileMode::MacroThickerRotating:
        four ? to(TileMode::MacroThickRotating, 2) : to(TileMode::MacroThinRotating, 8);
        break;
    default: break;
    }
    if (tileBytes != nullptr) {
        *tileBytes /= divisor;
    }
    return thinner;
}

void TiledLibA::FinishMacroLayout(int32_t, uint32_t bits, uint32_t flags, uint32_t mipLevel, uint32_t samples,
                                  TiledSurfaceOutput* output) const {
    if (mipLevel != 0 || (flags & TiledFlag::Sparse) == 0) {
        return;
    }
    const uint64_t b = uint64_t(samples) * output->blockHeight * output->blockWidth * bits;
    if (b >= 8 && b <= 0x7FFFF) {
        const uint32_t factor = uint32_t(65536 / (b / 8));
        output->pitchAlign *= factor;
        output->baseAlign *= factor;
    }
}

uint32_t TiledLibA::MetaMacroTileSize(const TileInfo* info) const {
    const uint32_t layout = info != nullptr ? info->pipeLayout : tileModes_[0].info.pipeLayout;
    return layout == 13 || layout == 15 || layout == 17 ? 64 : 32;
}

Result TiledLibA::LayoutFmask(const TiledFmaskInput& input, TiledFmaskOutput* output) const {
    TiledSurfaceOutput laid{};
    const Result r = LayoutFmaskCore(input, input.tileIndex, -1, output, &laid);
    if (r != Result::Ok) {
        return r;
    }
    output->macroModeIndex = -1;
    output->tileIndex = FindTileIndex(output->tileInfo, input.tileMode, kThinKind, output->tileIndex);
    return Result::Ok;
}

Result TiledLibA::LayoutSurface(const TiledSurfaceInput& input, TiledSurfaceOutput* output) const {
    output->tileIndex = input.tileIndex;
    const Result result = CommonLayout(input, output);
    // The equation store is not kept yet: no surface has an equation.
    output->equationIndex = -1;
    return result;
}

} // namespace Lib
} // namespace SurfaceAddr
