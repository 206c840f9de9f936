/*
 * Checks how an instruction's source is rewritten to skip the copy-like instruction that defines
 * it. A test builds a value, a definer that copies or slightly changes it, and a user, then calls
 * FoldSrcThroughCopies on the user and looks at which operand the source names afterwards. A
 * refused fold has to return false and leave the source as it was. Related folds are covered too:
 * phis with one real source, modifiers applied to immediates, and combines of immediates merged
 * into one wider value.
 */
#include "IRTestHarness.h"
#include "SCInstVectorAlu.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

class SCInstFoldTest : public ::testing::Test {
protected:
    SCInst* Def(uint32_t opcode, uint32_t kind = OPERAND_VECTOR_TEMP, int size = 4) {
        return h.Def(opcode, kind, size);
    }
    // The user reads size bytes starting at byte subLoc of the result of def, in its source 0.
    // This is how the tests read one half of a wider or packed value.
    SCInst* Reader(uint32_t opcode, SCInst* def, int subLoc, int size) {
        SCInst* user = h.Def(opcode);
        user->SetSrcOperandSub(0, def->GetDst(0), subLoc, size, h.compiler(), 0);
        return user;
    }
    // A value that folding does not pass through, so it serves as the end point of a chain. Its
    // sources are immediates only to make it complete.
    SCInst* Temp() {
        SCInst* t = Def(539);
        t->SetSrcImmed(0, 1);
        t->SetSrcImmed(1, 2);
        return t;
    }

    IRTestHarness h;
};

TEST_F(SCInstFoldTest, AndWithSignMaskBecomesAbsolute) {
    struct Case {
        uint32_t mask;
        uint32_t userOpcode;
        bool folds;
    };
    const Case cases[] = {
        {0x7fff0000u, 539, true}, // float user: |x|
        {0xffff0000u, 539, true}, // plain copy of the half
        {0x12340000u, 539, false}, // not a sign-bit mask
        {0x7fff0000u, 553, false}, // integer user takes no modifiers
    };
    for (const Case& c : cases) {
        SCInst* value = Temp();
        SCInst* bitAnd = Def(553);
        bitAnd->SetSrcImmed(0, c.mask);
        bitAnd->SetSrcOperand(1, value->GetDst(0));
        // Reads bytes 2 and 3, so only the upper half of the mask matters. 0x7fff clears just the
        // sign bit of that half, which a float user can express as |x|; 0xffff changes nothing;
        // 0x1234 drops other bits and has to stay as an instruction.
        SCInst* user = Reader(c.userOpcode, bitAnd, 2, 2);
        EXPECT_EQ(user->FoldSrcThroughCopies(0, h.compiler()), c.folds) << std::hex << c.mask;
        if (!c.folds) {
            // A refused fold must not leave the source half rewritten: it still names the result
            // of the AND.
            EXPECT_EQ(user->GetSrcOperand(0), bitAnd->GetDst(0));
            continue;
        }
        EXPECT_EQ(user->GetSrcOperand(0), value->GetDst(0));
        EXPECT_EQ(user->SrcSubLoc(0), 2);
        // Bit 0 of absMask belongs to source 0. It may be set only for the sign mask, since for
        // 0xffff0000 it would change negative values.
        EXPECT_EQ((user->AsVectorAlu()->absMask & 1) != 0, c.mask == 0x7fff0000u);
    }
}

TEST_F(SCInstFoldTest, LaneMovementUserStopsAtAModifiedMove) {
    SCInst* value = Temp();
    SCInst* mov = Def(SCOpVectorMove);
    mov->SetSrcOperand(0, value->GetDst(0));
    // The negation belongs to the move, so reading past the move would lose it. Once the mask is
    // cleared below, the same call on the same user succeeds.
    mov->AsVectorAlu()->negMask = 1;
    SCInst* dpp = h.Def(549);
    dpp->SetSrcOperand(0, mov->GetDst(0));
    EXPECT_FALSE(dpp->FoldSrcThroughCopies(0, h.compiler()));
    mov->AsVectorAlu()->negMask = 0;
    EXPECT_TRUE(dpp->FoldSrcThroughCopies(0, h.compiler())) << "a plain move is skipped";
    EXPECT_EQ(dpp->GetSrcOperand(0), value->GetDst(0));
}

