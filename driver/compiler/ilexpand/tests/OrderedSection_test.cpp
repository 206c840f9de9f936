// A pixel shader's ordered section on the direct path: each end is a marker
// the main function lists; the newest family's transform finds the blocks
// the section covers, flags their instructions and builds the wait for the
// waves it overlaps, the section run per group of quads and the release
// around them. Run as a whole wave, every lane gets the section's result
// whichever way the hardware's overlap word sends the wave.
#include "DirectRun.h"
#include "IRTestHarness.h"
#include "WaveRun.h"

#include "ir/CFRegion.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/IRContext.h"
#include "ssa/SCSCCGCM.h"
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

TEST(OrderedSection, MarkersBoundTheSection) {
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

    // The wave receives the overlap word and the quad groups after the
    // primitive mask; the program word says the stage takes them.
    ShaderOutput compiled{};
    std::string refusal;
    EXPECT_EQ(CompileThroughEntry(Assemble(program), kNewestChip, &compiled, nullptr, nullptr, &refusal), 0) << refusal;
    EXPECT_EQ(compiled.SPI_SHADER_PGM_RSRC2_PS >> 25 & 3u, 3u);
    // The older generations have no form of it.
    EXPECT_EQ(DirectRun(Assemble(program), 14).code(), 126);
    // Without a section (no marker, or an end alone) the same shader
    // compiles and takes neither.
    for (const char* body : {"add r0, l0, l0.yyyy\n", "add r0, l0, l0.yyyy\nps_ordered_end\n"}) {
        ShaderOutput output{};
        EXPECT_EQ(CompileThroughEntry(Assemble(PixelProgram(body)), kNewestChip, &output), 0) << body;
        EXPECT_EQ(output.SPI_SHADER_PGM_RSRC2_PS >> 25 & 3u, 0u) << body;
    }
}

// The overlap word: this wave's number (bits 0-9), the newest wave ahead
// of it (bits 16-25) and whether one overlaps it (bit 31).
constexpr uint32_t kThisWave = 10, kNewestAhead = 12;
constexpr uint32_t OverlapWord(bool overlaps) { return (overlaps ? 1u << 31 : 0u) | kNewestAhead << 16 | kThisWave; }

// How the hardware's overlap word sends a wave through the section.
struct Overlap {
    const char* what;
    bool overlaps;
    uint32_t groups;
    uint32_t exiting;
    int sleeps;
    uint64_t live;
};

// The program run as a wave with the overlap word, the quad groups and the
// exiting wave's number the case gives.
void RunSection(const std::string& program, const Overlap& c, LaneRun* run) {
    run->prepare = [&c](SCCFG& cfg, SCWaveEvaluator& wave) {
        const std::pair<uint32_t, uint32_t> inputs[] = {{SCCFG::kSlotPixelPrimitiveMask, 0x55},
                                                        {SCCFG::kSlotPixelOrderedOverlap, OverlapWord(c.overlaps)},
                                                        {SCCFG::kSlotPixelOrderedGroups, c.groups}};
        for (auto [slot, value] : inputs) {
            SCInst* input = cfg.MarkedSlot(slot);
            ASSERT_NE(input, nullptr) << slot;
            for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) wave.Lane(l).SetValue(input->GetDst(0), value);
        }
        wave.SetExitingWave(c.exiting);
    };
    RunOnWave(program, kNewestChip, c.live, run);
}

// Every live lane exported `want` (lane, component) once.
void ExpectEachLane(const LaneRun& run, const Overlap& c, uint32_t (*want)(uint32_t lane, int component),
                    const char* shape = "") {
    for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
        if (!((c.live >> l) & 1u)) continue;
        ASSERT_EQ(run.exports[static_cast<size_t>(l)].size(), 1u) << shape << c.what << " lane " << l;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(run.exports[static_cast<size_t>(l)][0][static_cast<size_t>(k)], want(static_cast<uint32_t>(l), k))
                << shape << c.what << " lane " << l << " component " << k;
    }
}

constexpr uint32_t kL0[4] = {3, 5, 7, 9};

// Each lane's number plus l0 in the section, times 5 after it: every live
// lane exports that once, the wave sends one release (message 6) and, when
// overlapped, sleeps until the waves ahead are out (the exiting number the
// hardware reports passes the newest one ahead, 12 + 1 as the newest is
// above this wave's number), then runs the section once per group of quads
// the mask splits off.
TEST(OrderedSection, EveryLaneRunsTheSectionWhateverTheOverlap) {
    const std::string program =
        Program("il_ps_2_0", "dcl_output_generic o0\ndcl_literal l0, 3, 5, 7, 9\nlane_id r2\nps_ordered_begin\n"
                             "iadd r0, r2.xxxx, l0\nps_ordered_end\nimul r0, r0, l0.yyyy\nmov o0, r0\n");
    const Overlap cases[] = {
        {"alone", false, 0x8421, 0, 0, ~0ull},
        {"overlapped, one group, no wait", true, 0, 14, 0, ~0ull},
        {"overlapped, the last wave ahead just out", true, 0x2, 13, 1, ~0ull},
        {"overlapped, three sleeps, scattered lanes", true, 0x2, 11, 3, 0xA5A5F00F0FF05A5Aull},
        {"overlapped, four groups", true, 0x8421, 14, 0, 0xA5A5F00F0FF05A5Aull},
        {"overlapped, every quad its own group", true, 0xFFFF, 14, 0, ~0ull},
    };
    for (const Overlap& c : cases) {
        LaneRun run;
        ASSERT_NO_FATAL_FAILURE(RunSection(program, c, &run)) << c.what;
        EXPECT_EQ(run.sleeps, c.sleeps) << c.what;
        EXPECT_EQ(run.messages, std::vector<uint32_t>{6}) << c.what;
        ExpectEachLane(run, c, [](uint32_t lane, int k) { return (lane + kL0[k]) * 5; });
    }
}

