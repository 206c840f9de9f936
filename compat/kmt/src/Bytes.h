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

inline uint64_t AlignUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

} // namespace kmt
