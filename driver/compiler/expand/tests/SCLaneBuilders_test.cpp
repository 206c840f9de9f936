/*
 * Checks builders for lane reads and writes, swizzles, carries, data-parallel forms, fixed
 * constants and writes to the execution mask. Many of them supply a constant, a size or an extra
 * destination themselves, so the tests compare what comes out with the little that was passed in.
 * Numbered registers must keep the caller's number, and execution-mask writes must target register
 * 0 of their kind with 8 bytes. Where a builder extends an existing instruction, the new operands
 * must follow the ones already there.
 */
#include "BuilderFixture.h"
#include "SCInstHsaMem.h"
#include "SCInstVectorAlu.h"
#include "SCLaneBuilders.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

class LaneBuilders : public BuilderFixture {
protected:
    // Reads the payload without looking at the operand's kind, so it is meant for slots expected
    // to hold an immediate.
    static uint64_t Immediate(const SCInst* inst, uint32_t slot) { return inst->GetSrcOperand(slot)->payload; }
};

TEST_F(LaneBuilders, LaneReadsAndWritesUseTheirFixedLanes) {
    SCInst* x = Value();
    SCOperand* d = Value()->GetDst(0);
    // No lane is passed: the builder supplies 63 in slot 1 and writes to the given operand.
    SCInst* read = BuildReadLane63To(c(), d, x);
    EXPECT_EQ(read->GetDst(0), d);
    EXPECT_EQ(Immediate(read, 1), 63u);
    EXPECT_EQ(read->SrcSlotSize(1), 4);
    // In this form the lane comes from the caller, and the result is a new scalar temporary.
    SCInst* byRef = BuildReadLaneRef(c(), 1, {x->GetDst(0), 0, 4}, 17);
    EXPECT_EQ(byRef->GetDst(0)->kind, OPERAND_SCALAR_TEMP);
    EXPECT_EQ(Immediate(byRef, 1), 17u);
    SCInst* reg = BuildWriteLaneZeroReg(c(), 99, 12, x);
    SCInst* tmpl = BuildWriteLaneZeroTmpl(c(), {OPERAND_VECTOR_TEMP, 4, -1}, x);
    for (SCInst* w : {reg, tmpl}) {
        EXPECT_EQ(w->opcode, 996u);
        EXPECT_EQ(Immediate(w, 1), 0u);
    }
    // The register number is the 12; the 99 before it in the call must not end up there.
    EXPECT_EQ(reg->GetDst(0)->number, 12);
}

TEST_F(LaneBuilders, NumberedRegistersTakeTheBuildersSizeAndTheCallersNumber) {
    SCInst* x = Value();
    // None of these three calls passes a size. The merge and the 64-bit move are expected to
    // choose 8 bytes and the plain move 4.
    SCInst* merge = BuildMergeReg(c(), 0, 7, x, x);
    SCInst* move = BuildMoveReg(c(), 7, x);
    // The constant needs 33 bits, so a builder that cut it to 32 would lose the top digit.
    SCInst* move64 = BuildMove64RegImm(c(), 7, 0x123456789ull);
    for (SCInst* inst : {merge, move, move64}) {
        EXPECT_EQ(inst->GetDst(0)->kind, OPERAND_KIND_41);
        EXPECT_EQ(inst->GetDst(0)->number, 7);
    }
    EXPECT_EQ(merge->GetDst(0)->size, 8);
    EXPECT_EQ(move->GetDst(0)->size, 4);
    EXPECT_EQ(move64->GetDst(0)->size, 8);
    EXPECT_EQ(Immediate(move64, 0), 0x123456789ull);
    EXPECT_EQ(move64->SrcSlotSize(0), 8);
}

TEST_F(LaneBuilders, SwizzlesKeepTheirPatternAsTheDataShareOffset) {
    SCInst* x = Value();
    SCInst* s = BuildSwizzle(c(), 1, SCSrcRef{0, x}, 0x041f);
    // The reference form has an instruction as a second source, hence two slots where the plain
    // swizzle prints just one.
    SCInst* r = BuildSwizzleRegRefInst(c(), 3, {x->GetDst(0), 0, 4}, x, 0x201f);
    // The pattern is not a source operand; it sits in offset0 of the data-share class, so it has
    // to be read through that type.
    EXPECT_EQ(dynamic_cast<SCInstDataShare*>(s)->offset0, 0x041fu);
    EXPECT_EQ(dynamic_cast<SCInstDataShare*>(r)->offset0, 0x201fu);
    EXPECT_EQ(Sources(s), "= op126 #0x1");
    EXPECT_EQ(r->SrcSlotCount(), 2u);
}

