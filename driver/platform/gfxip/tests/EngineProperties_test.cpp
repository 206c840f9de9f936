/*
 * Runs the functions that fill a chip's engine property table and compares the entries they leave.
 * Each test starts from a zeroed array indexed by engine type, where 0 is universal, 1 exclusive
 * compute, 2 compute and 3 DMA, and presets the few fields that the call must read, keep or
 * overwrite. The DMA step is checked by level. The generation steps are checked for the newest
 * chip and, on the older ones, by level, family, revision and firmware.
 */
#include "gfxip/EngineProperties.h"
#include "gfxip/NewestChipProperties.h"
#include "gfxip/OlderChipProperties.h"

#include <gtest/gtest.h>

#include "testsupport/CaseNames.h"

#include <cstddef>
#include <cstring>

namespace {

using Platform::EngineInfo;
using Platform::EngineTypeCount;

// The entry expected at one DMA level; a, b and c are compared element by element with
// copyAlignmentA, copyAlignmentB and copyAlignmentC.
struct DmaCase {
    uint32_t level;
    uint32_t caps;
    uint32_t a[3];
    uint32_t b[3];
    uint32_t c[3];
    uint32_t granularity;
};

// googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the type it prints.
void PrintTo(const DmaCase& c, std::ostream* os) { *os << "level" << c.level; }

class DmaLevels : public ::testing::TestWithParam<DmaCase> {};

TEST_P(DmaLevels, DmaEntryOfTheLevel) {
    const DmaCase& k = GetParam();
    EngineInfo e[EngineTypeCount] = {};
    // Both presets are non-zero so that stale values show. Levels 2 to 4 must replace the 5 with
    // 32 or 8, while the level 1 row expects 5 itself; the 9 must become 0 at each level.
    e[3].sizeGranularity = 5;
    e[3].reservationRequest[0] = 9;
    ASSERT_TRUE(GfxIp::InitDmaEngineProperties(k.level, e));
    EXPECT_EQ(e[3].capabilityFlags, k.caps);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(e[3].copyAlignmentA[i], k.a[i]);
        EXPECT_EQ(e[3].copyAlignmentB[i], k.b[i]);
        EXPECT_EQ(e[3].copyAlignmentC[i], k.c[i]);
    }
    EXPECT_EQ(e[3].sizeGranularity, k.granularity);
    EXPECT_EQ(e[3].reservationRequest[0], 0u);
    EXPECT_EQ(e[3].queueSupportMask, 4u);
}

INSTANTIATE_TEST_SUITE_P(Levels, DmaLevels,
                         ::testing::Values(DmaCase{1, 0x20, {8, 8, 1}, {4, 1, 1}, {4, 1, 1}, 5},
                                           DmaCase{2, 0x24, {8, 8, 8}, {4, 1, 1}, {1, 1, 1}, 32},
                                           DmaCase{3, 0x24, {8, 8, 8}, {4, 1, 1}, {1, 1, 1}, 32},
                                           DmaCase{4, 0x24, {16, 16, 8}, {1, 1, 1}, {1, 1, 1}, 8}),
                         valtor::test::PrintedName());

// A refused level returns false and must leave the queue mask of the DMA entry at zero.
TEST(DmaEngineProperties, LevelZeroHasNoDmaEngine) {
    EngineInfo e[EngineTypeCount] = {};
    EXPECT_FALSE(GfxIp::InitDmaEngineProperties(0, e));
    EXPECT_EQ(e[3].queueSupportMask, 0u);
}

// After either generation's engine step the exclusive-compute entry equals
// the compute entry from engineCount on and keeps what lies in front.
TEST(EngineProperties, ExclusiveComputeMirrorsCompute) {
    for (int generation = 0; generation < 2; ++generation) {
        EngineInfo e[EngineTypeCount] = {};
        // The firmware version lies in front of engineCount, so the step must not touch it.
        e[2].firmwareVersion = 1234;
        e[0].firmwareVersion = 40;
        if (generation == 0) {
            Ardo4::InitEngineProperties(e);
        } else {
            Ardo1::InitEngineProperties(3, 130, 70, e);
        }
        // Comparing bytes from this offset to the end also covers fields that are later added
        // behind engineCount.
        constexpr size_t from = offsetof(EngineInfo, engineCount);
        EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&e[1]) + from, reinterpret_cast<const char*>(&e[2]) + from,
                              sizeof(EngineInfo) - from),
                  0);
        EXPECT_EQ(e[2].firmwareVersion, 1234u);
        EXPECT_EQ(e[1].queueSupportMask, 2u);
    }
}

