#pragma once
// An address equation: byte-address bit k is the XOR of up to three named
// coordinate bits. Callers' shader and copy code evaluate these instead of
// calling the library per element.
#include <cstdint>

namespace SurfaceAddr {
inline namespace Lib {

// Bit 0: used; bits 1-2: channel (0 x, 1 y, 2 z); bits 3-7: bit index.
using ChannelByte = uint8_t;

inline constexpr uint32_t EquationMaxBits = 20;

struct Equation {
    ChannelByte addr[EquationMaxBits];
    ChannelByte xor1[EquationMaxBits];
    ChannelByte xor2[EquationMaxBits];
    uint32_t numBits;
    uint32_t flags;
};
static_assert(sizeof(Equation) == 68);

} // namespace Lib
} // namespace SurfaceAddr
