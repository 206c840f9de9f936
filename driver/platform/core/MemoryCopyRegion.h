#pragma once
#include <cstdint>

namespace Platform {

// One piece of a memory-to-memory copy, in bytes.
struct MemoryCopyRegion {
    uint64_t srcOffset;
    uint64_t dstOffset;
    uint64_t size;
};

} // namespace Platform
