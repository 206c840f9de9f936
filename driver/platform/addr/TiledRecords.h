#pragma once
// The records of the older generations' tiled back ends: tile settings, the
// rows the kernel driver programs, and the surface-info records that travel
// through the public operations.
#include "SurfaceInfoRecords.h"

#include <cstddef>
#include <cstdint>

namespace SurfaceAddr {
inline namespace Lib {

// Bank and pipe settings of a macro-tiled surface; all six 0 means absent.
struct TileInfo {
    uint32_t bankCount;
    uint32_t bankTilesWide;
    uint32_t bankTilesHigh;
    uint32_t macroAspect;
    uint32_t splitBytes;
    uint32_t pipeLayout;
};
static_assert(sizeof(TileInfo) == 24);

inline bool IsAbsent(const TileInfo& info) {
    return info.bankCount == 0 && info.bankTilesWide == 0 && info.bankTilesHigh == 0 && info.macroAspect == 0 &&
           info.splitBytes == 0 && info.pipeLayout == 0;
}

enum class TileMode : int32_t {
    Linear = 0,
    LinearPadded = 1,
    MicroThin = 2,
    MicroThick = 3,
    MacroThin = 4,
    MacroThick = 7,
    MacroThinRotating = 12,
    MacroThickRotating = 13,
    MacroThicker = 16,
    MacroThickerRotating = 17,
    SparseWrapThin = 19,
    SparseThin = 20,
    SparseThinRotating = 21,
    SparseWrapThick = 22,
    SparseThick = 23,
    SparseThickRotating = 24,
    Auto = 25,
};

enum class MicroKind : uint32_t { Display = 0, Thin = 1, Depth = 2, Rotated = 3, Thick = 4 };

struct TileModeEntry {
    int32_t tileMode;
    uint32_t microKind;
    TileInfo info;
};
static_assert(sizeof(TileModeEntry) == 32);

struct MacroModeEntry {
    uint32_t bankCount;
    uint32_t bankTilesWide;
    uint32_t bankTilesHigh;
    uint32_t macroAspect;
    uint32_t splitBytes;
    uint32_t reserved;
};
static_assert(sizeof(MacroModeEntry) == 24);

// Surface flag bits of the tiled surface-info input.
namespace TiledFlag {
inline constexpr uint32_t Depth = 1u << 1;
inline constexpr uint32_t Stencil = 1u << 2;
inline constexpr uint32_t Cube = 1u << 4;
inline constexpr uint32_t Volume = 1u << 5;
inline constexpr uint32_t Fmask = 1u << 6;
inline constexpr uint32_t RoundCubeSlices = 1u << 7;
inline constexpr uint32_t Pitch32 = 1u << 9;
inline constexpr uint32_t NoStencilPlane = 1u << 10;
inline constexpr uint32_t Pitch32MinAlign = 1u << 11; // also: never optimise for size
inline constexpr uint32_t OptimiseSize = 1u << 12;
inline constexpr uint32_t Sparse = 1u << 13;
inline constexpr uint32_t Stereo = 1u << 14;
inline constexpr uint32_t Pow2 = 1u << 15; // also: look at the next level's degrade
inline constexpr uint32_t InterleaveLinearPitch = 1u << 16;
inline constexpr uint32_t TextureCompatible = 1u << 17; // also: keep macro tiling when it pads
inline constexpr uint32_t CopySource19 = 1u << 19;
inline constexpr uint32_t SparsePitch256 = 1u << 20;
inline constexpr uint32_t MicroBase4K = 1u << 21;
inline constexpr uint32_t NeverLinear = 1u << 23;
inline constexpr uint32_t WantEquation = 1u << 24;
inline constexpr uint32_t SkipTileIndex = 1u << 25;
inline constexpr uint32_t PreferRotated = 1u << 26;
inline constexpr uint32_t PreferMicro = 1u << 27;
inline constexpr uint32_t WantEquationToo = 1u << 28;
inline constexpr uint32_t FallBackToMicro = 1u << 29; // also: depth shares bank settings with stencil
inline constexpr uint32_t KeepThick = 1u << 30;
} // namespace TiledFlag

struct TiledSurfaceInput {
    uint32_t size;
    int32_t tileMode;
    uint32_t format;
    uint32_t bitsPerPixel;
    uint32_t samples;
    uint32_t width;
    uint32_t height;
    uint32_t slices;
    uint32_t slice;
    uint32_t mipLevel;
    uint32_t mipLevels;
    uint32_t flags;
    uint32_t fragments;
    uint32_t reserved0;
    TileInfo* tileInfo;
    uint32_t microKind;
    int32_t tileIndex;
    uint32_t baseWidth;
    uint32_t maxBaseAlign;
    uint32_t pitchRequest;
    uint32_t heightRequest;
};
static_assert(sizeof(TiledSurfaceInput) == 88);
static_assert(offsetof(TiledSurfaceInput, tileInfo) == 56);
static_assert(offsetof(TiledSurfaceInput, heightRequest) == 84);

// Result flag bits of the tiled surface-info output.
namespace TiledResult {
inline constexpr uint32_t NextLevelMicro = 1u << 0;
inline constexpr uint32_t TextureCompatible = 1u << 1;
inline constexpr uint32_t PipesDiffer = 1u << 2;
inline constexpr uint32_t Sparse = 1u << 3;
} // namespace TiledResult

struct TiledSurfaceOutput {
    uint32_t size;
    uint32_t pitch;
    uint32_t height;
    uint32_t slices;
    uint64_t bytes;
    int32_t tileMode;
    uint32_t baseAlign;
    uint32_t pitchAlign;
    uint32_t heightAlign;
    uint32_t depthAlign;
    uint32_t bitsPerElement;
    uint32_t pixelPitch;
    uint32_t pixelHeight;
    uint32_t pixelBits;
    uint32_t reserved0;
    uint64_t sliceBytes;
    uint32_t pitchTileMax;
    uint32_t heightTileMax;
    uint32_t sliceTileMax;
    uint32_t samples;
    TileInfo* tileInfo;
    uint32_t microKind;
    int32_t tileIndex;
    int32_t macroModeIndex;
    uint32_t resultFlags;
    int32_t equationIndex;
    uint32_t blockWidth;
    uint32_t blockHeight;
    uint32_t blockDepth;
    StereoInfo* stereo;
    int32_t stencilTileIndex;
    uint32_t reserved1;
};
static_assert(sizeof(TiledSurfaceOutput) == 144);
static_assert(offsetof(TiledSurfaceOutput, sliceBytes) == 64);
static_assert(offsetof(TiledSurfaceOutput, tileInfo) == 88);
static_assert(offsetof(TiledSurfaceOutput, stereo) == 128);

} // namespace Lib
} // namespace SurfaceAddr

