// Where the compression hardware finds the colour-mask and depth metadata of
// one byte of a macro-tiled image: the byte's pipe and bank bits are taken
// out of its offset, the rest counts micro tiles, and the pipe bits go back
// in just above the metadata's own interleave.
#include "RecordSizes.h"
#include "TiledLibB.h"
#include "LayoutMath.h"

namespace SurfaceAddr {
inline namespace Lib {

Result TiledLibB::MetaKeyOfByte(const TiledMetaKeyInput* input, TiledMetaKeyOutput* output, uint32_t blockBits,
                                uint64_t offsetLimit) const {
    if (!RecordsFit(input, output)) {
        return Result::RecordSizeMismatch;
    }
    if ((chipFlags_ & 0x2000) == 0 || (input->flags & 1u) == 0) {
        return Result::Unsupported;
    }
    const TileInfo* info = input->tileInfo;
    if (info == nullptr || IsAbsent(*info) || input->bitsPerElement == 0 || info->bankCount < 2 ||
        !IsPow2Upto(info->bankCount, 16) || input->byteOffset > offsetLimit) {
        return Result::InvalidInput;
    }
    const uint32_t i = Log2Of(interleaveBytes_);
    const uint32_t j = Log2Of(PipeCount(info));
    const uint32_t k = Log2Of(info->bankCount);
    const uint64_t a = input->byteOffset;
    const uint64_t pipeBits = (a >> i) & ((uint64_t(1) << j) - 1);
    const uint64_t bankBits = (a >> (i + j)) & ((uint64_t(1) << k) - 1);
    const uint64_t rest = (a & ((uint64_t(1) << i) - 1)) + ((a >> (i + j + k)) << i);
    const uint64_t microTile = rest / (uint64_t(input->bitsPerElement) * 8);
    // With the pipe and bank bits taken out of the offset these stay below
    // 2^64; only putting the pipe bits back can carry one bit past it, and
    // that bit is halved away again.
    using Wide = unsigned __int128;
    const Wide blocks = Wide(microTile << k | bankBits) * (blockBits / 4);
    const Wide low = blocks & ((Wide(1) << (i + 1)) - 1);
    const Wide value = low | Wide(pipeBits) << (i + 1) | (blocks >> (i + 1)) << (i + 1 + j);
    output->address = uint64_t(value >> 1);
    output->bit = blockBits == 4 && (value & 1) != 0 ? 4 : 0;
    return Result::Ok;
}

Result TiledLibB::ColorMaskAddressOfByte(const TiledMetaKeyInput* input, TiledMetaKeyOutput* output) const {
    return MetaKeyOfByte(input, output, 4, UINT64_MAX);
}

Result TiledLibB::DepthMetaAddressOfByte(const TiledMetaKeyInput* input, TiledMetaKeyOutput* output) const {
    return MetaKeyOfByte(input, output, 32, UINT32_MAX);
}

} // namespace Lib
} // namespace SurfaceAddr
