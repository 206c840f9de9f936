#pragma once
#include <cstdint>

namespace Platform {

// The hash of a 32-bit key: Jenkins' lookup2 over its four little-endian
// bytes, with the initial value taken from a fixed byte permutation indexed
// by the key's first byte.
uint32_t HashKey(uint32_t key);

} // namespace Platform
