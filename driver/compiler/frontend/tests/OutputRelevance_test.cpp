#include "FrontEndHarness.h"

#include "frontend/IROpcodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr int32_t kTypeEP = 6;

bool Relevant(const IRInst* inst) { return (inst->Flags() & IRInst::kFlagOutputRelevant) != 0; }
bool Relevant(const Block* block) { return (block->Flags() & Block::kFlagOutputRelevant) != 0; }

// The stage graph of a vertex program; `Find` names its instructions by
// opcode and order so a test can link them as the SSA construction would.
struct Graph {
    explicit Graph(const std::string& body) {
        code = h.BuildStage("il_vs_2_0\ndcl_input_position v0\ndcl_output_position o0\n" + body + "endmain\nend\n");
    }
    std::vector<IRInst*> All(int32_t opcode) const {
        std::vector<IRInst*> out;
        for (Block* b = h.cfg()->FirstBlock(); b; b = h.cfg()->NextBlock(b))
            for (IRInst* i = b->FirstInstruction(); i && i != b->ExitMarker(); i = static_cast<IRInst*>(i->next))
                if (i->Opcode() == opcode) out.push_back(i);
        return out;
    }
    // The position's export: the write of o0 goes to the value it exports.
    IRInst* PositionWrite() const {
        IRInst* exported = h.cfg()->Export(CFG::kPositionExport);
        return exported && exported->GetOperand(0)->regType == kTypeEP ? exported : nullptr;
    }
    void Mark() {
        h.cfg()->ComputeDominators();
        h.cfg()->MarkOutputRelevant();
    }
    mutable FrontEndHarness h;
    int32_t code;
};

// The position's value comes from the then arm of an if: the arm's move,
// the arm itself and the condition that decides it are marked; the else
// arm's move is not.
TEST(OutputRelevance, AValueFromAnIfArmMarksTheArmAndItsCondition) {
    Graph g("mov r0, v0\nif_logicalnz r0.x\nmov r1, v0\nelse\nmov r1, r0\nendif\nmov o0, r1\n");
    ASSERT_EQ(g.code, 0);
    IRInst* position = g.PositionWrite();
    ASSERT_NE(position, nullptr);
    std::vector<IRInst*> moves = g.All(IrMovFloat);
    IRInst* thenMove = nullptr;
    IRInst* elseMove = nullptr;
    for (IRInst* mov : moves)
        if (mov->GetOperand(0)->regType == 0 && mov->GetOperand(0)->regNum == 1) (thenMove ? elseMove : thenMove) = mov;
    ASSERT_TRUE(thenMove && elseMove);
    position->AttachOperandValue(1, thenMove, g.h.compiler());
    g.h.cfg()->MarkInst(position);
    g.Mark();
    EXPECT_TRUE(Relevant(position));
    EXPECT_TRUE(Relevant(thenMove));
    EXPECT_FALSE(Relevant(elseMove));
    EXPECT_TRUE(Relevant(thenMove->GetBlock()));
    EXPECT_FALSE(Relevant(elseMove->GetBlock()));
    Block* header = thenMove->GetBlock();
    while (header && !header->IsIfHeader()) header = header->Predecessor(0);
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(Relevant(header->Condition()));
}

