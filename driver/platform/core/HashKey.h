#pragma once
#include <cstdint>

namespace Platform {

// Jenkins' lookup2 over length bytes, started from initial.
uint32_t HashBytes(const uint8_t* bytes, uint32_t length, uint32_t initial);

// The seed of a key's hash: a fixed byte permutation indexed by the key's
// first byte, so that keys differing only in that byte spread apart.
uint32_t HashSeed(uint8_t firstByte);

// The hash of a 32-bit key: lookup2 over its four little-endian bytes,
// seeded by its first byte.
uint32_t HashKey(uint32_t key);

// The hash of a zero-terminated name (its bytes without the terminator),
// seeded by its first character; a null name hashes as the empty one.
uint32_t HashName(const char* name);

} // namespace Platform
