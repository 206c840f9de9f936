#include "TranslationHarness.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace sc;

namespace {

// How many instructions of each memory opcode the stage's machine graph
// holds after its expansion (and, on the front-end path, its translation):
// the layout loads, the data-share dwords, the off-chip
// loads.
std::map<uint32_t, int> MemoryInstructionCounts(SCCFG* cfg) {
    std::map<uint32_t, int> counts;
    for (SCBlock* block = cfg ? cfg->FirstBlock() : nullptr; block; block = block->NextBlock())
        for (SCInst* inst = block->FirstInst(); inst; inst = inst->NextInBlock())
            if (inst->opcode == 113 || inst->opcode == 371 || inst->opcode == 519) ++counts[inst->opcode];
    return counts;
}

// A domain stage's reads of its patch's control points and constants on the
// front-end path: the layout elements the addresses start from (the
// compiler's own buffer), then four data-share dwords combined per element
// where the patch stays on chip (chip 11) or one off-chip load (the newest
// family), each element read once, as on the direct path. The code words
// differ in order only: the direct path makes the patch's addresses in the
// entry block, the front end at the start of the program's body.
TEST(PatchReadTranslation, CorpusPatchReadsTranslateToTheDirectPathsReads) {
    const std::string text = CorpusProgramText("ds_patch_reads");
    ASSERT_FALSE(text.empty());
    for (uint32_t chip : {11u, 16u}) {
        SCOPED_TRACE(chip);
        StageRun direct(text, chip, false);
        ASSERT_EQ(direct.compiler->RunGuarded([&] { direct.compiler->ExpandStage(&direct.input); }), 0);
        FrontEndHarness h(false, chip);
        ASSERT_EQ(h.BuildStage(text), 0);
        ASSERT_EQ(h.compiler()->RunGuarded([&] { h.compiler()->RunFrontEndPath(); }), 0);
        EXPECT_EQ(h.compiler()->LastRefusal(), nullptr);
        const std::map<uint32_t, int> counts = MemoryInstructionCounts(h.compiler()->MachineCFG());
        EXPECT_EQ(counts, MemoryInstructionCounts(direct.compiler->MachineCFG()));
        // Five elements: two of the layout, four control points' and one
        // patch constant's.
        EXPECT_EQ(counts.at(371), 2);
        if (chip == 11) EXPECT_EQ(counts.at(113), 4 * 5);
        if (chip == 16) EXPECT_EQ(counts.at(519), 5);
        // The whole stage compiles to code on the front-end path.
        const StageCode code = CompileToCode(
            text, chip, true, [](StageRun& run) { run.compiler->SetStageEntry(kTableVertexOutput, &run.output); });
        EXPECT_EQ(code.code, 0) << " naming " << code.construct;
        EXPECT_FALSE(code.words.empty());
    }
}

} // namespace
