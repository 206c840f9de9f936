// The early stage's packed visit, by listing: broadcast pairs read their
// source, the signed and clamped multiplies take the forms the generations
// encode, and a fused multiply-add with a zero product in both halves is
// the packed add of its addend.
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCExpanderEarly.h"
#include "SCInstVectorAlu.h"
#include "StageTestTarget.h"

#include <gtest/gtest.h>

#include <string>

using namespace sc;

namespace {

constexpr uint32_t kPerm = 855, kScalarMove = 447;

// A packed instruction whose six source slots read input registers 0-5 (2
// bytes each); `values` marks the slots that hold immediates instead.
struct PackedCase {
    IRTestHarness h;
    SCBlock* block;
    SCInst* inst;

    PackedCase(uint32_t opcode, const int64_t (&values)[6], bool clamp = false) {
        UseTestTarget(h);
        block = h.Graph(1, {})[0];
        inst = h.Add(block, h.Def(opcode));
        for (uint32_t s = 0; s < 6; ++s) {
            if (values[s] >= 0)
                inst->SetSrcImmed16(s, static_cast<uint16_t>(values[s]));
            else
                inst->SetSrcOperand(s, InputRegister(h.compiler(), static_cast<int32_t>(s), 2));
        }
        inst->AsVectorAlu()->SetClamp(clamp);
    }
    bool Expand() {
        SCExpanderEarly early(h.compiler());
        return early.Run();
    }
};

constexpr int64_t R = -1; // a register

TEST(EarlyPacked, MultipliesAndTheZeroProduct) {
    {
        PackedCase signedMul(899, {R, R, R, R, R, R});
        EXPECT_TRUE(signedMul.Expand());
        EXPECT_EQ(signedMul.inst->opcode, 900u) << "the low 16 bits do not depend on the sign";
    }
    {
        PackedCase clamped(899, {R, R, R, R, R, R}, true);
        EXPECT_FALSE(clamped.Expand());
        EXPECT_EQ(clamped.inst->opcode, 899u) << "a saturating signed multiply stays";
    }
    {
        PackedCase constantHalf(899, {3, R, 4, R, 5, R});
        EXPECT_FALSE(constantHalf.Expand());
        EXPECT_EQ(constantHalf.inst->opcode, 899u) << "waits for the split into halves";
    }
    {
        PackedCase clampedUnsigned(900, {R, R, R, R, R, R}, true);
        // No generation clamps the packed multiply; the multiply-add clamps.
        ASSERT_FALSE(clampedUnsigned.inst->AsVectorAlu()->SupportsClamp(clampedUnsigned.h.compiler()));
        EXPECT_TRUE(clampedUnsigned.Expand());
        EXPECT_EQ(DumpIR(clampedUnsigned.h.cfg()), "B0:\n  t0 = op884 v0, v1, v2, v3, #0x0, #0x0\n");
        EXPECT_TRUE(clampedUnsigned.inst->AsVectorAlu()->Clamp());
    }
    {
        // a = (0, x), b = (y, 0): zero in both halves.
        PackedCase zero(874, {0, R, R, 0, R, R}, true);
        EXPECT_TRUE(zero.Expand());
        EXPECT_EQ(zero.h.cfg().Verify(), "");
        EXPECT_EQ(DumpIR(zero.h.cfg()), "B0:\n  t0 = op858 #0x0, #0x0, v4, v5\n");
        EXPECT_TRUE(zero.block->LastInst()->AsVectorAlu()->Clamp());
    }
    {
        // a = (0, x), b = (y, z): the high product is not zero.
        PackedCase notZero(874, {0, R, R, R, R, R});
        EXPECT_FALSE(notZero.Expand());
        EXPECT_EQ(notZero.inst->opcode, 874u);
    }
}

// A pair read from a permute that broadcasts the low half of its second
// source (selector 0x01000100, also through a scalar move) reads that
// source; another selector, or slots from two instructions, stay.
TEST(EarlyPacked, BroadcastPairsReadTheirSource) {
    struct Case {
        const char* what;
        uint32_t selector;
        bool throughMove;
        bool folded;
    };
    const Case cases[] = {
        {"immediate selector", 0x01000100u, false, true},
        {"selector through a scalar move", 0x01000100u, true, true},
        {"another selector", 0x05040100u, false, false},
    };
    for (const Case& c : cases) {
        IRTestHarness h;
        UseTestTarget(h);
        SCBlock* b = h.Graph(1, {})[0];
        SCInst* perm = h.Add(b, h.Def(kPerm));
        perm->SetSrcOperand(0, InputRegister(h.compiler(), 8, 4));
        perm->SetSrcOperand(1, InputRegister(h.compiler(), 10, 4));
        if (c.throughMove) {
            SCInst* move = h.Def(kScalarMove, OPERAND_SCALAR_TEMP, 4);
            move->SetSrcImmed(0, c.selector);
            b->Unlink(perm);
            h.Add(b, move);
            h.Add(b, perm);
            SetSrcFromInst(perm, 2, move);
        } else {
            perm->SetSrcImmed(2, c.selector);
        }
        SCInst* add = h.Add(b, h.Def(858));
        add->SetSrcOperandSub(0, perm->GetDst(0), 0, 2, h.compiler(), 0);
        add->SetSrcOperandSub(1, perm->GetDst(0), 2, 2, h.compiler(), 0);
        add->SetSrcOperand(2, InputRegister(h.compiler(), 0, 2));
        add->SetSrcOperand(3, InputRegister(h.compiler(), 1, 2));
        SCExpanderEarly early(h.compiler());
        EXPECT_EQ(early.Run(), c.folded) << c.what;
        EXPECT_EQ(h.cfg().Verify(), "") << c.what;
        const SCOperand* expected = c.folded ? perm->GetSrcOperand(1) : perm->GetDst(0);
        EXPECT_EQ(add->GetSrcOperand(0), expected) << c.what;
        EXPECT_EQ(add->GetSrcOperand(1), expected) << c.what;
        EXPECT_EQ(add->SrcSlotSize(0), 2) << c.what;
        EXPECT_EQ(add->SrcSubLoc(1), c.folded ? perm->SrcSubLoc(1) : 2) << c.what;
    }
}

} // namespace
