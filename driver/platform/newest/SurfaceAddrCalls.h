#pragma once
// The calls the platform's image layouts make of the surface address
// library, in plain records: the library's own types and the core's view of
// it share names, so no source sees both.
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
// whole surface: the offset is the block's start (pitchInBlocks blocks a
// row of blocks) plus the in-block address, whose bit k is the parity of
// the x bits (x in bytes) in xMask[k] and the y bits in yMask[k], XOR-ed
// with xorValue. The same answer ElementOffset gives element by element.
struct ElementBits {
    uint32_t blockLog2; // bytes of a block, log2; the in-block address bits
    uint32_t blockWidth; // elements, a power of two
    uint32_t blockHeight;
    uint64_t pitchInBlocks;
    uint32_t xorValue;
    uint32_t xMask[32];
    uint32_t yMask[32];
};
// False when the library refuses the surface or has no equation for its
// mode and element size (linear surfaces are rows, not equations).
bool ElementEquation(void* library, const Element& element, ElementBits* bits);
// The pipe-bank XOR value of the index-th surface of a mode.
bool PipeBankXor(void* library, uint32_t surfaceIndex, uint32_t swizzleMode, uint32_t samples, uint32_t* value);

} // namespace Ardo4::SurfaceAddrCalls
