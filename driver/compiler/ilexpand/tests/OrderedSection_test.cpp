// A pixel shader's ordered section on the direct path: each end is a marker
// the main function lists; the newest family's transform finds the blocks
// the section covers and flags their instructions. The wait, the copy per
// group of quads and the release are not built, so the compile ends as not
// built naming the section.
#include "DirectRun.h"
#include "IRTestHarness.h"

#include "ir/CFRegion.h"
#include "ir/SCBlock.h"
#include "transform/SCArdo4Transform.h"

#include <gtest/gtest.h>

#include <string>

namespace sc {
namespace {

constexpr uint32_t kNewestChip = 16;
constexpr uint32_t kFlagInOrderedRegion = 0x40000;

std::string PixelProgram(const std::string& body) {
    return Program("il_ps_2_0", "dcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0x3F000000, 0, 0x40000000\n" +
                                    body + "mov o0, r0\n");
}

FuncRegion* MainFunction(SCCFG& cfg) {
    for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f))
        if (f->mainMarker) return f;
    return nullptr;
}

TEST(OrderedSection, MarkersBoundTheSectionAndTheCompileEndsAsNotBuilt) {
    const std::string program =
        PixelProgram("mov r1, l0\nps_ordered_begin\nadd r0, r1, l0.yyyy\nps_ordered_end\nmul r0, r0, l0.wwww\n");
    DirectRun run(Assemble(program), kNewestChip);
    ASSERT_EQ(run.code(), 0) << run.compiler().ErrorValue();
    FuncRegion* main = MainFunction(run.cfg());
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(main->beginMarkers.Size(), 1u);
    ASSERT_NE(main->endMarker, nullptr);
    SCBlock* block = main->beginMarkers.At(0)->block;

    auto* transform = dynamic_cast<SCArdo4Transform*>(run.compiler().TargetTransform());
    ASSERT_NE(transform, nullptr);
    ASSERT_TRUE(transform->PrepareOrderedRegion());
    const SCArdo4Transform::OrderedRegion* region = transform->GetOrderedRegion();
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->entry, block);
    EXPECT_EQ(region->exit, block);
    ASSERT_EQ(region->blocks.Size(), 1u);
    // The markers are gone; every instruction left in the section is flagged.
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        EXPECT_NE(inst->opcode, 308u) << DumpInst(*inst);
        EXPECT_NE(inst->flags & kFlagInOrderedRegion, 0u) << DumpInst(*inst);
        EXPECT_EQ(transform->GetRegionEntryBlock(inst), block);
    }

    ShaderOutput refused{};
    std::string refusal;
    EXPECT_EQ(CompileThroughEntry(Assemble(program), kNewestChip, &refused, nullptr, nullptr, &refusal),
              kCompileResultFailed);
    EXPECT_EQ(refusal, "ordered section");
    // The older generations have no form of it.
    EXPECT_EQ(DirectRun(Assemble(program), 14).code(), 126);
    // Without a section the same shader compiles.
    ShaderOutput output{};
    EXPECT_EQ(CompileThroughEntry(Assemble(PixelProgram("add r0, l0, l0.yyyy\n")), kNewestChip, &output), 0);
}

// A section begun in both arms of an if without an end starts where both
// arms are dominated (the if's header) and ends at the last block before the
// function's exit; global code motion keeps an instruction of it below the
// section's first block on the dominator chain.
TEST(OrderedSection, BeginningsInBothArmsWithoutAnEnd) {
    IRTestHarness h(IRTestHarness::kChipFamily7);
    h.compiler().SetCurrentStage(kStagePixel);
    std::vector<SCBlock*> g = h.Graph(5, {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {3, 4}});
    FuncRegion* main = MainFunction(h.cfg());
    ASSERT_NE(main, nullptr);
    for (int arm : {1, 2}) {
        SCInst* marker = h.Add(g[arm], SCInst::Create(h.compiler(), 308));
        main->beginMarkers.PushBack(marker);
    }
    SCInst* inside = h.Add(g[3], h.Def(824));
    inside->SetSrcImmed(0, 1);
    auto* transform = static_cast<SCArdo4Transform*>(SCTargetTransform::Create(h.compiler()));
    ASSERT_TRUE(transform->PrepareOrderedRegion());
    const SCArdo4Transform::OrderedRegion* region = transform->GetOrderedRegion();
    EXPECT_EQ(region->entry, g[0]);
    EXPECT_EQ(region->exit, g[3]);
    EXPECT_EQ(region->blocks.Size(), 4u);
    EXPECT_EQ(transform->GetRegionEntryBlock(inside), g[0]);
    // From a candidate inside the section the walk stops at once; the
    // instruction's own block when nothing on the way is in the section.
    EXPECT_EQ(transform->GetRegionScanStop(inside, g[3]), g[3]);
    EXPECT_EQ(transform->GetRegionScanStop(inside, g[4]), g[3]);
    // A shader without a section has none.
    IRTestHarness plain(IRTestHarness::kChipFamily7);
    plain.compiler().SetCurrentStage(kStagePixel);
    plain.Graph(2, {{0, 1}});
    auto* none = static_cast<SCArdo4Transform*>(SCTargetTransform::Create(plain.compiler()));
    EXPECT_FALSE(none->PrepareOrderedRegion());
    EXPECT_EQ(none->GetRegionEntryBlock(inside), nullptr);
    EXPECT_EQ(none->GetRegionScanStop(inside, g[4]), g[4]);
}

} // namespace
} // namespace sc
