#pragma once
// An element's offset as an equation over its coordinates, in the plain
// form the address-library calls of both generations hand back (their
// sources see the library's types, not the core's): the offset is the
// block's start (pitchInBlocks blocks a row of blocks, 2^blockLog2 bytes
// each) plus the in-block address, whose bit k is the parity of the x bits
// (x in bytes) in xMask[k] and the y bits in yMask[k], XOR-ed with xorValue.
#include <cstdint>

namespace GfxIp {

struct ElementBits {
    uint32_t blockLog2; // bytes of a block, log2; the in-block address bits
    uint32_t blockWidth; // elements, a power of two
    uint32_t blockHeight;
    uint64_t pitchInBlocks;
    uint32_t xorValue;
    uint32_t xMask[32];
    uint32_t yMask[32];
};

} // namespace GfxIp
