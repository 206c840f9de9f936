// Row choice of the second tiled back end: which of the kernel driver's rows
// a surface uses, the bank settings its macro-mode table gives that row, and
// the tile-mode rewrites made before a layout.
#include "TiledLibB.h"
#include "LayoutMath.h"

namespace SurfaceAddr {
// Turns a tile mode and surface properties into a row of tileModes_ and, for macro-tiled rows, an
// entry of macroModes_ whose bank settings complete the row's pipe layout. SelectTileIndex settles
// the micro kind, takes a row from RowFromTable or, when the caller gave settings, from the output
// record, resolves it through MacroModeOfIndex and then judges texture compatibility.
// TileInfoOfIndex builds the same settings for a caller that already knows its macro mode. The
// functions at the end rewrite a TiledSurfaceInput in place, so they have to run before a row is
// chosen for it.
inline namespace Lib {

// The index is the base-2 logarithm of the tile size in units of 64 bytes, after the split has
// capped that size. With 32 bits, thickness 1, 4 samples, a colour row of split factor 1 and a
// 2048-byte DRAM row, one sample takes 256 bytes and all four 1024; the split of 256 wins, 256 /
// 64 = 4, and the index is 2. The split is written even when the result is -1.
int32_t TiledLibB::MacroIndexOfRow(const TileModeEntry& row, uint32_t flags, uint32_t bits, uint32_t samples,
                                   uint32_t* split) const {
    const uint32_t thickness = Thickness(row.tileMode);
    const uint64_t t1 = (uint64_t(bits) * thickness * 64 + 7) / 8;
    uint64_t s = row.info.splitBytes;
    // For rows of other kinds than depth, splitBytes is a factor on the bytes of one sample's
    // micro tile, not a byte count.
    if (row.microKind != kDepthKind) {
        s = std::max<uint64_t>(256, s * t1);
    }
    s = std::min<uint64_t>(dramRowBytes_, s);
    const uint64_t t = (flags & TiledFlag::Fmask) != 0 ? t1 : t1 * std::max(samples, 1u);
    int32_t k = int32_t(Log2Of(uint32_t(std::max<uint64_t>(64, std::min(s, t)) / 64)));
    // Sparse surfaces use a second group of macro modes that starts 8 entries later, so index 2
    // becomes 10.
    if ((flags & TiledFlag::Sparse) != 0 || IsSparseMode(row.tileMode)) {
        k += 8;
    }
    *split = uint32_t(s);
    return k < int32_t(macroModeCount_) ? k : -1;
}

// Returns -1 for a row outside the table or a macro mode that does not exist, and -3 for a row
// that is not macro-tiled and so carries its full settings itself. On -1 the caller's info keeps
// what it held, so callers that go on regardless must fill it beforehand.
int32_t TiledLibB::MacroModeOfIndex(int32_t row, uint32_t flags, uint32_t bits, uint32_t samples, TileInfo* info,
                                    int32_t* mode, uint32_t* kind) const {
    if (row < 0 || uint32_t(row) >= tileModeCount_) {
        return -1;
    }
    const TileModeEntry& e = tileModes_[row];
    WriteModeAndKind(e, mode, kind);
    if (!IsMacroMode(e.tileMode)) {
        if (info != nullptr) {
            *info = e.info;
        }
        return -3;
    }
    uint32_t split = 0;
    const int32_t k = MacroIndexOfRow(e, flags, bits, samples, &split);
    // The split stored here is the one worked out for this surface, not the macro mode's own, and
    // the pipe layout still comes from the row.
    if (k >= 0 && info != nullptr) {
        const MacroModeEntry& m = macroModes_[k];
        *info = TileInfo{m.bankCount, m.bankTilesWide, m.bankTilesHigh, m.macroAspect, split, e.info.pipeLayout};
    }
    return k;
}

Result TiledLibB::TileInfoOfIndex(uint32_t bits, int32_t row, int32_t macroIndex, TileInfo* info, int32_t* mode,
                                  uint32_t* kind) const {
    // With nothing to look up, the call succeeds and leaves the outputs as they were.
    if (!HasConfig(ConfigBit::UseTileIndex) || row == -1) {
        return Result::Ok;
    }
    // Row -2 is the one SelectTileIndex reports for plain linear surfaces; it has no table entry,
    // so fixed settings stand in and mode and kind are not written.
    if (row == -2) {
        if (info != nullptr) {
            *info = TileInfo{2, 1, 1, 1, 64, 1};
        }
        return Result::Ok;
    }
    if (row < 0 || uint32_t(row) >= tileModeCount_) {
        return Result::InvalidInput;
    }
    const TileModeEntry& e = tileModes_[row];
    if (info != nullptr) {
        if (IsMacroMode(e.tileMode)) {
            // The bank fields come from the macro mode the caller names; one
            // outside the table names nothing.
            if (macroIndex < 0 || uint32_t(macroIndex) >= macroModeCount_) {
                return Result::InvalidInput;
            }
            const MacroModeEntry& m = macroModes_[macroIndex];
            uint64_t split = m.splitBytes;
            // A depth row states its split in bytes. Other rows scale by the element size: 32 bits
            // at thickness 1 with factor 2 gives 32 * 8 * 2 = 512 bytes. A caller that passes 0
            // bits, as the metadata queries do, gets the macro mode's own split.
            if (e.microKind == kDepthKind) {
                split = e.info.splitBytes;
            } else if (bits != 0) {
                split = std::max<uint64_t>(256, uint64_t(bits) * Thickness(e.tileMode) * 8 * e.info.splitBytes);
            }
            split = std::min<uint64_t>(split, dramRowBytes_);
            *info = TileInfo{m.bankCount,   m.bankTilesWide, m.bankTilesHigh,
                             m.macroAspect, uint32_t(split), e.info.pipeLayout};
        } else {
            *info = e.info;
        }
    }
    WriteModeAndKind(e, mode, kind);
    return Result::Ok;
}

// Rows share bank settings through the macro modes, so a row fits by its
// pipes; a depth row also by its split, which the row cannot hold past the
// DRAM row.
bool TiledLibB::MacroRowFits(const TileModeEntry& row, const TileInfo* info, uint32_t kind, bool hinted) const {
    // Absent settings compare as pipe layout 0.
    const uint32_t pipeLayout = info != nullptr ? info->pipeLayout : 0;
    if (row.info.pipeLayout != pipeLayout) {
        return false;
    }
    // A hinted row is accepted on its pipes alone; without a hint, a depth row cannot match absent
    // settings.
    return hinted || kind != kDepthKind ||
           (info != nullptr && std::min(row.info.splitBytes, dramRowBytes_) == info->splitBytes);
}

// The choices run in order and later ones override earlier ones: depth size, micro kind, thick
// mode, rotated kind, then the 64 KiB test. A mode that no step names leaves -1.
int32_t TiledLibB::RowFromTable(int32_t mode, uint32_t flags, uint32_t bits, uint32_t samples, uint32_t kind,
                                bool* textureCompatible, TiledSurfaceOutput* output) const {
    int32_t row = -1;
    const uint32_t thickness = Thickness(mode);
    if ((flags & kDepthOrStencil) != 0) {
        // Bytes of one micro tile with all its samples, since 64 pixels over 8 bits per byte leave
        // a factor of 8. A tile larger than a DRAM row would be split, which rules out texture
        // compatibility.
        const uint64_t d = uint64_t(bits) * thickness * samples * 8;
        if (dramRowBytes_ < d) {
            *textureCompatible = false;
        }
        // These surfaces get the row whose split holds the whole tile: 16 bits with one sample
        // give d = 128 and row 1, while 32 bits with 4 samples give 1024 and row 4. Other depth
        // surfaces go by sample count alone.
        if (*textureCompatible || (flags & (0x400000u | TiledFlag::WantEquation)) != 0) {
            row = d == 64 ? 0 : d == 128 ? 1 : d == 256 ? 2 : d == 512 ? 3 : 4;
        } else {
            row = samples == 1 ? 0 : (samples == 2 || samples == 4) ? 1 : samples == 8 ? 2 : -1;
        }
    }
    const TileMode m = static_cast<TileMode>(mode);
    switch (static_cast<MicroKind>(kind)) {
    case MicroKind::Depth: row = m == TileMode::MicroThin ? 5 : m == TileMode::SparseWrapThin ? 6 : row; break;
    case MicroKind::Display:
        row = m == TileMode::MicroThin ? 9 : m == TileMode::MacroThin ? 10 : m == TileMode::SparseWrapThin ? 11 : row;
        break;
    case MicroKind::Thin:
        row = m == TileMode::MicroThin           ? 13
              : m == TileMode::MacroThin         ? 14
              : m == TileMode::MacroThinRotating ? 15
              : m == TileMode::SparseWrapThin    ? 16
                                                 : row;
        break;
    default: break;
    }
    // SelectTileIndex gives thick modes the thin kind on chips with flag 0x80, so the flag is
    // tested as well to reach the same rows.
    const bool thickKind = kind == kThickKind || (chipFlags_ & 0x80) != 0;
    switch (m) {
    case TileMode::MicroThick: row = thickKind ? 19 : 18; break;
    case TileMode::MacroThick: row = thickKind ? 20 : 24; break;
    case TileMode::MacroThickRotating: row = 21; break;
    case TileMode::MacroThicker: row = 25; break;
    case TileMode::MacroThickerRotating: row = 26; break;
    case TileMode::SparseWrapThick: row = 22; break;
    default: break;
    }
    if (kind == uint32_t(MicroKind::Rotated)) {
        row = m == TileMode::MicroThin        ? 27
              : m == TileMode::MacroThin      ? 28
              : m == TileMode::SparseWrapThin ? 29
              : m == TileMode::SparseThin     ? 30
                                              : row;
    }
    // Sparse surfaces need 64 KiB tiles; the next row may hold the same mode
    // with settings that reach them.
    if (chipPipes_ >= 8 && (m == TileMode::SparseWrapThin || m == TileMode::SparseWrapThick) && row >= 0 &&
        uint32_t(row) + 1 < tileModeCount_ && tileModes_[row + 1].tileMode == mode) {
        // Starts zeroed because a failed lookup leaves it alone; the product is then 0 and the
        // next row is taken.
        TileInfo info{};
        MacroModeOfIndex(row, flags, bits, samples, &info, nullptr, nullptr);
        // Bytes of one macro tile. For example, 4 bytes per pixel * 8 pipes * bank height 2 * bank
        // width 1 * 16 banks * 64 pixels is exactly 65536, so the first row stays.
        const uint64_t product = uint64_t(bits / 8) * PipesOfConfig(info.pipeLayout) * info.bankTilesHigh *
                                 info.bankTilesWide * info.bankCount * thickness * samples * 64;
        if (product != 65536) {
            ++row;
            output->resultFlags |= TiledResult::PipesDiffer;
            *textureCompatible = false;
        }
    }
    return row;
}

// When the caller passes settings in out, output->tileIndex must already hold its row, or a
// negative value for none. The macro mode index in output is also an input: only -1 and -3 are
// resolved here.
uint32_t TiledLibB::SelectTileIndex(int32_t mode, uint32_t flags, uint32_t bits, uint32_t, uint32_t, uint32_t samples,
                                    const TileInfo*, TileInfo* out, uint32_t kind, TiledSurfaceOutput* output) const {
    const uint32_t thickness = Thickness(mode);
    if (!IsLinearMode(mode)) {
        if (thickness == 1) {
            if (bits == 128 || (flags & TiledFlag::Fmask) != 0 || Is(mode, TileMode::MacroThinRotating) ||
                Is(mode, TileMode::SparseThinRotating)) {
                kind = kThinKind;
            }
        } else if ((chipFlags_ & 0x80) != 0) {
            // Thick modes take the thick kind except on these chips, or where thickNeedsThinKind_
            // keeps a thin kind that was asked for on a mode that is not sparse.
            kind = kThinKind;
        } else if (!(thickNeedsThinKind_ && kind == kThinKind && !IsSparseMode(mode))) {
            kind = kThickKind;
        }
        // Comes last so that depth and stencil win over every rule above.
        if ((flags & kDepthOrStencil) != 0) {
            kind = kDepthKind;
        }
    }
    output->microKind = kind;
    output->resultFlags =
        (output->resultFlags & ~TiledResult::Sparse) | ((flags & TiledFlag::Sparse) != 0 ? TiledResult::Sparse : 0);
    bool textureCompatible = (flags & TiledFlag::TextureCompatible) != 0;
    int32_t row = -1;
    if (out != nullptr && !IsAbsent(*out)) {
        row = output->tileIndex;
        if ((flags & kDepthOrStencil) != 0 && dramRowBytes_ < uint64_t(thickness) * bits * samples * 8) {
            textureCompatible = false;
        }
        if (PipesOfConfig(out->pipeLayout) != chipPipes_) {
            output->resultFlags |= TiledResult::PipesDiffer;
        }
    } else {
        row = RowFromTable(mode, flags, bits, samples, kind, &textureCompatible, output);
    }
    if (row >= 0 && uint32_t(row) < tileModeCount_) {
        // An index the caller resolved earlier, as for a fragment mask, keeps its settings and
        // row. Otherwise the row's own micro kind replaces the one chosen above, and out is
        // refilled from the tables.
        if (output->macroModeIndex == -1 || output->macroModeIndex == -3) {
            output->tileIndex = row;
            kind = tileModes_[row].microKind;
            output->microKind = kind;
            output->macroModeIndex = MacroModeOfIndex(row, flags, bits, samples, out, nullptr, nullptr);
        }
    } else if (Is(mode, TileMode::Linear) || Is(mode, TileMode::LinearPadded)) {
        output->tileIndex = Is(mode, TileMode::Linear) ? -2 : 8;
        if (out != nullptr) {
            *out = tileModes_[8].info;
        }
    } else {
        output->tileIndex = -1;
    }
    // Must follow the row choice, because the test reads the tile index just stored in output.
    // Compatibility that was lost on the way is not tested again.
    if (textureCompatible) {
        output->resultFlags =
            (output->resultFlags & ~TiledResult::TextureCompatible) |
            (IsTextureCompatible(out, bits, mode, kind, *output) ? TiledResult::TextureCompatible : 0);
    } else {
        output->resultFlags &= ~TiledResult::TextureCompatible;
    }
    return kind;
}

bool TiledLibB::IsTextureCompatible(const TileInfo* info, uint32_t bits, int32_t mode, uint32_t kind,
                                    const TiledSurfaceOutput& output) const {
    if (!IsMacroMode(mode)) {
        return false;
    }
    // Depth tiles were already measured against the DRAM row during row selection.
    if (kind == kDepthKind) {
        return true;
    }
    int32_t row = output.tileIndex;
    if (row == -1) {
        if (info == nullptr || IsAbsent(*info)) {
            return true;
        }
        row = FindTileIndex(info, mode, kind, -1);
        // Without a table row there is no split factor to test, so the surface counts as
        // compatible.
        if (row < 0) {
            return true;
        }
    }
    if (row < 0 || uint32_t(row) >= tileModeCount_) {
        return true;
    }
    // The split before it is capped: 64 bits at thickness 1 with factor 4 need 2048 bytes and fit
    // a 2048-byte DRAM row, while 128 bits need 4096 and do not.
    const uint64_t need =
        std::max<uint64_t>(256, uint64_t(bits) * Thickness(mode) * 8 * tileModes_[row].info.splitBytes);
    return dramRowBytes_ >= need;
}

// First folds the sparse modes into their wrapping forms, then makes thick modes thin for the
// listed formats on chips without flag 0x80. Format 37 in MacroThicker thus becomes MacroThin with
// the thin kind.
void TiledLibB::DegradeTileMode(TiledSurfaceInput* in) const {
    int32_t m = in->tileMode;
    if (Is(m, TileMode::SparseThin) || Is(m, TileMode::SparseThinRotating)) {
        m = int32_t(TileMode::SparseWrapThin);
    } else if (Is(m, TileMode::SparseThick) || Is(m, TileMode::SparseThickRotating)) {
        m = int32_t(TileMode::SparseWrapThick);
    }
    const uint32_t f = in->format;
    const bool thinFormat = f == 28 || (f >= 37 && f <= 42) || (f >= 49 && f <= 56);
    bool thinned = false;
    if ((chipFlags_ & 0x80) == 0 && thinFormat && Thickness(m) > 1) {
        switch (static_cast<TileMode>(m)) {
        case TileMode::MicroThick: m = int32_t(TileMode::MicroThin); break;
        case TileMode::MacroThick:
        case TileMode::MacroThicker: m = int32_t(TileMode::MacroThin); break;
        case TileMode::MacroThickRotating:
        case TileMode::MacroThickerRotating: m = int32_t(TileMode::MacroThinRotating); break;
        case TileMode::SparseWrapThick: m = int32_t(TileMode::SparseWrapThin); break;
        case TileMode::SparseThick: m = int32_t(TileMode::SparseThin); break;
        case TileMode::SparseThickRotating: m = int32_t(TileMode::SparseThinRotating); break;
        default: break;
        }
        thinned = true;
    }
    // Folding a sparse mode alone keeps the micro kind; only a change of thickness replaces it.
    if (m != in->tileMode) {
        in->tileMode = m;
        if (thinned) {
            in->microKind = kThinKind;
        }
    }
}

void TiledLibB::AdjustTileModeForMips(TiledSurfaceInput* in) const {
    const int32_t m = in->tileMode;
    if (!IsMacroMode(m)) {
        return;
    }
    // Only single-sampled arrays that want an equation move to a sparse mode, and only if their
    // alignment limit admits 64 KiB; a limit of 0 passes too.
    if (!IsSparseMode(m) && (in->flags & TiledFlag::WantEquation) != 0 && in->samples < 2 && in->slices >= 2 &&
        (in->maxBaseAlign == 0 || in->maxBaseAlign > 65535)) {
        if (Thickness(m) == 1) {
            in->tileMode = int32_t(TileMode::SparseWrapThin);
        } else {
            // Row 22 is the one RowFromTable gives SparseWrapThick. Its own settings remain if the
            // macro mode lookup fails.
            TileInfo info = tileModes_[22].info;
            if (IsMacroMode(tileModes_[22].tileMode)) {
                MacroModeOfIndex(22, in->flags, in->bitsPerPixel, in->samples, &info, nullptr, nullptr);
            }
            // Size of the thick macro tile in bytes. At thickness 4 with 8 pipes, 8 banks and 1 x
            // 1 bank tiles, 32 bits give 65536 and stay thick; 64 bits give 131072 and fall back
            // to the thin mode.
            const uint64_t product = uint64_t(in->bitsPerPixel & ~7u) * 8 * in->samples *
                                     PipesOfConfig(info.pipeLayout) * info.bankTilesHigh * info.bankTilesWide *
                                     info.bankCount * Thickness(m);
            in->tileMode = product > 65536 ? int32_t(TileMode::SparseWrapThin) : int32_t(TileMode::SparseWrapThick);
        }
    }
    if (in->maxBaseAlign != 0) {
        in->flags &= ~TiledFlag::SparsePitch256;
    }
}

uint32_t TiledLibB::SparseTileMode(TiledSurfaceInput* in) const {
    if (Thickness(in->tileMode) > 1) {
        in->tileMode = int32_t(TileMode::SparseWrapThick);
        in->microKind = (chipFlags_ & 0x80) != 0 ? kThinKind : kThickKind;
    } else {
        in->tileMode = int32_t(TileMode::SparseWrapThin);
        // A thick kind cannot go with a thin mode; the other kinds are kept.
        if (in->microKind == kThickKind) {
            in->microKind = kThinKind;
        }
    }
    return in->microKind;
}

void TiledLibB::PickDefaultTileMode(TiledSurfaceInput* in) const {
    int32_t mode = int32_t(TileMode::MacroThin);
    uint32_t kind = kThinKind;
    const uint32_t flags = in->flags;
    // The tests are ordered by priority: a rotated volume is treated as rotated and stays thin.
    if ((flags & TiledFlag::PreferRotated) != 0) {
        kind = uint32_t(MicroKind::Rotated);
    } else if ((flags & TiledFlag::Volume) != 0) {
        // Volumes of fewer than 4 slices stay thin, 5 slices give MacroThick and 12 give
        // MacroThicker.
        if (in->slices >= 4) {
            mode = in->slices >= 8 ? int32_t(TileMode::MacroThicker) : int32_t(TileMode::MacroThick);
            kind = (chipFlags_ & 0x80) != 0 || (thickNeedsThinKind_ && (flags & 1u) != 0) ? kThinKind : kThickKind;
        }
    } else if ((flags & kDepthOrStencil) != 0) {
        kind = kDepthKind;
    } else if (in->bitsPerPixel <= 32 || (flags & (TiledFlag::Pitch32 | TiledFlag::Pitch32MinAlign)) != 0) {
        kind = uint32_t(MicroKind::Display);
    }
    if ((flags & TiledFlag::Sparse) != 0) {
        if (Thickness(mode) > 1) {
            mode = int32_t(TileMode::SparseWrapThick);
            kind = (chipFlags_ & 0x80) != 0 ? kThinKind : kThickKind;
        } else {
            mode = int32_t(TileMode::SparseWrapThin);
        }
    }
    in->tileMode = mode;
    in->microKind = kind;
    if ((flags & (TiledFlag::TextureCompatible | 0x80000u)) == 0) {
        in->maxBaseAlign = 65536;
        in->flags |= TiledFlag::OptimiseSize;
    }
    // Degrading comes last so that it also covers a mode set by the refinement.
    RefineTileMode(in);
    DegradeTileMode(in);
}

} // namespace Lib
} // namespace SurfaceAddr