TEST_F(SCInstFoldTest, CombineSegments) {
    SCInst* t0 = Temp();
    SCInst* t1 = Temp();
    SCInst* combine = Def(SCOpCombine, OPERAND_VECTOR_TEMP, 8);
    combine->SetSrcOperand(0, t0->GetDst(0));
    combine->SetSrcOperand(1, t1->GetDst(0));
    // Bytes 4 to 7 of the combined value are exactly its second source, so the fold subtracts the
    // segment start: offset 4 becomes offset 0 in t1, with the size of 4 unchanged.
    SCInst* high = Reader(SCOpVectorMove, combine, 4, 4);
    EXPECT_TRUE(high->FoldSrcThroughCopies(0, h.compiler()));
    EXPECT_EQ(high->GetSrcOperand(0), t1->GetDst(0));
    EXPECT_EQ(high->SrcSubLoc(0), 0);
    EXPECT_EQ(high->SrcSlotSize(0), 4);
    // Reads all eight bytes, which come half from t0 and half from t1; one source slot cannot name
    // both.
    SCInst* across = Reader(SCOpVectorMove64, combine, 0, 8);
    EXPECT_FALSE(across->FoldSrcThroughCopies(0, h.compiler())) << "two different operands";
}

TEST_F(SCInstFoldTest, PhiSingleSource) {
    SCInst* t5 = Temp();
    SCInst* t6 = Temp();
    SCInst* phi = Def(SCOpPhi);
    phi->SetSrcOperand(0, t5->GetDst(0));
    phi->SetSrcOperand(1, t5->GetDst(0));
    // The phi reads its own result, as happens around a loop. That adds no new value and is
    // ignored, so the sources count as t5 alone and the answer is slot 0.
    phi->SetSrcOperand(2, phi->GetDst(0));
    EXPECT_EQ(phi->PhiSingleSource(), 0);
    phi->SetSrcOperand(1, t6->GetDst(0));
    EXPECT_EQ(phi->PhiSingleSource(), -1);
    SCInst* immediates = Def(SCOpPhi);
    immediates->SetSrcImmed(0, 4);
    immediates->SetSrcImmed(1, 4);
    EXPECT_EQ(immediates->PhiSingleSource(), 0) << "equal immediates are one value";
    // A phi without sources has no single value either and gives -1, the same answer as for two
    // different values.
    EXPECT_EQ(Def(SCOpPhi)->PhiSingleSource(), -1);
}

TEST_F(SCInstFoldTest, ModifiersFoldIntoImmediates) {
    struct Case {
        uint8_t neg;
        uint8_t abs;
        uint32_t in;
        uint32_t out;
    };
    // The first row fixes the order of the two modifiers: 1.0 with both set gives -1.0, because
    // the absolute value is taken first and then negated. The other order would give 1.0. The last
    // row checks that a sign already in the immediate is left alone.
    const Case cases[] = {
        {1, 1, 0x3f800000u, 0xbf800000u},
        {1, 0, 0xbf800000u, 0x3f800000u},
        {0, 1, 0xbf800000u, 0x3f800000u},
        {0, 0, 0xbf800000u, 0xbf800000u},
    };
    for (const Case& c : cases) {
        SCInst* inst = h.Def(539);
        inst->SetSrcImmed(0, c.in);
        inst->AsVectorAlu()->negMask = c.neg;
        inst->AsVectorAlu()->absMask = c.abs;
        inst->FoldSrcModifiersIntoImmed(0, h.compiler());
        EXPECT_EQ(inst->GetSrcOperand(0)->payload, c.out) << std::hex << c.in;
        // The modifiers now live in the value, so both masks have to be cleared, or the sign would
        // be changed a second time.
        EXPECT_EQ(inst->AsVectorAlu()->negMask | inst->AsVectorAlu()->absMask, 0);
    }
}

