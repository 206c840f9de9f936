#pragma once
// The records the metadata tests hand to the library, made from one
// description of the data surface so that a surface's size query and its
// addressing always describe the same surface.
#include "TestAllocator.h"

namespace SurfaceAddr::Testing {

inline constexpr uint32_t kAligned = MetaFlag::PipeAligned | MetaFlag::BackEndAligned;

// A data surface of 32-bit elements; slices are the depth of a volume.
struct MetaSurface {
    uint32_t flags, mode, width, height, slices;
    uint32_t mips = 1;
    uint32_t fragments = 1;
    uint32_t type = Resource2D;
    uint32_t pipeBankXor = 0;
};

inline DepthMetaInput DepthInfo(const MetaSurface& s) {
    auto in = Sized<DepthMetaInput>();
    in.flags = s.flags;
    in.swizzleMode = s.mode;
    in.width = s.width;
    in.height = s.height;
    in.slices = s.slices;
    in.mipLevels = s.mips;
    return in;
}

inline DepthMetaAddressInput DepthAt(const MetaSurface& s, uint32_t x, uint32_t y, uint32_t slice) {
    auto in = Sized<DepthMetaAddressInput>();
    in.x = x;
    in.y = y;
    in.slice = slice;
    in.flags = s.flags;
    in.swizzleMode = s.mode;
    in.bitsPerElement = 32;
    in.width = s.width;
    in.height = s.height;
    in.slices = s.slices;
    in.mipLevels = s.mips;
    in.fragments = s.fragments;
    in.pipeBankXor = s.pipeBankXor;
    return in;
}

inline DepthMetaCoordInput DepthCoordOf(const MetaSurface& s, uint64_t address) {
    auto in = Sized<DepthMetaCoordInput>();
    in.address = address;
    in.flags = s.flags;
    in.swizzleMode = s.mode;
    in.bitsPerElement = 32;
    in.width = s.width;
    in.height = s.height;
    in.slices = s.slices;
    in.mipLevels = s.mips;
    in.fragments = s.fragments;
    in.pipeBankXor = s.pipeBankXor;
    return in;
}

inline ColorMaskMetaInput ColorMaskInfo(const MetaSurface& s) {
    auto in = Sized<ColorMaskMetaInput>();
    in.flags = s.flags;
    in.swizzleMode = s.mode;
    in.width = s.width;
    in.height = s.height;
    in.slices = s.slices;
    return in;
}

inline ColorMaskMetaAddressInput ColorMaskAt(const MetaSurface& s, uint32_t x, uint32_t y, uint32_t slice) {
    auto in = Sized<ColorMaskMetaAddressInput>();
    in.x = x;
    in.y = y;
    in.slice = slice;
    in.flags = s.flags;
    in.resourceType = s.type;
    in.swizzleMode = s.mode;
    in.width = s.width;
    in.height = s.height;
    in.slices = s.slices;
    in.samples = s.fragments;
    in.fragments = s.fragments;
    in.pipeBankXor = s.pipeBankXor;
    return in;
}

inline CompressionMetaInput CompressionInfo(const MetaSurface& s, uint64_t dataSize = 0) {
    auto in = Sized<CompressionMetaInput>();
    in.flags = s.flags;
    in.resourceType = s.type;
    in.swizzleMode = s.mode;
    in.bitsPerElement = 32;
    in.width = s.width;
    in.height = s.height;
    in.depth = s.slices;
    in.fragments = s.fragments;
    in.mipLevels = s.mips;
    in.dataSize = dataSize;
    return in;
}

inline CompressionMetaAddressInput CompressionAt(const MetaSurface& s, uint32_t x, uint32_t y, uint32_t z,
                                                 uint32_t sample) {
    auto in = Sized<CompressionMetaAddressInput>();
    in.x = x;
    in.y = y;
    in.slice = z;
    in.sample = sample;
    in.flags = s.flags;
    in.resourceType = s.type;
    in.swizzleMode = s.mode;
    in.bitsPerElement = 32;
    in.width = s.width;
    in.height = s.height;
    in.depth = s.slices;
    in.mipLevels = s.mips;
    in.fragments = s.fragments;
    in.pipeBankXor = s.pipeBankXor;
    return in;
}

} // namespace SurfaceAddr::Testing