TEST_F(LaneBuilders, CarryOutGoesToASecondScalarDestination) {
    SCInst* x = Value();
    // The dword count of 2 shows up in the size of the carry, 8 bytes, while the sum itself stays
    // at 4.
    SCInst* add = BuildAddCarryOutReg(c(), 5, 2, x, x);
    ASSERT_EQ(add->GetDstCount(), 2u);
    EXPECT_EQ(add->GetDst(0)->kind, OPERAND_KIND_41);
    EXPECT_EQ(add->GetDst(0)->size, 4);
    EXPECT_EQ(add->GetDst(1)->kind, OPERAND_SCALAR_TEMP);
    EXPECT_EQ(add->GetDst(1)->size, 8);
    // The carry is passed on as an operand and must be the very same object in slot 2, so that the
    // second addition depends on the first.
    SCInst* addc = BuildAddCarryInReg(c(), 6, x, x, add->GetDst(1));
    EXPECT_EQ(addc->GetSrcOperand(2), add->GetDst(1));
}

TEST_F(LaneBuilders, DppBindingsFillSlotsZeroToFourWhateverTheArgumentOrder) {
    SCInst* x = Value();
    SCInst* dpp = BuildDpp1Reg(c(), 0, 9, SCSlotInst{0, x}, SCSlotImm::Of(1, 0xf), SCSlotImm::Of(2, 0xa),
                               SCSlotImm::Of(3, 1), SCSlotImm::Of(4, 0), 1, 1, 1, 824);
    EXPECT_EQ(Sources(dpp), "= op549 t0, #0xf, #0xa, #0x1, #0x0");
    // Same bindings with the immediates passed from slot 4 down to slot 1; the sources must come
    // out the same.
    SCInst* shuffled = BuildDpp1Reg(c(), 0, 9, SCSlotInst{0, x}, SCSlotImm::Of(4, 0), SCSlotImm::Of(3, 1),
                                    SCSlotImm::Of(2, 0xa), SCSlotImm::Of(1, 0xf), 1, 1, 1, 824);
    EXPECT_EQ(Sources(shuffled), Sources(dpp));
    auto* fields = dynamic_cast<SCInstVectorAluDPP*>(dpp);
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(fields->dppPattern, 1u);
    EXPECT_EQ(fields->dppDirection, 1u);
    EXPECT_EQ(fields->dppBoundKeep, 1);
    EXPECT_EQ(fields->dppOpcode, 824u);
    // Here an instruction takes slot 4 and is passed first, ahead of the one for slot 0.
    SCInst* two = BuildDpp2Tmpl(c(), {OPERAND_VECTOR_TEMP, 4, -1}, SCSlotInst{4, x}, SCSlotInst{0, x},
                                SCSlotImm::Of(1, 0xf), SCSlotImm::Of(2, 0xf), SCSlotImm::Of(3, 2), 2, 0, 0, 545);
    EXPECT_EQ(Sources(two), "= op549 t0, #0xf, #0xf, #0x2, t0");
}

TEST_F(LaneBuilders, AnExecSaveGoesAfterWhatTheInstructionHas) {
    SCInst* x = Value();
    // Starts with one destination and one immediate source, so that the append has something to
    // come after.
    SCInst* inst = h.Def(466);
    inst->SetSrcImmed(0, 7);
    struct Case {
        SCInst* inst;
        const char* sources;
    };
    // Adds a zero and then the operand behind the existing 7, and two destinations behind the
    // existing one, making three. It returns the instruction it was given, not a new one.
    SCInst* fromImm = AppendSaveExecDstImm(c(), inst, 2, x->GetDst(0));
    EXPECT_EQ(fromImm, inst);
    // Starts from a bare instruction, so the same append fills the slots from 0. One dword makes
    // the saved value 4 bytes.
    SCInst* fromInst = AppendSaveExecDstInst(c(), NewInstOfOpcode(c(), 340), 1, x, x->GetDst(0));
    for (const Case& k : {Case{fromImm, "#0x7, #0x0, t0"}, Case{fromInst, "t0, t0"}}) {
        // The appended pair is the last two destinations: with three in all it starts at index 1,
        // with two at index 0.
        const uint32_t first = k.inst->GetDstCount() - 2;
        EXPECT_EQ(k.inst->GetDst(first)->kind, OPERAND_SCALAR_TEMP) << k.sources;
        EXPECT_EQ(k.inst->GetDst(first + 1)->kind, OPERAND_EXEC) << k.sources;
        EXPECT_EQ(k.inst->GetDst(first + 1)->number, 0) << k.sources;
        // The mask write is 8 bytes in both cases, although the saved value is 8 bytes in one and
        // 4 in the other.
        EXPECT_EQ(k.inst->GetDst(first + 1)->size, 8) << k.sources;
        EXPECT_EQ(Sources(k.inst), std::string("= op") + std::to_string(k.inst->opcode) + " " + k.sources);
    }
    EXPECT_EQ(fromImm->GetDstCount(), 3u) << "appended after the destination it had";
    EXPECT_EQ(fromImm->GetDst(1)->size, 8);
    EXPECT_EQ(fromInst->GetDstCount(), 2u);
    EXPECT_EQ(fromInst->GetDst(0)->size, 4);
}

