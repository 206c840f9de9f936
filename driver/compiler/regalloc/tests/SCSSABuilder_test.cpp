// A variable given a second definition goes back to SSA form: each
// definition a fresh temporary, each use the definition that reaches it,
// phis where definitions meet and the variable is read.
#include "IRTestHarness.h"
#include "SCSSABuilder.h"
#include "support/PointerHashMap.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

constexpr uint32_t kMove = 824;
constexpr uint32_t kAdd = 543;
constexpr uint32_t kPhi = 311;
constexpr uint32_t kUndefined = 325;
constexpr uint32_t kOptionUndefinedIsZero = 21;

class SSABuilderTest : public ::testing::Test {
protected:
    SCInst* Move(SCBlock* b, uint32_t value) {
        SCInst* inst = h.Def(kMove);
        inst->SetSrcImmed(0, value);
        return h.Add(b, inst);
    }
    // A second definition of `of`'s variable.
    SCInst* Redefine(SCBlock* b, const SCInst* of, uint32_t value) {
        SCInst* inst = SCInst::Create(h.compiler(), kMove);
        inst->SetDst(0, of->GetDst(0)->kind, of->GetDst(0)->number, 4);
        inst->SetSrcImmed(0, value);
        return h.Add(b, inst);
    }
    SCInst* Read(SCBlock* b, SCInst* of) {
        SCInst* inst = h.Def(kAdd);
        inst->SetSrcOperand(0, of->GetDst(0));
        inst->SetSrcImmed(1, 1);
        return h.Add(b, inst);
    }
    void Build(std::initializer_list<SCInst*> defs) {
        SCSymbolTable table(h.compiler());
        for (SCInst* def : defs) table.AddDefinition(def, 0);
        SCSSABuilder(h.cfg(), table).Build();
    }

    IRTestHarness h;
};

TEST_F(SSABuilderTest, StraightLineDefinitionsTakeFreshNumbersAndNoPhi) {
    SCBlock* b = h.Graph(1, {})[0];
    SCInst* first = Move(b, 1);
    SCInst* early = Read(b, first);
    SCInst* second = Redefine(b, first, 2);
    SCInst* late = Read(b, first);
    // Reads and writes the variable: it reads the definition before it.
    SCInst* both = SCInst::Create(h.compiler(), kAdd);
    both->SetDst(0, first->GetDst(0)->kind, first->GetDst(0)->number, 4);
    both->SetSrcOperand(0, first->GetDst(0));
    both->SetSrcImmed(1, 1);
    h.Add(b, both);
    Build({first, second, both});
    EXPECT_NE(first->GetDst(0)->number, second->GetDst(0)->number);
    EXPECT_EQ(early->GetSrcOperand(0), first->GetDst(0));
    EXPECT_EQ(late->GetSrcOperand(0), second->GetDst(0));
    EXPECT_EQ(both->GetSrcOperand(0), second->GetDst(0));
    for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) EXPECT_NE(inst->opcode, kPhi);
}

// Definitions in both arms meet at the join in one phi, a source per
// predecessor in predecessor order; the read after it reads the phi.
TEST_F(SSABuilderTest, ArmsMeetInOnePhi) {
    std::vector<SCBlock*> g = h.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
    SCInst* left = Move(g[1], 1);
    SCInst* right = Redefine(g[2], left, 2);
    SCInst* after = Read(g[3], left);
    Build({left, right});
    SCInst* phi = g[3]->FirstInst();
    ASSERT_EQ(phi->opcode, kPhi);
    EXPECT_EQ(phi->NextInBlock(), after);
    EXPECT_EQ(after->GetSrcOperand(0), phi->GetDst(0));
    const SCOperand* fromLeft = g[3]->PredecessorIndex(g[1]) == 0 ? phi->GetSrcOperand(0) : phi->GetSrcOperand(1);
    const SCOperand* fromRight = g[3]->PredecessorIndex(g[1]) == 0 ? phi->GetSrcOperand(1) : phi->GetSrcOperand(0);
    EXPECT_EQ(fromLeft, left->GetDst(0));
    EXPECT_EQ(fromRight, right->GetDst(0));
}

