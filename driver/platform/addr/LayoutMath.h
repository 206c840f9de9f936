#pragma once
// Integer helpers of the layouts of both generations: alignments to any step
// (not only powers of two), divisions rounding up and powers of two.
#include <algorithm>
#include <cstdint>

namespace SurfaceAddr {
inline namespace Lib {

inline uint64_t AlignUp(uint64_t value, uint64_t step) { return step == 0 ? value : (value + step - 1) / step * step; }

// Saturates at the largest 32-bit multiple of the step instead of wrapping.
inline uint32_t AlignUp32(uint32_t value, uint32_t step) {
    const uint64_t aligned = AlignUp(value, step);
    return aligned > UINT32_MAX ? UINT32_MAX / std::max(step, 1u) * std::max(step, 1u) : uint32_t(aligned);
}

// value / by rounded up; by 0 leaves the value.
inline uint32_t DivUp(uint32_t value, uint32_t by) { return by == 0 ? value : value / by + (value % by != 0 ? 1 : 0); }

inline uint32_t NextPow2(uint32_t value) {
    if (value <= 1) {
        return 1;
    }
    if (value > (1u << 31)) {
        return 1u << 31;
    }
    uint32_t p = 1;
    while (p < value) {
        p <<= 1;
    }
    return p;
}

// The width-bit field of a register word that starts at bit low.
inline uint32_t Field(uint32_t word, uint32_t low, uint32_t width) { return (word >> low) & ((1u << width) - 1); }

inline bool IsPow2Upto(uint32_t v, uint32_t top) { return v != 0 && v <= top && (v & (v - 1)) == 0; }

inline uint32_t Log2Of(uint32_t value) { return value <= 1 ? 0 : 31 - uint32_t(__builtin_clz(value)); }
inline uint32_t Log2Floor(uint64_t value) { return value <= 1 ? 0 : 63 - uint32_t(__builtin_clzll(value)); }

} // namespace Lib
} // namespace SurfaceAddr