namespace SurfaceAddr {
inline namespace Lib {

struct ElementAddressInput {
    uint32_t size;
    uint32_t x;
    uint32_t y;
    uint32_t slice;
    uint32_t sample;
    uint32_t bitsPerElement;
    uint32_t pitch;
    uint32_t height;
    uint32_t slices;
    uint32_t samples;
    int32_t tileMode;
    uint32_t interleaved;
    uint32_t fragments;
    uint32_t microKind;
    uint32_t flags;
    uint32_t reserved0;
    const TileInfo* tileInfo;
    uint32_t bankSwizzle; // the combined base swizzle with configuration bit 5
    uint32_t pipeSwizzle;
    uint32_t reserved1[4];
};
static_assert(sizeof(ElementAddressInput) == 96);
static_assert(offsetof(ElementAddressInput, tileInfo) == 64);

struct ElementAddressOutput {
    uint32_t size;
    uint32_t reserved;
    uint64_t address;
    uint32_t bit;
    uint32_t reserved1;
};
static_assert(sizeof(ElementAddressOutput) == 24);

struct ElementCoordInput {
    uint32_t size;
    uint32_t reserved0;
    uint64_t address;
    uint32_t bit;
    uint32_t bitsPerElement;
    uint32_t pitch;
    uint32_t height;
    uint32_t slices;
    uint32_t samples;
    int32_t tileMode;
    uint32_t interleaved;
    uint32_t componentOffset;
    uint32_t componentBits;
    uint32_t fragments;
    uint32_t microKind;
    uint32_t flags;
    uint32_t reserved1;
    const TileInfo* tileInfo;
    uint32_t bankSwizzle;
    uint32_t pipeSwizzle;
    uint32_t reserved2[2];
};
static_assert(sizeof(ElementCoordInput) == 96);
static_assert(offsetof(ElementCoordInput, tileInfo) == 72);

struct ElementCoordOutput {
    uint32_t size;
    uint32_t x;
    uint32_t y;
    uint32_t slice;
    uint32_t sample;
};
static_assert(sizeof(ElementCoordOutput) == 20);

} // namespace Lib
} // namespace SurfaceAddr

