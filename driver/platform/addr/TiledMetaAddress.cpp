// Where the colour-mask and depth metadata of one 8 x 8 pixel block of a
// tiled image lives: the metadata is interleaved across the pipes like the
// image, so a block's metadata sits in the pipe that holds its pixels.
#include "TiledLib.h"
#include "LayoutMath.h"

namespace SurfaceAddr {
// Converts between a pixel position and the byte and bit of its block's metadata. MetaGeometryOf
// rebuilds the padded extents with the layout functions that size the metadata, so both directions
// agree with the allocation. Going forwards, the block's index within its pipe is formed, moved on
// by slice or tile, and spread over the pipes by the interleave. Going backwards, the interleave
// is undone and the few blocks that could have that index are checked through the forward path.
inline namespace Lib {

namespace {

inline uint32_t Bit(uint32_t v, uint32_t b) { return (v >> b) & 1u; }

// The 32 x 32 group index is moved left by shift, and value fills the low width bits.
struct MetaPipeBits {
    uint32_t value;
    uint32_t shift;
    uint32_t width;
};

// The pipe part of a metadata block's index, from block coordinates.
MetaPipeBits MetaPipeBitsOf(uint32_t config, uint32_t bx, uint32_t by) {
    // Block coordinates count 8 pixels, so bit 1 here is pixel bit 4, which picks the half of a 32
    // x 32 group.
    const uint32_t x0 = Bit(bx, 0), x1 = Bit(bx, 1), y0 = Bit(by, 0), y1 = Bit(by, 1);
    switch (config) {
    case 1: return {x1 << 2 | (x1 ^ y1) << 1 | (x1 ^ y0), 3, 3};
    case 5: return {x1 << 1 | (x1 ^ y1), 2, 2};
    case 6: return {x1 << 1 | (x1 ^ y0), 2, 2};
    case 7: return {(x1 ^ y1) << 1 | (x1 ^ y0), 2, 2};
    case 8: return {x1 << 2 | (x1 ^ y1) << 1 | (x1 ^ y0), 2, 3};
    case 9: return {x1, 1, 1};
    case 10:
    case 12: return {x0, 1, 1};
    case 11: return {x1 << 1 | (x1 ^ y1), 1, 2};
    case 13: return {x1 << 1 | (x1 ^ y0), 1, 2};
    case 14: return {(x1 ^ y1) << 1 | (x1 ^ y0), 1, 2};
    case 15: return {x1 << 2 | (x1 ^ y1) << 1 | (x1 ^ y0), 1, 3};
    case 17: return {x1 << 1 | (x1 ^ y1), 0, 2};
    case 18: return {x1 << 1 | (x1 ^ y0), 0, 2};
    default: return {0, 0, 0};
    }
}

} // namespace

bool TiledLib::MetaGeometryOf(const MetaAddressRequest& r, MetaGeometry* g) const {
    if (r.tileInfo == nullptr) {
        return false;
    }
    const TileInfo& info = *r.tileInfo;
    g->pipes = PipeCount(&info);
    const bool colorMask = r.kind == 2;
    g->blockBits = colorMask ? 4 : 32;
    // Blocks that one pipe holds of a metadata tile; the whole tile has this many times the pipe
    // count.
    g->blocksPerTile = colorMask ? 256 : 512;
    if (colorMask) {
        TiledColorMaskOutput out{};
        if (ColorMaskMetaLayout(0, r.pitch, r.height, r.slices, r.macroBlock, &info, &out) != Result::Ok) {
            return false;
        }
        g->pitch = out.pitch, g->height = out.height, g->tileWidth = out.blockWidth, g->tileHeight = out.blockHeight;
    } else {
        TiledDepthMetaOutput out{};
        DepthMetaLayout(0, r.pitch, r.height, r.slices, r.macroBlock, &info, &out);
        g->pitch = out.pitch, g->height = out.height, g->tileWidth = out.blockWidth, g->tileHeight = out.blockHeight;
    }
    g->sliceBlocks = (g->pitch / 8) * (g->height / 8);
    if (!colorMask && HasConfig(ConfigBit::PadMetaSlices)) {
        g->sliceBlocks = AlignUp(g->sliceBlocks, g->pipes * 2048 / 32);
    }
    // The callers divide by these values, and by the tile width in 32-pixel groups, so a zero has
    // to stop here.
    return g->pipes != 0 && interleaveBytes_ != 0 && g->tileWidth >= 32 && g->tileHeight != 0;
}

bool TiledLib::MetaAddressFromCoord(const MetaAddressRequest& r, uint64_t* address, uint32_t* bit) const {
    MetaGeometry g{};
    // Coordinates outside the padded image would land in another block's
    // metadata.
    if (!MetaGeometryOf(r, &g) || r.x >= g.pitch || r.y >= g.height || r.slice >= std::max(r.slices, 1u)) {
        return false;
    }
    const TileInfo& info = *r.tileInfo;
    const MetaPipeBits m = MetaPipeBitsOf(info.pipeLayout, r.x / 8, r.y / 8);
    uint64_t e = 0, d = 0;
    // Macro-tiled metadata runs in rows across the whole slice; otherwise the groups are counted
    // inside one tile and d skips the tiles before it.
    if (r.macroBlock) {
        e = ((g.pitch / 32) * (r.y / 32) + r.x / 32) << m.shift;
        d = (g.sliceBlocks / g.pipes) * g.blockBits * r.slice;
    } else {
        e = ((g.tileWidth / 32) * ((r.y % g.tileHeight) / 32) + (r.x % g.tileWidth) / 32) << m.shift;
        d = ((uint64_t(r.slice) * (g.height / g.tileHeight) + r.y / g.tileHeight) * (g.pitch / g.tileWidth) +
             r.x / g.tileWidth) *
            g.blockBits * g.blocksPerTile;
    }
    // Where the pipe bits are wider than the shift they displace low group bits. With shift 2 and
    // width 3, groups 4 and 5 become 16 and 20, and both are cut to 16.
    if (m.shift != m.width) {
        e &= ~((uint64_t(1) << m.width) - 1);
    }
    const uint64_t j = g.blockBits * (e + m.value) + d;
    const uint64_t k = uint64_t(interleaveBytes_) * 8;
    const uint64_t p = PipeFromCoord(r.x, r.y, 0, int32_t(TileMode::MacroThin), 0, info);
    // With a 256-byte interleave k is 2048 bits; for 4 pipes, pipe 2 and j = 5000 this gives 904 +
    // 4096 + 16384 = 21384 bits, which is byte 2673.
    const uint64_t bitAddress = j % k + p * k + g.pipes * k * (j / k);
    *address = bitAddress / 8;
    *bit = uint32_t(bitAddress % 8);
    return true;
}

bool TiledLib::MetaCoordFromAddress(uint64_t address, uint32_t bit, const MetaAddressRequest& sizes, uint32_t* x,
                                    uint32_t* y, uint32_t* slice) const {
    MetaGeometry g{};
    if (!MetaGeometryOf(sizes, &g)) {
        return false;
    }
    const uint64_t interleave = interleaveBytes_;
    // Drops the pipe from the address: byte 2673 with 4 pipes gives 113 + 256 * 2 = 625, the byte
    // that holds bit 5000 of the pipe.
    const uint64_t o = address % interleave + interleave * (address / interleave / g.pipes);
    // Back to a block index: two colour-mask blocks share a byte, a depth block takes four.
    uint64_t u = sizes.kind == 2 ? 2 * o + (bit != 0 ? 1 : 0) : o / 4;
    uint64_t x0 = 0, y0 = 0, s = 0, groupsWide = 0;
    if (sizes.macroBlock) {
        const uint64_t perPipe = std::max<uint64_t>(g.sliceBlocks / g.pipes, 1);
        s = u / perPipe;
        u %= perPipe;
        groupsWide = g.pitch / 32;
    } else {
        const uint64_t tile = u / g.blocksPerTile;
        const uint64_t across = g.pitch / g.tileWidth;
        const uint64_t perSlice = across * (g.height / g.tileHeight);
        if (across == 0 || perSlice == 0) {
            return false;
        }
        x0 = g.tileWidth * (tile % across);
        y0 = g.tileHeight * ((tile % perSlice) / across);
        s = tile / perSlice;
        u %= g.blocksPerTile;
        groupsWide = g.tileWidth / 32;
    }
    // Addresses past the last slice are refused, which also keeps the narrowing of s below exact.
    if (s >= std::max(sizes.slices, 1u) || groupsWide == 0) {
        return false;
    }
    // The index keeps the 32 x 32 group above the pipe bits; bits the pipe
    // bits overlap, and the 8 x 8 block inside the group, are found by
    // trying each candidate forwards.
    const MetaPipeBits m = MetaPipeBitsOf(sizes.tileInfo->pipeLayout, 0, 0);
    const uint32_t lost = m.width > m.shift ? m.width - m.shift : 0;
    // Index 16 with shift 2 and width 3 gives group 4, and the loop tries 4 and 5.
    const uint64_t group = (u >> m.width) << lost;
    MetaAddressRequest r = sizes;
    r.slice = uint32_t(s);
    for (uint64_t c = 0; c < (uint64_t(1) << lost); ++c) {
        const uint64_t gi = group | c;
        for (uint32_t b = 0; b < 16; ++b) {
            const uint64_t px = x0 + (gi % groupsWide) * 32 + (b % 4) * 8;
            const uint64_t py = y0 + (gi / groupsWide) * 32 + (b / 4) * 8;
            if (px >= g.pitch || py >= g.height) {
                continue;
            }
            r.x = uint32_t(px), r.y = uint32_t(py);
            uint64_t a = 0;
            uint32_t t = 0;
            // The full comparison also turns away bit numbers that no block starts at. The result
            // is the block's top left pixel.
            if (MetaAddressFromCoord(r, &a, &t) && a == address && t == bit) {
                *x = r.x, *y = r.y, *slice = r.slice;
                return true;
            }
        }
    }
    return false;
}

} // namespace Lib
} // namespace SurfaceAddr
