// The simulated copy engine over a small GPU memory: each packet it runs
// lands in memory, predicates skip exactly what they cover, and what it
// cannot reach or read is skipped or ends the buffer.
#include "CopyEngine.h"
#include "GpuMemoryDouble.h"
#include "SwizzleAddressing.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

using kmt::CopyEngine;

using namespace kmttest;

class Gpu : public GpuMemoryDouble {
public:
    explicit Gpu(size_t bytes = 0x2000) : GpuMemoryDouble(bytes) {}
    CopyEngine Engine() { return CopyEngine(Reach()); }
    uint64_t Copy(uint64_t at, uint64_t src, uint64_t dst, uint32_t bytes) {
        return Put(at, {1, bytes - 1, 0, Lo(src), Hi(src), Lo(dst), Hi(dst)});
    }
    uint64_t Fill(uint64_t at, uint64_t dst, uint32_t data, uint32_t bytes) {
        return Put(at, {0x8000000B, Lo(dst), Hi(dst), data, bytes - 1});
    }
};

TEST(KmtCopyEngine, CopiesFillsWritesAndFencesLandInMemory) {
    Gpu gpu;
    for (uint32_t i = 0; i < 16; ++i) {
        gpu.At(kData + 4 * i) = 0x1000 + i;
    }
    uint64_t at = kBase;
    at = gpu.Copy(at, kData, kData + 0x100, 16);
    at = gpu.Copy(at, kData + 1, kData + 0x181, 5); // bytes, not dwords
    at = gpu.Fill(at, kData + 0x200, 0xA1B2C3D4u, 8);
    at = gpu.Put(at, {2, Lo(kData + 0x300), Hi(kData + 0x300), 1, 0x11, 0x22}); // two data dwords
    at = gpu.Put(at, {5, Lo(kData + 0x380), Hi(kData + 0x380), 0xDEADBEEF}); // fence
    at = gpu.Put(at, {2u << 16, 0, 0xFFFFFFFF}); // a run of three no-op dwords
    at = gpu.Put(at, {0x107, Lo(kData + 0x3C0), Hi(kData + 0x3C0)}); // 64-bit increment
    at = gpu.Put(at, {0x20D, Lo(kData + 0x3E0), Hi(kData + 0x3E0)}); // timestamp
    CopyEngine engine = gpu.Engine();
    engine.Run(kBase, at - kBase);

    EXPECT_EQ(engine.Executed(), 7u);
    EXPECT_EQ(engine.Skipped(), 0u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(gpu.At(kData + 0x100 + 4 * i), 0x1000 + i) << i;
    }
    EXPECT_EQ(gpu.At(kData + 0x110), 0u) << "16 bytes and no more";
    EXPECT_EQ(gpu.Byte(kData + 0x180), 0) << "the copy starts at its first byte";
    EXPECT_EQ(gpu.Byte(kData + 0x181), 0x10);
    EXPECT_EQ(gpu.Byte(kData + 0x184), 0x01);
    EXPECT_EQ(gpu.Byte(kData + 0x185), 0x10);
    EXPECT_EQ(gpu.Byte(kData + 0x186), 0) << "five bytes";
    EXPECT_EQ(gpu.At(kData + 0x200), 0xA1B2C3D4u);
    EXPECT_EQ(gpu.At(kData + 0x204), 0xA1B2C3D4u);
    EXPECT_EQ(gpu.At(kData + 0x208), 0u);
    EXPECT_EQ(gpu.At(kData + 0x300), 0x11u);
    EXPECT_EQ(gpu.At(kData + 0x304), 0x22u);
    EXPECT_EQ(gpu.At(kData + 0x380), 0xDEADBEEFu);
    EXPECT_EQ(gpu.At(kData + 0x3C0), 1u);
    EXPECT_NE(gpu.At(kData + 0x3E0) | gpu.At(kData + 0x3E4), 0u) << "the clock was written";
}

