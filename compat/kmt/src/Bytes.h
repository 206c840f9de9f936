#pragma once
// Fields of escape packets, command buffers and runtime records, read and
// written at byte offsets that need not be aligned for their width.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kmt {

inline uint32_t Dword(const uint8_t* p, size_t offset) {
    uint32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

inline uint64_t Qword(const uint8_t* p, size_t offset) {
    uint64_t v;
    std::memcpy(&v, p + offset, 8);
    return v;
}

inline void PutDword(uint8_t* p, size_t offset, uint32_t v) { std::memcpy(p + offset, &v, 4); }

inline void PutQword(uint8_t* p, size_t offset, uint64_t v) { std::memcpy(p + offset, &v, 8); }

// A four-byte pixel, blue or red first, as one little-endian B, G, R, A word.
inline uint32_t PixelAsBgra(const uint8_t* p, bool redFirst) {
    if (redFirst) {
        return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16 | uint32_t(p[3]) << 24;
    }
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t AlignUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

} // namespace kmt