TEST(EngineProperties, NewestUniversalAndCompute) {
    EngineInfo e[EngineTypeCount] = {};
    Ardo4::InitEngineProperties(e);
    EXPECT_EQ(e[0].capabilityFlags, 0x3FFCu);
    EXPECT_EQ(e[0].reservationReserved, 1088u);
    EXPECT_EQ(e[1].capabilityFlags, 0x3EFCu);
    EXPECT_EQ(e[0].reservationRequest[1], 4032u);
    EXPECT_EQ(e[1].reservationRequest[0], 4032u);
    EXPECT_EQ(e[3].capabilityFlags, 0xC00u);
}

// The four requests are the universal pair, then the exclusive-compute pair.
struct OlderEngineCase {
    uint32_t level;
    uint32_t family;
    uint32_t revision;
    uint32_t firmware;
    bool computeContext;
    uint32_t request[4];
};

void PrintTo(const OlderEngineCase& c, std::ostream* os) {
    *os << "level" << c.level << "family" << c.family << "rev" << c.revision << "firmware" << c.firmware;
}

class OlderEngines : public ::testing::TestWithParam<OlderEngineCase> {};

TEST_P(OlderEngines, FirmwareGateAndReservationRequests) {
    const OlderEngineCase& k = GetParam();
    EngineInfo e[EngineTypeCount] = {};
    // The firmware gate reads the universal entry, so the version has to be in place before the
    // call.
    e[0].firmwareVersion = k.firmware;
    Ardo1::InitEngineProperties(k.level, k.family, k.revision, e);
    // Passing the gate shows in two places at once: bits 6-7 of the flags and a context limit of 8
    // instead of 0.
    EXPECT_EQ((e[1].capabilityFlags & 0xC0) != 0, k.computeContext);
    EXPECT_EQ(e[1].contextLimit, k.computeContext ? 8u : 0u);
    EXPECT_EQ(e[1].capabilityFlags & 0x3E3C, 0x3E3Cu);
    EXPECT_EQ(e[0].reservationReserved, 320u);
    EXPECT_EQ(e[3].capabilityFlags, 0x1C20u);
    EXPECT_EQ(e[0].reservationRequest[0], k.request[0]);
    EXPECT_EQ(e[0].reservationRequest[1], k.request[1]);
    EXPECT_EQ(e[1].reservationRequest[0], k.request[2]);
    EXPECT_EQ(e[1].reservationRequest[1], k.request[3]);
}

// Rows sit on both sides of an edge: at level 2 firmware 26 fails and 27 passes, and family 125
// drops from 0x1000 to 0x400 between revisions 128 and 129.
INSTANTIATE_TEST_SUITE_P(Bands, OlderEngines,
                         ::testing::Values(OlderEngineCase{1, 110, 5, 0, true, {0x8000, 0x8000, 0x8000, 0x4000}},
                                           OlderEngineCase{2, 120, 20, 26, false, {0x1000, 0x1000, 0x1000, 0x1000}},
                                           OlderEngineCase{2, 125, 129, 27, true, {0x400, 0x400, 0x400, 0x400}},
                                           OlderEngineCase{2, 125, 128, 27, true, {0x1000, 0x1000, 0x1000, 0x1000}},
                                           OlderEngineCase{3, 130, 70, 31, false, {0x1000, 0x1000, 0x1000, 0x1000}},
                                           OlderEngineCase{4, 135, 97, 32, true, {0x400, 0x400, 0x400, 0x400}},
                                           OlderEngineCase{
                                               3, 135, 96, 0xFFFFFFFF, true, {0x1000, 0x1000, 0x1000, 0x1000}}),
                         valtor::test::PrintedName());

} // namespace
