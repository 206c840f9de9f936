/*
 * Runs PrepareVertexInputs on a small LS program and checks which vector register each reader ends
 * up with. When the wave has no second-half threads, inputs 2 to 5 are found two registers lower,
 * so the pass branches on the second-half count, moves the lower registers in one arm and merges
 * with phis. LsProgram builds the inputs and their readers, and ReadOf turns the merged result
 * back into a short string that a case can list.
 */
#include "IRTestHarness.h"
#include "SCArdo4Transform.h"
#include "SCShaderInfo.h"
#include "SCStageDescriptor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kOpScalarIn = 320, kOpVectorIn = 297, kOpUse = 540;

// An LS half with the merged wave information and the given vector input
// registers defined in its entry, each read once in the body.
struct LsProgram {
    explicit LsProgram(const std::vector<int32_t>& inputs, bool option = true) {
        h.compiler().SetCurrentStage(0);
        descriptor.hwStageWord = SCArdo4Transform::kHwLs;
        descriptor.stageKind = 64;
        CreateShaderInfo(h.compiler(), descriptor);
        // Option 186 is the switch for the shift; it has to be set before the pass runs.
        if (option) h.compiler().SetOption(186);
        graph = h.Graph(3, {{0, 1}, {1, 2}});
        entry = graph[0];
        SCInst* waveInfo = h.Add(entry, SCInst::Create(h.compiler(), kOpScalarIn));
        waveInfo->SetDst(0, OPERAND_SCALAR_REG, 3, 4);
        h.cfg().SetMarkedSlot(SCArdo4Transform::kSlotWaveInfoLsHs, waveInfo);
        // The register number also indexes readers, so inputs must lie in 0 to 5.
        for (int32_t r : inputs) {
            SCInst* def = h.Add(entry, SCInst::Create(h.compiler(), kOpVectorIn));
            def->SetDst(0, OPERAND_VECTOR_REG, r, 4);
            SCInst* use = h.Add(graph[1], h.Def(kOpUse));
            use->SetSrcOperand(0, def->GetDst(0));
            readers[r] = use;
        }
        t = static_cast<SCArdo4Transform*>(SCTargetTransform::Create(h.compiler()));
    }

    IRTestHarness h;
    SCStageDescriptor descriptor{};
    std::vector<SCBlock*> graph;
    SCBlock* entry = nullptr;
    // Indexed by input register; null for a register the program was not given.
    SCInst* readers[6] = {};
    SCArdo4Transform* t = nullptr;
};

// The input register a source reads directly, -1 for another value.
int32_t RegisterOf(const SCInst* inst, uint32_t slot) {
    const SCOperand* op = inst->GetSrcOperand(slot);
    if (op == nullptr || op->kind != OPERAND_VECTOR_REG) return -1;
    // The sub-location is in bytes and a register has four of them: an operand at register 2 read
    // at byte 4 is register 3.
    return op->number + inst->SrcSubLoc(slot) / 4;
}

// What reader r reads on each side: "k/r" for a phi taking register k
// without second-half threads and register r otherwise; "r" when direct.
std::string ReadOf(const SCInst* reader) {
    // A shape that does not fit gives "?", which matches no case, so a wrong graph fails the
    // comparison instead of following a null pointer.
    const int32_t direct = RegisterOf(reader, 0);
    if (direct >= 0) return std::to_string(direct);
    const SCInst* phi = reader->GetSrcDefInst(0);
    if (phi == nullptr || phi->opcode != 311) return "?";
    SCBlock* join = phi->block;
    // The join of a two-armed branch has the branching block as its immediate dominator, so the
    // arms can be reached from there.
    SCBlock* header = join->Idom();
    const uint32_t fromThen = static_cast<uint32_t>(join->PredecessorIndex(header->Successor(0)));
    const SCInst* move = phi->GetSrcDefInst(fromThen);
    if (move == nullptr || move->opcode != 824) return "?";
    // The phi has two sources, so 1 - fromThen is the other side. That side reads its register
    // directly, while the first arm goes through a move.
    return std::to_string(RegisterOf(move, 0)) + "/" + std::to_string(RegisterOf(phi, 1 - fromThen));
}

TEST(LsInputShift, InputsTwoToFiveReadTwoRegistersLowerWithoutSecondHalfThreads) {
    struct Case {
        const char* name;
        std::vector<int32_t> inputs;
        std::vector<std::string> reads; // of the inputs, in order
        // Instructions in the first arm: one for input 3, plus one for each of 2, 4 and 5 that is
        // given. All six inputs make 4, input 4 alone makes 2.
        uint32_t moves;
    } cases[] = {
        // Input 3 is shifted even when nothing reads it.
        {"none of 2, 4, 5", {0, 1}, {"0", "1"}, 1},
        {"input 3 only", {3}, {"1/3"}, 1},
        {"every input", {0, 1, 2, 3, 4, 5}, {"0", "1", "0/2", "1/3", "2/4", "3/5"}, 4},
        {"input 4 without 2", {4}, {"2/4"}, 2},
        {"input 5 alone", {5}, {"3/5"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LsProgram p(c.inputs);
        p.t->PrepareVertexInputs();
        EXPECT_EQ(p.h.cfg().Verify(), "");
        for (size_t i = 0; i < c.inputs.size(); ++i) EXPECT_EQ(ReadOf(p.readers[c.inputs[i]]), c.reads[i]);

        // The branch on the second-half count being zero.
        SCBlock* header = nullptr;
        for (SCBlock* b = p.h.cfg().FirstBlock(); b != nullptr; b = b->NextBlock())
            if (b->LastInst() != nullptr && b->LastInst()->opcode == 291) header = b;
        ASSERT_NE(header, nullptr);
        SCInst* branch = header->LastInst();
        // Condition 1 tests for equality, so the first arm, the one with the moves, runs when the
        // count is zero.
        EXPECT_EQ(branch->GetCondition(), 1u);
        EXPECT_EQ(branch->GetSrcOperand(1)->payload, 0u);
        SCInst* count = branch->GetSrcDefInst(0);
        ASSERT_NE(count, nullptr);
        EXPECT_EQ(count->opcode, 351u);
        // The field is bits 8 to 15 of the wave information: shift 8 in the low bits, width 8 from
        // bit 16 up.
        EXPECT_EQ(count->GetSrcOperand(1)->payload, 0x80008u);
        EXPECT_EQ(header->Successor(0)->InstCount(), c.moves);
        // Input 1 and 3 are defined whatever the shader read.
        int32_t offset = 0;
        // Shifted input 3 takes its value from register 1, so both are needed even in the case
        // that is given input 4 alone.
        EXPECT_NE(p.t->FindInputDeclCovering(1, 1, false, &offset), nullptr);
        EXPECT_NE(p.t->FindInputDeclCovering(3, 1, false, &offset), nullptr);
    }
}

TEST(LsInputShift, OnlyAnLsHalfUnderTheSwitchIsTouched) {
    struct Case {
        const char* name;
        bool option;
        uint32_t hwStage;
    } cases[] = {{"switch off", false, SCArdo4Transform::kHwLs}, {"an ES half", true, SCArdo4Transform::kHwEs}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LsProgram p({0, 3}, c.option);
        // Changed after construction, so the pass has to read the stage from the descriptor when
        // it runs. Input 3 would be shifted here if the pass did act.
        p.descriptor.hwStageWord = c.hwStage;
        const std::string before = DumpIR(p.h.cfg());
        p.t->PrepareVertexInputs();
        EXPECT_EQ(DumpIR(p.h.cfg()), before);
    }
}

} // namespace
