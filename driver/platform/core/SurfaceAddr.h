#pragma once
// What the platform asks of the surface address library: creation for a
// GPU, surface information per subresource and the pipe-bank XOR. The
// library itself is a separate component; until one is registered the
// layout managers lay out nothing.
#include <cstddef>
#include <cstdint>

namespace SurfaceAddr {

// One tile configuration entry as the library reports it (68 bytes).
struct TileConfig {
    uint8_t a[16];
    uint32_t aValue;
    uint8_t b[16];
    uint32_t bValue;
    uint8_t c[16];
    uint32_t cValue;
    uint32_t dValue;
    uint8_t flag; // 0 or 1
};
static_assert(sizeof(TileConfig) == 68);

struct CreateInput {
    uint32_t family;
    uint32_t revision;
    uint32_t chipIds[4];
    void* client;
    void* (*alloc)(void* client, size_t size);
    void (*free)(void* client, void* memory);
    const uint32_t* registers;
    uint32_t registerCount;
    // The device's graphics IP level: a creator may serve some levels only.
    uint32_t gfxIpLevel;
    // The tile-mode generations' rows as the kernel driver programs them
    // (32 tile-mode words, 16 macro-mode words); null on the newest.
    const uint32_t* tileModeWords;
    uint32_t tileModeCount;
    const uint32_t* macroModeWords;
    uint32_t macroModeCount;
};

// Register words of the tile-mode generations, in this order.
enum TileRegister : uint32_t {
    TileRegisterAddrConfig = 0,
    TileRegisterBackendDisable = 1,
    TileRegisterBankCode = 2,
    TileRegisterRankCode = 3,
    TileRegisterCount = 4,
};

// Surface flags of the tile-mode generation's query.
namespace TileSurfaceFlag {
inline constexpr uint32_t Tiled = 1u << 0;
inline constexpr uint32_t Depth = 1u << 1;
inline constexpr uint32_t Stencil = 1u << 2;
inline constexpr uint32_t Cube = 1u << 3;
inline constexpr uint32_t Volume = 1u << 4;
} // namespace TileSurfaceFlag

// The surface kind of the tile-mode generation's query: tiled colour
// surfaces, or linear and video ones; bit 1 added lets the surface keep
// compression metadata that texture reads understand.
namespace TileSurfaceKind {
inline constexpr uint32_t Tiled = 25;
inline constexpr uint32_t Untiled = 15;
inline constexpr uint32_t CompressionReadable = 1u << 1;
} // namespace TileSurfaceKind

// Tile types of the tile-mode generations, as bits of the query's choice
// field and of the output's tile-type flags: the element orders a surface
// may be laid out in.
namespace TileTypeBit {
inline constexpr uint32_t Depth = 1u << 0;
inline constexpr uint32_t Display = 1u << 1;
inline constexpr uint32_t Thin = 1u << 2;
inline constexpr uint32_t Rotated = 1u << 3;
inline constexpr uint32_t All = Depth | Display | Thin | Rotated;
} // namespace TileTypeBit

// The tile-mode generation's surface query: one mip level of a plane, with
// all its slices (68 bytes, first field its size).
struct TileSurfaceInput {
    uint32_t size;
    uint32_t bitsPerElement;
    uint32_t format;
    uint32_t width; // of the level, in texels
    uint32_t height;
    uint32_t slices; // array slices, or the depth of a volume
    uint32_t mipLevel;
    uint32_t mipCount;
    uint32_t samples;
    uint32_t flags; // TileSurfaceFlag
    // Level 0 leaves mode and row to the library (-1); later levels pass
    // level 0's so the chain stays one surface.
    int32_t tileMode;
    int32_t tileIndex;
    uint32_t pitchInElements; // 0: the library's own
    uint32_t kind; // TileSurfaceKind
    // TileTypeBit: the tile types the caller asks for; 0 leaves the type to
    // the library.
    uint32_t tileTypeChoice;
    uint32_t reserved[2];
};
static_assert(sizeof(TileSurfaceInput) == 68);

// The swizzle-mode generation's surface query (88 bytes, first field its
// size).
struct SwizzleSurfaceInput {
    uint32_t size;
    uint32_t bitsPerElement;
    uint32_t format;
    uint32_t width;
    uint32_t height;
    uint32_t arraySize;
    uint32_t mipLevel;
    uint32_t plane;
    uint32_t samples;
    uint32_t flags;
    uint32_t pitchInElements;
    uint32_t tiling;
    // Levels of the whole surface the subresource belongs to.
    uint32_t mipCount;
    uint32_t reserved[9];
};
static_assert(sizeof(SwizzleSurfaceInput) == 88);

struct SurfaceOutput {
    uint32_t pitch;
    uint32_t height;
    uint32_t depth;
    uint32_t swizzleMode;
    uint64_t size;
    uint64_t alignment;
    uint32_t bankOrPipe;
    uint32_t blockWidth;
    uint32_t blockHeight;
    uint32_t blockDepth;
    uint32_t mipTailOffset;
    uint32_t mipTailFirstLevel;
    // How many levels the library laid out for the surface.
    uint32_t levelCount;
    bool needsPipeBankXor;
    uint32_t metadataValues[4];
    // Tile-mode generations: the row, mode, element order and macro mode the
    // library chose, the bytes of one slice and the address equation (-1:
    // none).
    int32_t tileIndex;
    int32_t tileMode;
    uint32_t tileType;
    int32_t macroModeIndex;
    uint64_t sliceSize;
    int32_t equationIndex;
    // TileTypeBit: the tile types the surface may be laid out in.
    uint32_t tileTypeFlags;
};

// One element of a single-sample colour subresource laid out as a surface
// of its own, as the swizzle-mode generation's query described it.
struct ElementInput {
    uint32_t x;
    uint32_t y;
    uint32_t bitsPerElement;
    uint32_t width; // elements
    uint32_t height;
    uint32_t pitchInElements;
    uint32_t pipeBankXor;
    uint32_t tiling; // 0: linear
    // Tile-mode generations: the level's surface as its layout query
    // described it (TileSurfaceInput), its row and mode fixed, and the
    // element's array slice with the surface's bank and pipe swizzles.
    const TileSurfaceInput* tiledSurface;
    uint32_t slice;
    uint32_t bankSwizzle;
    uint32_t pipeSwizzle;
};

// The same element's offset as an equation, for walking a whole
// subresource without asking the library per element: the block's start
// (pitchInBlocks blocks a row of blocks, 2^blockLog2 bytes each) plus the
// in-block address, whose bit k is the parity of the bits of x in bytes
// selected by xMask[k] and of y selected by yMask[k], XOR-ed with xorValue.
struct ElementEquation {
    uint32_t blockLog2;
    uint32_t blockWidth; // elements, a power of two
    uint32_t blockHeight;
    uint64_t pitchInBlocks;
    uint32_t xorValue;
    uint32_t xMask[32];
    uint32_t yMask[32];
};

// Fills an equation from the plain form the libraries' calls hand back
// (the same fields in the same order).
template <typename Bits> void ToElementEquation(const Bits& bits, ElementEquation* out) {
    static_assert(sizeof bits.xMask == sizeof out->xMask && sizeof bits.yMask == sizeof out->yMask);
    out->blockLog2 = bits.blockLog2;
    out->blockWidth = bits.blockWidth;
    out->blockHeight = bits.blockHeight;
    out->pitchInBlocks = bits.pitchInBlocks;
    out->xorValue = bits.xorValue;
    for (uint32_t k = 0; k < 32; ++k) {
        out->xMask[k] = bits.xMask[k];
        out->yMask[k] = bits.yMask[k];
    }
}

class Library {
public:
    virtual const TileConfig* TileConfigs(uint32_t* count) const = 0;
    // Non-zero status is a failure.
    virtual int ComputeSurfaceInfo(const void* input, SurfaceOutput* out) = 0;
    virtual int ComputePipeBankXor(const SwizzleSurfaceInput& input, uint32_t* xorValue) = 0;
    // The byte offset of an element from its subresource's start, for the
    // CPU's reads of tiled images. A library that lays surfaces out but
    // cannot address their elements refuses (non-zero status).
    virtual int ComputeElementOffset(const ElementInput& input, uint64_t* offset) {
        (void)input;
        (void)offset;
        return 1;
    }
    // The equation of ComputeElementOffset's answers over a whole
    // subresource (x and y of the input unused); a library without one for
    // the surface refuses (non-zero status).
    virtual int ComputeElementEquation(const ElementInput& input, ElementEquation* equation) {
        (void)input;
        (void)equation;
        return 1;
    }
    virtual void Destroy() = 0;

protected:
    ~Library() = default;
};

// Makes a library for the chip; non-zero status on failure.
using CreateFunc = int (*)(const CreateInput& input, Library** library);

// The process's library; null (the default) leaves images without layouts.
void RegisterLibrary(CreateFunc create);
CreateFunc RegisteredLibrary();

} // namespace SurfaceAddr
