// The newest generation's configuration, chip flags, alignments and block
// geometry.
#include "TestAllocator.h"

#include <gtest/gtest.h>

namespace {

using namespace SurfaceAddr;
using Testing::LibraryFixture;

TEST(LibraryConfig, ConfigurationWordFields) {
    LibraryFixture library;
    EXPECT_EQ(library->Pipes(), 4u);
    EXPECT_EQ(library->PipeInterleave(), 256u);
    EXPECT_EQ(library->MaxCompFrags(), 4u);
    EXPECT_EQ(library->Banks(), 16u);
    EXPECT_EQ(library->ShaderEngines(), 2u);
    EXPECT_EQ(library->BackEndsPerEngine(), 2u);
    EXPECT_EQ(library->VarBlockLog2(), 18u);

    // Unlisted field values leave the count at 0: pipe field 6 and 7,
    // bank field 5, back-end field 3.
    for (uint32_t word : {6u | (5u << 12) | (3u << 26), 7u}) {
        LibraryFixture odd(141, 1, word);
        ASSERT_EQ(odd.CreateResult(), Result::Ok);
        EXPECT_EQ(odd->Pipes(), 0u);
        if (word != 7u) {
            EXPECT_EQ(odd->Banks(), 0u);
            EXPECT_EQ(odd->BackEndsPerEngine(), 0u);
        }
    }
}

TEST(LibraryConfig, VariableBlockLog2IsClamped) {
    for (auto [requested, stored] : {std::pair{16u, 17u}, {17u, 17u}, {20u, 20u}, {24u, 20u}, {0u, 17u}}) {
        Testing::CountingAllocator allocator;
        CreateInput input = Testing::MakeCreateInput(allocator);
        input.config[11] = requested;
        CreateOutput output{};
        output.size = sizeof(output);
        ASSERT_EQ(CreateLibrary(&input, &output), Result::Ok);
        EXPECT_EQ(static_cast<Library*>(output.library)->VarBlockLog2(), stored) << requested;
        delete output.library;
    }
}

TEST(LibraryConfig, ChipFlags) {
    struct Case {
        uint32_t family, revision, display, workaround;
    };
    const Case cases[] = {
        {141, 0, 1, 1}, {141, 19, 1, 1},  {141, 20, 1, 0xD}, {142, 0, 0, 1},
        {142, 1, 2, 1}, {142, 254, 2, 1}, {142, 255, 0, 1},
    };
    for (const Case& c : cases) {
        LibraryFixture library(c.family, c.revision);
        ASSERT_EQ(library.CreateResult(), Result::Ok);
        EXPECT_EQ(library->RevisionFlags(), 1u);
        EXPECT_EQ(library->DisplayModeFlags(), c.display) << c.family << "/" << c.revision;
        EXPECT_EQ(library->WorkaroundFlags(), c.workaround) << c.family << "/" << c.revision;
    }
}

TEST(LibraryConfig, MetadataBaseAlignment) {
    // Pipe bits min(2 + 1, 5) = 3, factor 8; back ends 4.
    // First bound: 256 x 4 x 8 = 8192, x 4 = 32768; at least 4 << 12 = 16384;
    // at least 65536 (workaround 0). Second: min(4 << 18, 8 MiB) = 1 MiB;
    // at least 8 / 4 x 256 x 4 x 8 = 16384.
    LibraryFixture library(141, 1);
    EXPECT_EQ(library->MaxMetaBaseAlignment(), 1u << 20);
    EXPECT_EQ(library->CachedMaxMetaBaseAlignment(), 1u << 20);
    // Workaround 2 multiplies the first bound by the pipe factor: 524288,
    // still below the second bound.
    LibraryFixture late(141, 20);
    EXPECT_EQ(late->MaxMetaBaseAlignment(), 1u << 20);
    // One pipe, one engine, one back end: first bound 65536, second 65536.
    LibraryFixture single(141, 1, (0u << 0) | (3u << 6));
    EXPECT_EQ(single->MaxMetaBaseAlignment(), 65536u);
}

TEST(LibraryConfig, BlockDimensions) {
    LibraryFixture library;
    struct Case {
        uint32_t bpe, type, mode, samples;
        Dims3 dims;
    };
    const Case cases[] = {
        {32, Resource2D, 25, 1, {128, 128, 1}}, {32, Resource3D, 9, 1, {32, 32, 16}},
        {32, Resource2D, 8, 8, {32, 64, 1}},    {8, Resource2D, 1, 1, {16, 16, 1}},
        {128, Resource2D, 5, 1, {16, 16, 1}},   {64, Resource2D, 5, 1, {32, 16, 1}},
        {8, Resource3D, 4, 1, {16, 16, 16}},    {32, Resource3D, 10, 1, {128, 128, 1}},
        {32, Resource2D, 12, 1, {256, 256, 1}}, {16, Resource3D, 12, 1, {32, 64, 64}},
    };
    for (const Case& c : cases) {
        Dims3 dims{};
        ASSERT_EQ(library->BlockDimsForSamples(c.bpe, c.samples, c.type, c.mode, &dims), Result::Ok) << c.mode;
        EXPECT_EQ(dims.width, c.dims.width) << c.mode << "/" << c.bpe;
        EXPECT_EQ(dims.height, c.dims.height) << c.mode << "/" << c.bpe;
        EXPECT_EQ(dims.depth, c.dims.depth) << c.mode << "/" << c.bpe;
    }
    Dims3 dims{};
    EXPECT_EQ(library->BlockDims(32, Resource1D, 25, &dims), Result::InvalidInput);
    EXPECT_EQ(library->BlockDims(32, Resource3D, 1, &dims), Result::InvalidInput); // 256 bytes cannot be thick
}

TEST(LibraryConfig, TailBlockAndGrowth) {
    LibraryFixture library;
    // 64 KiB thin: even log2 halves the width; 4 KiB thick (12 mod 3 = 0)
    // halves the height; 64 KiB thick (16 mod 3 = 1) the width.
    const Dims3 thin = library->TailBlockDims(Resource2D, 25, {128, 128, 1});
    EXPECT_EQ(thin.width, 64u);
    EXPECT_EQ(thin.height, 128u);
    const Dims3 thick4K = library->TailBlockDims(Resource3D, 5, {16, 16, 16});
    EXPECT_EQ(thick4K.height, 8u);
    const Dims3 thick64K = library->TailBlockDims(Resource3D, 9, {32, 32, 16});
    EXPECT_EQ(thick64K.width, 16u);
    EXPECT_EQ(library->GrowthAxis(Resource2D, 25, 4, 4, 1), 0u);
    EXPECT_EQ(library->GrowthAxis(Resource2D, 25, 3, 4, 1), 1u);
    EXPECT_EQ(library->GrowthAxis(Resource3D, 9, 2, 2, 3), 2u);
    EXPECT_EQ(library->GrowthAxis(Resource3D, 9, 2, 3, 3), 1u);
}

TEST(LibraryConfig, OrderPredicatesAndEquationSupport) {
    LibraryFixture library;
    EXPECT_TRUE(library->IsStandardOrder(Resource3D, 10)); // display counts as standard in 3D
    EXPECT_FALSE(library->IsDisplayOrder(Resource3D, 10));
    EXPECT_TRUE(library->IsThin(Resource3D, 10));
    EXPECT_TRUE(library->IsThick(Resource3D, 9));
    EXPECT_FALSE(library->IsThin(Resource1D, 9));
    for (uint32_t mode = 0; mode < 32; ++mode) {
        const uint32_t p = library->Property(mode);
        if ((p & (SwizzleProp::OrderRotated | SwizzleProp::OrderZ)) != 0) {
            EXPECT_FALSE(library->IsEquationSupported(Resource2D, mode, 4)) << mode;
        }
        EXPECT_FALSE(library->IsEquationSupported(Resource1D, mode, 0));
    }
    EXPECT_FALSE(library->IsEquationSupported(Resource2D, 0, 2));
    EXPECT_TRUE(library->IsEquationSupported(Resource2D, 25, 4));
    EXPECT_EQ(library->MetaPipeBits(false, 25), 0u);
    EXPECT_EQ(library->MetaPipeBits(true, 25), 3u);
}

} // namespace