// A sub-window copy moves a box between two pitched layouts, leaving the
// bytes beside the box alone.
TEST(KmtCopyEngine, SubWindowCopiesMoveTheirBox) {
    Gpu gpu;
    for (uint32_t i = 0; i < 64; ++i) {
        gpu.At(kData + 4 * i) = i;
    }
    // Source: pitch 8 elements of 4 bytes, box at (1, 2) of 3 x 2; the
    // destination: pitch 4, at (0, 1).
    const uint64_t src = kData, dst = kData + 0x400;
    const uint64_t end =
        gpu.Put(kBase, {0x401u | 2u << 29, Lo(src), Hi(src), 1u | 2u << 16, 0u | (8u - 1) << 13, 64 - 1, Lo(dst),
                        Hi(dst), 0u | 1u << 16, 0u | (4u - 1) << 13, 16 - 1, (3u - 1) | (2u - 1) << 16, 0});
    CopyEngine engine = gpu.Engine();
    engine.Run(kBase, end - kBase);
    EXPECT_EQ(engine.Executed(), 1u);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            const bool inBox = y >= 1 && y < 3 && x < 3;
            const uint32_t want = inBox ? (y - 1 + 2) * 8 + (x + 1) : 0;
            EXPECT_EQ(gpu.At(dst + 4 * (y * 4 + x)), want) << x << "," << y;
        }
    }
}

// A predicate runs its packets while its word is non-zero and skips exactly
// the dwords it covers otherwise.
TEST(KmtCopyEngine, PredicatesCoverExactlyTheirDwords) {
    for (uint32_t word : {0u, 1u}) {
        SCOPED_TRACE(word);
        Gpu gpu;
        gpu.At(kData) = word;
        uint64_t at = gpu.Put(kBase, {9, Lo(kData), Hi(kData), 1, 5}); // covers the fill
        at = gpu.Fill(at, kData + 0x100, 0x77, 4);
        at = gpu.Fill(at, kData + 0x200, 0x88, 4); // after the predicate: always
        CopyEngine engine = gpu.Engine();
        engine.Run(kBase, at - kBase);
        EXPECT_EQ(gpu.At(kData + 0x100), word != 0 ? 0x77u : 0u);
        EXPECT_EQ(gpu.At(kData + 0x200), 0x88u);
    }
}

// Memory outside what the GPU maps is skipped, encrypted and tiled copies
// are passed by, and an unknown or cut-off packet ends the buffer.
TEST(KmtCopyEngine, WhatTheEngineCannotReachOrReadIsSkippedOrEndsTheBuffer) {
    Gpu gpu;
    gpu.At(kData) = 0x5A5A5A5A;
    uint64_t at = gpu.Copy(kBase, 0x10, kData + 0x100, 4); // unmapped source
    at = gpu.Fill(at, kData + 0x1FFC, 1, 8); // past the end of memory
    at = gpu.Put(at, {1u | 1u << 30, 3, 0, Lo(kData), Hi(kData), Lo(kData + 0x180), Hi(kData + 0x180)});
    at = gpu.Fill(at, kData + 0x200, 0x66, 4);
    at = gpu.Put(at, {0xFE}); // not a packet
    at = gpu.Fill(at, kData + 0x300, 0x99, 4);
    CopyEngine engine = gpu.Engine();
    engine.Run(kBase, at - kBase);
    EXPECT_EQ(engine.Skipped(), 3u);
    EXPECT_EQ(engine.Executed(), 1u);
    EXPECT_EQ(gpu.At(kData + 0x100), 0u);
    EXPECT_EQ(gpu.At(kData + 0x180), 0u) << "decryption is not simulated";
    EXPECT_EQ(gpu.At(kData + 0x200), 0x66u);
    EXPECT_EQ(gpu.At(kData + 0x300), 0u) << "nothing after a bad header runs";

    // A write-data packet whose count runs past the buffer ends it.
    Gpu cut;
    const uint64_t end = cut.Put(kBase, {2, Lo(kData), Hi(kData), 9, 1, 2});
    CopyEngine short_ = cut.Engine();
    short_.Run(kBase, end - kBase);
    EXPECT_EQ(short_.Executed(), 0u);
    EXPECT_EQ(cut.At(kData), 0u);
}

