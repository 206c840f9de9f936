#pragma once
// The steps the two published MetroHash variants share: reading input words,
// rotating, one 32-byte stripe of the four-lane state, and feeding input
// through the 32-byte buffer. Each variant brings its own four constants,
// seeding and finalisation (MetroHash64.cpp, MetroHash128.cpp).
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Platform::MetroHashSteps {

using Constants = uint64_t[4];

inline uint64_t RotateRight(uint64_t v, unsigned k) { return (v >> k) | (v << (64 - k)); }

template <typename T> uint64_t Read(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Stripe(uint64_t* v, const uint8_t* p, const Constants& k) {
    v[0] += Read<uint64_t>(p) * k[0];
    v[0] = RotateRight(v[0], 29) + v[2];
    v[1] += Read<uint64_t>(p + 8) * k[1];
    v[1] = RotateRight(v[1], 29) + v[3];
    v[2] += Read<uint64_t>(p + 16) * k[2];
    v[2] = RotateRight(v[2], 29) + v[0];
    v[3] += Read<uint64_t>(p + 24) * k[3];
    v[3] = RotateRight(v[3], 29) + v[1];
}

// Feeds `length` bytes into the state: whole stripes at once, the rest kept
// in `input` (32 bytes) until the next call or the finalisation; `bytes`
// counts everything fed so far.
inline void Update(uint64_t* v, uint8_t* input, uint64_t& bytes, const void* data, size_t length, const Constants& k) {
    const auto* p = static_cast<const uint8_t*>(data);
    const uint8_t* const end = p + length;
    if (bytes % 32 != 0) {
        size_t fill = 32 - bytes % 32;
        fill = fill > length ? length : fill;
        std::memcpy(input + bytes % 32, p, fill);
        p += fill;
        bytes += fill;
        if (bytes % 32 != 0) return;
        Stripe(v, input, k);
    }
    bytes += static_cast<uint64_t>(end - p);
    while (end - p >= 32) {
        Stripe(v, p, k);
        p += 32;
    }
    if (p < end) std::memcpy(input, p, static_cast<size_t>(end - p));
}

} // namespace Platform::MetroHashSteps
