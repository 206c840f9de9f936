// A hull stage's output control-point id on the front-end path: the point's
// field (bits 8-12) of the wave's second register, as on the direct path,
// lane by lane in what each lane leaves in the data share; the patch's field
// (bits 0-7, the stage's first standard index's y) addresses the stores. The newest
// family's hull stage keeps its patch data off chip, which the front-end
// path does not carry: the second family stands beside the oldest.
#include "LaneExports.h"
#include "TranslationHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace sc;

namespace {

constexpr uint32_t kLayoutBuffer = 4103;

TEST(ControlPointIdValues, EachLaneStoresItsControlPoint) {
    const std::string bodies[] = {
        "mov o2.x_z_, vOutputControlPointID.xxxx\n",
        "iadd o1, vOutputControlPointID.xxxx, l0\nishl o0.xy__, vOutputControlPointID.x, l0.yxxx\n",
    };
    const auto hull = [](StageRun& run) { run.compiler->SetStageEntry(kTableHullOutput, &run.output); };
    // The patch in the group in bits 0-7, the control point in bits 8-12,
    // values no read should find above them.
    const uint32_t words[] = {0x00000203u, 0xFFFFE105u};
    for (const std::string& body : bodies) {
        const std::string program = "il_hs_2_0\ndcl_num_ocp 3\ndcl_literal l0, 0x00000010, 0x00000002, 0, 0\n"
                                    "hs_cp_phase\n" +
                                    body + "endphase\nendmain\nend\n";
        for (uint32_t word : words) {
            const auto seed = [&](SCEvaluator& e) {
                e.SetRegister(0, 0xBAD00000u);
                e.SetRegister(1, word);
                e.SetRegister(2, 0xBAD00002u);
                // The stage's layout: its descriptor in the user-data
                // register of the family.
                for (const int32_t user : {4, 12}) e.SetDescriptorRegister(user, kLayoutBuffer);
                e.SetConstantBuffer(kLayoutBuffer, {3, 3, 16, 48, 64, 96, 0, 0});
            };
            for (uint32_t chip : {11u, 14u}) {
                SCOPED_TRACE(body + " chip " + std::to_string(chip) + " word " + std::to_string(word));
                const LaneRun direct = EvaluateOnOnePath(program, chip, false, hull, seed);
                const LaneRun frontEnd = EvaluateOnOnePath(program, chip, true, hull, seed);
                ASSERT_EQ(direct.code, 0);
                ASSERT_EQ(frontEnd.code, 0);
                ASSERT_TRUE(direct.evaluated && frontEnd.evaluated);
                EXPECT_EQ(direct.error, "");
                EXPECT_EQ(frontEnd.error, "");
                ASSERT_EQ(direct.dataShare.size(), 1u);
                ASSERT_EQ(frontEnd.dataShare.size(), 1u);
                EXPECT_FALSE(direct.dataShare[0].empty());
                EXPECT_EQ(frontEnd.dataShare[0], direct.dataShare[0]);
                // The point's value is among what the direct path stores.
                bool found = false;
                for (const auto& entry : direct.dataShare[0]) found |= entry.second == ((word >> 8) & 0x1Fu);
                EXPECT_TRUE(found);
            }
        }
    }
}

} // namespace
