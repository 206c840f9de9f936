#pragma once
// Metadata-surface records of the swizzle-mode generation: depth metadata,
// colour-mask metadata and colour compression metadata.
#include <cstddef>
#include <cstdint>

namespace SurfaceAddr {
inline namespace Lib {

namespace MetaFlag {
inline constexpr uint32_t PipeAligned = 1u << 0;
inline constexpr uint32_t BackEndAligned = 1u << 1;
inline constexpr uint32_t Unaligned = 1u << 2;
} // namespace MetaFlag

// Where one mip level of the data surface sits in the metadata surface, in
// elements of the data surface.
struct MetaMipRecord {
    uint32_t inTail;
    uint32_t x, y, z;
    uint32_t width, height, depth;
};
static_assert(sizeof(MetaMipRecord) == 28);

struct DepthMetaInput {
    uint32_t size;
    uint32_t flags;
    uint32_t reserved0;
    uint32_t swizzleMode;
    uint32_t width;
    uint32_t height;
    uint32_t slices;
    uint32_t mipLevels;
    uint32_t reserved1;
};
static_assert(sizeof(DepthMetaInput) == 36);

struct DepthMetaOutput {
    uint32_t size;
    uint32_t pitch;
    uint32_t height;
    uint32_t baseAlign;
    uint32_t sliceSize;
    uint32_t metaSize;
    uint32_t blockWidth;
    uint32_t blockHeight;
    uint32_t blocksPerSlice;
    uint32_t reserved;
    MetaMipRecord* levels; // may be null
};
static_assert(sizeof(DepthMetaOutput) == 48);
static_assert(offsetof(DepthMetaOutput, levels) == 40);

struct ColorMaskMetaInput {
    uint32_t size;
    uint32_t flags;
    uint32_t reserved0;
    uint32_t reserved1;
    uint32_t swizzleMode;
    uint32_t width;
    uint32_t height;
    uint32_t slices;
};
static_assert(sizeof(ColorMaskMetaInput) == 32);

struct ColorMaskMetaOutput {
    uint32_t size;
    uint32_t pitch;
    uint32_t height;
    uint32_t baseAlign;
    uint32_t sliceSize;
    uint32_t metaSize;
    uint32_t blockWidth;
    uint32_t blockHeight;
    uint32_t blocksPerSlice;
};
static_assert(sizeof(ColorMaskMetaOutput) == 36);

#pragma pack(push, 4)
struct CompressionMetaInput {
    uint32_t size;
    uint32_t flags;
    uint32_t reserved;
    uint32_t resourceType;
    uint32_t swizzleMode;
    uint32_t bitsPerElement;
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    uint32_t fragments;
    uint32_t mipLevels;
    uint64_t dataSize;
};
#pragma pack(pop)
static_assert(sizeof(CompressionMetaInput) == 52);
static_assert(offsetof(CompressionMetaInput, dataSize) == 44);

struct CompressionMetaOutput {
    uint32_t size;
    uint32_t baseAlign;
    uint32_t metaSize;
    uint32_t pitch;
    uint32_t height;
    uint32_t depth;
    uint32_t unitWidth, unitHeight, unitDepth;
    uint32_t blockWidth, blockHeight, blockDepth;
    uint32_t blocksPerSlice;
    uint32_t bytesPerSlice;
    MetaMipRecord* levels; // may be null
};
static_assert(sizeof(CompressionMetaOutput) == 64);
static_assert(offsetof(CompressionMetaOutput, levels) == 56);

// Addressing records of the metadata surfaces; coordinates are in elements
// of the data surface and addresses in bytes of the metadata surface.
struct CompressionMetaAddressInput {
    uint32_t size;
    uint32_t x, y, slice, sample;
    uint32_t layout;
    uint32_t flags;
    uint32_t reserved;
    uint32_t resourceType;
    uint32_t swizzleMode;
    uint32_t bitsPerElement;
    uint32_t width, height, depth;
    uint32_t mipLevels;
    uint32_t fragments;
    uint32_t pipeBankXor;
};
static_assert(sizeof(CompressionMetaAddressInput) == 68);

struct MetaAddressOutput {
    uint32_t size;
    uint32_t reserved;
    uint64_t address;
};
static_assert(sizeof(MetaAddressOutput) == 16);

struct ColorMaskMetaAddressInput {
    uint32_t size;
    uint32_t x, y, slice;
    uint32_t flags;
    uint32_t reserved;
    uint32_t resourceType;
    uint32_t swizzleMode;
    uint32_t width, height, slices;
    uint32_t samples;
    uint32_t fragments;
    uint32_t pipeBankXor;
};
static_assert(sizeof(ColorMaskMetaAddressInput) == 56);

struct ColorMaskMetaAddressOutput {
    uint32_t size;
    uint32_t reserved;
    uint64_t address;
    uint32_t bitOffset;
    uint32_t reserved1;
};
static_assert(sizeof(ColorMaskMetaAddressOutput) == 24);

struct DepthMetaAddressInput {
    uint32_t size;
    uint32_t x, y, slice;
    uint32_t reserved0;
    uint32_t flags;
    uint32_t reserved1;
    uint32_t swizzleMode;
    uint32_t bitsPerElement;
    uint32_t width, height, slices;
    uint32_t mipLevels;
    uint32_t fragments;
    uint32_t pipeBankXor;
};
static_assert(sizeof(DepthMetaAddressInput) == 60);

struct DepthMetaCoordInput {
    uint32_t size;
    uint32_t reserved0;
    uint64_t address;
    uint32_t flags;
    uint32_t reserved1;
    uint32_t swizzleMode;
    uint32_t bitsPerElement;
    uint32_t width, height, slices;
    uint32_t mipLevels;
    uint32_t fragments;
    uint32_t pipeBankXor;
};
static_assert(sizeof(DepthMetaCoordInput) == 56);

struct DepthMetaCoordOutput {
    uint32_t size;
    uint32_t x, y, slice;
};
static_assert(sizeof(DepthMetaCoordOutput) == 16);

// What a metadata equation is built from; two keys that compare equal give
// the same equation.
struct MetaEquationKey {
    int32_t layout, elemLog2, fragLog2, flags, kind, mode, resourceType;
    int32_t blockWidthLog2, blockHeightLog2, blockDepthLog2;
    int32_t unitWidthLog2, unitHeightLog2, unitDepthLog2;
    bool operator==(const MetaEquationKey& other) const;
};
static_assert(sizeof(MetaEquationKey) == 52);

enum MetaKind : int32_t { MetaCompression = 0, MetaDepth = 1, MetaColorMask = 2 };

} // namespace Lib
} // namespace SurfaceAddr
