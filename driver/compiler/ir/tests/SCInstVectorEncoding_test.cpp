/*
 * Checks when a vector ALU instruction must use the VOP3 encoding, when the sub-dword form (SDWA)
 * serves instead, and when it can write the high half of a register. The tests build instructions
 * through Make, give them operands from Reg where the answer depends on operands, and ask the same
 * query again after changing one property. The answers follow from the operands' kinds, the
 * modifier fields and, for some queries, the chip family.
 */
#include "IRTestHarness.h"
#include "SCInstVectorAlu.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

class SCInstVectorEncodingTest : public ::testing::Test {
protected:
    SCInstVectorAlu* Make(uint32_t opcode) { return SCInst::Create(h.compiler(), opcode)->AsVectorAlu(); }
    // Defines the register through an interface read, so the operand returned has a defining
    // instruction. The number comes from the counter of its kind, which is advanced, so two calls
    // for one kind give different registers.
    SCOperand* Reg(uint32_t kind, int size = 4) {
        SCInst* def = SCInst::Create(h.compiler(), SCOpInterfaceRead);
        def->SetDst(0, kind, static_cast<int32_t>(h.compiler().RegisterCounter(kind)++), size);
        return def->GetDst(0);
    }

    IRTestHarness h;
};

TEST_F(SCInstVectorEncodingTest, ClampNeedsVop3UnlessSdwaCarriesIt) {
    SCInstVectorAlu* mov = Make(SCOpVectorMove);
    mov->SetSrcOperand(0, Reg(OPERAND_VECTOR_TEMP));
    EXPECT_FALSE(mov->NeedsVop3ForModifiers(h.compiler()));
    mov->SetClamp(true);
    EXPECT_TRUE(mov->NeedsVop3ForModifiers(h.compiler()));
    // A narrow, sign-extended source takes the sub-dword form, which carries the clamp.
    mov->SetSrcOperandSub(0, mov->GetSrcOperand(0), 0, 2, h.compiler(), 2);
    EXPECT_EQ(mov->GetSrcExtend(0), 2);
    EXPECT_FALSE(mov->NeedsVop3ForModifiers(h.compiler()));
}

TEST_F(SCInstVectorEncodingTest, TwoSourceModifiers) {
    SCInstVectorAlu* add = Make(539);
    add->SetSrcOperand(0, Reg(OPERAND_VECTOR_TEMP));
    add->SetSrcOperand(1, Reg(OPERAND_VECTOR_TEMP));
    EXPECT_FALSE(add->NeedsVop3ForModifiers(h.compiler()));
    // Bit n of the mask stands for source n: 0x2 negates source 1, while 0x4 names a source that
    // this two-source instruction does not have.
    add->negMask = 0x2;
    EXPECT_TRUE(add->NeedsVop3ForModifiers(h.compiler()));
    add->negMask = 0x4;
    EXPECT_FALSE(add->NeedsVop3ForModifiers(h.compiler())) << "only sources 0 and 1 count";
    add->omod = 1;
    EXPECT_TRUE(add->NeedsVop3ForModifiers(h.compiler()));
}

TEST_F(SCInstVectorEncodingTest, CompareDestination) {
    for (uint32_t chip : {IRTestHarness::kChipFamily4, IRTestHarness::kChipFamily7}) {
        IRTestHarness local(chip);
        auto b = local.Graph(1, {});
        SCInst* cmp = SCInst::Create(local.compiler(), 585);
        cmp->SetDst(0, OPERAND_LANE_MASK_TEMP, 0, 8);
        SCInst* def = local.Add(b[0], local.Def(539));
        cmp->SetSrcOperand(0, def->GetDst(0));
        cmp->SetSrcOperand(1, def->GetDst(0));
        b[0]->Append(cmp);
        // Scalar operands in the sub-dword form exist only on the newest family.
        EXPECT_EQ(cmp->AsVectorAlu()->NeedsVop3ForOperands(), chip == IRTestHarness::kChipFamily4) << chip;
        // Setting slot 0 again turns the same compare into a VCC writer, which needs no VOP3 on
        // either family.
        cmp->SetDst(0, OPERAND_VCC, 0, 8);
        EXPECT_FALSE(cmp->AsVectorAlu()->NeedsVop3ForOperands());
    }
}

TEST_F(SCInstVectorEncodingTest, SelectOnAScalarCondition) {
    SCInstVectorAlu* sel = Make(609);
    sel->SetSrcOperand(0, Reg(OPERAND_VECTOR_TEMP));
    sel->SetSrcOperand(1, Reg(OPERAND_VECTOR_TEMP));
    sel->SetSrcOperand(2, Reg(OPERAND_VCC, 8));
    EXPECT_FALSE(sel->NeedsVop3ForOperands());
    // Only the kind of source 2 differs from the check above: a condition in VCC needs no VOP3,
    // one in a lane mask temporary does.
    sel->SetSrcOperand(2, Reg(OPERAND_LANE_MASK_TEMP, 8));
    EXPECT_TRUE(sel->NeedsVop3ForOperands());
    EXPECT_FALSE(sel->NeedsSdwa(h.compiler()));
    sel->SetSrcOperand(0, Reg(OPERAND_SCALAR_TEMP));
    EXPECT_TRUE(sel->NeedsVop3ForSrc1(h.compiler()));
}

TEST_F(SCInstVectorEncodingTest, HighHalfWrites) {
    SCInstVectorAlu* add = Make(539);
    add->SetSrcImmed(0, 0x12345);
    add->SetSrcOperand(1, Reg(OPERAND_SCALAR_TEMP));
    EXPECT_FALSE(add->CanWriteHighHalf(h.compiler())) << "a literal and a scalar register";
    add->SetSrcOperand(0, Reg(OPERAND_VECTOR_TEMP));
    add->SetSrcOperand(1, Reg(OPERAND_VECTOR_TEMP));
    EXPECT_TRUE(add->CanWriteHighHalf(h.compiler()));
    IRTestHarness oldest(IRTestHarness::kChipFamily1);
    SCInstVectorAlu* old = SCInst::Create(oldest.compiler(), 539)->AsVectorAlu();
    EXPECT_FALSE(old->CanWriteHighHalf(oldest.compiler())) << "no sub-dword forms on the oldest families";
}

TEST_F(SCInstVectorEncodingTest, InterpolationForms) {
    EXPECT_TRUE(Make(721)->NeedsVop3ForModifiers(h.compiler()));
    SCInstVectorAlu* p1 = Make(720);
    EXPECT_FALSE(p1->NeedsVop3ForModifiers(h.compiler()));
    p1->SetClamp(true);
    EXPECT_TRUE(p1->NeedsVop3ForModifiers(h.compiler()));
    SCInstVectorAlu* p2 = Make(723);
    // For opcode 723 an absolute value on source 0 (bit 0) forces nothing, but one on source 1
    // (bit 1) does.
    p2->absMask = 0x1;
    EXPECT_FALSE(p2->NeedsVop3ForModifiers(h.compiler()));
    p2->absMask = 0x2;
    EXPECT_TRUE(p2->NeedsVop3ForModifiers(h.compiler()));
}

TEST_F(SCInstVectorEncodingTest, ThreeOperandFormsAlwaysUseVop3) {
    SCInstVectorAlu* fma = Make(757);
    EXPECT_TRUE(fma->NeedsVop3ForModifiers(h.compiler()));
    EXPECT_TRUE(fma->NeedsVop3ForOperands());
    EXPECT_FALSE(Make(SCOpVectorMove)->NeedsVop3ForOperands());
}

} // namespace
