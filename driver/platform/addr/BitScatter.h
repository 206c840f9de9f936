#pragma once
// An in-block bit sequence (one byte per address bit: bit 0 set when the
// bit comes from a coordinate, bits 1-2 the coordinate x, y, z, bits 3-7 the
// coordinate's bit, x counted in bytes) as masks per coordinate. Where each
// coordinate's bits reach the address in rising order, which the swizzle
// patterns do, the sequence is evaluated by one bit extract and one bit
// deposit per coordinate instead of a walk over its bytes.
#include <cstdint>

namespace SurfaceAddr {
inline namespace Lib {

struct BitScatter {
    uint64_t source[3]; // coordinate bits the sequence reads
    uint64_t target[3]; // address bits they become
    bool usable; // every coordinate in rising order, and the CPU deposits fast
};

// Whether this CPU deposits and extracts bits in hardware at full speed.
bool FastBitDepositAvailable();
BitScatter BitScatterOf(const uint8_t* sequence, uint32_t count);
// The sequence's value for coordinates x (already in bytes), y and z;
// only for a usable scatter.
uint64_t Scatter(const BitScatter& scatter, uint64_t x, uint64_t y, uint64_t z);

} // namespace Lib
} // namespace SurfaceAddr
