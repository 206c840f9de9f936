#pragma once
// The calls the older generations' image layouts make of the surface address
// library's tiled back ends, in plain records: the library's own types and
// the core's view of it share names, so no source sees both.
#include "gfxip/ElementBits.h"

#include <cstddef>
#include <cstdint>

namespace Ardo1::TiledAddrCalls {

struct Memory {
    void* (*alloc)(void* client, size_t size);
    void (*free)(void* client, void* memory);
    void* client;
};

// What the kernel driver reports for the library.
struct Config {
    uint32_t addrConfig;
    uint32_t backendDisableMask;
    uint32_t bankCode;
    uint32_t rankCode;
    const uint32_t* tileModeWords; // 32
    const uint32_t* macroModeWords; // 16
    // Graphics level 1 lays surfaces out as the oldest chips do.
    bool oldestSurfaceInfo;
};

// One mip level of a surface with all its slices.
struct Query {
    uint32_t bitsPerElement;
    uint32_t width; // elements
    uint32_t height;
    uint32_t slices;
    uint32_t mipLevel;
    uint32_t samples;
    uint32_t pitchInElements; // 0: the library's own
    int32_t tileMode; // -1: the library's choice (level 0)
    int32_t tileIndex; // -1: the library's choice
    // Element order asked for (0 display, 1 thin, 2 depth, 3 rotated); -1:
    // the one the surface's kind implies.
    int32_t microKind;
    bool linear;
    // Keeps tilings whose compression metadata texture reads understand.
    bool textureCompatible;
    bool depth;
    bool stencil;
    bool volume;
};

struct Layout {
    int32_t tileMode;
    int32_t tileIndex;
    uint32_t tileType;
    int32_t macroModeIndex;
    int32_t equationIndex;
    uint32_t pitch; // elements
    uint32_t height;
    uint32_t slices;
    uint64_t size;
    uint64_t sliceSize;
    uint32_t alignment;
    uint32_t blockWidth;
    uint32_t blockHeight;
    uint32_t blockDepth;
};

// Null when the library does not serve the chip, refuses its words or has no
// memory; memory must outlive the library.
void* Create(uint32_t family, uint32_t revision, const Config& config, const Memory* memory);
void Destroy(void* library);
// False when the library refuses the surface.
bool LayOut(void* library, const Query& query, Layout* layout);

// Element (x, y) of an array slice of the surface the query lays out (its
// row and mode given), with the surface's bank and pipe swizzles: its byte
// offset from the start of the surface's first slice. False when the
// library refuses the surface or cannot address it.
struct Element {
    Query query;
    uint32_t x;
    uint32_t y;
    uint32_t slice;
    uint32_t bankSwizzle;
    uint32_t pipeSwizzle;
};
bool ElementOffset(void* library, const Element& element, uint64_t* offset);

// The same offsets over the slice as the library's address equation of
// the surface's row: a row-major grid of blocks of 2^blockLog2 bytes, and in
// a block address bit k the parity of the bits of x in bytes chosen by
// xMask[k] and of y chosen by yMask[k], XOR-ed with xorValue (the slice's
// bits folded in). False where the row has no equation, the block is deeper
// than one slice, or the surface has swizzles the equation does not carry.
using ElementBits = GfxIp::ElementBits;
bool ElementEquation(void* library, const Element& element, ElementBits* bits);

} // namespace Ardo1::TiledAddrCalls
