// Random and mutated input records through every public operation: each one
// answers a known result code, writes no per-level record past the chain it
// reports, and a surface it accepts has consistent sizes.
#include "TestAllocator.h"

#include "FuzzRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace SurfaceAddr;
using Testing::KnownResult;
using Testing::LibraryFixture;
using Testing::Pick;
using Testing::Randomize;

uint32_t Next(std::mt19937& rng) { return static_cast<uint32_t>(rng()); }

TEST(AddrFuzz, SurfaceLayoutRecords) {
    LibraryFixture library;
    std::mt19937 rng(7);
    for (int round = 0; round < 30000; ++round) {
        SurfaceInfoInput in =
            Testing::Surface2D(rng() % 33, 8u << (rng() % 5), 1 + rng() % 600, 1 + rng() % 400, 1 + rng() % 6);
        in.resourceType = rng() % 3;
        in.depth = 1 + rng() % 20;
        Randomize(rng, &in, rng() % 8 != 0);
        std::vector<MipLevelInfo> levels(34);
        SurfaceInfoOutput out = Testing::EmptyOutput();
        out.mipInfo = levels.data() + 1;
        StereoInfo stereo{};
        out.stereo = &stereo;
        const MipLevelInfo guard = levels[0];
        const Result r = library->QuerySurfaceLayout(&in, &out);
        ASSERT_TRUE(KnownResult(r));
        ASSERT_EQ(std::memcmp(&levels[0], &guard, sizeof(guard)), 0);
        if (r == Result::Ok) {
            ASSERT_LE(in.mipLevels, 32u);
            ASSERT_GE(out.surfSize, out.sliceSize);
            ASSERT_GT(out.surfSize, 0u);
            ASSERT_GE(out.mipChainPitch, 1u);
        }
    }
}

TEST(AddrFuzz, AddressingAndXorRecords) {
    LibraryFixture library;
    std::mt19937 rng(11);
    for (int round = 0; round < 30000; ++round) {
        TiledAddressInput a{};
        a.size = sizeof(a);
        a.swizzleMode = rng() % 33;
        a.resourceType = rng() % 3;
        a.bitsPerElement = 8u << (rng() % 5);
        a.width = 1 + rng() % 300;
        a.height = 1 + rng() % 300;
        a.depth = 1 + rng() % 8;
        a.mipLevels = 1 + rng() % 4;
        a.x = rng() % a.width;
        a.y = rng() % a.height;
        Randomize(rng, &a, rng() % 8 != 0);
        TiledAddressOutput out{sizeof(out), 0, 0};
        ASSERT_TRUE(KnownResult(library->TiledAddressFromCoord(&a, &out)));

        PipeBankXorInput p{sizeof(p), Next(rng),      Next(rng) % 16, Next(rng) % 33,
                           0,         Next(rng) % 90, Next(rng) % 17, Next(rng) % 17};
        Randomize(rng, &p, rng() % 8 != 0);
        XorOutput x{sizeof(x), 0};
        ASSERT_TRUE(KnownResult(library->PipeBankXor(&p, &x)));
        SlicePipeBankXorInput s{sizeof(s), Next(rng) % 33, 0, Next(rng), Next(rng)};
        Randomize(rng, &s, rng() % 8 != 0);
        ASSERT_TRUE(KnownResult(library->SlicePipeBankXor(&s, &x)));
        SubresourceOffsetInput o{sizeof(o), Next(rng) % 33, 0,         Next(rng), Next(rng),
                                 0,         Next(rng),      Next(rng), Next(rng), 0};
        Randomize(rng, &o, rng() % 8 != 0);
        SubresourceOffsetOutput oo{sizeof(oo), 0, 0};
        ASSERT_TRUE(KnownResult(library->SubresourceXorOffset(&o, &oo)));
        FmaskInput f{sizeof(f),     Next(rng) % 33, 1 + Next(rng) % 500, 1 + Next(rng) % 500,
                     Next(rng) % 4, Next(rng) % 17, Next(rng) % 9,       0};
        Randomize(rng, &f, rng() % 8 != 0);
        PreferredModeInput pm{};
        pm.size = sizeof(pm);
        pm.resourceType = Next(rng) % 3;
        pm.bitsPerPixel = 8u << (Next(rng) % 5);
        pm.width = 1 + Next(rng) % 4000;
        pm.height = 1 + Next(rng) % 4000;
        Randomize(rng, &pm, Next(rng) % 8 != 0);
        PreferredModeOutput pmo{};
        pmo.size = sizeof(pmo);
        ASSERT_TRUE(KnownResult(library->PreferredSwizzleMode(&pm, &pmo)));
        FmaskOutput fo{};
        fo.size = sizeof(fo);
        ASSERT_TRUE(KnownResult(library->QueryFmaskLayout(&f, &fo)));
    }
}