// Tiled sub-window copies place each element where the swizzle mode puts
// it: a box written from linear rows into a 4 KiB standard XOR surface
// (its XOR value in the address) lands on the elements of its place and
// no other, reads back into rows, and moves between two surfaces.
TEST(KmtCopyEngine, TiledCopiesPlaceElementsByTheSwizzleMode) {
    // Four pipes at a 256-byte interleave: two pipe bits.
    constexpr uint32_t config = 2;
    constexpr uint32_t mode = 21, xorValue = 3, pitch = 64, height = 32;
    kmt::SwizzledSurface surface;
    ASSERT_TRUE(surface.Init(kmt::DecodeAddrConfig(config), mode, 2, pitch, height, xorValue));
    ASSERT_EQ(surface.SliceBytes(), 0x2000u);
    Gpu gpu(0x10000);
    const uint64_t rows = kData, tiled = kBase + 0x4000, back = kData + 0x800, other = kBase + 0x8000;
    // 5 x 3 elements from rows of pitch 8.
    for (uint32_t i = 0; i < 24; ++i) {
        gpu.At(rows + 4 * i) = 0xA000 + i;
    }
    const uint32_t word = 2u | mode << 3 | 1u << 9 | pitch << 16;
    const uint64_t tiledAt = tiled | xorValue << 8;
    auto tiledCopy = [&](uint64_t at, bool toRows, uint64_t linear) {
        return gpu.Put(at, {0x501u | (toRows ? 1u << 31 : 0u), Lo(tiledAt), Hi(tiledAt), 40u | 7u << 16,
                            0u | (pitch - 1) << 16, (height - 1), word, Lo(linear), Hi(linear), 0, (8u - 1) << 16,
                            8 * 3 - 1, (5u - 1) | (3u - 1) << 16, 0});
    };
    uint64_t at = tiledCopy(kBase, false, rows);
    at = tiledCopy(at, true, back);
    // The whole surface into another one at the same mode and value.
    const uint64_t otherAt = other | xorValue << 8;
    at = gpu.Put(at, {0x601, Lo(tiledAt), Hi(tiledAt), 0, 0u | (pitch - 1) << 16, height - 1, word, Lo(otherAt),
                      Hi(otherAt), 0, 0u | (pitch - 1) << 16, height - 1, word, (pitch - 1) | (height - 1) << 16, 0});
    CopyEngine engine(gpu.Reach(), config);
    engine.Run(kBase, at - kBase);
    EXPECT_EQ(engine.Executed(), 3u);
    EXPECT_EQ(engine.Skipped(), 0u);

    uint32_t placed = 0;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < pitch; ++x) {
            const uint64_t offset = surface.Offset(x, y, 0);
            const bool inBox = x >= 40 && x < 45 && y >= 7 && y < 10;
            const uint32_t want = inBox ? 0xA000 + (y - 7) * 8 + (x - 40) : 0;
            ASSERT_EQ(gpu.At(tiled + offset), want) << x << "," << y;
            ASSERT_EQ(gpu.At(other + offset), want) << x << "," << y;
            placed += inBox ? 1 : 0;
        }
    }
    EXPECT_EQ(placed, 15u);
    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            EXPECT_EQ(gpu.At(back + 4 * (y * 8 + x)), x < 5 ? 0xA000 + y * 8 + x : 0u) << x << "," << y;
        }
    }
}

