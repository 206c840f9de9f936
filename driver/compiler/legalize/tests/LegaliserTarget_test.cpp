/*
 * Checks what the legaliser takes from the chip family: which memory offsets fit, which address
 * forms are kept, and when a vector instruction needs its long encoding. The first three tests
 * pass a bare family number to plain functions and need no IR. The last picks a chip through the
 * harness, builds one instruction in a single block with its mask operand in or out of VCC, and
 * asks SCLegalizer about it. Failure messages print the inputs, since the cases run in loops.
 */
#include "IRTestHarness.h"
#include "SCInstVectorAlu.h"
#include "legalize/LegaliserTarget.h"
#include "legalize/SCLegalizer.h"

#include <gtest/gtest.h>

using namespace sc;
using namespace sc::legalise;

namespace {

// Each family's offset field at its last value held and its first refused.
TEST(LegaliserTarget, ScalarMemOffsetFitsAtItsEdges) {
    struct Case {
        int family;
        int64_t value;
        bool fits;
    };
    // Family 1 holds 0 to 1023, ten unsigned bits, and family 4 holds 0 to 0xfffff, twenty. Family
    // 7 is signed: -0x100000 to 0xfffff, so -1 is refused by families 1 and 4 but lies within its
    // range.
    const Case cases[] = {
        {1, 0, true},         {1, 1023, true},      {1, 1024, false},     {1, -1, false},
        {2, 1023, true},      {2, 1024, false},     {3, 1024, false},     {4, 0xfffff, true},
        {4, 0x100000, false}, {4, -1, false},       {5, 0xfffff, true},   {6, 0x100000, false},
        {7, 0xfffff, true},   {7, 0x100000, false}, {7, -0x100000, true}, {7, -0x100001, false},
    };
    for (const Case& c : cases) EXPECT_EQ(ScalarMemOffsetFits(c.family, c.value), c.fits) << c.family << " " << c.value;
}

TEST(LegaliserTarget, LiteralOffsetsAndFusedMadPerFamily) {
    for (int family = 1; family <= 7; ++family) {
        // Literal offsets belong to families 2 and 3 alone, so a test of "family 2 or newer" would
        // fail here from family 4 on.
        const bool middle = family == 2 || family == 3;
        EXPECT_EQ(ScalarLoadTakesLiteralOffset(family), middle) << family;
        EXPECT_EQ(ScalarStoreTakesLiteralOffset(family), middle) << family;
        EXPECT_EQ(HasFusedMadSubstitute(family), family == 7) << family;
    }
}

TEST(LegaliserTarget, DataShareAddressKeptPerFamily) {
    const uint32_t twoAddress[] = {108, 109, 128, 129, 142, 143};
    for (int family = 1; family <= 7; ++family) {
        const bool middle = family == 2 || family == 3;
        EXPECT_EQ(KeepsDataShareAddress(family, 110, false), family != 1) << family;
        // With the flag set, opcode 110 follows the rule of the two-address opcodes below: family
        // 3 keeps the address when it is false and not when it is true.
        EXPECT_EQ(KeepsDataShareAddress(family, 110, true), family != 1 && !middle) << family;
        for (uint32_t op : twoAddress)
            EXPECT_EQ(KeepsDataShareAddress(family, op, false), family != 1 && !middle) << family << " " << op;
    }
}

// A carry, mask or compare result outside VCC keeps the long form; in VCC
// the one-word form reaches it. The newest family's compares of a dword
// write any mask.
TEST(CarryNeedsLongForm, PerClass) {
    enum Shape { CarryOut, CarryIn, Select, Compare, Compare64, Plain };
    struct Case {
        Shape shape;
        uint32_t chip;
        bool vcc; // the carry or mask operands in VCC
        bool expect;
        // A row may name another carry-out opcode as its fifth value; rows that leave it out get
        // 537.
        uint32_t opcode = 537; // the carry-out operation
    };
    const uint32_t f7 = IRTestHarness::kChipFamily7, f4 = IRTestHarness::kChipFamily4;
    const Case cases[] = {
        {CarryOut, f7, true, false},  {CarryOut, f7, false, true},  {CarryIn, f7, true, false},
        {CarryIn, f7, false, true},   {Select, f7, true, false},    {Select, f7, false, true},
        {Compare, f4, true, false},   {Compare, f4, false, true},   {Compare, f7, false, false},
        {Compare64, f7, false, true}, {Compare64, f7, true, false}, {Plain, f7, false, false},
    };
    for (const Case& c : cases) {
        IRTestHarness h(c.chip);
        std::vector<SCBlock*> fn = h.Graph(1, {});
        const uint32_t mask = c.vcc ? OPERAND_VCC : OPERAND_LANE_MASK_TEMP;
        // Eight bytes wide, so that the 64-bit compare can read all of it while the other shapes
        // take its low dword.
        SCInst* v = h.Add(fn[0], h.Def(824, OPERAND_VECTOR_TEMP, 8));
        v->SetSrcImmed(0, 1);
        SCInst* inst = nullptr;
        switch (c.shape) {
        case CarryOut:
            inst = h.Add(fn[0], h.Def(c.opcode));
            inst->SetDst(1, mask, 0, 8);
            // Makes sure the opcode built a class this case is meant to cover; otherwise the
            // expectation could pass for the wrong reason.
            ASSERT_TRUE(dynamic_cast<SCInstVectorOp2*>(inst) != nullptr ||
                        dynamic_cast<SCInstVectorOp3WithTwoOperands*>(inst) != nullptr)
                << c.opcode;
            break;
        case CarryIn:
            inst = h.Add(fn[0], h.Def(952));
            inst->SetDst(1, mask, 0, 8);
            // The carry is both written and read here, and both operands move in or out of VCC
            // together.
            inst->SetSrcOperand(2, h.Def(60, mask, 8)->GetDst(0));
            ASSERT_NE(dynamic_cast<SCInstVectorOp2CarryIn*>(inst), nullptr);
            break;
        case Select:
            inst = h.Add(fn[0], h.Def(609));
            inst->SetSrcOperand(2, h.Def(60, mask, 8)->GetDst(0));
            ASSERT_NE(dynamic_cast<SCInstVectorOp2Cndmask*>(inst), nullptr);
            break;
        case Compare:
        case Compare64:
            inst = h.Add(fn[0], h.Def(604, mask, 8));
            ASSERT_NE(dynamic_cast<SCInstVectorOpc*>(inst), nullptr);
            break;
        case Plain: inst = h.Add(fn[0], h.Def(540)); break;
        }
        // Both compare shapes use opcode 604, so only the first source's size separates them: on
        // family 7 a mask outside VCC is short at 4 bytes and long at 8.
        const uint32_t size = c.shape == Compare64 ? 8 : 4;
        inst->SetSrcOperandSub(0, v->GetDst(0), 0, static_cast<int32_t>(size), h.compiler(), 0);
        inst->SetSrcOperandSub(1, v->GetDst(0), 0, 4, h.compiler(), 0);
        EXPECT_EQ(SCLegalizer::CarryNeedsLongForm(h.compiler(), *inst), c.expect)
            << "shape " << c.shape << " chip " << c.chip << " vcc " << c.vcc;
    }
}

} // namespace
