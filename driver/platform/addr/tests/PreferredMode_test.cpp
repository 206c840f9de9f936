// The preferred swizzle mode: which order and block size a surface's use,
// size and the caller's restrictions lead to.
#include "TestAllocator.h"

#include <gtest/gtest.h>

namespace {

using namespace SurfaceAddr;
using Testing::LibraryFixture;

PreferredModeInput Colour2D(uint32_t bits, uint32_t width, uint32_t height) {
    PreferredModeInput in{};
    in.size = sizeof(in);
    in.flags = SurfaceFlag::Color;
    in.resourceType = Resource2D;
    in.bitsPerPixel = bits;
    in.width = width;
    in.height = height;
    return in;
}

template <class Edit> PreferredModeInput With(PreferredModeInput in, Edit edit) {
    edit(in);
    return in;
}

TEST(PreferredMode, Choices) {
    LibraryFixture library;
    struct Case {
        const char* name;
        PreferredModeInput in;
        uint32_t mode;
    };
    const Case cases[] = {
        {"small colour gets the 256-byte block", Colour2D(32, 4, 4), 1},
        {"256 x 256 keeps 64 KiB with XOR", Colour2D(32, 256, 256), 25},
        {"without XOR", With(Colour2D(32, 256, 256), [](auto& in) { in.forbidXor = 1; }), 9},
        {"64 KiB units and stereo: block-local XOR",
         With(Colour2D(32, 256, 256), [](auto& in) { in.flags |= SurfaceFlag::Units64K | SurfaceFlag::Stereo; }), 17},
        {"depth, 2 fragments, no depth XOR",
         With(Colour2D(32, 256, 256),
              [](auto& in) {
                  in.flags = SurfaceFlag::Depth | (1u << 9);
                  in.samples = in.fragments = 2;
              }),
         8},
        {"depth with XOR", With(Colour2D(32, 256, 256), [](auto& in) { in.flags = SurfaceFlag::Depth; }), 24},
        {"one-dimensional", With(Colour2D(32, 256, 1), [](auto& in) { in.resourceType = Resource1D; }), 0},
        // 64 x 64 blocks of 64 bits: the 64 KiB estimate (128 x 64) is twice the
        // surface, so 4 KiB wins.
        {"block compressed prefers display", With(Colour2D(0, 256, 256), [](auto& in) { in.format = 49; }), 22},
        {"3D colour prefers display order",
         With(Colour2D(32, 64, 64), [](auto& in) { in.resourceType = Resource3D, in.depth = 64; }), 26},
        {"3D mip chain deeper than wide is Z",
         With(Colour2D(32, 16, 16),
              [](auto& in) {
                  in.resourceType = Resource3D;
                  in.depth = 64;
                  in.mipLevels = 5;
              }),
         20}, // 64 KiB pads 16 x 16 to 32 x 32: four times the 4 KiB estimate
        {"display target on the first family",
         With(Colour2D(32, 1920, 1080), [](auto& in) { in.flags |= SurfaceFlag::Display; }), 26},
        {"64 KiB forbidden", With(Colour2D(32, 256, 256), [](auto& in) { in.forbiddenBlocks = BlockBit::B64K; }), 21},
        {"base alignment below 64 KiB", With(Colour2D(32, 256, 256), [](auto& in) { in.maxBaseAlign = 4096; }), 21},
    };
    for (const Case& c : cases) {
        PreferredModeOutput out{};
        out.size = sizeof(out);
        ASSERT_EQ(library->PreferredSwizzleMode(&c.in, &out), Result::Ok) << c.name;
        EXPECT_EQ(out.swizzleMode, c.mode) << c.name;
        // Every choice must also be a layout the library accepts.
        if (c.in.resourceType != Resource1D && c.in.format == 0) {
            SurfaceInfoInput layout = Testing::Surface2D(out.swizzleMode, c.in.bitsPerPixel, c.in.width, c.in.height,
                                                         std::max(c.in.mipLevels, 1u));
            layout.resourceType = c.in.resourceType;
            layout.depth = c.in.depth;
            layout.flags = c.in.flags & ~(1u << 9);
            layout.samples = c.in.samples;
            layout.fragments = c.in.fragments;
            SurfaceInfoOutput layoutOut = Testing::EmptyOutput();
            EXPECT_EQ(library->QuerySurfaceLayout(&layout, &layoutOut), Result::Ok) << c.name;
        }
    }
}

TEST(PreferredMode, Refusals) {
    LibraryFixture library;
    PreferredModeOutput out{};
    out.size = sizeof(out);
    const PreferredModeInput tooFewBits = Colour2D(4, 16, 16);
    EXPECT_EQ(library->PreferredSwizzleMode(&tooFewBits, &out), Result::InvalidInput);
    const PreferredModeInput noKind = With(Colour2D(32, 16, 16), [](auto& in) { in.allowedKinds = SwizzleKind::Z; });
    EXPECT_EQ(library->PreferredSwizzleMode(&noKind, &out), Result::InvalidInput);
    const PreferredModeInput noBlock =
        With(Colour2D(32, 256, 256), [](auto& in) { in.forbiddenBlocks = BlockBit::B4K | BlockBit::B64K; });
    EXPECT_EQ(library->PreferredSwizzleMode(&noBlock, &out), Result::Ok); // the 256-byte block remains
    EXPECT_EQ(out.swizzleMode, 1u);
    const PreferredModeInput wideDisplay =
        With(Colour2D(128, 256, 256), [](auto& in) { in.flags |= SurfaceFlag::Display; });
    EXPECT_EQ(library->PreferredSwizzleMode(&wideDisplay, &out), Result::InvalidInput);
    // A display chip the library does not know: Unsupported once the
    // 256-byte block is gone.
    LibraryFixture unknownDisplay(142, 0);
    PreferredModeInput display = With(Colour2D(32, 1920, 1080), [](auto& in) { in.flags |= SurfaceFlag::Display; });
    EXPECT_EQ(unknownDisplay->PreferredSwizzleMode(&display, &out), Result::Ok);
    display.forbiddenBlocks = BlockBit::B256;
    EXPECT_EQ(unknownDisplay->PreferredSwizzleMode(&display, &out), Result::Unsupported);
    PreferredModeInput sized = Colour2D(32, 16, 16);
    sized.size = 64;
    EXPECT_EQ(library->PreferredSwizzleMode(&sized, &out), Result::RecordSizeMismatch);
}

} // namespace
