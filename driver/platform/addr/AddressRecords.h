/*
 * Fixed-layout parameter records for address, pipe/bank xor and subresource offset queries; each
 * opens with its 32-bit size, and the asserts stop the build when a field change alters the total.
 */
#pragma once
// Addressing records of the swizzle-mode generation.
#include <cstddef>
#include <cstdint>

namespace SurfaceAddr {
inline namespace Lib {

struct TiledAddressInput {
    uint32_t size;
    uint32_t x;
    uint32_t y;
    uint32_t slice;
    uint32_t sample;
    uint32_t mipLevel;
    uint32_t swizzleMode;
    uint32_t flags;
    uint32_t resourceType;
    uint32_t bitsPerElement;
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    uint32_t mipLevels;
    uint32_t samples;
    uint32_t fragments;
    uint32_t pipeBankXor;
    uint32_t pitchInElements;
};
static_assert(sizeof(TiledAddressInput) == 72);

struct TiledAddressOutput {
    uint32_t size;
    // Fills offsets 4 to 7, so that the 64-bit address starts at 8 with no hidden padding.
    uint32_t reserved;
    uint64_t address;
};
static_assert(sizeof(TiledAddressOutput) == 16);

struct PipeBankXorInput {
    uint32_t size;
    uint32_t surfaceIndex;
    uint32_t flags;
    uint32_t swizzleMode;
    uint32_t reserved;
    uint32_t format;
    uint32_t samples;
    uint32_t fragments;
};
static_assert(sizeof(PipeBankXorInput) == 32);

struct XorOutput {
    uint32_t size;
    uint32_t value;
};
static_assert(sizeof(XorOutput) == 8);

struct SlicePipeBankXorInput {
    uint32_t size;
    uint32_t swizzleMode;
    uint32_t reserved;
    uint32_t basePipeBankXor;
    uint32_t slice;
};
static_assert(sizeof(SlicePipeBankXorInput) == 20);

// Six 32-bit fields take 24 bytes, which puts sliceSize at 24 and mipOffset at 32, both on 8-byte
// boundaries without padding.
struct SubresourceOffsetInput {
    uint32_t size;
    uint32_t swizzleMode;
    uint32_t reserved0;
    uint32_t basePipeBankXor;
    uint32_t slice;
    uint32_t reserved1;
    uint64_t sliceSize;
    uint64_t mipOffset;
    uint32_t mipTailOffset;
    // Takes the last 4 bytes explicitly: mipTailOffset ends at 44, and the 8-byte alignment would
    // round the record up to 48 in any case.
    uint32_t reserved2;
};
static_assert(sizeof(SubresourceOffsetInput) == 48);
static_assert(offsetof(SubresourceOffsetInput, mipTailOffset) == 40);

struct SubresourceOffsetOutput {
    uint32_t size;
    uint32_t reserved;
    uint64_t offset;
};
static_assert(sizeof(SubresourceOffsetOutput) == 16);

} // namespace Lib
} // namespace SurfaceAddr
