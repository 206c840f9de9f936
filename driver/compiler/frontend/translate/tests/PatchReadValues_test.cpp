// A domain stage's reads of its patch's control points and constants on
// the front-end path, lane by lane as on the direct path: their addresses
// start from the relative patch the wave starts with in its third register,
// so a patch other than the first reads other dwords, the same ones on both
// paths. (A hull stage's patch addresses its outputs: ControlPointIdValues.)
#include "LaneExports.h"
#include "TranslationHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace sc;

namespace {

// The off-chip buffer, whose descriptor is dword 40 of the driver's table:
// the evaluator names it by its byte there.
constexpr uint32_t kOffchipTableByte = 4 * 40;
// The dwords an earlier stage left, each its own number as a float (exact
// in every sum the programs make).
constexpr uint32_t kPatchDataDwords = 2048;

uint32_t Bits(float f) {
    uint32_t b = 0;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

std::vector<uint32_t> PatchData() {
    std::vector<uint32_t> dwords(kPatchDataDwords);
    for (uint32_t i = 0; i < kPatchDataDwords; ++i) dwords[i] = Bits(static_cast<float>(i + 1));
    return dwords;
}

// The stage's layout, its descriptor in the user-data register of the
// family, and the patch data in the data share and the off-chip buffer.
void SeedPatchData(SCEvaluator& e, const std::vector<uint32_t>& layout) {
    for (const int32_t user : {4, 12}) e.SetDescriptorRegister(user, kLayoutBuffer);
    e.SetConstantBuffer(kLayoutBuffer, layout);
    const std::vector<uint32_t> data = PatchData();
    for (uint32_t i = 0; i < kPatchDataDwords; ++i) e.SetDataShareDword(4ull * i, data[i]);
    e.SetConstantBuffer(SCEvaluator::TableBuffer(kOffchipTableByte), data);
}

// A domain stage (the corpus program: the position weighted by the
// location, an attribute plus a patch constant) for the relative patches 0
// and 3: the patch data on chip (the oldest family) and off chip (the
// newest).
TEST(PatchReadValues, ADomainStageReadsItsRelativePatch) {
    const std::string text = CorpusProgramText("ds_patch_reads");
    ASSERT_FALSE(text.empty());
    // Control points from dword 16, 48 bytes of a patch's points, patch
    // constants from byte 1024 with 32 bytes each, a point's stride 16.
    const std::vector<uint32_t> layout = {0, 0, 0, 64, 48, 1024, 16, 32};
    for (uint32_t chip : {11u, 16u}) {
        std::vector<std::array<uint32_t, 4>> firstPatch;
        for (uint32_t patch : {0u, 3u}) {
            SCOPED_TRACE("chip " + std::to_string(chip) + " patch " + std::to_string(patch));
            const auto seed = [&](SCEvaluator& e) {
                e.SetRegister(0, Bits(0.5f) | static_cast<uint64_t>(Bits(0.25f)) << 32);
                e.SetRegister(2, patch | 0xBAD00003ull << 32);
                SeedPatchData(e, layout);
            };
            const LaneRun direct = EvaluateOnOnePath(text, chip, false, nullptr, seed);
            const LaneRun frontEnd = EvaluateOnOnePath(text, chip, true, nullptr, seed);
            ASSERT_EQ(direct.code, 0);
            ASSERT_EQ(frontEnd.code, 0);
            ASSERT_TRUE(direct.evaluated && frontEnd.evaluated);
            EXPECT_EQ(direct.error, "");
            EXPECT_EQ(frontEnd.error, "");
            ASSERT_EQ(direct.exports.size(), 2u);
            EXPECT_EQ(frontEnd.exports, direct.exports);
            if (patch == 0)
                firstPatch = direct.exports;
            else
                EXPECT_NE(direct.exports, firstPatch);
        }
    }
}

} // namespace
