#pragma once
// A subresource's element offsets as tables: the surface address library's
// equation of a subresource compiled into one table a byte of each
// coordinate, so a walk over every element (the CPU's reads of tiled
// images) costs a few lookups an element instead of a library call. The
// equation is linear over XOR, so the in-block address is the XOR of the
// entries of the coordinates' bytes; the block's start is added to it.
#include "core/SurfaceAddr.h"

#include <cstdint>

namespace Platform {

class ElementTables {
public:
    // The widest block a walk takes (a 64 KiB block of one-byte elements).
    static constexpr uint32_t MaxBlockWidth = 256;

    // False, leaving the tables unusable, for an equation whose blocks are
    // not powers of two, hold more than 2^31 bytes or whose rows of blocks
    // could not be addressed in 64 bits.
    bool Init(const SurfaceAddr::ElementEquation& equation);

    // The offset of element (x, y): its row's part, then its column's.
    uint64_t Offset(uint32_t x, uint32_t xBytes, uint32_t y) const {
        return RowStart(y) + ColumnStart(x) + (RowBits(y) ^ ColumnBits(xBytes));
    }
    // Elements a block is wide and high.
    uint32_t BlockWidth() const { return 1u << widthLog2_; }
    uint32_t BlockHeight() const { return 1u << heightLog2_; }
    uint64_t BlockBytes() const { return uint64_t{1} << blockLog2_; }
    // Bytes of a row that always lie side by side in the block from an
    // x in bytes that is a multiple of them (at least 1).
    uint32_t RunBytes() const { return 1u << runLog2_; }
    // The start of the row of blocks holding row y.
    uint64_t RowStart(uint32_t y) const { return (pitchInBlocks_ * (y >> heightLog2_)) << blockLog2_; }
    // The start of column x's block within its row of blocks.
    uint64_t ColumnStart(uint32_t x) const { return uint64_t{x >> widthLog2_} << blockLog2_; }
    // Row y's in-block address bits, with the surface's XOR value.
    uint32_t RowBits(uint32_t y) const {
        return y_[0][y & 0xFF] ^ y_[1][(y >> 8) & 0xFF] ^ y_[2][(y >> 16) & 0xFF] ^ y_[3][y >> 24] ^ xorValue_;
    }
    // The in-block address bits of the column that starts xBytes into
    // the row.
    uint32_t ColumnBits(uint32_t xBytes) const {
        return x_[0][xBytes & 0xFF] ^ x_[1][(xBytes >> 8) & 0xFF] ^ x_[2][(xBytes >> 16) & 0xFF] ^ x_[3][xBytes >> 24];
    }

private:
    // [byte of the coordinate][its value] -> in-block address bits.
    uint32_t x_[4][256];
    uint32_t y_[4][256];
    uint32_t xorValue_ = 0;
    uint32_t blockLog2_ = 0;
    uint32_t widthLog2_ = 0;
    uint32_t heightLog2_ = 0;
    uint32_t runLog2_ = 0;
    uint64_t pitchInBlocks_ = 0;
};

} // namespace Platform
