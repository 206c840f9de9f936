/*
 * Checks builders whose opcode, and often one or more constants, are fixed inside the builder. A
 * large table compares printed instructions, and the tests after it look at what the printout
 * leaves out: slot sizes, sub-locations, modifier masks, float modes, conditions and borrowed flag
 * bits. Input values are linked into a one-block graph, while the instructions under test stay
 * unlinked. Several builders accept an argument they do not use, and the tests pass odd values
 * there to show that the result does not change.
 */
#include "IRTestHarness.h"
#include "SCFixedBuilders.h"
#include "SCInstVectorAlu.h"

#include <gtest/gtest.h>

#include <functional>

using namespace sc;

namespace {

class FixedBuilders : public ::testing::Test {
protected:
    FixedBuilders() : block(h.Graph(1, {})[0]) {}
    // The value holds the immediate 1 in slot 0. A builder that copies this slot therefore prints
    // #0x1, while one that reads the value's result prints a register such as t0.
    SCInst* Value(int size = 4) {
        SCInst* inst = h.Add(block, h.Def(824, OPERAND_VECTOR_TEMP, size));
        inst->SetSrcImmed(0, 1);
        return inst;
    }
    MachineSession& c() { return h.compiler(); }
    // Names part of the first destination; by default its first 4 bytes.
    SCOperandRef RefOf(SCInst* inst, int32_t subLoc = 0, int32_t size = 4) { return {inst->GetDst(0), subLoc, size}; }

