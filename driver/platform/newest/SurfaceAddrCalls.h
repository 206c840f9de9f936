#pragma once
// The calls the platform's image layouts make of the surface address
// library, in plain records: the library's own types and the core's view of
// it share names, so no source sees both.
#include "gfxip/ElementBits.h"

#include <cstddef>
#include <cstdint>

namespace Ardo4::SurfaceAddrCalls {

struct Memory {
    void* (*alloc)(void* client, size_t size);
    void (*free)(void* client, void* memory);
    void* client;
};

// One subresource laid out as a single-level surface.
struct Query {
    uint32_t bitsPerElement;
    uint32_t width;
    uint32_t height;
    uint32_t samples;
    uint32_t pitchInElements; // 0: the library's own
    bool linear;
    bool depth;
    bool stencil;
};

struct Layout {
    uint32_t swizzleMode;
    uint32_t pitch; // elements
    uint32_t height;
    uint64_t size;
    uint32_t alignment;
    uint32_t blockWidth;
    uint32_t blockHeight;
    uint32_t blockDepth;
    bool pipeBankXor;
};

// Null when the library does not serve the chip or has no memory; memory
// must outlive the library.
void* Create(uint32_t family, uint32_t revision, uint32_t configWord, const Memory* memory);
void Destroy(void* library);
// False when the library refuses the surface.
bool LayOut(void* library, const Query& query, Layout* layout);
// One element of a single-sample colour surface laid out as LayOut lays it.
struct Element {
    uint32_t x;
    uint32_t y;
    uint32_t bitsPerElement;
    uint32_t width;
    uint32_t height;
    uint32_t pitchInElements; // 0: the library's own
    uint32_t pipeBankXor;
    bool linear;
};
// The element's byte offset from the surface's start; false when the
// library refuses the surface or the element.
bool ElementOffset(void* library, const Element& element, uint64_t* offset);
// An element's offset as an equation over its coordinates, for walking a
// whole surface: the same answer ElementOffset gives element by element.
using ElementBits = GfxIp::ElementBits;
// False when the library refuses the surface or has no equation for its
// mode and element size (linear surfaces are rows, not equations).
bool ElementEquation(void* library, const Element& element, ElementBits* bits);
// The pipe-bank XOR value of the index-th surface of a mode.
bool PipeBankXor(void* library, uint32_t surfaceIndex, uint32_t swizzleMode, uint32_t samples, uint32_t* value);

// Where one mip level of an image sits in its metadata, in elements of the
// image (the library's 28-byte record).
struct MetaMip {
    uint32_t inTail;
    uint32_t x, y, z;
    uint32_t width, height, depth;
};
inline constexpr uint32_t MetaMipLimit = 15;

// One metadata surface of an image: depth metadata, colour compression
// metadata or the colour mask beside a fragment mask.
struct MetaQuery {
    uint32_t flags; // 1 pipe-aligned, 2 aligned to the render back ends
    uint32_t surfaceFlags;
    uint32_t resourceType;
    uint32_t swizzleMode;
    uint32_t bitsPerElement;
    uint32_t width;
    uint32_t height;
    uint32_t depth; // slices, or depth of a 3D image
    uint32_t fragments;
    uint32_t mipLevels;
    uint64_t dataSize;
    MetaMip* levels; // MetaMipLimit records, or null
};

struct MetaLayout {
    uint64_t alignment;
    uint64_t sliceSize;
    uint64_t size;
    uint32_t blockWidth; // the metadata block, in elements
    uint32_t blockHeight;
    uint32_t blockDepth;
    uint32_t unitWidth; // the compressed block (compression metadata only)
    uint32_t unitHeight;
    uint32_t unitDepth;
    uint32_t blocksPerSlice;
};

// False when the library refuses the surface.
bool DepthMeta(void* library, const MetaQuery& query, MetaLayout* layout);
bool CompressionMeta(void* library, const MetaQuery& query, MetaLayout* layout);
bool ColorMaskMeta(void* library, const MetaQuery& query, MetaLayout* layout);

struct FmaskQuery {
    uint32_t swizzleMode;
    uint32_t width;
    uint32_t height;
    uint32_t slices;
    uint32_t samples;
    uint32_t fragments;
};

struct FmaskLayout {
    uint64_t alignment;
    uint64_t size;
    uint32_t bitsPerElement;
    uint32_t pitch;
};

bool Fmask(void* library, const FmaskQuery& query, FmaskLayout* layout);

} // namespace Ardo4::SurfaceAddrCalls
