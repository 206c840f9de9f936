// Metadata-surface sizes of the newest generation. The figures were worked
// out by hand from the block and alignment rules for the fixture's chip (four
// pipes, 256-byte interleave, two engines with two back ends each, so eight
// pipe slots and four back ends when aligned), not by running the code.
#include "MetaInputs.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace SurfaceAddr;
using namespace SurfaceAddr::Testing;

// Pitch, height, base alignment, slice size, size, block width and height,
// and blocks per slice of a depth or colour-mask metadata surface.
struct MetaLayout {
    uint32_t pitch, height, align, slice, size, blockWidth, blockHeight, perSlice;
};

template <class Out> void ExpectMetaLayout(const Out& out, const MetaLayout& want) {
    EXPECT_EQ(out.pitch, want.pitch);
    EXPECT_EQ(out.height, want.height);
    EXPECT_EQ(out.baseAlign, want.align);
    EXPECT_EQ(out.sliceSize, want.slice);
    EXPECT_EQ(out.metaSize, want.size);
    EXPECT_EQ(out.blockWidth, want.blockWidth);
    EXPECT_EQ(out.blockHeight, want.blockHeight);
    EXPECT_EQ(out.blocksPerSlice, want.perSlice);
}

// A table of named query records against their layouts.
template <class Out, class Row, size_t N, class Query> void ExpectMetaLayouts(const Row (&rows)[N], Query query) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto out = Sized<Out>();
        ASSERT_EQ(query(&row.in, &out), Result::Ok);
        ExpectMetaLayout(out, row.want);
    }
}

// Every level's rectangle lies inside the metadata surface and no two
// levels overlap.
void ExpectLevelsInsideAndApart(const std::vector<MetaMipRecord>& levels, uint32_t pitch, uint32_t height) {
    for (size_t a = 0; a < levels.size(); ++a) {
        const MetaMipRecord& r = levels[a];
        EXPECT_LE(r.x + r.width, pitch) << a;
        EXPECT_LE(r.y + r.height, height) << a;
        for (size_t b = a + 1; b < levels.size(); ++b) {
            const MetaMipRecord& t = levels[b];
            const bool apart =
                r.x + r.width <= t.x || t.x + t.width <= r.x || r.y + r.height <= t.y || t.y + t.height <= r.y;
            EXPECT_TRUE(apart) << "levels " << a << " and " << b;
        }
    }
}

TEST(MetaSurfaces, DepthMetadataTable) {
    LibraryFixture lib;
    ASSERT_EQ(lib.CreateResult(), Result::Ok);
    struct Row {
        const char* name;
        DepthMetaInput in;
        MetaLayout want;
    } rows[] = {
        // Unaligned, one level: 2^10 units of 4 bytes in a 256 x 256 block.
        {"unaligned 4 KiB Z", DepthInfo({0, 4, 256, 256, 1}), {256, 256, 4096, 4096, 4096, 256, 256, 1}},
        {"unaligned past one block", DepthInfo({0, 4, 257, 100, 3}), {512, 256, 4096, 8192, 24576, 256, 256, 2}},
        // Aligned: 2^12 units, 512 x 512 blocks of 16 KiB, aligned to the
        // mode's 64 KiB block.
        {"aligned 64 KiB Z XOR",
         DepthInfo({kAligned, 24, 1000, 600, 2}),
         {1024, 1024, 65536, 65536, 131072, 512, 512, 4}},
        // A chain adds half a row of blocks below level 0 for level 1.
        {"aligned with a chain",
         DepthInfo({kAligned, 24, 512, 512, 1, 2}),
         {512, 1024, 65536, 32768, 65536, 512, 512, 2}},
    };
    ExpectMetaLayouts<DepthMetaOutput>(rows, [&](auto* in, auto* out) { return lib->DepthMetaInfo(in, out); });
}

TEST(MetaSurfaces, ColorMaskMetadataTable) {
    LibraryFixture lib;
    struct Row {
        const char* name;
        ColorMaskMetaInput in;
        MetaLayout want;
    } rows[] = {
        // 2^13 units of 4 bits: 1024 x 512 pixels in 4 KiB.
        {"unaligned 4 KiB S", ColorMaskInfo({0, 5, 1024, 512, 1}), {1024, 512, 4096, 4096, 4096, 1024, 512, 1}},
        {"unaligned first pixel past",
         ColorMaskInfo({0, 5, 1025, 512, 1}),
         {2048, 512, 4096, 8192, 8192, 1024, 512, 2}},
        {"aligned 64 KiB S XOR",
         ColorMaskInfo({kAligned, 25, 2000, 600, 3}),
         {2048, 1024, 65536, 16384, 65536, 1024, 512, 4}},
    };
    ExpectMetaLayouts<ColorMaskMetaOutput>(rows, [&](auto* in, auto* out) { return lib->ColorMaskMetaInfo(in, out); });
}

