/*
 * Checks the general builders, which take the opcode from the caller and differ in how sources and
 * destination are described. Sources may be an instruction, a copy of another instruction's slot,
 * or a binding that names its slot; the destination may be a new temporary, a template or an
 * existing operand. The tests follow the numbering of ids and temporaries across builds, then the
 * slots, modifier bits and float modes. The last one checks that an opcode without a class ends
 * the compile with an error code.
 */
#include "IRTestHarness.h"
#include "SCInstBuilders.h"
#include "SCInstVectorAlu.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

class Builders : public ::testing::Test {
protected:
    Builders() : block(h.Graph(1, {})[0]) {}
    // Linked into the block with the immediate 1 in slot 0; tests that copy this slot expect #0x1.
    SCInst* Value() {
        SCInst* inst = h.Add(block, h.Def(824));
        inst->SetSrcImmed(0, 1);
        return inst;
    }
    MachineSession& c() { return h.compiler(); }

    // Has to precede the block pointer, which is initialised from it in the constructor.
    IRTestHarness h;
    SCBlock* block;
};

TEST_F(Builders, IdsAndTemporaryNumbersAdvanceInBuildOrderPerKind) {
    SCInst* x = Value();
    SCInst* a = BuildVectorOp2(c(), 545, 1, x, x);
    SCInst* b = BuildVectorOp2(c(), 545, 1, a, x);
    SCInst* s = BuildScalarOp1Imm(c(), 922, 1, 7);
    // Asks for 2 dwords in a lane-mask build and takes both vector results as sources.
    SCInst* m = BuildMaskOp2(c(), 604, 2, a, b);
    SCInst* v = BuildVectorOp1(c(), 824, 4, b);
    // Ids run through one sequence for all kinds, while each kind of temporary has its own
    // numbers. So v has the id after m, yet its register number follows b: t3 after t2.
    EXPECT_EQ(b->id, a->id + 1);
    EXPECT_EQ(v->id, m->id + 1);
    EXPECT_EQ(b->GetDst(0)->number, a->GetDst(0)->number + 1);
    EXPECT_EQ(v->GetDst(0)->number, b->GetDst(0)->number + 1) << "the scalar and mask builds take other counters";
    EXPECT_EQ(s->GetDst(0)->kind, OPERAND_SCALAR_TEMP);
    EXPECT_EQ(m->GetDst(0)->size, 8) << "a lane mask has the target's size whatever the dword count";
    // Four dwords of 4 bytes each.
    EXPECT_EQ(v->GetDst(0)->size, 16);
    EXPECT_FALSE(v->block != nullptr) << "builders link nothing";
    EXPECT_EQ(DumpInst(*b), "t2 = op545 t1, t0");
}

TEST_F(Builders, ZeroSlotsHoldZeroWhateverTheIgnoredArgument) {
    SCInst* x = Value();
    // The 55 is the ignored argument. Slot 0 is copied from x and shows its immediate 1; slot 1
    // must be zero.
    SCInst* cmp = BuildMaskCompareSrcZero(c(), 604, 1, SCSrcRef{0, x}, 55, kCondLess);
    EXPECT_EQ(DumpInst(*cmp), "m0 = op604 #0x1, #0x0");
    EXPECT_EQ(cmp->GetCondition(), static_cast<uint32_t>(kCondLess));
    // The template asks for number 90, so the result is t90 and no new number is chosen. The 99 is
    // ignored, and the 5 goes to slot 2.
    SCInst* t = BuildOp3SrcZeroImmTmpl(c(), 760, {OPERAND_VECTOR_TEMP, 4, 90}, SCSrcRef{0, x}, 99, 5);
    EXPECT_EQ(DumpInst(*t), "t90 = op760 #0x1, #0x0, #0x5");
}

