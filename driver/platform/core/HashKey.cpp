/*
 * Hashes byte strings, 32-bit keys and names to 32 bits. HashKey and HashName both pick a seed
 * from the first byte through a table built at compile time, then run HashBytes, which mixes 12
 * bytes at a time and folds in the tail and length.
 */
#include "core/HashKey.h"

#include <array>
#include <cstring>

namespace Platform {

namespace {

// A permutation of 0-255: the fixed leading entries, then every other byte
// value in ascending order.
constexpr std::array<uint8_t, 256> MakePermutation() {
    // These values must be distinct: a repeat would leave 241 values for the 240 remaining slots.
    // Index 16 holds 1, since 0 is already taken here.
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

// Relies on unsigned wraparound. Each step uses the results of earlier ones, so reordering them
// changes every hash.
inline void Mix(uint32_t& a, uint32_t& b, uint32_t& c) {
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
}

// Building the word from bytes allows unaligned input and gives the same value on any byte order.
inline uint32_t Word(const uint8_t* k) {
    return k[0] | (uint32_t{k[1]} << 8) | (uint32_t{k[2]} << 16) | (uint32_t{k[3]} << 24);
}

} // namespace

uint32_t HashBytes(const uint8_t* k, uint32_t length, uint32_t initial) {
    uint32_t a = 0x9E3779B9u;
    uint32_t b = 0x9E3779B9u;
    uint32_t c = initial;
    uint32_t left = length;
    while (left >= 12) {
        a += Word(k);
        b += Word(k + 4);
        c += Word(k + 8);
        Mix(a, b, c);
        k += 12;
        left -= 12;
    }
    c += length;
    // The tail: bytes 8-10 go above the low byte of c, which holds the length.
    switch (left) {
    // Each case falls into the next: with 5 bytes left, k[4] goes into b and k[3] down to k[0]
    // fill a.
    case 11: c += uint32_t{k[10]} << 24; [[fallthrough]];
    case 10: c += uint32_t{k[9]} << 16; [[fallthrough]];
    case 9: c += uint32_t{k[8]} << 8; [[fallthrough]];
    case 8: b += uint32_t{k[7]} << 24; [[fallthrough]];
    case 7: b += uint32_t{k[6]} << 16; [[fallthrough]];
    case 6: b += uint32_t{k[5]} << 8; [[fallthrough]];
    case 5: b += k[4]; [[fallthrough]];
    case 4: a += uint32_t{k[3]} << 24; [[fallthrough]];
    case 3: a += uint32_t{k[2]} << 16; [[fallthrough]];
    case 2: a += uint32_t{k[1]} << 8; [[fallthrough]];
    case 1: a += k[0]; [[fallthrough]];
    default: break;
    }
    // Runs even when no tail is left, so the length is always mixed in.
    Mix(a, b, c);
    return c;
}

uint32_t HashSeed(uint8_t firstByte) { return Permutation[firstByte]; }

uint32_t HashKey(uint32_t key) {
    uint8_t bytes[4];
    std::memcpy(bytes, &key, 4);
    return HashBytes(bytes, 4, HashSeed(bytes[0]));
}

uint32_t HashName(const char* name) {
    // No byte is read for null; seed index 0 matches an empty name's terminator, so both hash
    // alike.
    if (name == nullptr) {
        return HashBytes(nullptr, 0, HashSeed(0));
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(name);
    return HashBytes(bytes, static_cast<uint32_t>(std::strlen(name)), HashSeed(bytes[0]));
}

} // namespace Platform
