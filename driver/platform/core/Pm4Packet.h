#pragma once
#include <cstdint>

namespace Platform {

// Graphics-engine packets are type-3 packets; register offsets are relative
// to the bases of their register spaces.
inline constexpr uint32_t ShRegBase = 0x2C00;
inline constexpr uint32_t ContextRegBase = 0xA000;
inline constexpr uint32_t UConfigRegBase = 0xC000;

constexpr uint32_t Type3Header(uint32_t opcode, uint32_t bodyDwords, uint32_t shaderType = 0) {
    return 0xC0000000u | ((bodyDwords - 1) & 0x3FFFu) << 16 | (opcode & 0xFFu) << 8 | (shaderType & 1u) << 1;
}

constexpr uint32_t Type3Opcode(uint32_t header) { return (header >> 8) & 0xFFu; }
constexpr uint32_t Type3BodyDwords(uint32_t header) { return ((header >> 16) & 0x3FFFu) + 1; }

} // namespace Platform
