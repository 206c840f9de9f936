// The simulated copy engine over a small GPU memory: each packet it runs
// lands in memory, predicates skip exactly what they cover, and what it
// cannot reach or read is skipped or ends the buffer.
#include "CopyEngine.h"
#include "GpuMemoryDouble.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

using kmt::CopyEngine;

using namespace kmttest;

class Gpu : public GpuMemoryDouble {
public:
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

} // namespace