    // Declared ahead of the block pointer, because the constructor's initialiser for the block
    // already calls into the harness.
    IRTestHarness h;
    SCBlock* block;
};

TEST_F(FixedBuilders, EachBuildsItsOpcodeWithTheSourcesInSlotOrder) {
    SCInst* x = Value();
    SCInst* y = Value();
    SCInst* z = Value(8);
    // An existing operand for the builders that write to a given destination. Their rows expect t3
    // because no new number is taken.
    SCOperand* d = Value()->GetDst(0);
    // Refers to slot 0 of z, not to z's result, so the rows using it show the immediate 1.
    const SCSrcRef s{0, z};
    // The expected text gives floats as bit patterns: 1.0f is 0x3f800000 and 2.0f is 0x40000000.
    // 0x4f800000 is two to the 32nd, since its exponent field is 159 and 159 - 127 = 32.
    struct Case {
        const char* name;
        std::function<SCInst*()> build;
        const char* dump;
    };
    // x is t0, y t1, z t2 (8 bytes holding the immediate 1), d t3.
    const Case cases[] = {
        {"AndImm", [&] { return BuildVectorAndImm(c(), 1, RefOf(x), 0xff); }, "t4 = op553 t0, #0xff"},
        {"SignBit", [&] { return BuildSignBitOfSrc(c(), 1, s); }, "t4 = op553 #0x80000000, #0x1"},
        {"Bfi", [&] { return BuildBfiMantissaHigh(c(), 1, RefOf(y)); }, "t4 = op573 #0xfffff, t1, #0x100000"},
        {"Perm", [&] { return BuildPermTo(c(), d, x->GetDst(0), y->GetDst(0)); }, "t3 = op855 t0, t1, #0x5040100"},
        {"Lshl64",
         [&] {
             // The call passes a single source, so one of the two ones printed is the builder's
             // constant and the other is the immediate copied from slot 0 of x.
             return BuildLshl64OneSrc(c(), 2, SCSrcRef{0, x});
         },
         "t4 = op742 #0x1, #0x1"},
        {"Op738",
         [&] {
             // Again one printed 1 is copied from x and the other is supplied by the builder.
             return BuildVectorOp738SrcOne(c(), 2, SCSrcRef{0, x});
         },
         "t4 = op738 #0x1, #0x1"},
        {"HalfPi", [&] { return BuildAddF32HalfPi(c(), 1, x, 77, 2); }, "t4 = op540 t0, #0x3fc90fdb"},
        {"MinusHalfPi", [&] { return BuildAddF32MinusHalfPi(c(), 1, x, 77, 2, 3); }, "t4 = op540 t0, #0xbfc90fdb"},
        {"PolyA", [&] { return BuildOp766PolyA(c(), 1, y, 5, 0); }, "t4 = op766 #0xbaac860d, t1, #0x3be3b0b4"},
        {"PolyB", [&] { return BuildOp766PolyB(c(), 1, y, 5, 0); }, "t4 = op766 #0x3b47bf1d, t1, #0xbc8bf91a"},
        {"Op840", [&] { return BuildOp840Round(c(), 1, x, y, 1); }, "t4 = op840 t0, t1"},
        {"MulF32", [&] { return BuildMulF32Imm(c(), 1, 2.0f, y, 0); }, "t4 = op832 #0x40000000, t1"},
        {"Rcp",
         [&] {
             // Copies what slot 0 of y holds, so the source prints as the immediate 1 and not as
             // t1.
             return BuildRcpSrc(c(), 1, SCSrcRef{0, y}, 0);
         },
         "t4 = op921 #0x1"},
        {"TwoPow32", [&] { return BuildVectorOp632TwoPow32(c(), 2, 0); }, "t4 = op632 #0x4f800000"},
        {"F64Op3", [&] { return BuildF64Op3(c(), 2, x, y, z, 0, 0); }, "t4 = op702 t0, t1, t2"},
        {"Merge", [&] { return BuildMergeTo(c(), d, RefOf(x), RefOf(y)); }, "t3 = op307 t0, t1"},
        {"Cmpsel3", [&] { return BuildVectorCmpselImm3(c(), 1, x, 0.0f, 1.0f, 2.0f, kCondLess, 0); },
         "t4 = op584 t0, #0x0, #0x3f800000, #0x40000000"},
        {"CmpselIfI", [&] { return BuildVectorCmpselInstImmInst(c(), 1, x, 1.0f, y, 9, kCondLess, 0); },
         "t4 = op584 t0, #0x3f800000, t1, #0x0"},
        {"CmpselTo", [&] { return BuildVectorCmpselTo(c(), d, x, 1.0f, y, x, kCondLess, 0); },
         "t3 = op584 t0, #0x3f800000, t1, t0"},
        {"ExpMask", [&] { return BuildCompareF64ExponentMask(c(), 3, y, kCondLess); }, "m0 = op604 #0x7ff00000, t1"},
        {"RefZero", [&] { return BuildCompareRefZero(c(), 3, RefOf(y), 9, kCondLess); }, "m0 = op604 t1, #0x0"},
    };
    for (const Case& k : cases) {
        SCInst* inst = k.build();
        ASSERT_NE(inst, nullptr) << k.name;
        const std::string dump = DumpInst(*inst);
        const std::string want = k.dump;
        // Destination numbers grow with the builds before: compare the kind
        // letter and everything after the destination.
        EXPECT_EQ(dump.substr(dump.find('=')), want.substr(want.find('='))) << k.name;
        EXPECT_EQ(dump[0], want[0]) << k.name;
        // Building does not link: the caller decides where the instruction goes.
        EXPECT_EQ(inst->block, nullptr) << k.name;
    }
}

TEST_F(FixedBuilders, SelectBindingsFillTheSlotsTheyNameWhateverTheOrder) {
    SCInst* x = Value();
    // The instruction is bound to slot 2 although it is passed first; the two immediates fill
    // slots 0 and 1.
    SCInst* sel = BuildVectorCndmaskImm(c(), 1, SCSlotInst{2, x}, SCSlotImm::Of(0, 7), SCSlotImm::Of(1, 9));
    EXPECT_EQ(DumpInst(*sel).substr(DumpInst(*sel).find('=')), "= op609 #0x7, #0x9, t0");
    // Here slot 1 is passed before slot 0, so a builder that went by argument position would fill
    // the wrong slots.
    SCInst* refs =
        BuildVectorCndmaskRefs(c(), 1, SCSlotInst{2, x}, SCSlotRef{1, RefOf(x, 0, 4)}, SCSlotRef{0, RefOf(x, 0, 4)});
    EXPECT_EQ(refs->GetSrcOperand(2), x->GetDst(0));
    EXPECT_EQ(refs->GetSrcOperand(0), x->GetDst(0));
}

TEST_F(FixedBuilders, TheTwoPow52AddHoldsItsEightByteImmediateWhateverTheIgnoredArgument) {
    SCInst* x = Value(8);
    for (uint32_t ignored : {0u, 1u, 0xffffffffu}) {
        // The last two arguments are the rounding mode and the denormal mode, given different
        // values so that a swap would be noticed.
        SCInst* add = BuildAddF64TwoPow52(c(), 2, x, ignored, 1, 2);
        EXPECT_EQ(add->SrcSlotSize(1), 8);
        // As a double this is two to the 52nd: the exponent field 0x433 is 1075, and 1075 - 1023 =
        // 52. The set bits lie in the upper half, so the slot must be 8 bytes wide to hold them.
        EXPECT_EQ(add->GetSrcOperand(1)->payload, 0x4330000000000000ull);
        EXPECT_EQ(add->AsVectorAlu()->fpRoundMode, 1);
        EXPECT_EQ(add->AsVectorAlu()->denormMode, 2);
    }
}

TEST_F(FixedBuilders, TheSignBitTakesTheCopiedSlotsSubLocationAndSize) {
    SCInst* x = Value(8);
    SCInst* user = h.Add(block, h.Def(553));
    // Makes the slot read the upper half of the 8-byte value: 4 bytes starting at byte 4.
    user->SetSrcOperandSub(0, x->GetDst(0), 4, 4, c(), 0);
    // Copying the slot must bring its sub-location and size along. With the operand alone, the
    // sign would be taken from the wrong half of the value.
    SCInst* sign = BuildSignBitOfSrc(c(), 1, SCSrcRef{0, user});
    EXPECT_EQ(sign->GetSrcOperand(0)->payload, 0x80000000u);
    EXPECT_EQ(sign->GetSrcOperand(1), x->GetDst(0));
    EXPECT_EQ(sign->SrcSubLoc(1), 4);
    EXPECT_EQ(sign->SrcSlotSize(1), 4);
}

TEST_F(FixedBuilders, TheZeroCompareHoldsZeroWhateverTheIgnoredArgument) {
    SCInst* x = Value();
    // The 1234 is the ignored argument and must not reach slot 1; the final 3 is the denormal
    // mode.
    SCInst* cmp = BuildCompareF32SrcZero(c(), 9, SCSrcRef{0, x}, 1234, kCondLess, 3);
    EXPECT_EQ(cmp->GetSrcOperand(1)->payload, 0u);
    EXPECT_EQ(cmp->SrcSlotSize(1), 4);
    EXPECT_EQ(cmp->GetCondition(), static_cast<uint32_t>(kCondLess));
    EXPECT_EQ(cmp->AsVectorAlu()->denormMode, 3);
    EXPECT_EQ(cmp->GetDst(0)->kind, OPERAND_LANE_MASK_TEMP);
}

TEST_F(FixedBuilders, ModifierFlagsSetOrClearTheirOwnSlotsBit) {
    SCInst* x = Value(8);
    // The first value's flag controls the absolute bit of slot 0 and the second's the negate bit
    // of slot 1. Flags 0 and 1 therefore give masks 0 and 1 << 1 = 2.
    SCInst* add = BuildAddF64AbsNeg(c(), 2, SCModifiedInst{x, 0}, SCModifiedInst{x, 1}, 0, 0);
    EXPECT_EQ(add->AsVectorAlu()->absMask, 0);
    EXPECT_EQ(add->AsVectorAlu()->negMask, 2) << "the negate bit of slot 1";
    // With the flags exchanged, slot 0 gets its absolute bit, 1 << 0 = 1, and the negate mask
    // stays empty.
    SCInst* both = BuildAddF64AbsNeg(c(), 2, SCModifiedInst{x, 1}, SCModifiedInst{x, 0}, 0, 0);
    EXPECT_EQ(both->AsVectorAlu()->absMask, 1);
    EXPECT_EQ(both->AsVectorAlu()->negMask, 0);
    SCInst* neg = BuildAddF32NegF32(c(), 1, SCModifiedInst{x, 1}, 0.5f, 0, 0);
    EXPECT_EQ(neg->AsVectorAlu()->negMask, 1);
}

TEST_F(FixedBuilders, TheScalarCompareSelectKeepsItsConditionInItsOwnField) {
    SCInst* x = Value();
    // Slot 1 holds zero even though the call passes 6 between its first and second value.
    SCInst* sel = BuildScalarCmpselZero(c(), 5, 1, x, 6, x, x, kCondGreater);
    EXPECT_EQ(sel->GetDst(0)->kind, OPERAND_SCALAR_TEMP);
    EXPECT_EQ(sel->GetCondition(), static_cast<uint32_t>(kCondGreater));
    EXPECT_EQ(sel->GetSrcOperand(1)->payload, 0u);
}

TEST_F(FixedBuilders, TheHalvesOf793BorrowTheLowFlagBitsOnly) {
    SCInst* x = Value(8);
    SCInst* from = Value();
    const uint32_t own = from->flags;
    // The bits expected to carry over: bits 0 to 26, less the destination-storage bit and the
    // marks an instruction derives from its own operands.
    const uint32_t lent = ((1u << 27) - 1) & ~static_cast<uint32_t>(SCInst::FlagDstArray) & ~SCInst::kOwnOperandFlags;
    // The operand marks are set on the lender as well, so that the checks below can show they do
    // not travel with the rest.
    from->flags |= lent | SCInst::kOwnOperandFlags;
    SCInst* hi = BuildOpcode791(c(), 0, 1, RefOf(x, 4, 4), 0, from);
    const uint32_t ownHigh = hi->flags & ~((1u << 27) - 1);
    EXPECT_EQ(hi->flags & lent, lent);
    // What the lender's own operands made of it (it reads a lane mask) is
    // not the borrower's, which reads none: the borrower's marks are those
    // of its own destination alone (a vector one).
    EXPECT_EQ(hi->flags & SCInst::kOwnOperandFlags, hi->DstSideMarksOfDsts());
    EXPECT_EQ(hi->DstSideMarksOfDsts(), static_cast<uint32_t>(SCInst::FlagVectorDsts));
    // A plain new instruction serves as the reference for bits 27 to 31, which must be the same
    // whether or not flags were borrowed.
    SCInst* fresh = BuildVectorAndImm(c(), 1, RefOf(x), 1);
    EXPECT_EQ(ownHigh, fresh->flags & ~((1u << 27) - 1)) << "bits 27-31 stay the new instruction's";
    // Writes into an existing operand and takes the other half's result as slot 1, so the half
    // built above has to exist first.
    SCInst* lo = BuildOpcode792To(c(), Value()->GetDst(0), RefOf(x, 0, 4), hi->GetDst(0), from);
    EXPECT_EQ(lo->GetSrcOperand(1), hi->GetDst(0));
    EXPECT_EQ(lo->flags & lent, lent);
    // The storage bit describes the lender's destinations, not the borrower's.
    from->flags |= SCInst::FlagDstArray;
    SCInst* plain = BuildOpcode791(c(), 0, 1, RefOf(x, 4, 4), 0, from);
    EXPECT_EQ(plain->flags & SCInst::FlagDstArray, 0u);
    EXPECT_EQ(plain->GetDstCount(), 1u);
    // Puts back the lender's flags as they were before the test set bits by hand, so the linked
    // instruction again describes itself correctly.
    from->flags = own;
}

} // namespace
