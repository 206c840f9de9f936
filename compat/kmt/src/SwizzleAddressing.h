#pragma once
// Where the newest chips' engines place an element of a swizzled surface:
// a block of 256 bytes, 4 KiB or 64 KiB whose element order is a fixed bit
// pattern of the coordinates (Z, standard, display or rotated), the blocks
// in rows of the surface's pitch, and, for the pipe-bank XOR modes, the
// pipe and bank bits folded with the coordinate bits above them and XOR-ed
// with the surface's own value. The copy engine reads and writes tiled
// images through it; only what the hardware does for single-sample, thin
// (two-dimensional) surfaces of one level is modelled.
#include <cstdint>

namespace kmt {

// The address configuration word's fields that the placement uses, as
// base-2 logarithms.
struct SwizzleGeometry {
    uint32_t pipeInterleaveLog2;
    uint32_t pipesLog2;
    uint32_t banksLog2;
    uint32_t enginesLog2;
};

SwizzleGeometry DecodeAddrConfig(uint32_t word);

// A thin surface of one swizzle mode (1-31) and element size (log2 of its
// bytes, 0-4).
class SwizzledSurface {
public:
    // False for linear, variable-block and unknown modes, and for orders
    // that have no form at the element size.
    bool Init(const SwizzleGeometry& geometry, uint32_t mode, uint32_t elementLog2, uint32_t pitchElements,
              uint32_t heightElements, uint32_t pipeBankXor);

    uint32_t BlockWidth() const { return blockWidth_; }
    uint32_t BlockHeight() const { return blockHeight_; }
    // Bytes of one slice: whole blocks over the pitch and the height.
    uint64_t SliceBytes() const;
    // The byte offset of element (x, y) of the slice from the surface's
    // base.
    uint64_t Offset(uint32_t x, uint32_t y, uint32_t slice) const;

private:
    // Address bit k of the in-block value names coordinate bit bits_[k] of
    // x (channel 0) or y (channel 1); channel 2 marks an element byte bit.
    struct Bit {
        uint8_t channel;
        uint8_t index;
    };
    static constexpr uint32_t MaxBits = 48;

    uint64_t InBlock(uint32_t x, uint32_t y) const;

    Bit bits_[MaxBits] = {};
    uint32_t bitCount_ = 0;
    uint32_t blockLog2_ = 0;
    uint32_t blockWidth_ = 0;
    uint32_t blockHeight_ = 0;
    uint32_t pitchBlocks_ = 0;
    uint32_t heightBlocks_ = 0;
    uint32_t interleaveLog2_ = 0;
    uint32_t pipeBits_ = 0;
    uint32_t bankBits_ = 0;
    bool pipeBankXor_ = false;
    bool blockLocal_ = false;
    uint32_t xor_ = 0;
};

} // namespace kmt