TEST(AddrFuzz, MetadataRecords) {
    LibraryFixture library;
    std::mt19937 rng(11);
    for (int round = 0; round < 20000; ++round) {
        const bool keepSize = rng() % 8 != 0;
        std::vector<MetaMipRecord> levels(34, MetaMipRecord{7, 7, 7, 7, 7, 7, 7});
        auto below = [&rng](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
        DepthMetaInput depth{sizeof(DepthMetaInput), below(4),      0, below(33), 1 + below(4000), 1 + below(4000),
                             1 + below(8),           1 + below(12), 0};
        Randomize(rng, &depth, keepSize);
        DepthMetaOutput depthOut{};
        depthOut.size = sizeof(depthOut);
        depthOut.levels = levels.data();
        Result r = library->DepthMetaInfo(&depth, &depthOut);
        ASSERT_TRUE(KnownResult(r));
        if (r == Result::Ok) {
            ASSERT_LE(depth.mipLevels, 32u);
            ASSERT_EQ(levels[std::max(depth.mipLevels, 1u)].inTail, 7u) << "record past the chain written";
            ASSERT_GE(uint64_t{depthOut.metaSize}, uint64_t{depthOut.sliceSize});
        }

        ColorMaskMetaInput mask{
            sizeof(ColorMaskMetaInput), below(4), 0, 0, below(33), 1 + below(9000), 1 + below(9000), 1 + below(8)};
        Randomize(rng, &mask, keepSize);
        ColorMaskMetaOutput maskOut{};
        maskOut.size = sizeof(maskOut);
        ASSERT_TRUE(KnownResult(library->ColorMaskMetaInfo(&mask, &maskOut)));

        CompressionMetaInput comp{};
        comp.size = sizeof(comp);
        comp.flags = rng() % 8;
        comp.resourceType = rng() % 3;
        comp.swizzleMode = rng() % 33;
        comp.bitsPerElement = 8u << (rng() % 5);
        comp.width = 1 + rng() % 5000;
        comp.height = 1 + rng() % 5000;
        comp.depth = 1 + rng() % 64;
        comp.fragments = 1u << (rng() % 4);
        comp.mipLevels = 1 + rng() % 13;
        comp.dataSize = rng();
        Randomize(rng, &comp, keepSize);
        std::fill(levels.begin(), levels.end(), MetaMipRecord{7, 7, 7, 7, 7, 7, 7});
        CompressionMetaOutput compOut{};
        compOut.size = sizeof(compOut);
        compOut.levels = levels.data();
        r = library->CompressionMetaInfo(&comp, &compOut);
        ASSERT_TRUE(KnownResult(r));
        if (r == Result::Ok) {
            ASSERT_EQ(levels[std::max(comp.mipLevels, 1u)].inTail, 7u) << "record past the chain written";
        }
    }
}

TEST(AddrFuzz, MetadataAddressRecords) {
    LibraryFixture library;
    std::mt19937 rng(13);
    auto below = [&rng](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    uint32_t accepted = 0;
    for (int round = 0; round < 6000; ++round) {
        const bool keepSize = rng() % 8 != 0;
        const uint32_t width = 1 + below(3000), height = 1 + below(3000);
        DepthMetaAddressInput depth{};
        depth.size = sizeof(depth);
        depth.x = below(width);
        depth.y = below(height);
        depth.flags = below(4);
        depth.swizzleMode = below(33);
        depth.bitsPerElement = 8u << below(5);
        depth.width = width;
        depth.height = height;
        depth.slices = 1 + below(4);
        depth.mipLevels = 1;
        depth.fragments = 1u << below(4);
        depth.pipeBankXor = Next(rng);
        Randomize(rng, &depth, keepSize);
        MetaAddressOutput out{sizeof(out), 0, 0};
        ASSERT_TRUE(KnownResult(library->DepthMetaAddress(&depth, &out)));

        DepthMetaCoordInput coord{};
        coord.size = sizeof(coord);
        coord.address = Next(rng) % 65536;
        coord.flags = depth.flags;
        coord.swizzleMode = depth.swizzleMode;
        coord.bitsPerElement = 32;
        coord.width = width;
        coord.height = height;
        coord.slices = 1 + below(4);
        coord.mipLevels = 1;
        coord.fragments = 1;
        Randomize(rng, &coord, keepSize);
        DepthMetaCoordOutput coordOut{sizeof(coordOut), 0, 0, 0};
        ASSERT_TRUE(KnownResult(library->DepthMetaCoord(&coord, &coordOut)));

        ColorMaskMetaAddressInput mask{};
        mask.size = sizeof(mask);
        mask.x = below(width);
        mask.y = below(height);
        mask.flags = below(4);
        mask.resourceType = below(3);
        mask.swizzleMode = below(33);
        mask.width = width;
        mask.height = height;
        mask.slices = 1 + below(4);
        mask.samples = 1u << below(5);
        mask.fragments = 1u << below(4);
        Randomize(rng, &mask, keepSize);
        ColorMaskMetaAddressOutput maskOut{};
        maskOut.size = sizeof(maskOut);
        ASSERT_TRUE(KnownResult(library->ColorMaskMetaAddress(&mask, &maskOut)));

        CompressionMetaAddressInput comp{};
        comp.size = sizeof(comp);
        comp.x = below(width);
        comp.y = below(height);
        comp.flags = below(4);
        comp.resourceType = below(3);
        comp.swizzleMode = below(33);
        comp.bitsPerElement = 8u << below(5);
        comp.width = width;
        comp.height = height;
        comp.depth = 1 + below(16);
        comp.slice = comp.resourceType == Resource3D ? below(comp.depth) : 0;
        comp.mipLevels = 1;
        comp.fragments = 1u << below(4);
        comp.sample = below(comp.fragments);
        Randomize(rng, &comp, keepSize);
        const Result r = library->CompressionMetaAddress(&comp, &out);
        ASSERT_TRUE(KnownResult(r));
        accepted += r == Result::Ok ? 1 : 0;
    }
    EXPECT_GT(accepted, 600u) << "most records should reach the equation";
}

TEST(AddrFuzz, CreationRecords) {
    std::mt19937 rng(5);
    for (int round = 0; round < 3000; ++round) {
        Testing::CountingAllocator allocator;
        CreateInput input = Testing::MakeCreateInput(allocator, rng() % 2 == 0 ? 141 : 142, rng() % 256, rng());
        uint32_t words[sizeof(CreateInput) / 4];
        std::memcpy(words, &input, sizeof(input));
        for (uint32_t e = 0; e < 3; ++e) {
            const uint32_t at = rng() % std::size(words);
            if (at < 4 || at == 10 || (at >= 12 && at < 24) || at >= 26) { // never a callback or handle
                words[at] = Pick(rng);
            }
        }
        std::memcpy(&input, words, sizeof(input));
        CreateOutput output{};
        output.size = sizeof(output);
        const Result r = CreateLibrary(&input, &output);
        ASSERT_TRUE(KnownResult(r));
        ASSERT_EQ(output.library != nullptr, r == Result::Ok);
        delete output.library;
        ASSERT_TRUE(allocator.live.empty());
    }
}

} // namespace