TEST(MetaSurfaces, CompressionMetadataOfLinearAndUnalignedData) {
    LibraryFixture lib;
    struct Row {
        const char* name;
        CompressionMetaInput in;
        uint32_t align, size;
    } rows[] = {
        {"linear 1 MiB", CompressionInfo({0, 0, 1024, 256, 1, 1}, 1u << 20), 256, 4096},
        {"linear 1 MiB and a byte", CompressionInfo({0, 0, 1024, 256, 1, 1}, (1u << 20) + 1), 256, 4352},
        {"linear pipe aligned", CompressionInfo({MetaFlag::PipeAligned, 0, 1024, 256, 1, 1}, 1u << 20), 2048, 4096},
        // The unaligned layout of a tiled mode drops the pipe alignment.
        {"tiled unaligned", CompressionInfo({MetaFlag::Unaligned | kAligned, 25, 1024, 256, 1, 1}, 1u << 20), 256,
         4096},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto out = Sized<CompressionMetaOutput>();
        ASSERT_EQ(lib->CompressionMetaInfo(&row.in, &out), Result::Ok);
        EXPECT_EQ(out.baseAlign, row.align);
        EXPECT_EQ(out.metaSize, row.size);
    }
}

TEST(MetaSurfaces, CompressionMetadataOfTiledData) {
    LibraryFixture lib;
    // 4096 compressed units of 8 x 8 elements, the block grown alternately
    // in width and height to 512 x 512.
    CompressionMetaInput in = CompressionInfo({kAligned, 25, 1920, 1080, 1});
    auto out = Sized<CompressionMetaOutput>();
    ASSERT_EQ(lib->CompressionMetaInfo(&in, &out), Result::Ok);
    EXPECT_EQ(out.unitWidth, 8u);
    EXPECT_EQ(out.unitHeight, 8u);
    EXPECT_EQ(out.blockWidth, 512u);
    EXPECT_EQ(out.blockHeight, 512u);
    EXPECT_EQ(out.blockDepth, 1u);
    EXPECT_EQ(out.pitch, 2048u);
    EXPECT_EQ(out.height, 1536u);
    EXPECT_EQ(out.depth, 1u);
    EXPECT_EQ(out.blocksPerSlice, 12u);
    EXPECT_EQ(out.bytesPerSlice, 49152u);
    EXPECT_EQ(out.metaSize, 65536u);
    EXPECT_EQ(out.baseAlign, 65536u);
}

TEST(MetaSurfaces, MipChainLevelsArePlacedAndTheSmallOnesShareTheTail) {
    LibraryFixture lib;
    // Several levels grow the block in height first; the count across the
    // chain grows by half to make room for level 1 below level 0.
    CompressionMetaInput in = CompressionInfo({0, 25, 1024, 1024, 1, 4});
    std::vector<MetaMipRecord> levels(4);
    auto out = Sized<CompressionMetaOutput>();
    out.levels = levels.data();
    ASSERT_EQ(lib->CompressionMetaInfo(&in, &out), Result::Ok);
    EXPECT_EQ(out.blockWidth, 512u);
    EXPECT_EQ(out.blockHeight, 512u);
    EXPECT_EQ(out.pitch, 1024u);
    EXPECT_EQ(out.height, 1536u);
    EXPECT_EQ(out.blocksPerSlice, 6u);
    const MetaMipRecord expected[] = {
        {0, 0, 0, 0, 1024, 1024, 1},
        {0, 0, 1024, 0, 512, 512, 1},
        {1, 512, 1024, 0, 512, 256, 1},
        {1, 512, 1280, 0, 256, 256, 1},
    };
    for (uint32_t mip = 0; mip < 4; ++mip) {
        SCOPED_TRACE(mip);
        const MetaMipRecord& got = levels[mip];
        const MetaMipRecord& want = expected[mip];
        EXPECT_EQ(got.inTail, want.inTail);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_LE(got.x + got.width, out.pitch) << "inside the metadata surface";
        EXPECT_LE(got.y + got.height, out.height);
    }
}

