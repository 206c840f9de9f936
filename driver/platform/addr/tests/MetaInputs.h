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

// A record of any metadata query for the surface: every field a record has
// of the surface is set from the one description (a colour mask's samples
// are its fragments); coordinates and data size are the caller's.
template <class In> In Describe(const MetaSurface& s) {
    auto in = Sized<In>();
    in.flags = s.flags;
    in.swizzleMode = s.mode;
    in.width = s.width;
    in.height = s.height;
    if constexpr (requires { in.slices; }) {
        in.slices = s.slices;
    } else {
        in.depth = s.slices;
    }
    if constexpr (requires { in.resourceType; }) {
        in.resourceType = s.type;
    }
    if constexpr (requires { in.bitsPerElement; }) {
        in.bitsPerElement = 32;
    }
    if constexpr (requires { in.mipLevels; }) {
        in.mipLevels = s.mips;
    }
    if constexpr (requires { in.fragments; }) {
        in.fragments = s.fragments;
    }
    if constexpr (requires { in.samples; }) {
        in.samples = s.fragments;
    }
    if constexpr (requires { in.pipeBankXor; }) {
        in.pipeBankXor = s.pipeBankXor;
    }
    return in;
}

template <class In> In DescribeAt(const MetaSurface& s, uint32_t x, uint32_t y, uint32_t slice) {
    auto in = Describe<In>(s);
    in.x = x;
    in.y = y;
    in.slice = slice;
    return in;
}

inline DepthMetaInput DepthInfo(const MetaSurface& s) { return Describe<DepthMetaInput>(s); }

inline DepthMetaAddressInput DepthAt(const MetaSurface& s, uint32_t x, uint32_t y, uint32_t slice) {
    return DescribeAt<DepthMetaAddressInput>(s, x, y, slice);
}

inline DepthMetaCoordInput DepthCoordOf(const MetaSurface& s, uint64_t address) {
    auto in = Describe<DepthMetaCoordInput>(s);
    in.address = address;
    return in;
}

inline ColorMaskMetaInput ColorMaskInfo(const MetaSurface& s) { return Describe<ColorMaskMetaInput>(s); }

inline ColorMaskMetaAddressInput ColorMaskAt(const MetaSurface& s, uint32_t x, uint32_t y, uint32_t slice) {
    return DescribeAt<ColorMaskMetaAddressInput>(s, x, y, slice);
}

inline CompressionMetaInput CompressionInfo(const MetaSurface& s, uint64_t dataSize = 0) {
    auto in = Describe<CompressionMetaInput>(s);
    in.dataSize = dataSize;
    return in;
}

inline CompressionMetaAddressInput CompressionAt(const MetaSurface& s, uint32_t x, uint32_t y, uint32_t z,
                                                 uint32_t sample) {
    auto in = DescribeAt<CompressionMetaAddressInput>(s, x, y, z);
    in.sample = sample;
    return in;
}

} // namespace SurfaceAddr::Testing
