/*
 * Checks the chip properties that Ardo4 derives from a family and revision at level 5.
 * InitChipProperties fills the structure from the two ids, FinalizeChipProperties turns those
 * counts and the cu masks into totals and counter blocks, and FillPerfCounterSummary reads the
 * finalised result, so the tests call them in that order and set masks between the first two. The
 * null descriptors are reached through pointers in the structure and keep their contents from one
 * Init to the next, so the test that alters them writes them back.
 */
#include "gfxip/NewestChipProperties.h"

#include <gtest/gtest.h>

#include "testsupport/CaseNames.h"

#include <cstring>

namespace {

using Platform::ChipProperties;

// Everything but the ids and the level starts at zero, so a zero expected after Init may be a
// field left alone as well as one written.
ChipProperties Chip(uint32_t family, uint32_t revision) {
    ChipProperties c = {};
    c.familyId = family;
    c.revisionId = revision;
    c.gfxIpLevel = 5;
    return c;
}

// One id pair and what Init must yield for it. extraCaps holds only the bits beyond the mask that
// all rows share: the row for family 142, revision 129 has 0x2FB6F | 0x10010 = 0x3FB7F.
struct BandCase {
    uint32_t family;
    uint32_t revision;
    uint32_t chipRevision;
    uint32_t gpuKind;
    uint32_t se;
    uint32_t rbPerSe;
    uint32_t cuPerSa;
    uint32_t l2Channels;
    uint32_t chipTier;
    uint32_t familyValueB;
    uint32_t extraCaps;
    uint8_t flagC;
};

// GoogleTest finds this overload by argument-dependent lookup. The text has only letters and
// digits and differs for each row, so it also fits a test name.
void PrintTo(const BandCase& c, std::ostream* os) { *os << "family" << c.family << "rev" << c.revision; }

class NewestBands : public ::testing::TestWithParam<BandCase> {};

TEST_P(NewestBands, FamilyAndRevisionBandValues) {
    const BandCase& k = GetParam();
    ChipProperties c = Chip(k.family, k.revision);
    // Values a caller stored before; bands outside the table keep them.
    c.chipRevision = 99;
    c.newest.numRbPerShaderEngine = 77;
    Ardo4::InitChipProperties(&c);
    EXPECT_EQ(c.chipRevision, k.chipRevision);
    EXPECT_EQ(c.gpuKind, k.gpuKind);
    EXPECT_EQ(c.newest.numShaderEngines, k.se);
    EXPECT_EQ(c.newest.numRbPerShaderEngine, k.rbPerSe);
    EXPECT_EQ(c.newest.numCuPerShaderArray, k.cuPerSa);
    EXPECT_EQ(c.newest.numL2Channels, k.l2Channels);
    EXPECT_EQ(c.chipTier, k.chipTier);
    EXPECT_EQ(c.newest.familyValueB, k.familyValueB);
    EXPECT_EQ(c.newest.capabilityFlags, 0x2FB6Fu | k.extraCaps);
    EXPECT_EQ(c.flagC, k.flagC);
    EXPECT_EQ(c.generationCode, 1u);
    EXPECT_EQ(c.virtualAddressBits, 48u);
    EXPECT_EQ(c.maxImageArraySlices, 2048u);
    EXPECT_EQ(c.newest.sgprsPerSimd, 800u);
}

// Rows sit at the band edges: in family 141 revision 19 gives 24 and revision 20 gives 25.
// Revisions 0, 40 and 255 lie in no band, so the planted 99 and 77 come back, while familyValueB
// and the engine count still follow the family.
INSTANTIATE_TEST_SUITE_P(Catalogue, NewestBands,
                         ::testing::Values(BandCase{141, 1, 24, 2, 4, 4, 16, 16, 0, 0x1000, 0, 1},
                                           BandCase{141, 19, 24, 2, 4, 4, 16, 16, 0, 0x1000, 0, 1},
                                           BandCase{141, 20, 25, 2, 4, 2, 5, 8, 4, 0x1000, 0x10, 0},
                                           BandCase{141, 39, 25, 2, 4, 2, 5, 8, 4, 0x1000, 0x10, 0},
                                           BandCase{141, 0, 99, 2, 4, 77, 0, 0, 0, 0x1000, 0, 1},
                                           BandCase{141, 40, 99, 2, 4, 77, 0, 0, 0, 0x1000, 0, 1},
                                           BandCase{142, 1, 27, 1, 1, 2, 11, 4, 2, 0x400, 0x10, 1},
                                           BandCase{142, 128, 27, 1, 1, 2, 11, 4, 2, 0x400, 0x10, 1},
                                           BandCase{142, 129, 28, 1, 1, 1, 3, 2, 2, 0x400, 0x10010, 1},
                                           BandCase{142, 254, 28, 1, 1, 1, 3, 2, 2, 0x400, 0x10010, 1},
                                           BandCase{142, 255, 99, 1, 1, 77, 0, 0, 0, 0x400, 0x10, 1}),
                         valtor::test::PrintedName());

TEST(NewestChipProperties, MiscByteBFollowsPriorCapabilityBit4ExceptFamily142) {
    ChipProperties a = Chip(141, 1);
    // The bit must be planted before Init, which takes it as input; setting it afterwards would
    // test nothing.
    a.newest.capabilityFlags = 0x10;
    Ardo4::InitChipProperties(&a);
    EXPECT_EQ(a.newest.miscByteB, 1);
    ChipProperties b = Chip(142, 1);
    b.newest.capabilityFlags = 0x10;
    Ardo4::InitChipProperties(&b);
    EXPECT_EQ(b.newest.miscByteB, 0);
}

TEST(NewestChipProperties, NullDescriptorsAreRepairedOnEveryCall) {
    ChipProperties c = Chip(141, 1);
    Ardo4::InitChipProperties(&c);
    auto* image = const_cast<uint32_t*>(static_cast<const uint32_t*>(c.nullDescriptors[1]));
    auto* buffer = const_cast<uint32_t*>(static_cast<const uint32_t*>(c.nullDescriptors[0]));
    EXPECT_EQ(image[3], 0xD0000000u);
    EXPECT_EQ(c.nullDescriptors[1], c.nullDescriptors[2]);
    // Word 3 is spoilt through pointers taken before the second Init, so the repair must happen in
    // the same storage. Only the top bits are corrected: 0x10000005 becomes 0xD0000005 with its
    // low 5 kept, and 0xC0000001 becomes 1.
    image[3] = 0x10000005u;
    buffer[3] = 0xC0000001u;
    Ardo4::InitChipProperties(&c);
    EXPECT_EQ(image[3], 0xD0000005u);
    EXPECT_EQ(buffer[3], 1u);
    image[3] = 0xD0000000u;
    buffer[3] = 0;
}

TEST(NewestChipProperties, FinalizeDerivesTotalsAndCounterBlocks) {
    ChipProperties c = Chip(141, 1);
    Ardo4::InitChipProperties(&c);
    // The first index is the array and the second the engine. The widest mask that counts has 16
    // bits set, so the maximum is 16 and not the 32 of the ignored one.
    c.newest.cuMaskA[0][0] = 0xFFFF;
    c.newest.cuMaskA[0][3] = 0x3;
    c.newest.cuMaskA[1][0] = 0xFFFFFFFF; // array 1 is beyond numShaderArrays
    Ardo4::FinalizeChipProperties(&c);
    EXPECT_EQ(c.newest.activeRbCount, 16u);
    EXPECT_EQ(c.newest.totalRbCount, 16u);
    EXPECT_EQ(c.newest.maxCuPerShaderArray, 16u);
    EXPECT_EQ(c.newest.perfCounterFlags & 0xF, 0xFu);
    EXPECT_EQ(c.newest.perfBlocks[11].instances, 16u);
    EXPECT_EQ(c.newest.perfBlocks[1].engines, 2u);
    EXPECT_EQ(c.newest.perfBlocks[6].engines, 4u);
    EXPECT_EQ(c.newest.perfBlocks[20].registerStride, 0x1FFu);
    for (uint32_t b : {26u, 27u, 28u, 29u, 30u}) {
        EXPECT_EQ(c.newest.perfBlocks[b].available, 1) << b;
    }
    EXPECT_EQ(c.newest.perfBlocks[0].available, 0);

    GfxIp::PerfCounterSummary s = {};
    Ardo4::FillPerfCounterSummary(c, &s);
    EXPECT_EQ(s.bufferSizeLimit, 0x8000000u);
    EXPECT_EQ(s.shaderEngineCount, 4u);
    EXPECT_EQ(s.blocks[11].instanceCount, 16u);
    EXPECT_EQ(s.blocks[0].available, 0);
}

TEST(NewestChipProperties, ZeroMasksKeepThePreviousCuMaximum) {
    ChipProperties c = Chip(142, 1);
    Ardo4::InitChipProperties(&c);
    // Differs from the 11 that the band gives this chip, so a 5 afterwards can only be the value
    // stored here.
    c.newest.maxCuPerShaderArray = 5;
    Ardo4::FinalizeChipProperties(&c);
    EXPECT_EQ(c.newest.maxCuPerShaderArray, 5u);
}

// The index is log2(size) - 5: 32 gives 0 and 512 gives 4.
TEST(NewestChipProperties, SizeToIndex) {
    const uint32_t sizes[] = {32, 64, 128, 256, 512};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(Ardo4::SizeToIndex(sizes[i]), i);
    }
}

} // namespace
