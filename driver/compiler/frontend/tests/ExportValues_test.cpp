#include "FrontEndHarness.h"

#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

using namespace sc;

namespace {

constexpr int32_t kTypeColour = 10;

std::string ProgramText(const char* name) {
    std::ifstream in(std::string(IL_CORPUS_DIR) + "/" + name + ".il");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Everything an instruction reads, through its linked sources.
std::set<int32_t> OpcodesReadBy(IRInst* root) {
    std::set<int32_t> opcodes;
    std::vector<IRInst*> work{root};
    std::set<IRInst*> seen;
    while (!work.empty()) {
        IRInst* inst = work.back();
        work.pop_back();
        if (!inst || !seen.insert(inst).second) continue;
        opcodes.insert(inst->Opcode());
        for (int32_t i = 1; i <= inst->OperandCount(); ++i) work.push_back(inst->GetOperandDef(i));
    }
    return opcodes;
}

// A pixel program on the front-end path keeps its colour: the write of o0
// goes to the value the colour's export carries, the export is a root of
// the dead sweep, and what the value is computed from stays through the
// sweep and the structure's simplification through translation.
TEST(ExportValues, APixelProgramKeepsItsOutputThroughTheSweep) {
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage(ProgramText("ps_blend")), 0);
    IRInst* colour = h.cfg()->Export(CFG::kColourExport);
    ASSERT_NE(colour, nullptr);
    EXPECT_TRUE(colour->Info()->Flag(1, 4) || colour->Info()->Flag(1, 5)) << "an export, not the program's move";
    EXPECT_EQ(colour->GetBlock(), h.cfg()->ExitBlock());
    EXPECT_EQ(colour->GetOperand(0)->regType, kTypeColour);
    EXPECT_EQ(WriteMaskLetters(colour->GetOperand(0)->component), "wwww");
    EXPECT_TRUE(h.cfg()->IsMarked(colour));
    // The program's own move writes the exported value, not the output.
    const std::vector<IRInst*> moves = InstructionsOf(h.cfg(), IrMovFloat);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back()->GetOperand(0)->vreg, colour->GetOperand(1)->vreg);

    EXPECT_EQ(h.compiler()->RunGuarded([&] { h.compiler()->RunFrontEndPath(); }), 0);
    EXPECT_EQ(h.compiler()->LastRefusal(), nullptr);
    EXPECT_TRUE(colour->Flags() & IRInst::kFlagLive);
    const std::set<int32_t> read = OpcodesReadBy(colour);
    for (int32_t opcode : {IrMulFloat, IrMulAddFloat, IrMaxFloat, IrMinFloat, IrFractFloat, IrAddFloat})
        EXPECT_TRUE(read.count(opcode)) << "the colour reads opcode " << opcode;
    for (int32_t opcode : {IrMulFloat, IrMulAddFloat, IrMaxFloat, IrMinFloat, IrFractFloat, IrAddFloat}) {
        const std::vector<IRInst*> kept = InstructionsOf(h.cfg(), opcode);
        ASSERT_FALSE(kept.empty()) << opcode;
        for (IRInst* inst : kept) EXPECT_TRUE(inst->Flags() & IRInst::kFlagLive) << opcode;
    }
}

// Each output register makes one export, on its first write or read; the
// export's mask gathers every component written, except the outputs of one
// fixed component, which keep the mask they were made with.
TEST(ExportValues, TheExportCarriesWhatIsWritten) {
    struct Case {
        const char* what;
        const char* body;
        CFG::ExportRecord record;
        const char* mask;
        uint64_t readSwizzle;
    };
    const Case cases[] = {
        {"one write of two components", "mov o0.xy__, v0\n", CFG::kColourExport, "wwDD", 0x03020100u},
        {"two writes", "mov o0.x___, v0\nmov o0.__z_, v0\n", CFG::kColourExport, "wDwD", 0x03020100u},
        {"read back and written again", "mov o0._y__, v0\nadd o0, o0, l0\n", CFG::kColourExport, "wwww", 0x03020100u},
        {"depth", "mov o0, v0\nmov oDepth.x___, v0.y\n", CFG::kDepthExport, "wDDD", 0u},
        {"sample mask", "mov o0, v0\nmov oMask.x___, vCoverageMask.x\n", CFG::kSampleMaskExport, "DDwD", 0u},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(LinearPixelProgram(c.body)), 0) << c.what;
        IRInst* exported = h.cfg()->Export(c.record);
        ASSERT_NE(exported, nullptr) << c.what;
        EXPECT_EQ(WriteMaskLetters(exported->GetOperand(0)->component), c.mask) << c.what;
        EXPECT_EQ(exported->GetOperand(1)->component, c.readSwizzle) << c.what;
        VRegInfo* output = exported->GetOperand(0)->vreg;
        ASSERT_NE(output, nullptr) << c.what;
        EXPECT_EQ(output->ExportInst(), exported) << c.what;
        EXPECT_EQ(output->DefinitionCount(), 1u) << c.what << ": only the export writes the output";
        // Every write and read of the output goes to the exported value.
        VRegInfo* value = exported->GetOperand(1)->vreg;
        ASSERT_NE(value, nullptr) << c.what;
        EXPECT_EQ(value, output->ValueTemp()) << c.what;
        EXPECT_TRUE(value->HasUse(exported)) << c.what;
        uint32_t exportsOfOutput = 0;
        for (IRInst* inst = h.cfg()->ExitBlock()->FirstInstruction();
             inst && inst != h.cfg()->ExitBlock()->ExitMarker(); inst = static_cast<IRInst*>(inst->next))
            exportsOfOutput += inst->GetOperand(0)->vreg == output;
        EXPECT_EQ(exportsOfOutput, 1u) << c.what;
    }
    // The sum reads what the first move wrote: the value, not the output.
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage(LinearPixelProgram("mov o0._y__, v0\nadd o0, o0, l0\n")), 0);
    const std::vector<IRInst*> sums = InstructionsOf(h.cfg(), IrAddFloat);
    ASSERT_EQ(sums.size(), 1u);
    EXPECT_EQ(sums[0]->GetOperand(1)->vreg, h.cfg()->Export(CFG::kColourExport)->GetOperand(1)->vreg);
}

} // namespace
