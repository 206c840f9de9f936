#include "TranslationHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sc;

namespace {

void TakeHullCode(StageRun& run) { run.compiler->SetStageEntry(kTableHullOutput, &run.output); }

// What a hull stage's compile leaves for the driver and in its memory
// instructions: its record's layout and the data-share stores (whether each
// reads the limit in M0), fences and barriers of the machine graph, in
// order. (Which component a store takes differs where the front end folds a
// copy into it.)
struct HullStage {
    int32_t code = -1;
    bool words = false;
    uint32_t cpStride = 0, numThreadsPerPatch = 0, numInputCP = 0, numOutputCP = 0, numPatchConst = 0;
    std::vector<std::string> memory;
};

HullStage CompileHull(const std::string& text, uint32_t chip, bool frontEnd, bool bankOption) {
    HullStage result;
    StageRun run(text, chip, frontEnd);
    TakeHullCode(run);
    if (bankOption) run.compiler->SetOption(81);
    result.code = run.compiler->RunGuarded([&] {
        run.compiler->ExpandStage(&run.input);
        if (frontEnd) run.compiler->RunFrontEndPath();
        SCCFG* cfg = run.compiler->MachineCFG();
        for (SCBlock* block = cfg->FirstBlock(); block; block = block->NextBlock())
            for (SCInst* inst = block->FirstInst(); inst; inst = inst->NextInBlock()) {
                if (inst->opcode == 135)
                    result.memory.push_back(inst->GetSrcOperand(2)->IsImmediate() ? "store" : "store m0");
                if (inst->opcode == 279) result.memory.push_back(block == cfg->LastBlock() ? "fence at exit" : "fence");
                if (inst->opcode == 344) result.memory.push_back("barrier");
            }
        run.compiler->FinishStage(&run.input);
    });
    result.words = run.output.programCode != nullptr && run.output.codeLenInByte != 0;
    result.cpStride = run.output.cpStride;
    result.numThreadsPerPatch = run.output.numThreadsPerPatch;
    result.numInputCP = run.output.numInputCP;
    result.numOutputCP = run.output.numOutputCP;
    result.numPatchConst = run.output.numPatchConst;
    return result;
}

// A hull program of a control-point phase alone (no phase change, so no
// barrier between phases).
std::string HullProgram(const std::string& declarations, const std::string& controlPoints) {
    return "il_hs_2_0\n" + declarations + "hs_cp_phase\n" + controlPoints + "endphase\nendmain\nend\n";
}

// Where the patch data stays in the data share (two older families without
// an off-chip mode), a control point's outputs are the direct path's
// data-share stores, one per written component at its output's place, and
// the fence at the end; the stage's record takes the same layout (16 bytes
// per output register up to the highest written, 4 more under option 81).
// The code differs by design: the front end makes the layout values at the
// program's start, not in the entry block.
TEST(HullStageTranslation, ControlPointOutputsGoToTheDataShareAsOnTheDirectPath) {
    const std::string literal = "dcl_literal l0, 0x3F800000, 0x40000000, 0x40400000, 0x40800000\n";
    const std::string programs[] = {
        CorpusProgramText("hs_constant"),
        HullProgram("dcl_num_ocp 3\n" + literal, "mov o0, l0\nmov o2.x_z_, vOutputControlPointID.xxxx\n"),
        HullProgram("dcl_num_ocp 2\n" + literal, "add o1._y_w, l0, l0\n"),
        HullProgram("dcl_num_ocp 4\n" + literal, "mov o3, l0.wzyx\n"),
    };
    for (const std::string& program : programs)
        for (uint32_t chip : {11u, 14u})
            for (bool banks : {false, true}) {
                SCOPED_TRACE(program + " on " + std::to_string(chip) + (banks ? " with option 81" : ""));
                const HullStage direct = CompileHull(program, chip, false, banks);
                const HullStage frontEnd = CompileHull(program, chip, true, banks);
                ASSERT_EQ(direct.code, 0);
                ASSERT_EQ(frontEnd.code, 0);
                EXPECT_TRUE(direct.words && frontEnd.words);
                EXPECT_EQ(frontEnd.memory, direct.memory);
                EXPECT_FALSE(frontEnd.memory.empty());
                EXPECT_EQ(frontEnd.cpStride, direct.cpStride);
                EXPECT_EQ(frontEnd.numThreadsPerPatch, direct.numThreadsPerPatch);
                EXPECT_EQ(frontEnd.numInputCP, direct.numInputCP);
                EXPECT_EQ(frontEnd.numOutputCP, direct.numOutputCP);
                EXPECT_EQ(frontEnd.numPatchConst, direct.numPatchConst);
            }
}

// What the front-end path does not carry yet ends the compile by name with
// no code: the patch constants of a fork phase (their declaration too), an
// output read back, the
// off-chip modes (the newest family's patch data always is), and the
// barrier where the threads of a patch meet between phases.
TEST(HullStageTranslation, WhatIsNotCarriedYetIsRefused) {
    const std::string forkOutput = "il_hs_2_0\nhs_fork_phase 1\nmov o0, r0\nendphase\nendmain\nend\n";
    const std::string forkDeclared = "il_hs_2_0\nhs_fork_phase 1\ndcl_output o0\nmov r1, r0\nendphase\nendmain\nend\n";
    const std::string readBack = HullProgram("", "mov o0, r0\nadd o1, o0, r0\n");
    for (const std::string& text : {forkOutput, forkDeclared, readBack, CorpusProgramText("hs_fork_rounds")})
        ExpectRefusedByName(text, 11, "front-end translation", TakeHullCode);
    ExpectRefusedByName(CorpusProgramText("hs_constant"), 16, "front-end translation", TakeHullCode);
}

} // namespace
