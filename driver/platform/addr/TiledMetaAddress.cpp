// Where the colour-mask and depth metadata of one 8 x 8 pixel block of a
// tiled image lives: the metadata is interleaved across the pipes like the
// image, so a block's metadata sits in the pipe that holds its pixels.
#include "TiledLib.h"
#include "TiledMath.h"

namespace SurfaceAddr {
inline namespace Lib {

namespace {

inline uint32_t Bit(uint32_t v, uint32_t b) { return (v >> b) & 1u; }

struct MetaPipeBits {
    uint32_t value;
    uint32_t shift;
    uint32_t width;
};

// The pipe part of a metadata block's index, from block coordinates.
MetaPipeBits MetaPipeBitsOf(uint32_t config, uint32_t bx, uint32_t by) {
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

bool TiledLib::MetaAddressFromCoord(const MetaAddressRequest& r, uint64_t* address, uint32_t* bit) const {
    if (r.tileInfo == nullptr) {
        return false;
    }
    const TileInfo& info = *r.tileInfo;
    const uint64_t pipes = PipeCount(&info);
    const bool colorMask = r.kind == 2;
    const uint64_t blockBits = colorMask ? 4 : 32;
    const uint64_t blocksPerTile = colorMask ? 256 : 512;
    uint64_t pitch = 0, height = 0, tileWidth = 0, tileHeight = 0;
    if (colorMask) {
        TiledColorMaskOutput out{};
        if (ColorMaskMetaLayout(0, r.pitch, r.height, r.slices, r.macroBlock, &info, &out) != Result::Ok) {
            return false;
        }
        pitch = out.pitch, height = out.height, tileWidth = out.blockWidth, tileHeight = out.blockHeight;
    } else {
        TiledDepthMetaOutput out{};
        DepthMetaLayout(0, r.pitch, r.height, r.slices, r.macroBlock, &info, &out);
        pitch = out.pitch, height = out.height, tileWidth = out.blockWidth, tileHeight = out.blockHeight;
    }
    // Coordinates outside the padded image would land in another block's
    // metadata.
    if (pipes == 0 || interleaveBytes_ == 0 || tileWidth < 32 || tileHeight == 0 || r.x >= pitch || r.y >= height ||
        r.slice >= std::max(r.slices, 1u)) {
        return false;
    }
    const MetaPipeBits m = MetaPipeBitsOf(info.pipeLayout, r.x / 8, r.y / 8);
    uint64_t e = 0, d = 0;
    if (r.macroBlock) {
        e = ((pitch / 32) * (r.y / 32) + r.x / 32) << m.shift;
        uint64_t blocks = (pitch / 8) * (height / 8);
        if (!colorMask && HasConfig(ConfigBit::PadMetaSlices)) {
            blocks = AlignUp(blocks, pipes * 2048 / 32);
        }
        d = (blocks / pipes) * blockBits * r.slice;
    } else {
        e = ((tileWidth / 32) * ((r.y % tileHeight) / 32) + (r.x % tileWidth) / 32) << m.shift;
        d = ((uint64_t(r.slice) * (height / tileHeight) + r.y / tileHeight) * (pitch / tileWidth) + r.x / tileWidth) *
            blockBits * blocksPerTile;
    }
    if (m.shift != m.width) {
        e &= ~((uint64_t(1) << m.width) - 1);
    }
    const uint64_t j = blockBits * (e + m.value) + d;
    const uint64_t k = uint64_t(interleaveBytes_) * 8;
    const uint64_t p = PipeFromCoord(r.x, r.y, 0, int32_t(TileMode::MacroThin), 0, info);
    const uint64_t bitAddress = j % k + p * k + pipes * k * (j / k);
    *address = bitAddress / 8;
    *bit = uint32_t(bitAddress % 8);
    return true;
}

} // namespace Lib
} // namespace SurfaceAddr
