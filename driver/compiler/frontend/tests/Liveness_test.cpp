#include "FrontEndHarness.h"

#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"
#include "support/BitVector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr int32_t kTypeR = 0;

struct Program {
    explicit Program(const std::string& body) {
        code = h.BuildStage("il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n" + body +
                            "endmain\nend\n");
    }
    // Whether temporary r`n` is in `set`.
    bool Has(BitVector* set, int32_t n) {
        VRegInfo* reg = h.cfg()->FindVReg(kTypeR, n);
        if (!reg || !set) return false;
        return static_cast<uint64_t>(reg->Id()) < set->BitCount() && set->Test(static_cast<uint64_t>(reg->Id()));
    }
    Block* First(bool (Block::*is)() const) {
        for (Block* b = h.cfg()->FirstBlock(); b; b = h.cfg()->NextBlock(b))
            if ((b->*is)()) return b;
        return nullptr;
    }
    FrontEndHarness h;
    int32_t code;
};

// A block that reads a temporary before writing it has it in its use set;
// one that writes it first has it only in its def set.
TEST(Liveness, UseBeforeDefinition) {
    Program p("mov r0, v0\nadd r1, r0, r0\nmov r0, r1\nmov r2, r3\nmov o0, r0\n");
    ASSERT_EQ(p.code, 0);
    p.h.cfg()->ComputeLiveness();
    Block* body = p.h.cfg()->EntryBlock()->Successor(0);
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(p.Has(body->UseSet(), 3)) << "r3 is read and never written";
    EXPECT_FALSE(p.Has(body->UseSet(), 0)) << "r0 is written before its read";
    EXPECT_FALSE(p.Has(body->UseSet(), 1));
    EXPECT_TRUE(p.Has(body->DefSet(), 0) && p.Has(body->DefSet(), 1) && p.Has(body->DefSet(), 2));
    EXPECT_TRUE(p.Has(body->LiveIn(), 3));
    EXPECT_FALSE(p.Has(body->LiveIn(), 0));
    EXPECT_FALSE(p.Has(body->LiveOut(), 0)) << "nothing after the body reads temporaries";
}

// A temporary read at the top of a loop and written in its body stays live
// across the back edge: it is live into the loop header and out of the
// loop footer. One written and read only inside the body is not live into
// the header.
TEST(Liveness, LoopKeepsItsCarriedValueLiveAcrossTheBackEdge) {
    Program p("mov r0, v0\nwhileloop\nbreakc_relop(ge) r0.x, v0.y\nmov r1, v0\nadd r0, r0, r1\nendloop\n"
              "mov o0, r0\n");
    ASSERT_EQ(p.code, 0);
    p.h.cfg()->ComputeLiveness();
    Block* header = p.First(&Block::IsLoopHeader);
    Block* footer = p.First(&Block::IsLoopFooter);
    ASSERT_TRUE(header && footer);
    EXPECT_TRUE(p.Has(header->LiveIn(), 0));
    EXPECT_TRUE(p.Has(footer->LiveOut(), 0));
    EXPECT_FALSE(p.Has(header->LiveIn(), 1));
    EXPECT_FALSE(p.Has(p.h.cfg()->EntryBlock()->LiveIn(), 0)) << "r0 is written before the loop";
}

// By instruction number: a value read before the block defines it is in
// `use`, one the block defines first is not; values that are no register
// value (an export's) take no part.
TEST(Liveness, UseAndDefByInstructionNumber) {
    FrontEndHarness h;
    CFG* cfg = h.cfg();
    Block* before = cfg->NewBlockAfter(cfg->EntryBlock());
    Block* block = cfg->NewBlockAfter(before);
    auto make = [&](int32_t opcode, int32_t number, Block* in, std::vector<IRInst*> sources) {
        IRInst* inst = IRInst::Create(opcode, h.compiler(), false);
        inst->SetOperandRegister(0, number, kTypeR, h.compiler());
        for (size_t i = 0; i < sources.size(); ++i)
            inst->AttachOperandValue(static_cast<int32_t>(i + 1), sources[i], h.compiler());
        inst->SetOperandCount(static_cast<int32_t>(sources.size()));
        in->Append(inst);
        return inst;
    };
    IRInst* outside = make(IrMovFloat, 1, before, {});
    IRInst* local = make(IrMovFloat, 2, block, {outside});
    IRInst* sum = make(IrAddFloat, 3, block, {local, outside});
    block->ComputeUseDefByNumber();
    auto has = [](BitVector* set, const IRInst* inst) { return set->Test(static_cast<uint64_t>(inst->Number())) != 0; };
    EXPECT_TRUE(has(block->UseSet(), outside));
    EXPECT_FALSE(has(block->UseSet(), local)) << "defined in the block before its read";
    EXPECT_TRUE(has(block->DefSet(), local) && has(block->DefSet(), sum));
    EXPECT_FALSE(has(block->DefSet(), outside));
}

} // namespace