// A loop header that reads the variable defined in the body gets a phi of
// the value from before the loop and the body's.
TEST_F(SSABuilderTest, ALoopHeaderReadingTheBodysDefinitionGetsAPhi) {
    std::vector<SCBlock*> g = h.Graph(4, {{0, 1}, {1, 2}, {2, 1}, {1, 3}});
    SCInst* before = Move(g[0], 1);
    SCInst* inHeader = Read(g[1], before);
    SCInst* inBody = Redefine(g[2], before, 2);
    Build({before, inBody});
    SCInst* phi = g[1]->FirstInst();
    ASSERT_EQ(phi->opcode, kPhi);
    EXPECT_EQ(inHeader->GetSrcOperand(0), phi->GetDst(0));
    const int fromEntry = g[1]->PredecessorIndex(g[0]);
    EXPECT_EQ(phi->GetSrcOperand(static_cast<uint32_t>(fromEntry)), before->GetDst(0));
    EXPECT_EQ(phi->GetSrcOperand(static_cast<uint32_t>(1 - fromEntry)), inBody->GetDst(0));
}

// A read that no definition reaches on one path reads an undefined value
// the entry block defines (a zero under the client's switch).
TEST_F(SSABuilderTest, AReadNoDefinitionReachesGetsAnEntryDefinition) {
    for (bool zero : {false, true}) {
        IRTestHarness fresh;
        if (zero) fresh.compiler().SetOption(kOptionUndefinedIsZero);
        std::vector<SCBlock*> g = fresh.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
        SCInst* one = SCInst::Create(fresh.compiler(), kMove);
        one->SetDst(0, OPERAND_VECTOR_TEMP, 40, 4);
        one->SetSrcImmed(0, 7);
        fresh.Add(g[1], one);
        SCInst* after = SCInst::Create(fresh.compiler(), kAdd);
        after->SetDst(0, OPERAND_VECTOR_TEMP, 41, 4);
        after->SetSrcOperand(0, one->GetDst(0));
        after->SetSrcImmed(1, 1);
        fresh.Add(g[3], after);
        SCSymbolTable table(fresh.compiler());
        table.AddDefinition(one, 0);
        SCSSABuilder(fresh.cfg(), table).Build();
        SCInst* entryDef = g[0]->FirstInst();
        ASSERT_NE(entryDef, nullptr);
        EXPECT_EQ(entryDef->opcode, zero ? kMove : kUndefined) << zero;
        SCInst* phi = g[3]->FirstInst();
        ASSERT_EQ(phi->opcode, kPhi);
        const int fromRight = g[3]->PredecessorIndex(g[2]);
        EXPECT_EQ(phi->GetSrcOperand(static_cast<uint32_t>(fromRight)), entryDef->GetDst(0));
    }
}

// A block copied into the other arm of an if: the copy's definition and the
// source's meet in a phi at the join, which the read after it takes.
TEST_F(SSABuilderTest, ACopiedDefinitionMeetsItsSourceInAPhi) {
    std::vector<SCBlock*> g = h.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
    h.cfg().BuildDominators();
    SCInst* def = Move(g[1], 5);
    h.cfg().FindOrAddInstById(def);
    SCInst* after = Read(g[3], def);
    Arena& arena = ir::PassArena(h.compiler());
    ArenaVector<SCBlock*> sources(&arena);
    sources.PushBack(g[1]);
    PointerHashMap blocks(&arena), values(&arena);
    h.cfg().CloneBlocksAfter(sources, g[2], g[1], g[1], blocks, values);
    SCBlock* copy = blocks.Lookup<SCBlock>(g[1]);
    ASSERT_NE(copy, nullptr);
    SCOperand* copied = values.Lookup<SCOperand>(def->GetDst(0));
    ASSERT_NE(copied, nullptr);
    ArenaVector<SCOperand*> operands(&arena);
    operands.PushBack(def->GetDst(0));
    RelinkSymbolsForCopies(h.cfg(), operands, values);
    SCInst* phi = g[3]->FirstInst();
    ASSERT_EQ(phi->opcode, kPhi);
    EXPECT_EQ(after->GetSrcOperand(0), phi->GetDst(0));
    const int fromSource = g[3]->PredecessorIndex(g[1]);
    const int fromCopy = g[3]->PredecessorIndex(copy);
    ASSERT_GE(fromSource, 0);
    ASSERT_GE(fromCopy, 0);
    EXPECT_EQ(phi->GetSrcOperand(static_cast<uint32_t>(fromSource)), def->GetDst(0));
    EXPECT_EQ(phi->GetSrcOperand(static_cast<uint32_t>(fromCopy)), copy->FirstInst()->GetDst(0));
}

} // namespace
} // namespace sc