TEST_F(SCInstFoldTest, CombineOfImmediates) {
    SCInst* combine = Def(SCOpCombine, OPERAND_VECTOR_TEMP, 8);
    combine->SetSrcImmed(0, 1);
    combine->SetSrcImmed(1, 2);
    EXPECT_TRUE(combine->FoldCombineOfImmediates());
    EXPECT_EQ(combine->SrcSlotCount(), 1u);
    // Source 0 supplies the low half and source 1 the high half: 1 + (2 << 32) =
    // 0x0000000200000001. With one slot left there is nothing more to merge, and the next call
    // returns false.
    EXPECT_EQ(combine->GetSrcOperand(0)->payload, 0x0000000200000001ull);
    EXPECT_FALSE(combine->FoldCombineOfImmediates());

    SCInst* reader = Def(SCOpCombine, OPERAND_VECTOR_TEMP, 8);
    reader->SetSrcImmed(0, 1);
    reader->SetSrcImmed(1, 2);
    SCInst* user = h.Def(SCOpVectorMove64, OPERAND_VECTOR_TEMP, 8);
    user->SetSrcOperand(0, reader->GetDst(0));
    // Unlike the read across two registers in CombineSegments, this one folds: two constants can
    // be joined into one eight-byte immediate, although the combine itself was not folded
    // beforehand.
    EXPECT_TRUE(user->FoldSrcThroughCopies(0, h.compiler()));
    EXPECT_EQ(user->GetSrcOperand(0)->payload, 0x0000000200000001ull);
    EXPECT_EQ(user->GetSrcOperand(0)->size, 8);
}

TEST_F(SCInstFoldTest, ExecDependentDefinersAreNotSkipped) {
    SCInst* scalar = Def(SCOpFramePlaceholder, OPERAND_SCALAR_TEMP);
    SCInst* lane = Def(922);
    lane->SetSrcOperand(0, scalar->GetDst(0));
    SCInst* user = h.Def(539);
    user->SetSrcOperand(0, lane->GetDst(0));
    EXPECT_FALSE(user->FoldSrcThroughCopies(0, h.compiler()));
    // Opcode 922 is created with this flag, because its result depends on which lanes are active.
    // Clearing the flag and changing nothing else lets the fold through, which shows that the flag
    // alone was the obstacle.
    lane->flags &= ~static_cast<uint32_t>(SCInst::FlagExecDependent);
    EXPECT_TRUE(user->FoldSrcThroughCopies(0, h.compiler()));
    EXPECT_EQ(user->GetSrcOperand(0), scalar->GetDst(0));
}

} // namespace

// A vector memory access reads its address from vector registers: a copied
// immediate or scalar value stays in the register it was copied to, while
// an address in another vector register is read from there.
TEST_F(SCInstFoldTest, MemoryAddressesStayInVectorRegisters) {
    struct Case {
        const char* what;
        uint32_t sourceKind; // of the copied value; 0 an immediate
        bool folds;
    };
    const Case cases[] = {
        {"immediate", 0, false},
        {"scalar register", OPERAND_SCALAR_TEMP, false},
        {"vector register", OPERAND_VECTOR_TEMP, true},
    };
    for (const Case& c : cases) {
        SCInst* copy = Def(SCOpCombine);
        // Stays null for the immediate row. The last check reads it only when a fold is expected,
        // which that row does not expect.
        SCInst* source = nullptr;
        if (c.sourceKind == 0) {
            copy->SetSrcImmed(0, 3);
        } else {
            source = Def(c.sourceKind == OPERAND_SCALAR_TEMP ? 329u : 539u, c.sourceKind);
            source->SetSrcImmed(0, 1);
            source->SetSrcImmed(1, 2);
            copy->SetSrcOperand(0, source->GetDst(0));
        }
        // Both accesses read the same copy. A fold rewrites the source of the access and not the
        // copy, so the second opcode starts from the same situation as the first.
        for (uint32_t opcode : {231u, 26u}) {
            SCInst* access = h.Def(opcode);
            access->SetSrcOperandSub(0, copy->GetDst(0), 0, 4, h.compiler(), 0);
            EXPECT_EQ(access->FoldSrcThroughCopies(0, h.compiler()), c.folds) << c.what << " " << opcode;
            EXPECT_EQ(access->GetSrcOperand(0), c.folds ? source->GetDst(0) : copy->GetDst(0))
                << c.what << " " << opcode;
        }
    }
}
