/*
 * Checks when an instruction counts as writing or reading M0, through WritesM0 and ReadsM0. A
 * table runs one destination and one source of various kinds through both queries, and a second
 * test puts M0 in later operand slots. Source operands come from a helper that hands out the
 * destination of a separate defining instruction.
 */
#include "IRTestHarness.h"
#include "SCInst.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

// An operand of the kind, as the destination of an instruction that defines it.
SCOperand* OperandOfKind(IRTestHarness& h, uint32_t kind) {
    // This instruction joins no block; it exists so that its destination can serve as another
    // instruction's source.
    SCInst* def = SCInst::Create(h.compiler(), 824);
    def->SetDst(0, kind, 0, 4);
    return def->GetDst(0);
}

struct M0Case {
    const char* name;
    uint32_t dstKind; // OPERAND_NONE: no destination
    uint32_t srcKind; // OPERAND_NONE: no source
    bool writes;
    bool reads;
};

TEST(SCInstM0, BothM0KindsCountOnTheirSideOnly) {
    const M0Case cases[] = {
        {"no operands", OPERAND_NONE, OPERAND_NONE, false, false},
        {"M0 destination", OPERAND_M0, OPERAND_SCALAR_REG, true, false},
        {"M0-class destination", OPERAND_KIND_12, OPERAND_NONE, true, false},
        {"M0 source", OPERAND_SCALAR_REG, OPERAND_M0, false, true},
        {"M0-class source", OPERAND_NONE, OPERAND_KIND_12, false, true},
        {"scalar registers only", OPERAND_SCALAR_REG, OPERAND_SCALAR_REG, false, false},
        {"EXEC beside M0's code", OPERAND_EXEC, OPERAND_EXEC, false, false},
    };
    IRTestHarness h;
    for (const M0Case& c : cases) {
        SCInst* inst = SCInst::Create(h.compiler(), 824);
        // OPERAND_NONE leaves the slot unset, so the first row asks both queries of an instruction
        // without operands.
        if (c.dstKind != OPERAND_NONE) inst->SetDst(0, c.dstKind, 0, 4);
        if (c.srcKind != OPERAND_NONE) inst->SetSrcOperand(0, OperandOfKind(h, c.srcKind));
        EXPECT_EQ(inst->WritesM0(), c.writes) << c.name;
        EXPECT_EQ(inst->ReadsM0(), c.reads) << c.name;
    }
}

TEST(SCInstM0, SecondDestinationOrLaterSourceIsSeen) {
    IRTestHarness h;
    SCInst* inst = SCInst::Create(h.compiler(), 824);
    // Slot 0 on both sides holds something other than M0, so a query that stopped at the first
    // operand would answer false.
    inst->SetDst(0, OPERAND_VECTOR_REG, 0, 4);
    inst->SetDst(1, OPERAND_M0, 0, 4);
    inst->SetSrcImmed(0, 1);
    inst->SetSrcOperand(1, OperandOfKind(h, OPERAND_M0));
    EXPECT_TRUE(inst->WritesM0());
    EXPECT_TRUE(inst->ReadsM0());
}

} // namespace
} // namespace sc
