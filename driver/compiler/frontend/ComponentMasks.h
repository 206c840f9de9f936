#pragma once

#include <cstdint>

namespace sc {

// Component words of front-end operands. A write mask is four letters, 'w'
// for a written component and 'D' for one left alone; a swizzle is four
// bytes, byte i naming the component (0-3) channel i reads, 4 for an unused
// channel; a component set is four bytes, 1 for a member.
namespace ComponentMasks {

constexpr uint8_t kWritten = 'w';
constexpr uint8_t kNotWritten = 'D';
constexpr uint8_t kUnused = 4;
constexpr uint32_t kIdentitySwizzle = 0x03020100u;
constexpr uint32_t kWriteAll = 0x77777777u;

constexpr uint8_t Byte(uint32_t word, unsigned i) { return static_cast<uint8_t>(word >> (8 * i)); }
constexpr uint32_t WithByte(uint32_t word, unsigned i, uint8_t value) {
    return (word & ~(0xFFu << (8 * i))) | (static_cast<uint32_t>(value) << (8 * i));
}
// A write mask that writes component k alone, the others unwritten ('D').
constexpr uint32_t OneComponentMask(unsigned k) { return WithByte(0x44444444u, k, kWritten); }
// A swizzle that selects component k in every channel.
constexpr uint32_t Replicate(unsigned k) { return 0x01010101u * k; }
// Builds a four-byte word, first byte lowest.
constexpr uint32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    return b0 | (b1 << 8) | (b2 << 16) | (static_cast<uint32_t>(b3) << 24);
}

uint32_t ComposeSwizzle(uint32_t remap, uint32_t swizzle);
int32_t FirstSelectedComponent(uint32_t swizzle);
int32_t SingleSourceComponent(uint32_t swizzle);
int16_t SingleSourceComponentShort(uint32_t swizzle);
int32_t FirstWrittenComponent(uint32_t mask);
int32_t ComponentOfSingleMask(uint32_t mask);
uint32_t MaskComponents(uint32_t mask, uint32_t selection);
uint32_t ChannelSetOfSwizzle(uint32_t swizzle);
uint32_t FillEmptySelects(uint32_t swizzle);

} // namespace ComponentMasks

} // namespace sc