namespace SurfaceAddr {
inline namespace Lib {

struct TiledDepthMetaInput {
    uint32_t size;
    uint32_t flags; // bit 0: unblocked layout; bit 1: its size is not aligned
    uint32_t pitch;
    uint32_t height;
    uint32_t slices;
    uint32_t macroBlock; // non-zero: blocks of the macro-tile size
    uint32_t blockWidth;
    uint32_t blockHeight;
    const TileInfo* tileInfo;
    int32_t tileIndex;
    int32_t macroModeIndex;
};
static_assert(sizeof(TiledDepthMetaInput) == 48);

struct TiledDepthMetaOutput {
    uint32_t size;
    uint32_t pitch;
    uint32_t height;
    uint32_t reserved0;
    uint64_t bytes;
    uint32_t baseAlign;
    uint32_t bitsPerBlock;
    uint32_t blockWidth;
    uint32_t blockHeight;
    uint64_t sliceBytes;
    uint32_t slicesUnaligned;
    uint32_t slicesAligned;
};
static_assert(sizeof(TiledDepthMetaOutput) == 56);

struct TiledColorMaskInput {
    uint32_t size;
    uint32_t flags; // bit 0: align to every bank
    uint32_t pitch;
    uint32_t height;
    uint32_t slices;
    uint32_t macroBlock;
    const TileInfo* tileInfo;
    int32_t tileIndex;
    int32_t macroModeIndex;
};
static_assert(sizeof(TiledColorMaskInput) == 40);

struct TiledColorMaskOutput {
    uint32_t size;
    uint32_t pitch;
    uint32_t height;
    uint32_t reserved0;
    uint64_t bytes;
    uint32_t baseAlign;
    uint32_t blockLimit;
    uint32_t blockWidth;
    uint32_t blockHeight;
    uint64_t sliceBytes;
};
static_assert(sizeof(TiledColorMaskOutput) == 48);

struct TiledFmaskInput {
    uint32_t size;
    int32_t tileMode;
    uint32_t width;
    uint32_t height;
    uint32_t slices;
    uint32_t samples;
    uint32_t fragments;
    uint32_t flags; // bit 0: read as resolved
    TileInfo* tileInfo;
    int32_t tileIndex;
    int32_t macroModeIndex;
};
static_assert(sizeof(TiledFmaskInput) == 48);

struct TiledFmaskOutput {
    uint32_t size;
    uint32_t pitch;
    uint32_t height;
    uint32_t slices;
    uint64_t bytes;
    uint32_t baseAlign;
    uint32_t pitchAlign;
    uint32_t heightAlign;
    uint32_t bitsPerElement;
    uint32_t samples;
    uint32_t reserved0;
    TileInfo* tileInfo;
    int32_t tileIndex;
    int32_t macroModeIndex;
    uint64_t sliceBytes;
};
static_assert(sizeof(TiledFmaskOutput) == 72);
static_assert(offsetof(TiledFmaskOutput, tileInfo) == 48);

} // namespace Lib
} // namespace SurfaceAddr

namespace SurfaceAddr {
inline namespace Lib {

struct TiledCompressionInput {
    uint32_t size;
    uint32_t bitsPerElement;
    uint32_t samples;
    uint32_t reserved0;
    uint64_t imageBytes;
    int32_t tileMode;
    TileInfo tileInfo;
    uint32_t reserved1;
};
static_assert(sizeof(TiledCompressionInput) == 56);

struct TiledCompressionOutput {
    uint32_t size;
    uint32_t align;
    uint64_t bytes;
    uint64_t splitBytes; // bytes per sample split, 0 when not usable
    uint32_t aligned;
    uint32_t splitUsable;
};
static_assert(sizeof(TiledCompressionOutput) == 32);

// The compression and colour-mask metadata of one byte of a macro-tiled
// image (second back end, chips with compression). Bit 0 of the flags
// must be set; the tile settings are those of the image.
struct TiledMetaKeyInput {
    uint32_t size;
    uint8_t flags;
    uint8_t reserved0[3];
    uint32_t bitsPerElement;
    uint32_t reserved1;
    const TileInfo* tileInfo;
    uint64_t byteOffset; // depth metadata: below 2^32
};
static_assert(sizeof(TiledMetaKeyInput) == 32);

struct TiledMetaKeyOutput {
    uint32_t size;
    uint32_t bit; // 0 or 4 within the byte
    uint64_t address;
};
static_assert(sizeof(TiledMetaKeyOutput) == 16);

} // namespace Lib
} // namespace SurfaceAddr
