// Sizes and mip placement of the metadata surfaces that sit beside colour and
// depth surfaces: depth metadata, colour-mask metadata and compression
// metadata.
#include "Library.h"
#include "RecordSizes.h"
#include "LayoutMath.h"

#include <algorithm>

namespace SurfaceAddr {
inline namespace Lib {
namespace {

// The figures of a depth or colour-mask metadata surface, computed wide; a
// surface whose figures do not fit the record's 32-bit fields is refused.
struct MetaFigures {
    // StoreMetaLayout's callers fill this by position, so the order of the fields is part of the
    // contract: pitch, height, alignment, slice bytes, total bytes, blocks per slice.
    uint64_t pitch, height, align, slice, size, perSlice;
};

// All six figures are tested before the first store, so a refused surface leaves these output
// fields untouched. The block extents need no test because Dims3 already holds them in 32 bits.
// Any output record with these field names can be passed, which is how the depth and colour-mask
// queries share it.
template <class Out> Result StoreMetaLayout(const MetaFigures& f, Dims3 block, Out* output) {
    if (std::max({f.size, f.pitch, f.height, f.align, f.slice, f.perSlice}) > UINT32_MAX) {
        return Result::InvalidInput;
    }
    output->pitch = static_cast<uint32_t>(f.pitch);
    output->height = static_cast<uint32_t>(f.height);
    output->baseAlign = static_cast<uint32_t>(f.align);
    output->sliceSize = static_cast<uint32_t>(f.slice);
    output->metaSize = static_cast<uint32_t>(f.size);
    output->blockWidth = block.width;
    output->blockHeight = block.height;
    output->blocksPerSlice = static_cast<uint32_t>(f.perSlice);
    return Result::Ok;
}

// A level may use the full block width but half the block height. Depth counts for thick blocks
// alone; for thin ones size.depth is the slice count, which must not keep a level out of the tail.
bool FitsTail(bool thick, Dims3 size, Dims3 block) {
    return size.width <= block.width && size.height <= block.height / 2 && (!thick || size.depth <= block.depth);
}

// The small levels at the end of a chain share one block: the first takes
// the block's width and half its height, the following ones are packed
// beside it in steps the block height sets.
void MetaMipTail(MetaMipRecord* records, Dims3 origin, uint32_t first, uint32_t count, Dims3 block, bool thick) {
    // Callers that want just the block counts pass no records, and the tail adds nothing to those
    // counts.
    if (records == nullptr) {
        return;
    }
    uint32_t step;
    if (thick) {
        step = block.height >= 512 ? 128 : block.height >= 256 ? 64 : 32;
    } else {
        step = block.height >= 1024 ? 256 : block.height >= 512 ? 128 : 64;
    }
    uint32_t width = block.width;
    uint32_t height = block.height / 2;
    uint32_t depth = thick ? block.depth : 1;
    uint32_t level = first;
    // With a thin 512x512 block and first = 0 the step is 128. Level 0 is 512x256 at (0,0), level
    // 1 is 256x256 at (0,256), level 2 is 128x128 at (256,256) and level 3 is 64x64 at (384,256).
    // The origin then moves back to (256,384), and width 32 ends the loop.
    for (; level < count && width > 32; ++level) {
        records[level] = {1, origin.width, origin.height, origin.depth, width, height, depth};
        if (step < width) {
            if (level % 2 == 1) {
                origin.width += width;
            } else {
                origin.height += height;
            }
        } else if (thick) {
            origin.depth += depth;
        } else if (step == 2 * width) {
            // Back under the level before; never left of the chain's origin.
            origin.width = origin.width >= step ? origin.width - step : 0;
            origin.height += step;
        } else {
            origin.width += step;
        }
        // After the first level, which is half a block high, the levels are square, and in thick
        // blocks they are cubes.
        width /= 2;
        height = width;
        depth = thick ? std::max(width, 1u) : 1;
    }
    // The last ten levels sit at fixed places beside the first small one.
    static constexpr uint32_t kSmall[10][2] = {{0, 0},   {32, 0}, {0, 32},  {16, 32}, {32, 32},
                                               {48, 32}, {0, 48}, {16, 48}, {32, 48}, {48, 48}};
    // The depth is frozen here: the small levels differ in width and height but share one depth.
    const uint32_t smallDepth = depth;
    // The bound on i keeps the index inside kSmall. Slot 0 keeps the size left by the loop above,
    // slot 1 is 16x16, and the later slots are 8x8 however small the level really is.
    for (uint32_t i = 0; level < count && i < 10; ++level, ++i) {
        const uint32_t w = i == 0 ? width : i == 1 ? 16 : 8;
        const uint32_t h = i == 0 ? height : w;
        records[level] = {1, origin.width + kSmall[i][0], origin.height + kSmall[i][1], origin.depth, w, h, smallDepth};
    }
}

} // namespace

// Returns how many blocks the whole chain spans in each direction and, if records is given, the
// place of every level. Level 0 lies at the origin, level 1 beside it across the major axis, and
// later levels run along that axis until one fits the tail. The counts do not depend on whether
// records were asked for, so they are settled before the null test.
Dims3 Library::MetaMipLayout(bool thick, uint32_t mipLevels, Dims3 block, MetaMipRecord* records, Dims3 size) const {
    Dims3 blocks{DivUp(size.width, block.width), DivUp(size.height, block.height), DivUp(size.depth, block.depth)};
    if (mipLevels <= 1) {
        if (records != nullptr) {
            records[0] = {
                0, 0, 0, 0, blocks.width * block.width, blocks.height * block.height, blocks.depth * block.depth};
        }
        return blocks;
    }
    // The major axis is the direction with the most blocks. Both comparisons are strict, so ties
    // fall to X, and Z is possible for thick blocks alone.
    enum { X, Y, Z } axis = X;
    if (thick && blocks.width < blocks.depth && blocks.height < blocks.depth) {
        axis = Z;
    } else if (blocks.width < blocks.height) {
        axis = Y;
    }
    // When level 0 already fits the tail, the whole chain shares its block and the counts need no
    // growth.
    if (FitsTail(thick, size, block)) {
        MetaMipTail(records, {0, 0, 0}, 0, mipLevels, block, thick);
        return blocks;
    }
    // This is a reference into blocks: growing cross changes the value returned. Width grows for a
    // Y chain, height for the other two.
    uint32_t& cross = axis == Y ? blocks.width : blocks.height;
    const uint32_t major = axis == X ? blocks.width : axis == Y ? blocks.height : blocks.depth;
    // Level 3 is placed beyond level 2, not beside it, so half of a small cross extent is too
    // little. With 8x2 blocks, level 0 takes rows 0 and 1, level 2 takes row 2 and level 3 takes
    // row 3. That needs 2 + 2 rows, where adding half would give 3.
    if (cross < 3 && major > (axis == Y ? 2u : 4u) && mipLevels >= 4) {
        cross += 2;
    } else {
        cross += DivUp(cross, 2);
    }
    if (records == nullptr) {
        return blocks;
    }
    Dims3 origin{0, 0, 0};
    Dims3 level = size;
    for (uint32_t mip = 0; mip < mipLevels; ++mip) {
        const Dims3 rounded{static_cast<uint32_t>(AlignUp(level.width, block.width)),
                            static_cast<uint32_t>(AlignUp(level.height, block.height)),
                            static_cast<uint32_t>(AlignUp(level.depth, block.depth))};
        records[mip] = {0, origin.width, origin.height, origin.depth, rounded.width, rounded.height, rounded.depth};
        // The steps after levels 0 and 2 go across the major axis, the other steps go along it.
        // Library::MipPosition uses the same pattern for the data surface.
        const bool minor = mip == 0 || mip == 2;
        if (minor) {
            (axis == Y ? origin.width : origin.height) += axis == Y ? rounded.width : rounded.height;
        } else if (axis == X) {
            origin.width += rounded.width;
        } else if (axis == Y) {
            origin.height += rounded.height;
        } else {
            origin.depth += rounded.depth;
        }
        // The exact size is halved, not the rounded one, so padding does not build up down the
        // chain. Array slices keep their count; the depth of a thick volume halves.
        level = {std::max(level.width / 2, 1u), std::max(level.height / 2, 1u),
                 thick ? std::max(level.depth / 2, 1u) : level.depth};
        // The test looks at the next level, because the origin has just been moved to where that
        // level goes. MetaMipTail then writes all remaining records, so the loop must end here.
        if (mip + 1 < mipLevels && FitsTail(thick, level, block)) {
            MetaMipTail(records, origin, mip + 1, mipLevels, block, thick);
            break;
        }
    }
    return blocks;
}

// Gives the base 2 logarithm that the metadata block sizes are built from. Once either count
// exceeds one, the full engine and back-end logarithms are added, even if rb itself is 1. With pf
// = 4, rb = 1, seLog2_ = 2 and rbPerSeLog2_ = 1 the result is 10 + 3 = 13, without the interleave
// adjustment.
uint32_t Library::MetaBaseLog2(uint32_t pf, uint32_t rb) const {
    if (pf == 1 && rb == 1) {
        return 10;
    }
    const uint32_t base = (workaroundFlags_ & (1u << 3)) != 0 ? std::max(pipeInterleaveLog2_, 10u) : 10u;
    return base + seLog2_ + rbPerSeLog2_;
}

// The result is used as a multiplier, so a surface that is not back-end aligned gets the neutral
// value 1.
uint32_t Library::MetaBackEnds(uint32_t flags) const {
    return (flags & MetaFlag::BackEndAligned) != 0 ? shaderEngines_ * rbPerSe_ : 1;
}

// The order of the tests matters: the mode is range-checked before its properties are looked up,
// and zero extents are refused before the logarithm is taken. An extent of 1024 allows at most 11
// levels.
Result Library::CheckMetaSurface(uint32_t mode, uint32_t width, uint32_t height, uint32_t mipLevels) const {
    if (mode >= SwizzleModeCount || Property(mode) == 0 || width == 0 || height == 0) {
        return Result::InvalidInput;
    }
    // A chain longer than the largest extent allows has levels of no size.
    const uint32_t full = Log2Floor(std::max(width, height)) + 1;
    return mipLevels > full ? Result::InvalidInput : Result::Ok;
}

// Sizes the depth metadata in one pass: block shape from the pipe and back-end counts, then
// alignment, then the chain's block counts from MetaMipLayout, then the byte figures. Zero mip
// levels or slices count as one. The level records are filled before StoreMetaLayout tests the
// totals.
Result Library::DepthMetaInfo(const DepthMetaInput* input, DepthMetaOutput* output) const {
    if (!RecordsFit(input, output)) {
        return Result::RecordSizeMismatch;
    }
    const DepthMetaInput& in = *input;
    const uint32_t mips = std::max(in.mipLevels, 1u);
    if (const Result r = CheckMetaSurface(in.swizzleMode, in.width, in.height, mips); r != Result::Ok) {
        return r;
    }
    const uint32_t pfLog2 = MetaPipeBits((in.flags & MetaFlag::PipeAligned) != 0, in.swizzleMode);
    const uint32_t pf = 1u << pfLog2;
    const uint32_t rb = MetaBackEnds(in.flags);
    const uint32_t m = MetaBaseLog2(pf, rb);
    // An odd m cannot split evenly. A single level puts the extra doubling in the width, a chain
    // puts it in the height: m = 11 gives 512x256 or 256x512.
    const uint32_t w = mips == 1 ? (m + 1) / 2 : m / 2;
    const Dims3 block{8u << w, 8u << (m - w), 1};
    // A block covers 64 << m pixels and takes 4 << m bytes, so every 8x8 pixels cost 4 bytes. With
    // m = 10 that is 4096 bytes for 256x256 pixels.
    const uint64_t blockBytes = 4ull << m;

    uint64_t align = uint64_t{pipeInterleave_} * rb * pf;
    // Modes without pipe and bank xor need a stronger alignment once there are more than two
    // pipes; pf = 8 multiplies it by 4.
    if (pf > 2 && !HasProp(in.swizzleMode, SwizzleProp::PipeBankXor)) {
        align *= pf / 2;
    }
    align = std::max(align, blockBytes);
    if ((workaroundFlags_ & 1u) != 0) {
        align = std::max<uint64_t>(align, BlockBytes(in.swizzleMode));
    }
    if ((workaroundFlags_ & (1u << 2)) != 0) {
        // The shift can come out negative when m is large, and shifting by a negative count is
        // undefined, hence the clamp to zero. With pfLog2 = 4, rb = 1 and m = 12 the shift is 2
        // and the alignment grows fourfold.
        const int32_t shift = int32_t(pfLog2) + int32_t(Log2Floor(rb)) + 10 - int32_t(m);
        align <<= std::max(shift, 0);
    }
    const Dims3 blocks =
        MetaMipLayout(false, mips, block, output->levels, {in.width, in.height, std::max(in.slices, 1u)});
    const uint64_t perSlice = uint64_t{blocks.width} * blocks.height;
    const uint64_t slice = blockBytes * perSlice;
    // The total is rounded, not the single slice, so slices follow one another without padding.
    const uint64_t size = AlignUp(slice * blocks.depth, align);
    const uint64_t pitch = uint64_t{blocks.width} * block.width;
    const uint64_t height = uint64_t{blocks.height} * block.height;
    return StoreMetaLayout({pitch, height, align, slice, size, perSlice}, block, output);
}

// Follows DepthMetaInfo for a single level, so no tail or level records are involved and the block
// counts come straight from the extents.
Result Library::ColorMaskMetaInfo(const ColorMaskMetaInput* input, ColorMaskMetaOutput* output) const {
    if (!RecordsFit(input, output)) {
        return Result::RecordSizeMismatch;
    }
    const ColorMaskMetaInput& in = *input;
    if (const Result r = CheckMetaSurface(in.swizzleMode, in.width, in.height, 1); r != Result::Ok) {
        return r;
    }
    const uint32_t pf = 1u << MetaPipeBits((in.flags & MetaFlag::PipeAligned) != 0, in.swizzleMode);
    const uint32_t rb = MetaBackEnds(in.flags);
    // The block never goes below m = 13, whatever MetaBaseLog2 returns.
    const uint32_t m = pf == 1 && rb == 1 ? 13 : std::max(13u, MetaBaseLog2(pf, rb));
    // The width takes the larger half of an odd m: m = 13 gives 1024x512 pixels. The block then
    // holds 4096 bytes, which is half a byte for every 8x8 pixels.
    const uint32_t blockWidth = 8u << (m - m / 2), blockHeight = 8u << (m / 2);
    const uint64_t blockBytes = (1ull << m) / 2;
    uint64_t align = uint64_t{pipeInterleave_} * rb * pf;
    if ((workaroundFlags_ & 1u) != 0) {
        align = std::max<uint64_t>(align, BlockBytes(in.swizzleMode));
    }
    const uint64_t perSlice = uint64_t{DivUp(in.width, blockWidth)} * DivUp(in.height, blockHeight);
    const uint64_t slice = perSlice * blockBytes;
    const uint64_t size = AlignUp(slice * std::max(in.slices, 1u), align);
    // The block size joins the alignment after the size was rounded. The size already counts whole
    // blocks, so this step affects just the base alignment that is reported.
    align = std::max(align, blockBytes);
    const uint64_t pitch = uint64_t{DivUp(in.width, blockWidth)} * blockWidth;
    const uint64_t height = uint64_t{DivUp(in.height, blockHeight)} * blockHeight;
    return StoreMetaLayout({pitch, height, align, slice, size, perSlice}, {blockWidth, blockHeight, 1}, output);
}

// There are two ways through. Linear or unaligned surfaces get a flat run of bytes and fill in the
// alignment and size alone. The others get a block of metadata grown from the data's unit, a mip
// chain from MetaMipLayout and the full set of fields.
Result Library::CompressionMetaInfo(const CompressionMetaInput* input, CompressionMetaOutput* output) const {
    if (!RecordsFit(input, output)) {
        return Result::RecordSizeMismatch;
    }
    const CompressionMetaInput& in = *input;
    const uint32_t mode = in.swizzleMode;
    const uint32_t mips = std::max(in.mipLevels, 1u);
    if (const Result r = CheckMetaSurface(mode, in.width, in.height, mips); r != Result::Ok) {
        return r;
    }
    if (in.resourceType > Resource3D || in.bitsPerElement == 0 || in.bitsPerElement % 8 != 0 ||
        in.bitsPerElement > 128) {
        return Result::InvalidInput;
    }
    const bool linear = HasProp(mode, SwizzleProp::Linear);
    if (linear || (in.flags & MetaFlag::Unaligned) != 0) {
        // One metadata byte per 256 data bytes, in the data's own order.
        const uint32_t pf = linear ? 1u << MetaPipeBits((in.flags & MetaFlag::PipeAligned) != 0, mode) : 1u;
        const uint64_t align = uint64_t{pipeInterleave_} * pf;
        // The quotient and remainder are taken apart so that no addition to dataSize can overflow.
        // A dataSize of 1000 gives 3 + 1 = 4 bytes before alignment.
        const uint64_t size = AlignUp(in.dataSize / 256 + (in.dataSize % 256 != 0 ? 1 : 0), align);
        if (std::max(size, align) > UINT32_MAX) {
            return Result::InvalidInput;
        }
        output->baseAlign = static_cast<uint32_t>(align);
        output->metaSize = static_cast<uint32_t>(size);
        return Result::Ok;
    }
    const uint32_t type = in.resourceType;
    const bool thick = IsThick(type, mode);
    const uint32_t pf = 1u << MetaPipeBits((in.flags & MetaFlag::PipeAligned) != 0, mode);
    const uint32_t rb = MetaBackEnds(in.flags);
    const uint32_t f = std::max(in.fragments, 1u);
    // n is used twice: as the number of units one block covers, and as the bytes that block takes
    // for one fragment.
    uint64_t n = (thick ? 65536u : 4096u) / f;
    if (pf > 1 || rb > 1) {
        const uint32_t base = (workaroundFlags_ & (1u << 3)) != 0 ? std::max(pipeInterleaveLog2_, 10u) : 10u;
        n = std::max<uint64_t>(n, (thick ? 262144ull : 1ull << base) * rbPerSe_ * shaderEngines_);
        // The cap comes after the minimum for aligned surfaces and so wins over it. For 32-bit
        // elements it is 2097152.
        n = std::min<uint64_t>(n, uint64_t{in.bitsPerElement} * 65536);
    }
    const Dims3 unit = Block256Dims(type, mode, ElemLog2(in.bitsPerElement));
    Dims3 block = unit;
    // Each pass doubles one side, keeping the block near square, or near cubic when thick. From an
    // 8x8 unit, n = 4096 takes 12 doublings and ends at 512x512. On a tie a mip chain grows the
    // height first, a single level the width.
    for (uint64_t factor = 1; factor < n; factor *= 2) {
        if (block.height < block.width || (block.height == block.width && mips > 1)) {
            (thick && block.depth < block.height ? block.depth : block.height) *= 2;
        } else {
            (thick && block.depth < block.width ? block.depth : block.width) *= 2;
        }
    }
    // The slices of a 2-D array each take metadata of their own, as the
    // depth of a volume does.
    const uint32_t depth = std::max(in.depth, 1u);
    const Dims3 blocks = MetaMipLayout(thick, mips, block, output->levels, {in.width, in.height, depth});

    uint64_t align = uint64_t{pipeInterleave_} * rb * pf;
    // Fragments beyond the compressible limit raise the alignment: 8 fragments with a limit of 2
    // multiply it by 4. A limit of zero means there is none.
    if (maxCompFrags_ != 0 && f > maxCompFrags_) {
        align *= f / maxCompFrags_;
    }
    if ((workaroundFlags_ & 1u) != 0) {
        align = std::max<uint64_t>(align, BlockBytes(mode));
    }
    const uint64_t perSlice = uint64_t{blocks.width} * blocks.height;
    // The total counts all f fragments, while bytesPerSlice below counts just those within the
    // limit. Both are formed in 128 bits so that the factors n and f cannot wrap before the range
    // test.
    const unsigned __int128 whole = static_cast<unsigned __int128>(perSlice * blocks.depth) * n * f;
    const uint64_t stored = std::min<uint64_t>(f, maxCompFrags_ == 0 ? f : maxCompFrags_);
    const unsigned __int128 bytesPerSlice = static_cast<unsigned __int128>(stored) * perSlice * n;
    const uint64_t pitch = uint64_t{blocks.width} * block.width;
    const uint64_t height = uint64_t{blocks.height} * block.height;
    const uint64_t depthOut = uint64_t{blocks.depth} * block.depth;
    if (whole > UINT32_MAX || bytesPerSlice > UINT32_MAX ||
        std::max({pitch, height, depthOut, align, n}) > UINT32_MAX) {
        return Result::InvalidInput;
    }
    const uint64_t size = AlignUp(static_cast<uint64_t>(whole), align);
    if (size > UINT32_MAX) {
        return Result::InvalidInput;
    }
    // The base must also suit one block of n bytes, though the size above was rounded to align
    // alone.
    output->baseAlign = static_cast<uint32_t>(std::max(align, n));
    output->metaSize = static_cast<uint32_t>(size);
    output->pitch = static_cast<uint32_t>(pitch);
    output->height = static_cast<uint32_t>(height);
    output->depth = static_cast<uint32_t>(depthOut);
    output->unitWidth = unit.width;
    output->unitHeight = unit.height;
    output->unitDepth = unit.depth;
    output->blockWidth = block.width;
    output->blockHeight = block.height;
    output->blockDepth = block.depth;
    output->blocksPerSlice = static_cast<uint32_t>(perSlice);
    output->bytesPerSlice = static_cast<uint32_t>(bytesPerSlice);
    return Result::Ok;
}

} // namespace Lib
} // namespace SurfaceAddr
