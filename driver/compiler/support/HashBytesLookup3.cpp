/*
 * Turns a byte string and a seed into a 32-bit hash. Three words start equal from length and seed,
 * absorb twelve bytes per round with a mix after each, then take the tail and a final mix. Nothing
 * is kept between calls, so equal input gives an equal hash.
 */
#include "HashBytesLookup3.h"

namespace sc {

namespace {

// k must stay within 1 to 31, as 0 would shift by 32, which is undefined.
inline uint32_t rot(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

inline void mix(uint32_t& a, uint32_t& b, uint32_t& c) {
    a -= c;
    a ^= rot(c, 4);
    c += b;
    b -= a;
    b ^= rot(a, 6);
    a += c;
    c -= b;
    c ^= rot(b, 8);
    b += a;
    a -= c;
    a ^= rot(c, 16);
    c += b;
    b -= a;
    b ^= rot(a, 19);
    a += c;
    c -= b;
    c ^= rot(b, 4);
    b += a;
}

inline void final_mix(uint32_t& a, uint32_t& b, uint32_t& c) {
    c ^= b;
    c -= rot(b, 14);
    a ^= c;
    a -= rot(c, 11);
    b ^= a;
    b -= rot(a, 25);
    c ^= b;
    c -= rot(b, 16);
    a ^= c;
    a -= rot(c, 4);
    b ^= a;
    b -= rot(a, 14);
    c ^= b;
    c -= rot(b, 24);
}

// Bytes are taken as signed values, as the compiler has always hashed them;
// the result differs from the unsigned original only for bytes >= 0x80.
inline uint32_t byte_at(const unsigned char* k, int i, int shift) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(k[i]))) << shift;
}

// The bytes must be added, not ORed, because a negative byte borrows from those above: FF 01 00 00
// gives 0xFFFFFFFF + 0x100 = 0xFF.
inline uint32_t word_at(const unsigned char* k, int i) {
    return byte_at(k, i, 0) + byte_at(k, i + 1, 8) + byte_at(k, i + 2, 16) + byte_at(k, i + 3, 24);
}

} // namespace

uint32_t HashBytesLookup3(const void* data, uint32_t length, uint32_t seed) {
    const unsigned char* k = static_cast<const unsigned char*>(data);
    uint32_t a, b, c;
    a = b = c = 0xdeadbeefu + length + seed;
    // A full last block is left to the switch: 24 bytes take one round here and leave 12.
    while (length > 12) {
        a += word_at(k, 0);
        b += word_at(k, 4);
        c += word_at(k, 8);
        mix(a, b, c);
        length -= 12;
        k += 12;
    }
    switch (length) {
    case 12: c += byte_at(k, 11, 24); [[fallthrough]];
    case 11: c += byte_at(k, 10, 16); [[fallthrough]];
    case 10: c += byte_at(k, 9, 8); [[fallthrough]];
    case 9: c += byte_at(k, 8, 0); [[fallthrough]];
    case 8: b += byte_at(k, 7, 24); [[fallthrough]];
    case 7: b += byte_at(k, 6, 16); [[fallthrough]];
    case 6: b += byte_at(k, 5, 8); [[fallthrough]];
    case 5: b += byte_at(k, 4, 0); [[fallthrough]];
    case 4: a += byte_at(k, 3, 24); [[fallthrough]];
    case 3: a += byte_at(k, 2, 16); [[fallthrough]];
    case 2: a += byte_at(k, 1, 8); [[fallthrough]];
    case 1: a += byte_at(k, 0, 0); break;
    // Reached only for empty input, which returns the start value unmixed and never reads data.
    case 0: return c;
    }
    final_mix(a, b, c);
    return c;
}

} // namespace sc
