#pragma once
// An address equation compiled for evaluation on the CPU: the equation is
// linear over XOR, so the address is the XOR of one table entry per byte of
// each coordinate.
#include "Equation.h"

namespace SurfaceAddr {
inline namespace Lib {

class EquationEvaluator {
public:
    explicit EquationEvaluator(const Equation& equation);

    // x in bytes (the element x shifted left by the element log2), y and z
    // in elements; the result holds the equation's bits.
    uint32_t Evaluate(uint32_t xBytes, uint32_t y, uint32_t z) const {
        uint32_t address = 0;
        for (uint32_t b = 0; b < 4; ++b) {
            address ^= tables_[0][b][(xBytes >> (8 * b)) & 0xFF] ^ tables_[1][b][(y >> (8 * b)) & 0xFF] ^
                       tables_[2][b][(z >> (8 * b)) & 0xFF];
        }
        return address;
    }

private:
    // [channel][byte of the coordinate][byte value] -> address bits.
    uint32_t tables_[3][4][256];
};

} // namespace Lib
} // namespace SurfaceAddr
