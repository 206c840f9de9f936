/*
 * Fixes the byte layout of the requests and answers for surface and fmask information. The input
 * and output records start with their own size, which RecordsFit can compare with sizeof before
 * another field is read; the per-level and stereo records have no size and are reached through
 * pointers in the surface answer. The static_asserts stop the build when a field moves.
 */
#pragma once
// Surface-info records of the swizzle-mode generation.
#include <cstddef>
#include <cstdint>

namespace SurfaceAddr {
inline namespace Lib {

namespace SurfaceFlag {
inline constexpr uint32_t Color = 1u << 0;
inline constexpr uint32_t Depth = 1u << 1;
inline constexpr uint32_t Stencil = 1u << 2;
inline constexpr uint32_t Fmask = 1u << 3;
inline constexpr uint32_t Display = 1u << 5;
inline constexpr uint32_t Units64K = 1u << 6;
inline constexpr uint32_t Stereo = 1u << 7;
inline constexpr uint32_t RotatedDisplay = 1u << 11;
inline constexpr uint32_t WantEquation = 1u << 12;
} // namespace SurfaceFlag

// The fixed uint32_t base and the unscoped form let these values compare directly with the plain
// resourceType field of a request.
enum ResourceType : uint32_t { Resource1D = 0, Resource2D = 1, Resource3D = 2 };

struct SurfaceInfoInput {
    uint32_t size;
    uint32_t flags;
    uint32_t swizzleMode;
    uint32_t resourceType;
    uint32_t format;
    uint32_t bitsPerPixel;
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    uint32_t mipLevels;
    uint32_t samples;
    uint32_t fragments;
    uint32_t pitchInElements;
    uint32_t sliceSize;
};
static_assert(sizeof(SurfaceInfoInput) == 56);

// Six 32-bit fields put the 64-bit offsets at bytes 24 and 32, and the reserved words round the
// size up to 56, a multiple of 8, so an array of levels has no hidden padding.
struct MipLevelInfo {
    uint32_t pitch;
    uint32_t height;
    uint32_t depth;
    uint32_t pixelPitch;
    uint32_t pixelHeight;
    int32_t equationIndex;
    uint64_t offset;
    uint64_t macroBlockOffset;
    uint32_t mipTailOffset;
    uint32_t reserved[3];
};
static_assert(sizeof(MipLevelInfo) == 56);
static_assert(offsetof(MipLevelInfo, macroBlockOffset) == 32);

// Where a stereo surface's right eye lies (both generations).
struct StereoInfo {
    uint32_t eyeHeight;
    uint32_t rightOffset;
    uint32_t rightSwizzle;
};
static_assert(sizeof(StereoInfo) == 12);

struct SurfaceInfoOutput {
    uint32_t size;
    uint32_t pitch;
    uint32_t height;
    uint32_t numSlices;
    uint32_t mipChainPitch;
    uint32_t mipChainHeight;
    uint32_t mipChainSlice;
    // Fills bytes 28 to 31 so that the 64-bit sizes start at 32 without compiler padding.
    uint32_t reserved0;
    uint64_t sliceSize;
    uint64_t surfSize;
    uint32_t baseAlign;
    uint32_t bpp;
    uint32_t pixelMipChainPitch;
    uint32_t pixelMipChainHeight;
    uint32_t pixelPitch;
    uint32_t pixelHeight;
    uint32_t pixelBits;
    uint32_t blockWidth;
    uint32_t blockHeight;
    uint32_t blockSlices;
    uint32_t stackedDown;
    uint32_t reserved1;
    // The asserted offsets count on 8-byte pointers: stereo at 96 and mipInfo at 104 put
    // equationIndex at 112, so a 32-bit build fails to compile.
    StereoInfo* stereo;
    MipLevelInfo* mipInfo;
    int32_t equationIndex;
    uint32_t mipChainInTail;
    uint32_t firstMipInTail;
    uint32_t reserved2;
};
static_assert(sizeof(SurfaceInfoOutput) == 128);
static_assert(offsetof(SurfaceInfoOutput, sliceSize) == 32);
static_assert(offsetof(SurfaceInfoOutput, blockWidth) == 76);
static_assert(offsetof(SurfaceInfoOutput, stackedDown) == 88);
static_assert(offsetof(SurfaceInfoOutput, stereo) == 96);
static_assert(offsetof(SurfaceInfoOutput, equationIndex) == 112);
static_assert(offsetof(SurfaceInfoOutput, firstMipInTail) == 120);

struct FmaskInput {
    uint32_t size;
    uint32_t swizzleMode;
    uint32_t width;
    uint32_t height;
    uint32_t slices;
    uint32_t samples;
    uint32_t fragments;
    uint32_t reserved;
};
static_assert(sizeof(FmaskInput) == 32);

struct FmaskOutput {
    uint32_t size;
    uint32_t pitch;
    uint32_t height;
    uint32_t baseAlign;
    uint32_t numSlices;
    uint32_t fmaskBytes;
    uint32_t bpp;
    uint32_t one;
    uint32_t sliceSize;
};
static_assert(sizeof(FmaskOutput) == 36);

} // namespace Lib
} // namespace SurfaceAddr