// A box of a thick volume (4 KiB standard XOR blocks spanning eight
// slices, its XOR value in the address) written from linear slices lands on
// the elements of its place in every slice it covers and no other, and reads
// back into slices of rows.
TEST(KmtCopyEngine, TiledCopiesPlaceTheElementsOfThickVolumes) {
    constexpr uint32_t config = 2;
    constexpr uint32_t mode = 21, xorValue = 3, pitch = 16, height = 16, slices = 8;
    kmt::SwizzledSurface surface;
    ASSERT_TRUE(surface.InitVolume(kmt::DecodeAddrConfig(config), mode, 2, pitch, height, xorValue));
    ASSERT_TRUE(surface.Thick());
    ASSERT_EQ(surface.BlockDepth(), slices);
    ASSERT_EQ(surface.BytesOfSlices(slices), 0x2000u);
    Gpu gpu(0x10000);
    const uint64_t rows = kData, tiled = kBase + 0x4000, back = kData + 0x800;
    // 6 x 4 x 4 elements from rows of pitch 8, slices of 32 elements.
    for (uint32_t i = 0; i < 128; ++i) {
        gpu.At(rows + 4 * i) = 0xB000 + i;
    }
    const uint32_t word = 2u | mode << 3 | 2u << 9 | pitch << 16;
    const uint64_t tiledAt = tiled | xorValue << 8;
    auto tiledCopy = [&](uint64_t at, bool toRows, uint64_t linear) {
        return gpu.Put(at, {0x501u | (toRows ? 1u << 31 : 0u), Lo(tiledAt), Hi(tiledAt), 3u | 5u << 16,
                            2u | (pitch - 1) << 16, (height - 1), word, Lo(linear), Hi(linear), 0, (8u - 1) << 16,
                            32 - 1, (6u - 1) | (4u - 1) << 16, 4 - 1});
    };
    uint64_t at = tiledCopy(kBase, false, rows);
    at = tiledCopy(at, true, back);
    CopyEngine engine(gpu.Reach(), config);
    engine.Run(kBase, at - kBase);
    EXPECT_EQ(engine.Executed(), 2u);
    EXPECT_EQ(engine.Skipped(), 0u);

    uint32_t placed = 0;
    for (uint32_t z = 0; z < slices; ++z) {
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < pitch; ++x) {
                const bool inBox = x >= 3 && x < 9 && y >= 5 && y < 9 && z >= 2 && z < 6;
                const uint32_t want = inBox ? 0xB000 + (z - 2) * 32 + (y - 5) * 8 + (x - 3) : 0;
                ASSERT_EQ(gpu.At(tiled + surface.Offset(x, y, z)), want) << x << "," << y << "," << z;
                placed += inBox ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(placed, 96u);
    for (uint32_t i = 0; i < 128; ++i) {
        const uint32_t x = i % 8, y = i / 8 % 4;
        EXPECT_EQ(gpu.At(back + 4 * i), x < 6 && y < 4 ? 0xB000 + i : 0u) << i;
    }
}

// Tiled copies the engine does not place move nothing: a linear mode, a
// one-dimensional image, a rotated volume, a box past the pitch, a XOR
// value for a mode without one, and a surface past the memory.
TEST(KmtCopyEngine, TiledCopiesItCannotPlaceAreSkipped) {
    struct Case {
        const char* what;
        uint32_t word;
        uint32_t x;
        uint64_t address;
    };
    const uint64_t tiled = kBase + 0x4000;
    const Case cases[] = {
        {"linear mode", 2u | 0u << 3 | 1u << 9 | 64u << 16, 0, tiled},
        {"one-dimensional", 2u | 5u << 3 | 0u << 9 | 64u << 16, 0, tiled},
        {"rotated volume", 2u | 7u << 3 | 2u << 9 | 64u << 16, 0, tiled},
        {"past the pitch", 2u | 5u << 3 | 1u << 9 | 64u << 16, 60, tiled},
        {"XOR value without XOR", 2u | 5u << 3 | 1u << 9 | 64u << 16, 0, tiled | 1u << 8},
        {"past the memory", 2u | 5u << 3 | 1u << 9 | 64u << 16, 0, kBase + 0xF000},
    };
    for (const Case& c : cases) {
        Gpu gpu(0x10000);
        gpu.At(kData) = 0x1234;
        const uint64_t end = gpu.Put(kBase, {0x501u, Lo(c.address), Hi(c.address), c.x, 63u << 16, 31, c.word,
                                             Lo(kData), Hi(kData), 0, (8u - 1) << 16, 7, (5u - 1), 0});
        CopyEngine engine(gpu.Reach(), 2);
        engine.Run(kBase, end - kBase);
        EXPECT_EQ(engine.Skipped(), 1u) << c.what;
        EXPECT_EQ(engine.Executed(), 0u) << c.what;
        for (uint32_t i = 0; i < 0x2000 / 4; ++i) {
            ASSERT_EQ(gpu.At(tiled + 4 * i), 0u) << c.what;
        }
    }
}

} // namespace
