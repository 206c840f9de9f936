/*
 * Precomputes, for each byte of each coordinate, the address bits that every byte value flips, so
 * that evaluating needs only table lookups and XOR.
 */
#include "EquationEvaluator.h"

#include <initializer_list>

namespace SurfaceAddr {
inline namespace Lib {

EquationEvaluator::EquationEvaluator(const Equation& equation) : tables_{} {
    // Which address bits each single coordinate bit flips.
    uint32_t flips[3][32] = {};
    const uint32_t bits = equation.numBits < EquationMaxBits ? equation.numBits : EquationMaxBits;
    for (uint32_t k = 0; k < bits; ++k) {
        for (ChannelByte c : {equation.addr[k], equation.xor1[k], equation.xor2[k]}) {
            const uint32_t channel = (c >> 1) & 3u;
            if ((c & 1u) != 0 && channel < 3) {
                // XOR rather than OR, so a coordinate bit named twice for the same address bit
                // cancels out.
                flips[channel][c >> 3] ^= 1u << k;
            }
        }
    }
    for (uint32_t channel = 0; channel < 3; ++channel) {
        for (uint32_t b = 0; b < 4; ++b) {
            for (uint32_t value = 0; value < 256; ++value) {
                uint32_t address = 0;
                for (uint32_t bit = 0; bit < 8; ++bit) {
                    if ((value >> bit) & 1u) {
                        // If y3 feeds address bits 7 and 9, the entry for value 8 of y's lowest
                        // byte is 0x280.
                        address ^= flips[channel][8 * b + bit];
                    }
                }
                tables_[channel][b][value] = address;
            }
        }
    }
}

} // namespace Lib
} // namespace SurfaceAddr