// A loop whose body computes the position marks the loop control and its
// break blocks, and through a break's if the condition that leads to it.
TEST(OutputRelevance, ALoopBodyMarksTheLoopControlAndItsBreaks) {
    Graph g("mov r0, v0\nwhileloop\nbreakc_relop(ge) r0.x, v0.y\nadd r0, r0, v0\nendloop\nmov o0, r0\n");
    ASSERT_EQ(g.code, 0);
    IRInst* position = g.PositionWrite();
    std::vector<IRInst*> adds = g.All(IrAddFloat);
    ASSERT_TRUE(position && adds.size() == 1u);
    position->AttachOperandValue(1, adds[0], g.h.compiler());
    g.h.cfg()->MarkInst(position);
    g.Mark();
    EXPECT_TRUE(Relevant(adds[0]));
    Block* loop = nullptr;
    std::vector<Block*> breaks;
    for (Block* b = g.h.cfg()->FirstBlock(); b; b = g.h.cfg()->NextBlock(b)) {
        if (b->IsLoopHeader()) loop = b;
        if (b->IsBreak()) breaks.push_back(b);
    }
    ASSERT_NE(loop, nullptr);
    ASSERT_FALSE(breaks.empty());
    // The expansion's whileloop has no control instruction of its own.
    if (loop->LoopControl()) EXPECT_TRUE(Relevant(loop->LoopControl()));
    for (Block* brk : breaks) {
        EXPECT_TRUE(Relevant(brk));
        Block* guard = brk->FindControllingHeader();
        if (guard && guard->IsIfHeader()) EXPECT_TRUE(Relevant(guard->Condition()));
    }
}

// A program that writes no position still exports the default one: that
// export is the only root, and nothing the program computes is marked; a
// position write is a root whose sources are marked, and a block that runs
// on every path is never queued.
TEST(OutputRelevance, RootsAndAlwaysExecutedBlocks) {
    {
        Graph g("mov r0, v0\nadd r1, r0, r0\n");
        ASSERT_EQ(g.code, 0);
        IRInst* position = g.PositionWrite();
        ASSERT_NE(position, nullptr);
        g.Mark();
        EXPECT_TRUE(Relevant(position));
        for (Block* b = g.h.cfg()->FirstBlock(); b; b = g.h.cfg()->NextBlock(b)) {
            if (b != position->GetBlock()) EXPECT_FALSE(Relevant(b));
            for (IRInst* i = b->FirstInstruction(); i && i != b->ExitMarker(); i = static_cast<IRInst*>(i->next))
                if (i != position) EXPECT_FALSE(Relevant(i)) << "only the default position is a root";
        }
    }
    Graph g("mov r0, v0\nmov o0, r0\n");
    ASSERT_EQ(g.code, 0);
    IRInst* position = g.PositionWrite();
    IRInst* copy = g.All(IrMovFloat)[0];
    ASSERT_NE(copy, position);
    position->AttachOperandValue(1, copy, g.h.compiler());
    g.h.cfg()->MarkInst(position);
    Block* body = position->GetBlock();
    body->SetFlags(Block::kFlagAlwaysExecuted);
    g.Mark();
    EXPECT_TRUE(Relevant(copy));
    EXPECT_FALSE(Relevant(body)) << "runs on every path";
}

// An instruction in an any-block passes the mark to its sources but does
// not queue its block: an any-block has no controlling condition.
TEST(OutputRelevance, AnyBlocksPassTheMarkOnButAreNotQueued) {
    Graph g("mov r0, v0\nmov o0, r0\n");
    ASSERT_EQ(g.code, 0);
    IRInst* position = g.PositionWrite();
    IRInst* copy = g.All(IrMovFloat)[0];
    CFG* cfg = g.h.cfg();
    Block* any = Block::Create(Block::Kind::kAny, cfg, g.h.compiler());
    cfg->InsertBlockAfter(cfg->EntryBlock(), any);
    IRInst* inner = IRInst::Create(IrMovFloat, g.h.compiler(), false);
    inner->SetOperandRegister(0, 9, 0, g.h.compiler());
    inner->AttachOperandValue(1, copy, g.h.compiler());
    inner->SetOperandCount(1);
    any->Append(inner);
    position->AttachOperandValue(1, inner, g.h.compiler());
    g.h.cfg()->MarkInst(position);
    g.Mark();
    EXPECT_TRUE(Relevant(inner));
    EXPECT_TRUE(Relevant(copy)) << "through the any-block's instruction";
    EXPECT_FALSE(Relevant(any));
}

} // namespace