TEST_F(LaneBuilders, ConstantsOfFixedForm) {
    SCInst* mask = BuildMaskZero(c());
    EXPECT_EQ(Sources(mask), "= op63 #0x0");
    EXPECT_EQ(mask->GetDst(0)->kind, OPERAND_LANE_MASK_TEMP);
    EXPECT_EQ(mask->GetDst(0)->size, 8);
    // Two dwords, with a constant of more than 32 bits to show that the upper part is kept.
    SCInst* wide = BuildScalarMove64Imm(c(), 2, 0x123456789ull);
    EXPECT_EQ(Sources(wide), "= op448 #0x123456789");
    EXPECT_EQ(wide->GetDst(0)->kind, OPERAND_SCALAR_TEMP);
    EXPECT_EQ(wide->GetDst(0)->size, 8);
    SCInst* one = BuildKind12One(c());
    EXPECT_EQ(Sources(one), "= op447 #0x1");
    EXPECT_EQ(one->GetDst(0)->kind, OPERAND_KIND_12);
    EXPECT_EQ(one->GetDst(0)->size, 4);
    // The 9 becomes the number of the export destination; the four sources are zeros added by the
    // builder.
    SCInst* exp = BuildExportZero(c(), 9);
    EXPECT_EQ(exp->opcode, 277u);
    ASSERT_EQ(exp->SrcSlotCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(Immediate(exp, i), 0u) << i;
    EXPECT_EQ(exp->GetDst(0)->kind, OPERAND_PARAM_EXPORT);
    EXPECT_EQ(exp->GetDst(0)->number, 9);
    EXPECT_EQ(exp->GetDst(0)->size, 4);
}

TEST_F(LaneBuilders, ExecWritesTargetRegisterZeroOfKindFour) {
    SCInst* x = Value();
    SCInst* set = BuildSetExec(c(), 1, 2, x);
    EXPECT_EQ(set->GetDst(0)->kind, OPERAND_EXEC);
    EXPECT_EQ(set->GetDst(0)->number, 0);
    EXPECT_EQ(set->GetDst(0)->size, 8);
    SCInst* zero = BuildExecOp455Zero(c());
    EXPECT_EQ(Sources(zero), "= op455 #0x0, #0x0");
    // The opcode is the caller's, and the constant must have all 64 bits set, as a 32-bit value
    // would leave the upper lanes off.
    SCInst* all = BuildExecAllOnes(c(), 63);
    EXPECT_EQ(Sources(all), "= op63 #0xffffffffffffffff");
    EXPECT_EQ(all->GetDst(0)->kind, OPERAND_EXEC);
    EXPECT_EQ(all->GetDst(0)->size, 8);
    // One call passes a number and no instruction, the other an instruction and zero. Both must
    // give the same shape: a zero in slot 0, the operand in slot 1, then the saved value and the
    // execution mask as destinations.
    SCInst* save = BuildScalarExecOp466(c(), 0, 2, 0x5a, nullptr, x->GetDst(0));
    SCInst* same = BuildScalarExecOp466(c(), 7, 2, 0, x, x->GetDst(0));
    for (SCInst* inst : {save, same}) {
        ASSERT_EQ(inst->GetDstCount(), 2u);
        EXPECT_EQ(inst->GetDst(0)->kind, OPERAND_SCALAR_TEMP);
        EXPECT_EQ(inst->GetDst(0)->size, 8);
        EXPECT_EQ(inst->GetDst(1)->kind, OPERAND_EXEC);
        EXPECT_EQ(Immediate(inst, 0), 0u);
        EXPECT_EQ(inst->GetSrcOperand(1), x->GetDst(0));
    }
    // This opcode gets no leading zero, so the operand sits in slot 0 and not in slot 1.
    SCInst* op340 = BuildScalarExecOp340(c(), 0, 2, 0, x, x->GetDst(0));
    EXPECT_EQ(op340->GetSrcOperand(0), x->GetDst(0));
    EXPECT_EQ(op340->GetDst(1)->kind, OPERAND_EXEC);
}

} // namespace