// A section in one arm of a divergent if (only lane 3 runs it), one begun
// there and ended after the join, one begun before a loop and left open (it
// runs to the function's end), one inside a loop's body and one in a called
// subroutine: each lane exports what the program computes for it.
TEST(OrderedSection, SectionsInBranchesAndLoops) {
    struct Shape {
        const char* what;
        const char* body;
        uint32_t (*want)(uint32_t lane, int component);
        const char* functions = "";
    };
    const Shape shapes[] = {
        {"in one arm: ",
         "lane_id r2\nieq r3, r2.x, l0.x\nif_logicalnz r3.x\nps_ordered_begin\niadd r0, r2.xxxx, l0\n"
         "ps_ordered_end\nelse\nmov r0, l0\nendif\n",
         [](uint32_t lane, int k) { return lane == 3 ? lane + kL0[k] : kL0[k]; }},
        {"open before a loop: ",
         "lane_id r2\nmov r0, r2.xxxx\nps_ordered_begin\nwhileloop\niadd r0, r0, l0\nige r3, r0.x, l0.w\n"
         "break_logicalnz r3.x\nendloop\n",
         [](uint32_t lane, int k) { return lane >= 9 ? lane + kL0[k] : lane + kL0[k] * ((9 - lane + 2) / 3); }},
        {"inside a loop: ",
         "lane_id r2\nmov r0, r2.xxxx\nwhileloop\nps_ordered_begin\niadd r0, r0, l0\nps_ordered_end\n"
         "ige r3, r0.x, l0.w\nbreak_logicalnz r3.x\nendloop\n",
         [](uint32_t lane, int k) { return lane >= 9 ? lane + kL0[k] : lane + kL0[k] * ((9 - lane + 2) / 3); }},
        {"begun in one arm, ended after the join: ",
         "lane_id r2\nieq r3, r2.x, l0.x\nif_logicalnz r3.x\nps_ordered_begin\niadd r0, r2.xxxx, l0\nelse\n"
         "mov r0, l0\nendif\nps_ordered_end\n",
         [](uint32_t lane, int k) { return lane == 3 ? lane + kL0[k] : kL0[k]; }},
        {"in a called subroutine: ", "lane_id r2\nmov r0, r2.xxxx\ncall 1\n",
         [](uint32_t lane, int k) { return lane + kL0[k]; },
         "func 1\nps_ordered_begin\niadd r0, r0, l0\nps_ordered_end\nret\nendfunc\n"},
    };
    const Overlap cases[] = {
        {"alone", false, 0, 0, 0, ~0ull},
        {"overlapped, three sleeps, two groups, scattered lanes", true, 0x2, 11, 3, 0xA5A5F00F0FF05A5Aull},
    };
    for (const Shape& shape : shapes)
        for (const Overlap& c : cases) {
            LaneRun run;
            const std::string text = std::string("il_ps_2_0\ndcl_output_generic o0\ndcl_literal l0, 3, 5, 7, 9\n") +
                                     shape.body + "mov o0, r0\nendmain\n" + shape.functions + "end\n";
            ASSERT_NO_FATAL_FAILURE(RunSection(text, c, &run)) << shape.what << c.what;
            EXPECT_EQ(run.messages, std::vector<uint32_t>{6}) << shape.what << c.what;
            ExpectEachLane(run, c, shape.want, shape.what);
        }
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

// Global code motion keeps an instruction of the section inside it: with
// its only reader two blocks below the section, its latest block is the
// section's own block; outside the section the same instruction could go
// down to the reader.
TEST(OrderedSection, CodeMotionKeepsTheSectionsInstructionsInside) {
    for (const bool flagged : {true, false}) {
        IRTestHarness h(IRTestHarness::kChipFamily7);
        h.compiler().SetCurrentStage(kStagePixel);
        std::vector<SCBlock*> g = h.Graph(4, {{0, 1}, {1, 2}, {2, 3}});
        FuncRegion* main = MainFunction(h.cfg());
        ASSERT_NE(main, nullptr);
        main->beginMarkers.PushBack(h.Add(g[1], SCInst::Create(h.compiler(), 308)));
        main->endMarker = h.Add(g[1], SCInst::Create(h.compiler(), 308));
        SCInst* inside = h.Add(g[1], h.Def(824));
        inside->SetSrcImmed(0, 1);
        SCInst* reader = h.Add(g[3], h.Def(824));
        reader->SetSrcOperand(0, inside->GetDst(0));
        h.cfg().FindOrAddInstById(reader);
        auto* transform = static_cast<SCArdo4Transform*>(SCTargetTransform::Create(h.compiler()));
        h.compiler().SetTargetTransform(transform);
        ASSERT_TRUE(transform->PrepareOrderedRegion());
        if (!flagged) inside->flags &= ~kFlagInOrderedRegion;
        h.cfg().BuildDominators();
        Arena& arena = ir::PassArena(h.compiler());
        auto* gcm = arena.New<SC_SCCGCM>(h.compiler(), h.cfg(), arena);
        gcm->BuildDominanceInfo();
        gcm->PlaceAllEarly();
        gcm->RecordUses(reader);
        EXPECT_EQ(gcm->PlaceLate(inside), flagged ? g[1] : g[3]) << flagged;
        gcm->~SC_SCCGCM();
    }
}

} // namespace
} // namespace sc
