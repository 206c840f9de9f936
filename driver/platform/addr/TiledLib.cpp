/*
 * Validates a surface request, normalises it and settles its tile mode, then has the back end lay
 * it out and derives the reported sizes. QuerySurfaceLayout drives this on a private copy of the
 * request: element units and rounding first, then the row lookup, then mode choice, then the
 * virtual LayoutSurface. RefineTileMode trades tiling for less padding or a smaller base
 * alignment, with DegradeThickMode as one of its steps. The decoding helpers fill the row table,
 * bank count and DRAM row size that these queries read, so they must run before any query.
 */
#include "TiledLib.h"

#include "ElementLib.h"
#include "LayoutMath.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace SurfaceAddr {
inline namespace Lib {

namespace {

// Extents beyond this cannot be padded inside the 32-bit fields of the
// records; they are refused rather than wrapped.
constexpr uint32_t kMaxExtent = 1u << 30;

bool InRange(int32_t mode) { return mode >= 0 && mode <= static_cast<int32_t>(TileMode::Auto); }

} // namespace

void TiledLib::ReportEquation(const TiledSurfaceOutput& laid, TiledSurfaceOutput* output) const {
    const uint32_t bits = laid.bitsPerElement;
    const int32_t row = laid.tileIndex;
    output->equationIndex = -1;
    // The equation describes the row's own mode: a surface whose mode was
    // degraded away from its row, or a multisampled one, has none.
    if (row < 0 || uint32_t(row) >= tileModeCount_ || bits < 8 || bits > 128 || (bits & (bits - 1)) != 0 ||
        laid.samples > 1 || tileModes_[row].tileMode != laid.tileMode) {
        return;
    }
    // The element class is the log2 of the bytes per element: 32 bits is 4 bytes, hence class 2.
    // An index of -1 makes EquationBlock return false, and equationIndex keeps the -1 set above.
    const int32_t index = EquationIndex(Log2Of(bits / 8), uint32_t(row));
    if (EquationBlock(index, &output->blockWidth, &output->blockHeight, &output->blockDepth)) {
        output->equationIndex = index;
    }
}

// Tries the hint first, then scans the rows in order, so among several fitting rows the lowest
// index wins. A hint of a non-macro mode is accepted on its mode alone, without comparing the
// element order; the scan does compare it, except for padded linear rows.
int32_t TiledLib::FindTileIndex(const TileInfo* info, int32_t mode, uint32_t kind, int32_t hint) const {
    if (Is(mode, TileMode::Linear)) {
        return -2;
    }
    const bool macro = IsMacroMode(mode);
    if (hint >= 0 && uint32_t(hint) < tileModeCount_ && tileModes_[hint].tileMode == mode &&
        (!macro || MacroRowFits(tileModes_[hint], info, kind, true))) {
        return hint;
    }
    for (uint32_t i = 0; i < tileModeCount_; ++i) {
        const TileModeEntry& e = tileModes_[i];
        if (e.tileMode != mode) {
            continue;
        }
        if (Is(mode, TileMode::LinearPadded)) {
            return int32_t(i);
        }
        if (e.microKind == kind && (!macro || MacroRowFits(e, info, kind, false))) {
            return int32_t(i);
        }
    }
    return -1;
}

// A row whose pipe layout PipesOfConfig does not list counts as the chip's own pipe count. The
// result is 0 only if there are no rows or that count is itself 0.
uint32_t TiledLib::WidestRowPipes() const {
    uint32_t pipes = 0;
    for (uint32_t i = 0; i < tileModeCount_; ++i) {
        pipes = std::max(pipes, PipesOfConfig(tileModes_[i].info.pipeLayout));
    }
    return pipes;
}

// The default for back ends without macro rows: -3 tells QuerySurfaceLayout to take the row's
// settings from TileInfoOfIndex instead, and the out parameters stay untouched.
int32_t TiledLib::MacroModeOfIndex(int32_t, uint32_t, uint32_t, uint32_t, TileInfo*, int32_t*, uint32_t*) const {
    return -3;
}

int32_t TiledLib::ThinModeForSlices(int32_t mode, uint32_t, uint32_t*) const { return mode; }

// An unsupported interleave, row or bank field makes the result false but the remaining fields are
// still decoded; a bad rank returns at once. Row codes 0 to 2 give 1024, 2048 and 4096 bytes, bank
// codes 0 to 2 give 4, 8 and 16 banks, and rank codes 0 and 1 give 1 and 2 ranks.
bool TiledLib::DecodeAddressConfig(const CreateInput& input) {
    bool ok = true;
    const uint32_t word = input.config[0];
    switch ((word >> 4) & 7u) {
    case 0: interleaveBytes_ = 256; break;
    case 1: interleaveBytes_ = 512; break;
    default: ok = false;
    }
    const uint32_t row = (word >> 28) & 3u;
    if (row < 3) {
        dramRowBytes_ = 1024u << row;
    } else {
        ok = false;
    }
    const uint32_t bank = input.config[2];
    if (bank <= 2) {
        bankCount_ = 4u << bank;
    } else {
        ok = false;
    }
    const uint32_t rank = input.config[3];
    if (rank > 1) {
        return false;
    }
    rankCount_ = rank + 1;
    return ok;
}

// The word arrays travel as pointers inside the configuration block: tile
// words at bytes 16-23 with their count at 24, macro words at 32-39 with
// their count at 40.
const uint32_t* TiledLib::TileWords(const CreateInput& input, uint32_t* count) {
    const uint32_t* words = nullptr;
    // The pointer spans two 32-bit config words, so its bytes are copied; reading it through a
    // cast would break the aliasing rules.
    std::memcpy(&words, &input.config[4], sizeof words);
    *count = input.config[6] == 0 ? TileModeEntryCount : input.config[6];
    return words;
}

const uint32_t* TiledLib::StartTileDecode(const CreateInput& input, uint32_t* count) {
    // Rows past the supplied count must hold default entries, not leftovers of an earlier decode.
    std::fill(std::begin(tileModes_), std::end(tileModes_), TileModeEntry{});
    const uint32_t* words = TileWords(input, count);
    tileModeCount_ = *count;
    // A count beyond the table would read past the rows the table holds.
    return *count <= TileModeEntryCount ? words : nullptr;
}

const uint32_t* TiledLib::MacroWords(const CreateInput& input, uint32_t* count) {
    const uint32_t* words = nullptr;
    std::memcpy(&words, &input.config[8], sizeof words);
    *count = input.config[10] == 0 ? MacroModeEntryCount : input.config[10];
    return words;
}

// Thins a thick mode whose 8x8 micro tile, taken over its full thickness, exceeds one DRAM row. At
// 64 bits and thickness 8 the tile is 8 * 8 * 64 = 4096 bytes: it stays with 4096-byte rows, drops
// to thickness 4 with 2048-byte rows and to a thin mode with 1024-byte rows.
int32_t TiledLib::DegradeThickMode(int32_t mode, uint32_t bits) const {
    const uint32_t thickness = Thickness(mode);
    if (thickness <= 1 || HasConfig(ConfigBit::KeepThick)) {
        return mode;
    }
    const uint64_t microTile = uint64_t(thickness) * (bits / 8) * 64;
    if (microTile <= dramRowBytes_) {
        return mode;
    }
    // Only the 8-slice modes have a 4-slice step to fall back on, so only they look at this; the
    // 4-slice modes go straight to thin.
    const bool halfFits = microTile / 2 <= dramRowBytes_;
    switch (static_cast<TileMode>(mode)) {
    case TileMode::MacroThicker: return halfFits ? int32_t(TileMode::MacroThick) : int32_t(TileMode::MacroThin);
    case TileMode::MacroThick: return int32_t(TileMode::MacroThin);
    case TileMode::MacroThickerRotating:
        return halfFits ? int32_t(TileMode::MacroThickRotating) : int32_t(TileMode::MacroThinRotating);
    case TileMode::MacroThickRotating: return int32_t(TileMode::MacroThinRotating);
    case TileMode::SparseWrapThick: return int32_t(TileMode::SparseWrapThin);
    case TileMode::SparseThick: return int32_t(TileMode::SparseThin);
    case TileMode::SparseThickRotating: return int32_t(TileMode::SparseThinRotating);
    default: return mode;
    }
}

namespace {

// True when padding grows the area beyond one and a half times, or when the surface is smaller
// than one alignment unit in either direction. With 128x64 alignment, 100x100 pads to 128x128: 2 *
// 16384 = 32768 exceeds 3 * 10000, so it is too large; 120x120 pads to the same size but 32768 is
// below 43200.
bool MacroPaddingTooLarge(uint32_t w, uint32_t h, uint32_t a, uint32_t b) {
    return w < a || h < b || 2 * AlignUp(w, a) * AlignUp(h, b) > 3 * uint64_t(w) * h;
}

int32_t MicroOfThickness(int32_t mode) {
    return Thickness(mode) == 1 ? int32_t(TileMode::MicroThin) : int32_t(TileMode::MicroThick);
}

} // namespace

// Applies three steps in order, each on the mode the previous one left: size optimisation, the
// micro preference, then the base alignment limit. The early returns leave the mode as it was and
// also skip AdjustTileModeForMips.
void TiledLib::RefineTileMode(TiledSurfaceInput* in) const {
    const uint32_t flags = in->flags;
    if ((flags & (TiledFlag::OptimiseSize | TiledFlag::PreferMicro)) == 0 && in->maxBaseAlign == 0) {
        return;
    }
    if (in->mipLevel != 0 || (TileModeProps(in->tileMode) & TileProp::Sparse) != 0 ||
        (flags & TiledFlag::Sparse) != 0) {
        return;
    }
    int32_t m = in->tileMode;
    const uint32_t w = in->width;
    const uint32_t h = in->height;
    // These stay 0 for modes that are not macro-tiled. The later steps read them only under
    // IsMacroMode, and no step before those reads turns another mode into a macro one.
    uint32_t pitchAlign = 0;
    uint32_t heightAlign = 0;
    uint32_t baseAlign = 0;
    if (IsMacroMode(m) && !TileAlignments(*in, m, &pitchAlign, &heightAlign, &baseAlign)) {
        return;
    }
    const bool oneSample = in->samples <= 1;
    if ((flags & TiledFlag::OptimiseSize) != 0 && (flags & TiledFlag::Pitch32MinAlign) == 0 && oneSample) {
        // A surface one row high would be padded to a whole tile's height by any tiled mode, so it
        // goes linear unless its format, flags or the configuration rule that out.
        if (h == 1 && !IsLinearMode(m) && !IsBlockCompressedFormat(in->format) &&
            (flags & (TiledFlag::Depth | TiledFlag::Stencil)) == 0 && !HasConfig(ConfigBit::Cleared) &&
            (flags & TiledFlag::NeverLinear) == 0) {
            m = int32_t(TileMode::LinearPadded);
        } else if (IsMacroMode(m) && (flags & TiledFlag::TextureCompatible) == 0) {
            if (MacroPaddingTooLarge(w, h, pitchAlign, heightAlign)) {
                m = MicroOfThickness(m);
            } else if (Thickness(m) > 1 && (flags & TiledFlag::KeepThick) == 0) {
                const int32_t m2 = DegradeThickMode(m, in->bitsPerPixel);
                if (m2 != m) {
                    // The thinner mode has alignments of its own, so its padding is judged afresh.
                    // If it still pads too much, the thick micro mode is used; if its alignments
                    // cannot be had, the thinner mode is taken unchecked.
                    uint32_t p2 = 0, h2 = 0, b2 = 0;
                    if (!TileAlignments(*in, m2, &p2, &h2, &b2)) {
                        m = m2;
                    } else {
                        m = MacroPaddingTooLarge(w, h, p2, h2) ? int32_t(TileMode::MicroThick) : m2;
                    }
                }
            }
        }
    }
    if ((flags & TiledFlag::PreferMicro) != 0 && oneSample && IsMacroMode(m)) {
        // Unlike the size test above, any excess over 8x8 padding is enough. With 128x64
        // alignment, 100x100 takes 16384 elements against 104 * 104 = 10816 and goes micro;
        // 128x128 is equal both ways and stays macro.
        if (AlignUp(h, heightAlign) * AlignUp(w, pitchAlign) > AlignUp(w, 8) * AlignUp(h, 8)) {
            m = MicroOfThickness(m);
        }
    }
    if (in->maxBaseAlign != 0 && IsMacroMode(m) && baseAlign > in->maxBaseAlign) {
        // Multisampled surfaces, and limits of 64 KiB or more, go through SparseTileMode unless a
        // single-sample caller allows the micro fallback. Smaller limits on single-sample surfaces
        // drop directly to a micro mode.
        if (in->samples > 1 || in->maxBaseAlign >= 65536) {
            if ((flags & TiledFlag::FallBackToMicro) != 0 && oneSample) {
                m = int32_t(TileMode::MicroThin);
            } else {
                // SparseTileMode works on the record, so the mode chosen so far is stored first
                // and read back afterwards.
                in->tileMode = m;
                SparseTileMode(in);
                m = in->tileMode;
            }
        } else {
            m = MicroOfThickness(m);
        }
    }
    in->tileMode = m;
    AdjustTileModeForMips(in);
}

// The output record is also read: its stereo pointer must be valid or null on entry, and result
// flags other than the two cleared here are not reset by this function. A failure after the
// initial checks can leave the output partly written.
Result TiledLib::QuerySurfaceLayout(const TiledSurfaceInput* input, TiledSurfaceOutput* output) const {
    if (input == nullptr || output == nullptr) {
        return Result::InvalidInput;
    }
    // Sizes are always checked: a record of another layout would be read
    // past its end.
    if (input->size != sizeof(TiledSurfaceInput) || output->size != sizeof(TiledSurfaceOutput)) {
        return Result::RecordSizeMismatch;
    }
    if (!InRange(input->tileMode)) {
        return Result::InvalidInput;
    }
    const bool isAuto = input->tileMode == int32_t(TileMode::Auto);
    if (!isAuto && Thickness(input->tileMode) > 1 && input->samples > 1) {
        return Result::InvalidInput;
    }
    if (input->bitsPerPixel > 128 || (isAuto && input->mipLevel != 0)) {
        return Result::InvalidInput;
    }
    if (input->samples > maxSamples_ || input->fragments > maxSamples_) {
        return Result::InvalidInput;
    }

    TiledSurfaceInput in = *input;
    // The row lookup writes bank settings through this pointer, so they go to a local copy and the
    // caller's stay unchanged.
    TileInfo localInfo = input->tileInfo != nullptr ? *input->tileInfo : TileInfo{};
    in.tileInfo = &localInfo;
    if (in.samples == 0) {
        in.samples = 1;
    }
    if (in.mipLevel == 0 && IsBlockCompressedFormat(in.format)) {
        in.width = AlignUp32(in.width, 4);
        in.height = AlignUp32(in.height, 4);
    }
    if (in.mipLevel > 0 && in.baseWidth != 0) {
        // The shift is capped at 31 because shifting a 32-bit value by 32 or more is undefined;
        // levels above 31 are refused further down. A base of 100 at level 3 gives 12, later
        // rounded up to 16.
        in.width = std::max(in.baseWidth >> std::min(in.mipLevel, 31u), 1u);
    }
    if (HasConfig(ConfigBit::OlderSurfaceInfo)) {
        output->height = input->height;
    }
    output->resultFlags &= ~(TiledResult::NextLevelMicro | TiledResult::TextureCompatible);
    output->pixelBits = input->bitsPerPixel;
    output->samples = in.samples;
    output->macroModeIndex = -3;
    output->equationIndex = -1;

    uint32_t elementMode = 0, expandX = 1, expandY = 1;
    if (in.format != 0) {
        uint32_t bits = GetElementInfo(in.format, &elementMode, &expandX, &expandY);
        if (bits == 0) {
            return Result::InvalidInput;
        }
        // The format's own bit count replaces the caller's bitsPerPixel, and from here on the
        // extents are in elements. The mode and factors are kept to convert the results back to
        // pixels.
        Elements()->ToElementUnits(elementMode, expandX, expandY, &bits, &in.baseWidth, &in.width, &in.height);
        in.bitsPerPixel = bits;
    } else {
        if (in.bitsPerPixel == 0) {
            return Result::InvalidInput;
        }
    }
    // A zero extent is one element with a format too: a surface is never
    // laid out with no bytes and reported as a success.
    in.width = std::max(in.width, 1u);
    in.height = std::max(in.height, 1u);
    in.slices = std::max(in.slices, 1u);
    // This must precede the rounding below: the limit is itself a power of two, so rounding an
    // accepted extent up cannot pass it.
    if (in.width > kMaxExtent || in.height > kMaxExtent || in.slices > kMaxExtent || in.mipLevel > 31) {
        return Result::InvalidInput;
    }
    if ((in.flags & TiledFlag::Pow2) != 0) {
        in.width = NextPow2(in.width);
        in.height = NextPow2(in.height);
        in.slices = NextPow2(in.slices);
    } else if (in.mipLevel > 0) {
        in.width = NextPow2(in.width);
        in.height = NextPow2(in.height);
        // Cube faces keep their count: 6 slices would otherwise become 8.
        if ((in.flags & TiledFlag::Cube) == 0) {
            in.slices = NextPow2(in.slices);
        }
    }
    // An index of -1 means no row was named, so the caller's mode and settings stand. The linear
    // index -2 skips the macro lookup and goes straight to TileInfoOfIndex.
    if (HasConfig(ConfigBit::UseTileIndex) && in.tileIndex != -1) {
        if (in.fragments == 0) {
            in.fragments = in.samples;
        }
        int32_t macroIndex = -3;
        if (in.tileIndex != -2) {
            macroIndex = MacroModeOfIndex(in.tileIndex, in.flags, in.bitsPerPixel, in.fragments, &localInfo,
                                          &in.tileMode, &in.microKind);
        }
        if (macroIndex == -3) {
            const Result r =
                TileInfoOfIndex(in.bitsPerPixel, in.tileIndex, -3, &localInfo, &in.tileMode, &in.microKind);
            if (r != Result::Ok) {
                return r;
            }
        }
        output->macroModeIndex = macroIndex;
    }
    // The caller's own SparsePitch256 bit is dropped; the flag follows CopySource19 alone.
    in.flags = (in.flags & ~TiledFlag::SparsePitch256) |
               ((in.flags & TiledFlag::CopySource19) != 0 ? TiledFlag::SparsePitch256 : 0);
    // Tests the working mode, not isAuto, since the row lookup above is handed that mode to
    // overwrite.
    if (in.tileMode == int32_t(TileMode::Auto)) {
        PickDefaultTileMode(&in);
    } else {
        DegradeTileMode(&in);
        RefineTileMode(&in);
    }

    const Result laid = LayoutSurface(in, output);
    if (laid != Result::Ok) {
        return laid;
    }
    output->bitsPerElement = in.bitsPerPixel;
    // Needs bitsPerElement set just above as well as the mode and row the layout reported; input
    // and output are the same record here.
    ReportEquation(*output, output);
    output->pixelPitch = output->pitch;
    output->pixelHeight = output->height;
    if (in.format != 0) {
        uint32_t bits = output->bitsPerElement;
        Elements()->ToPixelUnits(elementMode, expandX, expandY, &bits, &output->pixelPitch, &output->pixelHeight);
    }
    if ((in.flags & TiledFlag::Stereo) != 0 && output->stereo != nullptr) {
        output->stereo->eyeHeight = output->height;
        // The right eye starts where the left one ends, so the offset and swizzle are taken before
        // the sizes are doubled.
        output->stereo->rightOffset = static_cast<uint32_t>(output->bytes);
        output->stereo->rightSwizzle = StereoRightSwizzle(*output);
        output->height *= 2;
        output->pixelHeight *= 2;
        output->bytes *= 2;
    }
    if ((in.flags & TiledFlag::Volume) != 0) {
        output->sliceBytes = output->bytes;
    } else {
        output->sliceBytes = output->slices != 0 ? output->bytes / output->slices : output->bytes;
        if (in.slices > 1) {
            if (in.slice + 1 == in.slices) {
                // The last slice also accounts for the padding slices: with 6 slices padded to 8
                // it reports 8 - 6 + 1 = 3 slices' worth. This relies on the layout never
                // returning fewer slices than were asked for.
                output->sliceBytes *= uint64_t(output->slices) - in.slices + 1;
            } else if (HasConfig(ConfigBit::OlderSurfaceInfo)) {
                output->resultFlags &= ~TiledResult::NextLevelMicro;
            }
        }
    }
    // These are the last 8x8 tile's indices, not counts: pitch 256 and height 128 give 31, 15 and
    // 256 * 128 / 64 - 1 = 511. They come after the stereo step, so they cover both eyes.
    output->pitchTileMax = output->pitch / 8 - 1;
    output->heightTileMax = output->height / 8 - 1;
    output->sliceTileMax = static_cast<uint32_t>(uint64_t(output->pitch) * output->height / 64 - 1);
    return Result::Ok;
}

} // namespace Lib
} // namespace SurfaceAddr
