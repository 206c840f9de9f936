#include "core/HashKey.h"

#include <array>

namespace Platform {

namespace {

// A permutation of 0-255: the fixed leading entries, then every other byte
// value in ascending order.
constexpr std::array<uint8_t, 256> MakePermutation() {
    constexpr uint8_t lead[16] = {251, 175, 119, 215, 81, 14, 79, 191, 103, 49, 181, 143, 186, 157, 0, 232};
    std::array<uint8_t, 256> table{};
    bool used[256] = {};
    uint32_t n = 0;
    for (uint8_t v : lead) {
        table[n++] = v;
        used[v] = true;
    }
    for (uint32_t v = 0; v < 256; ++v) {
        if (!used[v]) {
            table[n++] = static_cast<uint8_t>(v);
        }
    }
    return table;
}

constexpr std::array<uint8_t, 256> Permutation = MakePermutation();

} // namespace

uint32_t HashKey(uint32_t key) {
    uint32_t a = 0x9E3779B9u;
    uint32_t b = 0x9E3779B9u;
    uint32_t c = Permutation[key & 0xFFu] + 4u;
    a += key;
    a -= b;
    a -= c;
    a ^= c >> 13;
    b -= c;
    b -= a;
    b ^= a << 8;
    c -= a;
    c -= b;
    c ^= b >> 13;
    a -= b;
    a -= c;
    a ^= c >> 12;
    b -= c;
    b -= a;
    b ^= a << 16;
    c -= a;
    c -= b;
    c ^= b >> 5;
    a -= b;
    a -= c;
    a ^= c >> 3;
    b -= c;
    b -= a;
    b ^= a << 10;
    c -= a;
    c -= b;
    c ^= b >> 15;
    return c;
}

} // namespace Platform
