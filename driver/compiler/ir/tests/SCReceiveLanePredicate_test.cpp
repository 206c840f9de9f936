/*
 * Turns the predicate and the lane mask of a receive-lane instruction into an explicit select
 * between its result and the value to keep. The fixture builds one block and runs the three steps
 * in order: build a mask from the predicate, combine it with the instruction's own mask, then
 * apply the select. A mask instruction and a reference to the mask operand carry the state from
 * step to step, and either may stay unset.
 */
#include "IRTestHarness.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

constexpr uint32_t kReceiveLane = 924;

// One block: the operands, the receive-lane instruction and a reader of its
// result.
struct ReceiveLaneFixture {
    explicit ReceiveLaneFixture(bool withMask) {
        block = h.Graph(1, {})[0];
        // The order of creation fixes the names in the expected texts: t0, t1, t2 and m0 for the
        // sources, t3 for the instruction's result and t4 for the reader's.
        SCInst* a = h.Add(block, h.Def(539));
        SCInst* predicate = h.Add(block, h.Def(539));
        SCInst* keep = h.Add(block, h.Def(539));
        SCInst* mask = h.Add(block, h.Def(539, OPERAND_LANE_MASK_TEMP, 8));
        inst = h.Add(block, h.Def(kReceiveLane));
        inst->SetSrcOperand(0, a->GetDst(0));
        inst->SetSrcOperand(1, predicate->GetDst(0));
        inst->SetSrcOperand(2, keep->GetDst(0));
        if (withMask)
            inst->SetSrcOperand(3, mask->GetDst(0));
        else
            inst->SetSrcImmed(3, 0);
        reader = h.Add(block, h.Def(539));
        reader->SetSrcOperand(0, inst->GetDst(0));
    }
    // The callers' order.
    void Predicate() {
        auto* lane = static_cast<SCInstVectorOp3ReceiveLane*>(inst);
        // A nonzero mode means the predicate takes no part, so no mask instruction is built and
        // the later steps receive null.
        SCInst* maskInst = lane->receiveLaneMode ? nullptr : inst->BuildPredicateMask(h.compiler());
        SCInst::PredicateMaskRef ref;
        const SCOperand* m = inst->GetSrcOperand(3);
        // An immediate 0 in slot 3 stands for no mask. The reference then stays as constructed,
        // and the select has only the predicate's mask to go by.
        if (!(m->IsImmediate() && m->payload == 0)) inst->CombinePredicateMask(h.compiler(), maskInst, ref);
        inst->ApplyPredicateSelect(h.compiler(), maskInst, ref);
    }
    std::string Body() {
        std::string text;
        for (SCInst* i = inst->block->FirstInst(); i != nullptr; i = i->NextInBlock())
            if (i->opcode != 539 || i == reader) text += DumpInst(*i) + "\n";
        return text;
    }
    IRTestHarness h;
    SCBlock* block;
    SCInst* inst;
    SCInst* reader;
};

TEST(ReceiveLanePredicateTest, PredicateAndMaskBecomeInstructionsAndASelect) {
    struct Case {
        const char* what;
        bool withMask;
        uint8_t mode;
        const char* body;
    };
    const Case cases[] = {
        {"predicate and mask", true, 0,
         "m1, t5 = op303 t1\n"
         "m2 = op68 m0, m1\n"
         "t6 = op924 t0, t1, t2, m0\n"
         "t3 = op609 t6, t2, m2\n"
         "t4 = op539 t3\n"},
        // The instruction's own mask is the only condition.
        {"mask alone", true, 1,
         "t5 = op924 t0, t1, t2, m0\n"
         "t3 = op609 t5, t2, m0\n"
         "t4 = op539 t3\n"},
        // Without a mask the predicate's mask decides, the operands of the
        // select the other way round.
        {"predicate alone", false, 0,
         "m1, t5 = op303 t1\n"
         "t6 = op924 t0, t1, t2, #0x0\n"
         "t3 = op609 t2, t6, m1\n"
         "t4 = op539 t3\n"},
    };
    for (const Case& c : cases) {
        ReceiveLaneFixture f(c.withMask);
        static_cast<SCInstVectorOp3ReceiveLane*>(f.inst)->receiveLaneMode = c.mode;
        // Taken before the rewrite, because the operand itself passes to the select while the
        // instruction gets a new destination. The reader can then stay as it is.
        SCOperand* result = f.inst->GetDst(0);
        f.Predicate();
        EXPECT_EQ(f.Body(), c.body) << c.what;
        EXPECT_EQ(f.reader->GetSrcOperand(0), result) << c.what;
        EXPECT_EQ(result->Definer()->opcode, 609u) << c.what << ": the select defines the old result";
        EXPECT_EQ(f.inst->GetDst(0)->size, 4) << c.what;
        EXPECT_EQ(f.h.cfg().Verify(), "") << c.what;
    }
}

TEST(ReceiveLanePredicateTest, CombineWithoutAMaskInstructionOnlyFillsTheReference) {
    ReceiveLaneFixture f(true);
    // Slot 3 now reads only the upper four bytes of the 8-byte mask, so the reference has to
    // report size 4 at offset 4 and not the whole operand.
    f.inst->SetSrcOperandSub(3, f.inst->GetSrcOperand(3), 4, 4, f.h.compiler(), 0);
    const std::string before = DumpIR(f.h.cfg());
    SCInst::PredicateMaskRef ref;
    f.inst->CombinePredicateMask(f.h.compiler(), nullptr, ref);
    // With no mask instruction there is nothing to combine with, so the code must come out
    // unchanged.
    EXPECT_EQ(DumpIR(f.h.cfg()), before);
    EXPECT_EQ(ref.operand, f.inst->GetSrcOperand(3));
    EXPECT_EQ(ref.size, 4);
    EXPECT_EQ(ref.offset, 4);
}

} // namespace