TEST_F(Builders, SlotBindingsSetTheSlotsTheyNameInAnyOrder) {
    SCInst* x = Value();
    SCInst* y = Value();
    const SCRegTemplate mask{OPERAND_LANE_MASK_TEMP, -1, -1};
    // The instruction bound to slot 4 comes first and the immediates come as 3, 1, 2. The printout
    // must still list slots 0 to 4 in order.
    SCInst* a = BuildDppOp(c(), 549, {OPERAND_VECTOR_TEMP, 4, -1}, SCSlotInst{4, x}, SCSlotInst{0, y},
                           SCSlotImm::Of(3, 1), SCSlotImm::Of(1, 15), SCSlotImm::Of(2, 15), 2, 1, 1, 545);
    EXPECT_EQ(DumpInst(*a), "t2 = op549 t1, #0xf, #0xf, #0x1, t0");
    auto* dpp = static_cast<SCInstVectorAluDPP*>(a);
    EXPECT_EQ(dpp->dppPattern, 2u);
    EXPECT_EQ(dpp->dppDirection, 1u);
    EXPECT_EQ(dpp->dppOpcode, 545u);
    // This form has no direction argument, and the field is expected to be 0.
    SCInst* nodir = BuildDppOpNoDirection(c(), 549, {OPERAND_VECTOR_TEMP, 4, -1}, SCSlotInst{0, y}, SCSlotInst{4, x},
                                          SCSlotImm::Of(1, 15), SCSlotImm::Of(2, 15), SCSlotImm::Of(3, 1), 2, 1, 545);
    EXPECT_EQ(static_cast<SCInstVectorAluDPP*>(nodir)->dppDirection, 0u);
    // The template leaves the size open, and the lane mask comes out at 8 bytes.
    SCInst* m = BuildOp2Tmpl(c(), 604, mask, x, y);
    EXPECT_EQ(m->GetDst(0)->size, 8);
    EXPECT_EQ(m->GetDst(0)->kind, OPERAND_LANE_MASK_TEMP);
}

TEST_F(Builders, ModifierFlagsSetOnlyTheirSlotsBit) {
    SCInst* x = Value();
    // The flag travels with the value: 1 sets the absolute bit of that value's slot and 0 leaves
    // it clear.
    SCInst* on = BuildVectorOp1AbsFlag(c(), 824, 1, SCModifiedInst{x, 1});
    SCInst* off = BuildVectorOp1AbsFlag(c(), 824, 1, SCModifiedInst{x, 0});
    EXPECT_EQ(on->AsVectorAlu()->absMask, 1);
    EXPECT_EQ(off->AsVectorAlu()->absMask, 0);
    SCInst* neg = BuildVectorOp3NegFloatMode(c(), 760, 1, SCModifiedInst{x, 1}, x, x, 3);
    EXPECT_EQ(neg->AsVectorAlu()->negMask, 1);
    EXPECT_EQ(neg->AsVectorAlu()->denormMode, 3);
}

TEST_F(Builders, ClampSetsBitZeroAndKeepsTheOtherFlagBits) {
    SCInst* x = Value();
    SCOperand* target = Value()->GetDst(0);
    // Denormal mode 2, rounding mode 3 and output modifier -1 are all different, so a builder that
    // mixed up its long argument list would fail one of the checks below.
    SCInst* inst = BuildVectorOp2ToWithModifiers(c(), 545, target, SCSrcRef{0, x}, x, 1, 2, 3, 1, 0, -1);
    SCInstVectorAlu* alu = inst->AsVectorAlu();
    EXPECT_TRUE(alu->Clamp());
    EXPECT_EQ(alu->ieeeMode, 1);
    EXPECT_EQ(alu->denormMode, 2);
    EXPECT_EQ(alu->fpRoundMode, 3);
    EXPECT_EQ(alu->omod, -1);
    EXPECT_EQ(inst->GetDst(0), target);
    // No dword count is passed; the pair form itself gives the numbered register 8 bytes.
    SCInst* pair = BuildRegPairOp2Ieee(c(), 545, 6, x, x, 0);
    EXPECT_EQ(pair->GetDst(0)->kind, OPERAND_KIND_41);
    EXPECT_EQ(pair->GetDst(0)->size, 8);
}

TEST_F(Builders, AnOpcodeWithoutAClassEndsTheCompile) {
    SCInst* x = Value();
    // 310 is the property table's "no opcode" row.
    EXPECT_EQ(h.compiler().RunGuarded([&] { BuildVectorOp1(c(), 310, 1, x); }), CompileSession::kErrorGeneric);
}

} // namespace
