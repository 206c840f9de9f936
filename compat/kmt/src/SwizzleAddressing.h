#pragma once
// Where the newest chips' engines place an element of a swizzled surface:
// a block of 256 bytes, 4 KiB or 64 KiB whose element order is a fixed bit
// pattern of the coordinates (Z, standard, display or rotated), the blocks
// in rows of the surface's pitch, and, for the pipe-bank XOR modes, the
// pipe and bank bits folded with the coordinate bits above them and XOR-ed
// with the surface's own value. Volumes of the Z and standard orders are
// thick: a 1 KiB unit of x, y and slice bits, blocks that span slices, and
// pipe and bank bits folded with pairs of the bits above them; other
// volumes are thin, each slice a surface of its own. The copy engine reads
// and writes tiled images through it; only what the hardware does for
// single-sample surfaces of one level is modelled.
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

// A surface of one swizzle mode (1-31) and element size (log2 of its
// bytes, 0-4).
class SwizzledSurface {
public:
    // A two-dimensional surface. False for linear, variable-block and
    // unknown modes, and for orders that have no form at the element size.
    bool Init(const SwizzleGeometry& geometry, uint32_t mode, uint32_t elementLog2, uint32_t pitchElements,
              uint32_t heightElements, uint32_t pipeBankXor);
    // A volume: thick for the Z and standard orders, thin (in the standard
    // order's 256-byte unit) for the display order; rotated and 256-byte
    // modes have no volume form.
    bool InitVolume(const SwizzleGeometry& geometry, uint32_t mode, uint32_t elementLog2, uint32_t pitchElements,
                    uint32_t heightElements, uint32_t pipeBankXor);

    bool Thick() const { return thick_; }
    uint32_t BlockWidth() const { return blockWidth_; }
    uint32_t BlockHeight() const { return blockHeight_; }
    // Slices one block spans: 1 for thin surfaces.
    uint32_t BlockDepth() const { return blockDepth_; }
    // Bytes of one slice of a thin surface, of one slice of blocks of a
    // thick one: whole blocks over the pitch and the height.
    uint64_t SliceBytes() const;
    // Bytes that hold slices [0, slices): thick surfaces take whole blocks.
    uint64_t BytesOfSlices(uint64_t slices) const;
    // The byte offset of element (x, y) of the slice from the surface's
    // base.
    uint64_t Offset(uint32_t x, uint32_t y, uint32_t slice) const;

private:
    // Address bit k of the in-block value names coordinate bit bits_[k] of
    // x (channel 0), y (channel 1) or the slice (channel 3); channel 2 marks
    // an element byte bit.
    struct Bit {
        uint8_t channel;
        uint8_t index;
    };
    static constexpr uint32_t MaxBits = 48;

    bool Place(const SwizzleGeometry& geometry, uint32_t mode, uint32_t elementLog2, uint32_t pitchElements,
               uint32_t heightElements, uint32_t pipeBankXor, bool volume);
    bool PlaceThick(uint32_t properties, uint32_t elementLog2);
    uint64_t InBlock(uint32_t x, uint32_t y, uint32_t slice) const;

    Bit bits_[MaxBits] = {};
    uint32_t bitCount_ = 0;
    uint32_t blockLog2_ = 0;
    uint32_t blockWidth_ = 0;
    uint32_t blockHeight_ = 0;
    uint32_t blockDepth_ = 1;
    uint32_t pitchBlocks_ = 0;
    uint32_t heightBlocks_ = 0;
    uint32_t interleaveLog2_ = 0;
    uint32_t pipeBits_ = 0;
    uint32_t bankBits_ = 0;
    bool pipeBankXor_ = false;
    bool blockLocal_ = false;
    bool thick_ = false;
    uint32_t xor_ = 0;
};

} // namespace kmt
