/*
 * Checks the chip properties that Ardo1 derives for the older families at levels 1 to 4.
 * InitChipProperties takes a firmware number besides the ids and sets band values and capability
 * bits; FinalizeChipProperties then needs those counts, together with the cu masks a test writes
 * in between, to work out totals, maxima and counter blocks. FillPerfCounterSummary comes last,
 * since it reads the finalised blocks. Two tables cover the first step, and three single tests
 * cover the later ones.
 */
#include "gfxip/OlderChipProperties.h"

#include <gtest/gtest.h>

#include "testsupport/CaseNames.h"

namespace {

using Platform::ChipProperties;

// The level is a parameter because the counter blocks differ by level: the same flags field ends
// as 0x13 at level 1 and 0x1F at level 3 in the tests below.
ChipProperties Chip(uint32_t family, uint32_t revision, uint32_t level) {
    ChipProperties c = {};
    c.familyId = family;
    c.revisionId = revision;
    c.gfxIpLevel = level;
    return c;
}

// One id pair and the values expected from Init. In the gap rows the band's own counts stay at the
// zero that Chip() starts with, while fields set for the whole family still have their values.
struct BandCase {
    uint32_t family;
    uint32_t revision;
    uint32_t chipRevision; // 0: none
    uint32_t se;
    // Not always a band value: revision 50 of family 130 lies in a gap and still expects 1,
    // whereas the gaps of family 110 expect 0.
    uint32_t sa;
    uint32_t cuPerSa;
    uint32_t rbPerSe;
    uint32_t l2Channels;
    // Set even in a gap: revisions 20 and 40 of family 110 expect 1 although they have no chip
    // revision.
    uint32_t chipTier;
    uint32_t gpuKind;
    // Varies inside a family: family 130 expects 8 at revision 39, 10 at 60 and 8 again at 89.
    // sgprsPerWave does not move in step, being 96, 104 and 104 for the same three rows.
    uint32_t wavesPerSimd;
    uint32_t sgprsPerWave;
    uint32_t fixedValueB;
    // Independent of pageSizeA: revision 160 of family 125 pairs 40 bits with 0x1000, while
    // revision 97 of family 135 pairs 48 bits with the same size.
    uint32_t vaBits;
    uint32_t pageSizeA;
};

// Letters and digits only, and distinct for each row, which keeps the text usable as part of a
// test name.
void PrintTo(const BandCase& c, std::ostream* os) { *os << "family" << c.family << "rev" << c.revision; }

class OlderBands : public ::testing::TestWithParam<BandCase> {};

TEST_P(OlderBands, FamilyAndRevisionBandValues) {
    const BandCase& k = GetParam();
    ChipProperties c = Chip(k.family, k.revision, 2);
    // The highest firmware number meets any minimum, so no row here depends on a firmware
    // threshold.
    Ardo1::InitChipProperties(0xFFFFFFFF, &c);
    EXPECT_EQ(c.chipRevision, k.chipRevision);
    EXPECT_EQ(c.older.numShaderEngines, k.se);
    EXPECT_EQ(c.older.numShaderArrays, k.sa);
    EXPECT_EQ(c.older.numCuPerShaderArray, k.cuPerSa);
    EXPECT_EQ(c.older.numRbPerShaderEngine, k.rbPerSe);
    EXPECT_EQ(c.older.numL2Channels, k.l2Channels);
    EXPECT_EQ(c.chipTier, k.chipTier);
    EXPECT_EQ(c.gpuKind, k.gpuKind);
    EXPECT_EQ(c.older.wavesPerSimd, k.wavesPerSimd);
    EXPECT_EQ(c.older.sgprsPerWave, k.sgprsPerWave);
    EXPECT_EQ(c.older.fixedValueB, k.fixedValueB);
    EXPECT_EQ(c.virtualAddressBits, k.vaBits);
    EXPECT_EQ(c.pageSizeA, k.pageSizeA);
    EXPECT_EQ(c.generationCode, 2u);
    EXPECT_EQ(c.l1CacheSize, 0x4000u);
}

// Every band at both edges, and the gaps between bands.
INSTANTIATE_TEST_SUITE_P(Catalogue, OlderBands,
                         ::testing::Values(BandCase{110, 5, 1, 2, 2, 8, 4, 12, 0, 2, 10, 104, 0x700, 40, 0x10000},
                                           BandCase{110, 19, 1, 2, 2, 8, 4, 12, 0, 2, 10, 104, 0x700, 40, 0x10000},
                                           BandCase{110, 20, 0, 0, 0, 0, 0, 0, 1, 2, 10, 104, 0x700, 40, 0x10000},
                                           BandCase{110, 21, 2, 2, 2, 5, 4, 8, 1, 2, 10, 104, 0x700, 40, 0x10000},
                                           BandCase{110, 40, 0, 0, 0, 0, 0, 0, 1, 2, 10, 104, 0x700, 40, 0x10000},
                                           BandCase{110, 41, 3, 1, 2, 5, 4, 4, 1, 2, 10, 104, 0x700, 40, 0x10000},
                                           BandCase{110, 60, 4, 1, 1, 6, 2, 4, 1, 2, 10, 104, 0x300, 40, 0x10000},
                                           BandCase{110, 70, 5, 1, 1, 5, 1, 2, 1, 2, 10, 104, 0x300, 40, 0x10000},
                                           BandCase{120, 20, 6, 2, 1, 7, 2, 4, 0, 2, 10, 104, 0x700, 40, 0x10000},
                                           BandCase{120, 59, 7, 4, 1, 11, 4, 16, 1, 2, 10, 104, 0x700, 40, 0x10000},
                                           BandCase{125, 1, 12, 1, 1, 8, 2, 4, 0, 1, 10, 104, 0x300, 48, 0x10000},
                                           BandCase{125, 65, 13, 1, 1, 8, 2, 4, 0, 1, 10, 104, 0x300, 48, 0x10000},
                                           BandCase{125, 160, 10, 1, 1, 2, 1, 2, 3, 1, 10, 104, 0x100, 40, 0x1000},
                                           BandCase{125, 161, 11, 1, 1, 2, 1, 2, 3, 1, 10, 104, 0x100, 40, 0x1000},
                                           BandCase{130, 1, 17, 1, 1, 6, 2, 2, 0, 2, 8, 96, 0x300, 40, 0x10000},
                                           BandCase{130, 39, 18, 4, 1, 8, 2, 12, 2, 2, 8, 96, 0x700, 40, 0x10000},
                                           BandCase{130, 50, 0, 0, 1, 0, 0, 0, 0, 2, 10, 104, 0x700, 40, 0x10000},
                                           BandCase{130, 60, 19, 4, 1, 16, 4, 16, 3, 2, 10, 104, 0x700, 40, 0x10000},
                                           BandCase{130, 89, 20, 4, 1, 9, 2, 8, 3, 2, 8, 104, 0x700, 40, 0x10000},
                                           BandCase{130, 90, 21, 2, 1, 8, 2, 4, 3, 2, 8, 104, 0x700, 40, 0x10000},
                                           BandCase{130, 109, 22, 2, 1, 5, 2, 4, 3, 2, 8, 104, 0x700, 40, 0x10000},
                                           BandCase{130, 254, 23, 4, 1, 6, 4, 8, 3, 2, 8, 104, 0x700, 40, 0x10000},
                                           BandCase{135, 15, 14, 1, 1, 8, 2, 4, 1, 1, 10, 104, 0x300, 48, 0x10000},
                                           BandCase{135, 16, 15, 1, 1, 8, 2, 4, 1, 1, 10, 104, 0x300, 48, 0x10000},
                                           BandCase{135, 97, 16, 1, 1, 3, 1, 2, 0, 1, 10, 104, 0x100, 48, 0x1000}),
                         valtor::test::PrintedName());

// An id pair with a firmware number, and the complete flag word after Init rather than just the
// bits the firmware adds.
struct CapsCase {
    uint32_t family;
    uint32_t revision;
    uint32_t firmware;
    uint32_t expected;
};

// The firmware number is part of the text because two rows may share family and revision, as 130
// and 70 do with 36 and 35; without it they would print alike.
void PrintTo(const CapsCase& c, std::ostream* os) {
    *os << "family" << c.family << "rev" << c.revision << "firmware" << c.firmware;
}

class OlderCaps : public ::testing::TestWithParam<CapsCase> {};

TEST_P(OlderCaps, FirmwareGatedCapabilities) {
    const CapsCase& k = GetParam();
    ChipProperties c = Chip(k.family, k.revision, 3);
    // Planted so that stale bits show up: no expected word contains bit 9 or 16, and family 110
    // expects 0, so Init has to clear both.
    c.older.capabilityFlags = (1u << 9) | (1u << 16);
    Ardo1::InitChipProperties(k.firmware, &c);
    EXPECT_EQ(c.older.capabilityFlags, k.expected);
}

// Neighbouring firmware numbers pin the thresholds for bit 0x20: family 130, revision 70 gains it
// between 35 and 36, and family 120, revision 40 between 28 and 29. Family 135, revision 1 has it
// at 35 already, so the limit is not the same for every chip.
INSTANTIATE_TEST_SUITE_P(Firmware, OlderCaps,
                         ::testing::Values(CapsCase{130, 70, 36, 0x8019 | 0x3000 | 0x4000 | 0x20},
                                           CapsCase{130, 70, 35, 0x8019 | 0x3000 | 0x4000},
                                           CapsCase{135, 1, 35, 0x8019 | 0x3000 | 0x20},
                                           CapsCase{135, 97, 0xFFFFFFFF, 0x8019 | 0x3000 | 0x1E0 | 0x2},
                                           CapsCase{130, 20, 46, 0x8019 | 0x3000 | 0x1E0}, CapsCase{120, 40, 29, 0x21},
                                           CapsCase{120, 40, 28, 0x1}, CapsCase{110, 5, 99, 0}),
                         valtor::test::PrintedName());

TEST(OlderChipProperties, FinalizeTotalsMasksAndBlocks) {
    ChipProperties c = Chip(130, 70, 3);
    Ardo1::InitChipProperties(40, &c);
    // The two mask sets have separate maxima: 16 and 8 bits in A give 16, and 3 bits in B give 3.
    // The expected total of 64 is 4 engines x 1 array x 16 from the band, not a count of the bits
    // set here.
    c.older.cuMaskA[0] = 0xFFFF;
    c.older.cuMaskA[3] = 0xFF;
    c.older.cuMaskB[2] = 0x7;
    Ardo1::FinalizeChipProperties(&c);
    EXPECT_EQ(c.older.activeRbCount, 16u);
    EXPECT_EQ(c.older.totalCuCount, 64u);
    EXPECT_EQ(c.older.totalCuCountCopy, 64u);
    EXPECT_EQ(c.older.rbPixelRate, 4u * 16u);
    EXPECT_EQ(c.older.maxCuPerShaderArray, 16u);
    EXPECT_EQ(c.older.maxCuPerShaderArrayB, 3u);
    EXPECT_EQ(c.older.perfCounterFlags, 0x1Fu);
    EXPECT_EQ(c.older.perfBlocks[6].maxEventId, 0x12Au);
    EXPECT_EQ(c.older.perfBlocks[8].instances, 16u);
    EXPECT_EQ(c.older.perfBlocks[13].instances, 4u);
    EXPECT_EQ(c.older.perfBlocks[21].engines, 2u);
    EXPECT_EQ(c.older.perfBlocks[20].available, 0);
    EXPECT_EQ(c.older.perfBlocks[14].streaming, 0u);

    // The summary counts instances over the whole chip, so block 8 goes from 16 in the properties
    // to 64 here.
    GfxIp::PerfCounterSummary s = {};
    Ardo1::FillPerfCounterSummary(c, &s);
    EXPECT_EQ(s.blocks[6].generalCounters, 0u); // extras present
    EXPECT_EQ(s.blocks[2].generalCounters, 2u);
    EXPECT_EQ(s.blocks[8].instanceCount, 4u * 1u * 16u);
}

TEST(OlderChipProperties, LevelOneBlocksAndMaskIndex) {
    ChipProperties c = Chip(110, 5, 1);
    Ardo1::InitChipProperties(0, &c);
    // With 2 engines of 2 arrays, index 3 = 1 x 2 + 1 is the last mask. Its 9 bits exceed the 8
    // that the band lists per array, and the expected maximum is still 9, so the mask is not
    // clamped to the band value.
    c.older.cuMaskA[3] = 0x1FF; // engine 1, array 1
    Ardo1::FinalizeChipProperties(&c);
    EXPECT_EQ(c.older.maxCuPerShaderArray, 9u);
    EXPECT_EQ(c.older.perfCounterFlags, 0x13u);
    EXPECT_EQ(c.older.perfBlocks[1].engines, 1u);
    EXPECT_EQ(c.older.perfBlocks[6].maxEventId, 399u);
    EXPECT_EQ(c.older.perfBlocks[2].extraCounters, 0u);
    EXPECT_EQ(c.older.perfBlocks[2].streaming, 0xFFFFu);
    EXPECT_EQ(c.older.perfBlocks[19].available, 0);
}

TEST(OlderChipProperties, BitOneDoublesThePixelRate) {
    // The capability table above expects bit 0x2 for this chip. It has one engine with one rb, so
    // the rate is 1 x 4, doubled to 8.
    ChipProperties c = Chip(135, 97, 4);
    Ardo1::InitChipProperties(0, &c);
    Ardo1::FinalizeChipProperties(&c);
    EXPECT_EQ(c.older.rbPixelRate, 8u);
}

} // namespace
