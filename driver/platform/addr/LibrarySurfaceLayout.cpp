/*
 * Works out pitch, height, size, alignment and the place of every mip level for a surface, tiled
 * or linear. QuerySurfaceLayout copies the request, fills in defaults, converts pixels to
 * elements, validates, and then hands over to the tiled or the linear calculation. Both work in
 * elements; the query converts the results back to pixels and doubles the surface for stereo last.
 * The helpers rely on those defaults and checks, so they must not be reached with a raw request.
 * The mask query builds a request of its own and goes the same way.
 */
#include "ElementLib.h"
#include "Library.h"
#include "LayoutMath.h"

#include <algorithm>

namespace SurfaceAddr {
inline namespace Lib {
namespace {

// Offsets inside the tail block, in units of 256 bytes.
constexpr uint32_t kMipTailOffsets[16] = {2048, 1024, 512, 256, 128, 64, 32, 16, 8, 6, 5, 4, 3, 2, 1, 0};

// The table ends at offset zero, and the block size decides where in it a tail begins. A block of
// 2^16 bytes starts at entry 4, offset 32768; one of 2^12 bytes starts at entry 8, offset 2048. In
// both cases that is half the block. The signed 64-bit index lets a position outside the table be
// seen and answered with 0.
uint32_t TailOffset(uint32_t tailIndex, uint32_t blockLog2) {
    const int64_t index = int64_t{tailIndex} - blockLog2 + 20;
    return index < 0 || index > 15 ? 0 : kMipTailOffsets[index] * 256;
}

constexpr uint32_t kDisplayFlags = SurfaceFlag::Display | SurfaceFlag::RotatedDisplay;
constexpr uint32_t kDepthStencil = SurfaceFlag::Depth | SurfaceFlag::Stencil;

} // namespace

// The bits per sample are the logarithm of the fragment count, plus one when there are more
// samples than fragments. Three bits are widened to four, and the total is at least 8. 8 samples
// with 4 fragments give 2 + 1 = 3, widened to 4, so 32 bits; 4 samples with 4 fragments give 8.
uint32_t Library::FmaskBitsPerPixel(uint32_t samples, uint32_t fragments) {
    const uint32_t s = std::max(samples, 1u);
    const uint32_t f = fragments == 0 ? s : fragments;
    uint32_t e = (f == 2 || f == 4 || f == 8 || f == 16) ? Log2Floor(f) : 0;
    if (s > f) {
        ++e;
    }
    if (e == 3) {
        e = 4;
    }
    return std::max(8u, s * e);
}

// Bit 0 of the display flags is tested first and decides alone when set. With neither bit set no
// mode can be displayed, the case PreferredSwizzleMode reports as Unsupported.
bool Library::DisplayCompatible(const SurfaceInfoInput& in) const {
    const uint32_t m = in.swizzleMode;
    const uint32_t bpp = in.bitsPerPixel;
    auto oneOf = [m](std::initializer_list<uint32_t> modes) {
        return std::find(modes.begin(), modes.end(), m) != modes.end();
    };
    if ((DisplayModeFlags() & 1u) != 0) {
        if (oneOf({0, 6, 7, 10, 11, 14, 15, 22, 23, 26, 27, 30, 31})) {
            return bpp <= 64;
        }
        // The 256-byte modes are limited to 32 bits per pixel here, which is why
        // PreferredSwizzleMode offers that block size just for 32-bit display surfaces.
        return oneOf({2, 3}) && bpp == 32;
    }
    if ((DisplayModeFlags() & 2u) != 0) {
        if (oneOf({0, 5, 9, 13, 17, 21, 25, 29})) {
            return bpp <= 64;
        }
        // In the mode numbers PreferredSwizzleMode builds, these are display orders. They need
        // exactly 64 bits here, while the list above takes anything up to 64.
        return oneOf({6, 10, 14, 18, 22, 26, 30}) && bpp == 64;
    }
    return false;
}

// Expects the defaults filled in by QuerySurfaceLayout; a fragment count still at zero would fail
// the 1-D and 3-D cases. The ranges are tested first because the later steps look up properties by
// mode. Rules that depend on the resource type follow, and ValidateMode has the last word.
Result Library::ValidateSurfaceInput(const SurfaceInfoInput& in) const {
    const uint32_t flags = in.flags;
    const bool display = (flags & kDisplayFlags) != 0;
    const bool stereo = (flags & SurfaceFlag::Stereo) != 0;
    const bool depthStencil = (flags & kDepthStencil) != 0;
    // No extent of 32 bits has more than 32 levels; the level loops stay
    // bounded whichever operation reached here.
    if (in.bitsPerPixel > 128 || in.width == 0 || in.fragments > 8 || in.samples > 16 || in.mipLevels > 32 ||
        in.swizzleMode >= SwizzleModeCount || in.resourceType > Resource3D) {
        return Result::InvalidInput;
    }
    // A block has to hold at least one pipe interleave per fragment: 8 fragments at 256 bytes need
    // 2048.
    if (in.fragments > 1 && uint64_t{BlockBytes(in.swizzleMode)} < uint64_t{in.fragments} * PipeInterleave()) {
        return Result::InvalidInput;
    }
    switch (in.resourceType) {
    case Resource1D:
        if (in.fragments != 1 || !HasProp(in.swizzleMode, SwizzleProp::Linear) || depthStencil || display || stereo) {
            return Result::InvalidInput;
        }
        break;
    case Resource2D:
        // Fragments and mip chains exclude each other, and a stereo surface can have neither.
        if ((in.fragments > 1 && in.mipLevels > 1) || (stereo && (in.fragments > 1 || in.mipLevels > 1)) ||
            (display && !DisplayCompatible(in))) {
            return Result::InvalidInput;
        }
        break;
    // The range test above leaves just the 3-D type for this case.
    default:
        if (in.fragments != 1 || depthStencil || display || stereo) {
            return Result::InvalidInput;
        }
        break;
    }
    return ValidateMode(in);
}

// Decides in stages. Linear modes are settled at once. The tests on block size and xor can only
// refuse, and whatever passes them is judged by its element order: Z, then standard or display,
// then rotated.
Result Library::ValidateMode(const SurfaceInfoInput& in) const {
    const uint32_t mode = in.swizzleMode;
    const bool units64K = (in.flags & SurfaceFlag::Units64K) != 0;
    const bool depthStencil = (in.flags & kDepthStencil) != 0;
    if (HasProp(mode, SwizzleProp::Linear)) {
        // Linear data with 64K units is accepted for 1-D resources alone. Whole bytes are required
        // because the linear calculations divide by the element's byte count.
        const bool ok = (!units64K || in.resourceType == Resource1D) && !depthStencil && in.fragments == 1 &&
                        in.bitsPerPixel != 0 && in.bitsPerPixel % 8 == 0;
        return ok ? Result::Ok : Result::InvalidInput;
    }
    if (HasProp(mode, SwizzleProp::Block256) &&
        (units64K || depthStencil || in.resourceType == Resource3D || in.mipLevels != 1 || in.fragments != 1)) {
        return Result::InvalidInput;
    }
    // Block-local xor stays within one block and so remains usable with 64K units.
    if (HasProp(mode, SwizzleProp::BlockVar | SwizzleProp::PipeBankXor) && !HasProp(mode, SwizzleProp::BlockLocalXor) &&
        units64K) {
        return Result::InvalidInput;
    }
    if (HasProp(mode, SwizzleProp::OrderZ)) {
        // Z order serves depth, stencil and masks; colour is accepted in it as long as there is a
        // single fragment.
        const bool colorMsaa = (in.flags & SurfaceFlag::Color) != 0 && in.fragments > 1;
        return colorMsaa ? Result::InvalidInput : Result::Ok;
    }
    if (IsStandardOrder(in.resourceType, mode) || IsDisplayOrder(in.resourceType, mode)) {
        return depthStencil ? Result::InvalidInput : Result::Ok;
    }
    // Neither Z, standard nor display order applies at this point, so the mode must be a rotated
    // one, with its narrower limits.
    const bool ok = HasProp(mode, SwizzleProp::OrderRotated) && !depthStencil && in.bitsPerPixel <= 64 &&
                    in.resourceType != Resource3D;
    return ok ? Result::Ok : Result::InvalidInput;
}

// Returns the row alignment that lets the right eye's image follow the left one, or 1 if the block
// height is enough. p and k are the pipe and bank bits that fit above the interleave within a
// block. With b = 16, il = 8 and four bits of each, and a unit 8 rows high, y is 2, yp is 6 and yk
// is 8. That exceeds the limit of 6, so the rows align to 256.
uint32_t Library::StereoHeightAlignment(const SurfaceInfoInput& in, SurfaceInfoOutput* out) const {
    const uint32_t mode = in.swizzleMode;
    if (!HasProp(mode, SwizzleProp::PipeBankXor)) {
        return 1;
    }
    const int32_t b = static_cast<int32_t>(BlockLog2(mode));
    const int32_t il = static_cast<int32_t>(pipeInterleaveLog2_);
    const int32_t p = std::max(0, std::min<int32_t>(seLog2_ + pipesLog2_, b - il));
    const int32_t k = std::max(0, std::min<int32_t>(b - p - il, banksLog2_));
    const Dims3 unit = Block256Dims(Resource2D, mode, ElemLog2(in.bitsPerPixel));
    const int32_t y = static_cast<int32_t>(Log2Floor(unit.height)) - 1;
    const int32_t yp = p > 0 ? y + p : 0;
    const int32_t yk = k > 0 ? k + (p + 1) / 2 + y : 0;
    const int32_t m = std::max(yp, yk);
    // The upper test also keeps the shift below inside 32 bits.
    if (m <= (b - 8) / 2 + y || m < 0 || m > 31) {
        return 1;
    }
    const uint32_t align = 1u << m;
    if (out->stereo != nullptr) {
        uint32_t swizzle = 0;
        // An odd number of aligned rows per eye puts the second image at a different pipe or bank
        // phase, which the swizzle makes up for. With the 256-row alignment, 1080 rows round up to
        // 5 units, so a correction is needed; for p = 4 and yk equal to m it is 1 << 5 = 32.
        if ((AlignUp(in.height, align) / align) % 2 == 1) {
            if (yp == m) {
                swizzle += 2;
            }
            if (yk == m) {
                swizzle += 1u << (p % 2 == 0 ? p + 1 : p);
            }
        }
        out->stereo->rightSwizzle = swizzle;
    }
    return align;
}

// Walks the chain from level 0 and returns the first level that fits the tail block, or mipLevels
// if none does. Along the way it records the padded size of every level when levels is given.
// Levels before the tail are rounded up to whole blocks. The first tail level takes the tail
// block's size, and later ones halve it until a level takes no more than 256 bytes.
uint32_t Library::MipTailStart(uint32_t type, uint32_t mode, uint32_t bpe, Dims3 size, Dims3 block, uint32_t mipLevels,
                               MipLevelInfo* levels) const {
    const bool thick = IsThick(type, mode);
    const bool thin = IsThin(type, mode);
    const Dims3 tail = TailBlockDims(type, mode, block);
    const uint64_t bytesPerElement = bpe / 8;
    uint64_t w = size.width, h = size.height, d = type == Resource3D ? size.depth : 1;
    uint32_t first = mipLevels;
    bool inTail = false;
    bool unit256 = false;
    uint64_t running = 0;
    for (uint32_t i = 0; i < mipLevels; ++i) {
        if (!inTail) {
            // Thin modes ignore the depth, because a thin tail is repeated for every slice.
            if (w <= tail.width && h <= tail.height && (thin || d <= tail.depth)) {
                inTail = true;
                first = i;
                w = tail.width;
                h = tail.height;
                if (thick) {
                    d = tail.depth;
                }
            } else {
                w = AlignUp(w, block.width);
                h = AlignUp(h, block.height);
                if (thick) {
                    d = AlignUp(d, block.depth);
                }
            }
        }
        // The switch happens once. From this level on the size stays at the 256-byte unit, since
        // the halving below is skipped as well.
        if (inTail && !unit256 && w * h * bytesPerElement * (thick ? d : 1) <= 256) {
            unit256 = true;
            const Dims3 unit = thick ? Block256Dims(Resource3D, 0 /* non-standard order */, ElemLog2(bpe))
                                     : Block256Dims(Resource2D, mode, ElemLog2(bpe));
            w = unit.width;
            h = unit.height;
            if (thick) {
                d = unit.depth;
            }
        }
        if (levels != nullptr) {
            levels[i].pitch = static_cast<uint32_t>(w);
            levels[i].height = static_cast<uint32_t>(h);
            levels[i].depth = static_cast<uint32_t>(d);
            // This is the sum of the padded sizes of the levels before it, not the place in the
            // tiled chain. That place is given by the block and tail offsets TiledSurfaceInfo
            // adds.
            levels[i].offset = running;
        }
        running += bytesPerElement * d * h * w;
        if (!unit256) {
            w = std::max<uint64_t>(w / 2, 1);
            h = std::max<uint64_t>(h / 2, 1);
            // The depth of a volume shrinks with thin modes too. For other resources d started at
            // 1 and stays there.
            if (thick || (thin && type == Resource3D)) {
                d = std::max<uint64_t>(d / 2, 1);
            }
        }
    }
    return first;
}

// Finds a level's place, in blocks, by walking from level 0 and adding up the extents of the
// levels passed. tailOffset is written just when the level lies in the tail, so the caller must
// set it to zero beforehand. The extents are those of level 0 before padding.
Dims3 Library::MipPosition(uint32_t type, uint32_t mode, uint32_t pitch, uint32_t height, uint32_t slices, Dims3 block,
                           uint32_t level, uint32_t* tailOffset) const {
    const uint32_t b = BlockLog2(mode);
    const bool thick = IsThick(type, mode);
    const Dims3 tail = TailBlockDims(type, mode, block);
    // If level 0 fits the tail, all levels share the block at the origin and differ in their tail
    // offset alone.
    if (pitch <= tail.width && height <= tail.height && (!thick || slices <= tail.depth)) {
        *tailOffset = TailOffset(level, b);
        return {0, 0, 0};
    }
    uint32_t w = DivUp(pitch, block.width), h = DivUp(height, block.height), d = DivUp(slices, block.depth);
    const uint32_t axis = GrowthAxis(type, mode, w, h, d);
    Dims3 pos{0, 0, 0};
    for (uint32_t i = 1; i <= level; ++i) {
        // Levels 1 and 3 step across the growth axis, the others along it. For 8x4 blocks growing
        // in X, level 1 is at (0,4), level 2 at (4,4) and level 3 at (4,5).
        if (i == 1 || i == 3) {
            if (axis == 1) {
                pos.width += w;
            } else {
                pos.height += h;
            }
        } else if (axis == 0) {
            pos.width += w;
        } else if (axis == 1) {
            pos.height += h;
        } else {
            pos.depth += d;
        }
        bool tailStarts;
        if (!thick) {
            // w, h and d still describe level i - 1 here. The tail begins at level i when that
            // previous level is so small that half of it fits the tail block. Which side may still
            // be two blocks long depends on how the block's size splits over its dimensions.
            tailStarts = (b & 1u) != 0 ? (w <= 2 && h == 1) : (w == 1 && h <= 2);
        } else if (b % 3 == 0) {
            tailStarts = w <= 2 && h == 1 && d <= 2;
        } else if (b % 3 == 1) {
            tailStarts = w == 1 && h <= 2 && d <= 2;
        } else {
            tailStarts = w <= 2 && h <= 2 && d == 1;
        }
        if (tailStarts) {
            *tailOffset = TailOffset(level - i, b);
            // All later levels stop at this same step, so they share this block and are told apart
            // by level - i in the tail offset.
            return pos;
        }
        // Halving rounds up, so a level outside the tail covers at least one block in each
        // direction.
        w = DivUp(w, 2);
        h = DivUp(h, 2);
        d = DivUp(d, 2);
    }
    return pos;
}

// Lays out one tiled surface from a validated request. Pitch comes first, then the stereo
// alignment, the padded height and slices, the room for the mip chain, and finally the sizes.
// Fields are stored as they become known, so a refused surface may leave some of them set.
Result Library::TiledSurfaceInfo(const SurfaceInfoInput& in, SurfaceInfoOutput* out) const {
    const uint32_t mode = in.swizzleMode;
    const uint32_t type = in.resourceType;
    const uint32_t bpe = in.bitsPerPixel;
    Dims3 block{};
    Result result = BlockDimsForSamples(bpe, in.fragments, type, mode, &block);
    if (result != Result::Ok) {
        return result;
    }
    out->blockWidth = block.width;
    out->blockHeight = block.height;
    out->blockSlices = block.depth;

    uint64_t pitchAlign = block.width;
    if (type == Resource2D && (in.flags & kDisplayFlags) != 0 && in.mipLevels == 1 && in.samples == 1 &&
        in.fragments == 1) {
        // Display surfaces with one level and one sample need a pitch that is a multiple of 32
        // elements even if the block is narrower.
        pitchAlign = AlignUp(pitchAlign, 32);
    }
    uint64_t pitch = AlignUp(in.width, pitchAlign);
    if (pitch > UINT32_MAX) {
        return Result::InvalidInput;
    }
    // A bad pitch is noted but not returned yet: for stereo surfaces a missing equation has to be
    // reported first.
    Result pitchResult = Result::Ok;
    if (in.mipLevels == 1 && in.pitchInElements != 0) {
        // The caller's pitch may widen the surface but not narrow it, and it must keep to the
        // pitch alignment. With mip levels it is ignored.
        if (in.pitchInElements % pitchAlign != 0 || in.pitchInElements < pitch) {
            pitchResult = Result::InvalidInput;
        } else {
            pitch = in.pitchInElements;
        }
    }
    out->pitch = static_cast<uint32_t>(pitch);

    uint32_t stereoAlign = 1;
    if ((in.flags & SurfaceFlag::Stereo) != 0) {
        // The equation lookup gets a copy without a level array, so it has no way to write into
        // the caller's levels at this stage.
        SurfaceInfoOutput probe = *out;
        probe.mipInfo = nullptr;
        const int32_t index = EquationIndexOf(in, &probe);
        if (index < 0 || static_cast<uint32_t>(index) >= equationCount_) {
            return Result::Failed;
        }
        if (pitchResult == Result::Ok) {
            stereoAlign = StereoHeightAlignment(in, out);
        }
    }
    if (pitchResult != Result::Ok) {
        return pitchResult;
    }

    uint64_t height = AlignUp(in.height, block.height);
    if (stereoAlign > 1) {
        height = AlignUp(height, stereoAlign);
    }
    const uint64_t slices = AlignUp(in.depth, block.depth);
    if (height > UINT32_MAX || slices > UINT32_MAX) {
        return Result::InvalidInput;
    }
    // The chain extents start as those of level 0 and may grow past 32 bits, so they stay wide
    // until they are tested below.
    uint64_t chainPitch = pitch, chainHeight = height, chainSlices = slices;
    out->height = static_cast<uint32_t>(height);
    out->numSlices = static_cast<uint32_t>(slices);
    out->stackedDown = 0;
    out->mipChainInTail = 0;
    out->firstMipInTail = in.mipLevels;

    if (in.mipLevels > 1) {
        const uint32_t first =
            MipTailStart(type, mode, bpe, {in.width, in.height, in.depth}, block, in.mipLevels, out->mipInfo);
        out->firstMipInTail = first;
        // r is the last level that needs room of its own: the first tail level, or the last level
        // if the tail is not reached. Zero means that level 0 is already in the tail.
        const uint32_t r = std::min(first, in.mipLevels - 1);
        if (r > 0) {
            const uint32_t t = static_cast<uint32_t>(pitch / block.width);
            const uint32_t u = static_cast<uint32_t>(height / block.height);
            const uint32_t axis = GrowthAxis(type, mode, t, u, static_cast<uint32_t>(slices / block.depth));
            uint64_t growth = axis == 1 ? DivUp(t, 2) : DivUp(u, 2);
            // Levels 2 and 3 are stacked across the growth axis, so a chain that reaches level 3
            // needs two extra blocks there even if half the extent rounds to one. With u = 2,
            // levels 0, 2 and 3 take 2 + 1 + 1 rows.
            if (growth == 1 && r > 2) {
                growth = 2;
            }
            // Growth along Y puts the smaller levels to the side and widens the pitch. In the
            // other cases they go below level 0 and add to the height.
            if (axis == 1) {
                chainPitch += growth * block.width;
                out->stackedDown = 0;
            } else {
                chainHeight += growth * block.height;
                out->stackedDown = 1;
            }
        } else {
            // The tail's levels sit at fixed offsets up to the end of the
            // block (the largest at half a block), so the chain spans the
            // whole block: a chain of only the tail block's size would put
            // the largest levels past the end of the surface, and slices of
            // an array would share one block. The chain thus keeps level 0's
            // block-aligned extents; level 0 itself reads as the tail block.
            const Dims3 tail = TailBlockDims(type, mode, block);
            out->pitch = tail.width;
            out->height = tail.height;
            out->stackedDown = 1;
            out->mipChainInTail = 1;
        }
        if (out->mipInfo != nullptr) {
            const uint32_t b = BlockLog2(mode);
            for (uint32_t i = 0; i < in.mipLevels; ++i) {
                uint32_t tailOffset = 0;
                const Dims3 pos = MipPosition(type, mode, in.width, in.height, in.depth, block, i, &tailOffset);
                // Blocks are numbered along the rows of the chain, row by row and then layer by
                // layer. In a chain 8 blocks wide, position (4,4) is block 36, and with 64K blocks
                // that starts at byte 2359296.
                const uint64_t blocks =
                    (chainPitch / block.width) * (uint64_t{pos.depth} * (chainHeight / block.height) + pos.height) +
                    pos.width;
                out->mipInfo[i].macroBlockOffset = blocks << b;
                out->mipInfo[i].mipTailOffset = tailOffset;
            }
        }
    } else if (out->mipInfo != nullptr) {
        MipLevelInfo& level = out->mipInfo[0];
        level.pitch = static_cast<uint32_t>(pitch);
        level.height = static_cast<uint32_t>(height);
        level.depth = type == Resource3D ? static_cast<uint32_t>(slices) : 1;
        level.offset = 0;
    }

    if (chainPitch > UINT32_MAX || chainHeight > UINT32_MAX) {
        return Result::InvalidInput;
    }
    out->mipChainPitch = static_cast<uint32_t>(chainPitch);
    out->mipChainHeight = static_cast<uint32_t>(chainHeight);
    out->mipChainSlice = static_cast<uint32_t>(chainSlices);
    // Every product below fits 64 bits: fragments <= 8, bytes <= 16 and the
    // three extents each below 2^32 would not, so check before multiplying.
    const unsigned __int128 slice = static_cast<unsigned __int128>(in.fragments) * (bpe / 8) * chainPitch * chainHeight;
    // A size above the signed 64-bit range is refused, so the two casts below lose nothing.
    const unsigned __int128 size = slice * chainSlices;
    if (size > static_cast<unsigned __int128>(INT64_MAX)) {
        return Result::InvalidInput;
    }
    out->sliceSize = static_cast<uint64_t>(slice);
    out->surfSize = static_cast<uint64_t>(size);
    // Xor modes mix the address bits within a whole block, so the base must be aligned to the
    // block. Without xor 256 bytes are enough, and 64K units raise either value to at least 65536.
    uint32_t align = HasProp(mode, SwizzleProp::PipeBankXor) ? BlockBytes(mode) : 256;
    if ((in.flags & SurfaceFlag::Units64K) != 0) {
        align = std::max(align, 65536u);
    }
    out->baseAlign = align;
    return Result::Ok;
}

// All levels of a linear chain share one pitch and are stacked by rows. The rows returned are
// those of the whole chain, or the caller's own count if a slice size was given. The element must
// be a whole, non-zero number of bytes.
Result Library::LinearMipLayout(const SurfaceInfoInput& in, uint32_t* pitchOut, uint32_t* rowsOut,
                                MipLevelInfo* levels) const {
    const uint32_t bytes = in.bitsPerPixel / 8;
    // The alignment is 256 bytes expressed in elements: at 4 bytes it is 64, so a width of 100
    // becomes 128. Mode 32 has no padding at all.
    const uint64_t pitchAlign = in.swizzleMode == 32 ? 1 : 256 / bytes;
    uint64_t pitch = AlignUp(in.width, pitchAlign);
    uint64_t derivedRows = 0;
    if (in.mipLevels == 1) {
        if (in.pitchInElements != 0) {
            if (in.pitchInElements % pitchAlign != 0 || in.pitchInElements < pitch) {
                return Result::InvalidInput;
            }
            pitch = in.pitchInElements;
        }
        if (in.sliceSize != 0) {
            // A slice size given by the caller has to be a whole number of rows at the pitch
            // chosen above, so the pitch must be settled first. With several slices the rows must
            // equal the height, leaving no gap between slices.
            derivedRows = in.sliceSize / bytes / pitch;
            if (uint64_t{bytes} * derivedRows * pitch != in.sliceSize || (in.depth > 1 && derivedRows != in.height)) {
                return Result::InvalidInput;
            }
        }
    }
    uint64_t rows = 0;
    uint64_t h = in.height;
    for (uint32_t i = 0; i < in.mipLevels; ++i) {
        if (levels != nullptr) {
            levels[i].pitch = static_cast<uint32_t>(pitch);
            levels[i].height = static_cast<uint32_t>(h);
            levels[i].depth = 1;
            // rows still counts just the levels before this one, so the product is where this
            // level starts.
            levels[i].offset = pitch * rows * bytes;
        }
        rows += h;
        // Linear heights round up when halved: 5 rows are followed by 3 and 2, so three levels
        // take 10 rows.
        h = std::max<uint64_t>((h + 1) / 2, 1);
    }
    if (derivedRows != 0) {
        rows = derivedRows;
    }
    if (pitch > UINT32_MAX || rows > UINT32_MAX) {
        return Result::InvalidInput;
    }
    *pitchOut = static_cast<uint32_t>(pitch);
    *rowsOut = static_cast<uint32_t>(rows);
    return Result::Ok;
}

// Fills the same output fields for linear surfaces. 1-D resources are handled here, the others
// take pitch and rows from LinearMipLayout. As in that method, the caller's pitch and slice size
// count for single-level surfaces alone.
Result Library::LinearSurfaceInfo(const SurfaceInfoInput& in, SurfaceInfoOutput* out) const {
    const uint32_t bytes = in.bitsPerPixel / 8;
    const bool units64K = (in.flags & SurfaceFlag::Units64K) != 0;
    const uint32_t align = units64K ? 65536 : 256;
    uint32_t pitch = 0;
    uint32_t rows = 0;
    if (in.resourceType == Resource1D) {
        if (in.height > 1) {
            return Result::InvalidInput;
        }
        // With 64K units a large alignment applies to the row; the lower bound of one covers
        // elements that would round the quotient to zero.
        const uint64_t pitchAlign = std::max<uint32_t>(align / bytes, 1);
        uint64_t p = AlignUp(in.width, pitchAlign);
        // Each level of a 1-D chain takes one row of the full pitch, so there are as many rows as
        // levels.
        uint64_t r = in.mipLevels;
        // With 64K units the caller's pitch and slice size are not looked at.
        if (!units64K && in.mipLevels == 1) {
            if (in.pitchInElements != 0) {
                if (in.pitchInElements % pitchAlign != 0 || in.pitchInElements < p) {
                    return Result::InvalidInput;
                }
                p = in.pitchInElements;
            }
            if (in.sliceSize != 0) {
                r = in.sliceSize / bytes / p;
                if (uint64_t{bytes} * r * p != in.sliceSize || (in.depth > 1 && r != 1)) {
                    return Result::InvalidInput;
                }
            }
        }
        if (p > UINT32_MAX || r > UINT32_MAX) {
            return Result::InvalidInput;
        }
        pitch = static_cast<uint32_t>(p);
        rows = static_cast<uint32_t>(r);
        if (out->mipInfo != nullptr) {
            for (uint32_t i = 0; i < in.mipLevels; ++i) {
                out->mipInfo[i].pitch = pitch;
                out->mipInfo[i].height = 1;
                out->mipInfo[i].depth = 1;
                out->mipInfo[i].offset = uint64_t{bytes} * pitch * i;
            }
        }
    } else {
        const Result result = LinearMipLayout(in, &pitch, &rows, out->mipInfo);
        if (result != Result::Ok) {
            return result;
        }
    }
    if (pitch == 0 || rows == 0) {
        return Result::InvalidInput;
    }
    // Bytes, rows and pitch are multiplied in 128 bits so that the range test sees the true
    // product.
    const unsigned __int128 slice = static_cast<unsigned __int128>(bytes) * rows * pitch;
    const unsigned __int128 size = slice * in.depth;
    if (size > static_cast<unsigned __int128>(INT64_MAX)) {
        return Result::InvalidInput;
    }
    const bool mode32 = in.swizzleMode == 32;
    out->pitch = pitch;
    // This is the height of level 0; the rows of the whole chain go into mipChainHeight.
    out->height = in.height;
    out->numSlices = in.depth;
    out->mipChainPitch = pitch;
    out->mipChainHeight = rows;
    out->mipChainSlice = in.depth;
    out->stackedDown = in.mipLevels > 1 ? 1 : 0;
    out->sliceSize = static_cast<uint64_t>(slice);
    out->surfSize = static_cast<uint64_t>(size);
    // Mode 32 asks for no more than the alignment of one element, in line with its unpadded pitch.
    out->baseAlign = mode32 ? bytes : align;
    out->blockWidth = mode32 ? 1 : 256 / bytes;
    out->blockHeight = 1;
    out->blockSlices = 1;
    // A linear chain has no tail, which is expressed, as in the tiled case, by an index equal to
    // the level count.
    out->firstMipInTail = in.mipLevels;
    out->mipChainInTail = 0;
    return Result::Ok;
}

// The entry for callers. It works on a copy, so the request itself is not changed. Element values
// are computed first, then pixel values derived from them, and stereo doubling comes last because
// it changes the height and size the earlier steps rely on.
Result Library::QuerySurfaceLayout(const SurfaceInfoInput* input, SurfaceInfoOutput* output) const {
    if (input == nullptr || output == nullptr) {
        return Result::InvalidInput;
    }
    if (HasConfig(ConfigBit::CheckRecordSizes) &&
        (input->size != sizeof(SurfaceInfoInput) || output->size != sizeof(SurfaceInfoOutput))) {
        return Result::RecordSizeMismatch;
    }
    SurfaceInfoInput in = *input;
    in.height = std::max(in.height, 1u);
    in.depth = std::max(in.depth, 1u);
    in.mipLevels = std::max(in.mipLevels, 1u);
    in.samples = std::max(in.samples, 1u);
    // This must come after the sample count has its default, so that a request without either ends
    // up with one fragment.
    if (in.fragments == 0) {
        in.fragments = in.samples;
    }
    uint32_t elementMode = 3, expandX = 1, expandY = 1;
    // A format replaces the caller's bits per pixel, and the extents become elements. Small
    // surfaces can shrink in that step, hence the new lower limit of one.
    if (in.format != 0) {
        uint32_t bits = GetElementInfo(in.format, &elementMode, &expandX, &expandY);
        uint32_t pitchUnused = 0;
        Elements()->ToElementUnits(elementMode, expandX, expandY, &bits, &pitchUnused, &in.width, &in.height);
        in.bitsPerPixel = bits;
        in.width = std::max(in.width, 1u);
        in.height = std::max(in.height, 1u);
    }
    // A size that is not a whole number of bytes cannot be addressed.
    if (in.bitsPerPixel == 0 || in.bitsPerPixel % 8 != 0) {
        return Result::InvalidInput;
    }
    // A level past the smallest one of the chain names no memory; checking
    // here keeps the per-level loops bounded by the surface.
    const uint32_t largest = std::max({input->width, input->height, in.resourceType == Resource3D ? in.depth : 1u});
    // The limit is taken from the caller's pixel extents, not from elements, so a format that
    // packs several pixels into an element keeps its full chain. 256x64 pixels allow 9 levels.
    if (in.mipLevels > Log2Floor(largest) + 1) {
        return Result::InvalidInput;
    }
    Result result = ValidateSurfaceInput(in);
    if (result != Result::Ok) {
        return result;
    }
    result =
        HasProp(in.swizzleMode, SwizzleProp::Linear) ? LinearSurfaceInfo(in, output) : TiledSurfaceInfo(in, output);
    if (result != Result::Ok) {
        return result;
    }

    output->bpp = in.bitsPerPixel;
    // The pixel fields start out equal to the element fields, which is already the answer when no
    // format is given. With a format they are converted in place.
    output->pixelPitch = output->pitch;
    output->pixelHeight = output->height;
    output->pixelMipChainPitch = output->mipChainPitch;
    output->pixelMipChainHeight = output->mipChainHeight;
    output->pixelBits = in.bitsPerPixel;
    if (in.format != 0) {
        const ElementLib* elements = Elements();
        elements->ToPixelUnits(elementMode, expandX, expandY, &output->pixelBits, &output->pixelPitch,
                               &output->pixelHeight);
        elements->ToPixelUnits(elementMode, expandX, expandY, nullptr, &output->pixelMipChainPitch,
                               &output->pixelMipChainHeight);
        // Levels of a chain get pixel sizes of their own here; this happens just when a format is
        // given.
        if (in.mipLevels > 1 && output->mipInfo != nullptr) {
            for (uint32_t i = 0; i < in.mipLevels; ++i) {
                MipLevelInfo& level = output->mipInfo[i];
                level.pixelPitch = level.pitch;
                level.pixelHeight = level.height;
                elements->ToPixelUnits(elementMode, expandX, expandY, nullptr, &level.pixelPitch, &level.pixelHeight);
            }
        }
    }
    // An equation is looked up for single-fragment surfaces alone; otherwise equationIndex is left
    // as it was.
    if ((in.flags & SurfaceFlag::WantEquation) != 0 && in.fragments <= 1) {
        output->equationIndex = EquationIndexOf(in, output);
    }
    if ((in.flags & SurfaceFlag::Stereo) != 0 && output->stereo != nullptr) {
        // Both values are tested before anything is doubled, so neither the size nor the height
        // can wrap.
        if (output->surfSize > static_cast<uint64_t>(INT64_MAX) / 2 || output->height > UINT32_MAX / 2) {
            return Result::InvalidInput;
        }
        // The height of one eye has to be saved before the height is doubled below.
        output->stereo->eyeHeight = output->height;
        output->stereo->rightOffset = static_cast<uint32_t>(output->surfSize);
        output->height *= 2;
        output->pixelHeight *= 2;
        output->surfSize *= 2;
    }
    return Result::Ok;
}

// Turns the mask into an ordinary single-sample 2-D request whose element holds all samples of a
// pixel, and lets QuerySurfaceLayout do the rest. The mode must have Z order, and at least one of
// the two counts must be given.
Result Library::QueryFmaskLayout(const FmaskInput* input, FmaskOutput* output) const {
    if (input == nullptr || output == nullptr) {
        return Result::InvalidInput;
    }
    if (HasConfig(ConfigBit::CheckRecordSizes) &&
        (input->size != sizeof(FmaskInput) || output->size != sizeof(FmaskOutput))) {
        return Result::RecordSizeMismatch;
    }
    if (!HasProp(input->swizzleMode, SwizzleProp::OrderZ) || (input->samples == 0 && input->fragments == 0)) {
        return Result::InvalidInput;
    }
    const uint32_t bits = FmaskBitsPerPixel(input->samples, input->fragments);
    SurfaceInfoInput in{};
    in.size = sizeof(in);
    in.flags = SurfaceFlag::Fmask;
    in.swizzleMode = input->swizzleMode;
    in.resourceType = Resource2D;
    // The format matters more than bitsPerPixel on the next line, because the query replaces the
    // latter whenever a format is set. Each size the mask can have, 8, 16, 32 or 64 bits, selects
    // its own format.
    in.format = bits == 8 ? 1 : bits == 16 ? 5 : bits == 32 ? 13 : 29;
    in.bitsPerPixel = bits;
    in.width = input->width;
    in.height = std::max(input->height, 1u);
    in.depth = std::max(input->slices, 1u);
    in.mipLevels = 1;
    // The samples are already counted in the element size; passing the real count would count them
    // twice.
    in.samples = 1;
    in.fragments = 1;
    SurfaceInfoOutput out{};
    out.size = sizeof(out);
    const Result result = QuerySurfaceLayout(&in, &out);
    if (result != Result::Ok) {
        return result;
    }
    output->pitch = out.pitch;
    output->height = out.height;
    output->baseAlign = out.baseAlign;
    output->numSlices = out.numSlices;
    // The record holds 32-bit sizes: a larger mask must not be reported
    // wrapped to a small one.
    if (out.surfSize > UINT32_MAX) {
        return Result::InvalidInput;
    }
    output->fmaskBytes = static_cast<uint32_t>(out.surfSize);
    output->bpp = bits;
    output->one = 1;
    // A slice is no larger than the whole surface, which was just found to fit 32 bits, so this
    // cast needs no test of its own.
    output->sliceSize = static_cast<uint32_t>(out.sliceSize);
    return Result::Ok;
}

} // namespace Lib
} // namespace SurfaceAddr