TEST(MetaSurfaces, LevelsOfLongChainsNeverOverlap) {
    LibraryFixture lib;
    for (uint32_t mode : {24u, 25u}) {
        for (uint32_t size : {4096u, 3000u, 700u}) {
            const uint32_t mips = 32 - static_cast<uint32_t>(__builtin_clz(size));
            SCOPED_TRACE(testing::Message() << "mode " << mode << " size " << size);
            CompressionMetaInput in = CompressionInfo({kAligned, mode, size, size / 2 + 1, 1, mips});
            std::vector<MetaMipRecord> levels(mips);
            auto out = Sized<CompressionMetaOutput>();
            out.levels = levels.data();
            ASSERT_EQ(lib->CompressionMetaInfo(&in, &out), Result::Ok);
            for (uint32_t a = 0; a < mips; ++a) {
                EXPECT_GT(levels[a].width, 0u) << a;
            }
            ExpectLevelsInsideAndApart(levels, out.pitch, out.height);
        }
    }
}

TEST(MetaSurfaces, DepthMetadataLevelsNeverOverlap) {
    LibraryFixture lib;
    // Unaligned blocks are 256 x 256, aligned ones 512 x 512:
    // the tail steps differ with the block height.
    for (uint32_t flags : {0u, kAligned}) {
        for (uint32_t size : {2048u, 1500u, 300u}) {
            const uint32_t mips = 32 - static_cast<uint32_t>(__builtin_clz(size));
            SCOPED_TRACE(testing::Message() << "flags " << flags << " size " << size);
            const DepthMetaInput in = DepthInfo({flags, 24, size, size / 3 + 1, 1, mips});
            std::vector<MetaMipRecord> levels(mips);
            auto out = Sized<DepthMetaOutput>();
            out.levels = levels.data();
            ASSERT_EQ(lib->DepthMetaInfo(&in, &out), Result::Ok);
            ExpectLevelsInsideAndApart(levels, out.pitch, out.height);
        }
    }
}

TEST(MetaSurfaces, BadRecordsAndSurfacesAreRefused) {
    LibraryFixture lib;
    auto depthOut = Sized<DepthMetaOutput>();
    DepthMetaInput depth = DepthInfo({0, 4, 64, 64, 1});
    depth.size = sizeof(depth) - 4;
    EXPECT_EQ(lib->DepthMetaInfo(&depth, &depthOut), Result::RecordSizeMismatch);
    depth = DepthInfo({0, 4, 64, 64, 1});
    depthOut.size = 0;
    EXPECT_EQ(lib->DepthMetaInfo(&depth, &depthOut), Result::RecordSizeMismatch);
    depthOut.size = sizeof(depthOut);

    struct Bad {
        const char* name;
        DepthMetaInput in;
    } bad[] = {
        {"mode past the table", DepthInfo({0, SwizzleModeCount, 64, 64, 1})},
        {"no width", DepthInfo({0, 4, 0, 64, 1})},
        {"a level past the chain", DepthInfo({0, 4, 64, 64, 1, 8})},
        // Too many blocks for the 32-bit size: refused, never wrapped.
        {"size past 32 bits", DepthInfo({0, 4, 0xFFFFFFFFu, 0xFFFFFFFFu, 1})},
    };
    for (const Bad& row : bad) {
        EXPECT_EQ(lib->DepthMetaInfo(&row.in, &depthOut), Result::InvalidInput) << row.name;
    }
    const DepthMetaInput fullChain = DepthInfo({0, 4, 64, 64, 1, 7});
    EXPECT_EQ(lib->DepthMetaInfo(&fullChain, &depthOut), Result::Ok) << "the full chain of 64 is 7 levels";

    auto maskOut = Sized<ColorMaskMetaOutput>();
    const ColorMaskMetaInput hugeMask = ColorMaskInfo({0, 5, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu});
    EXPECT_EQ(lib->ColorMaskMetaInfo(&hugeMask, &maskOut), Result::InvalidInput);

    auto compOut = Sized<CompressionMetaOutput>();
    CompressionMetaInput comp = CompressionInfo({0, 0, 64, 64, 1, 1}, ~0ull);
    EXPECT_EQ(lib->CompressionMetaInfo(&comp, &compOut), Result::InvalidInput) << "wrapped data size";
    comp = CompressionInfo({kAligned, 25, 64, 64, 1});
    comp.bitsPerElement = 12;
    EXPECT_EQ(lib->CompressionMetaInfo(&comp, &compOut), Result::InvalidInput);
    comp = CompressionInfo({kAligned, 25, 0xFFFFFFFFu, 0xFFFFFFFFu, 1});
    EXPECT_EQ(lib->CompressionMetaInfo(&comp, &compOut), Result::InvalidInput);
}

} // namespace
