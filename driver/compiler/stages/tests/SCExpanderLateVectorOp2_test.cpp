/*
 * Checks how the late expander rewrites two-source vector instructions: 64-bit add, subtract and
 * multiply become 32-bit halves joined by op307, shifts may swap to their count-first form, and
 * 16-bit multiplies become multiply-adds. Two kinds of proof are used side by side: exact
 * listings, which pin the chosen sequence, and SCEvaluator runs, which pin the computed value. The
 * test target's native set decides which forms exist, so it has to be filled before the stage
 * runs. Tests that loop over cases build a fresh harness per case, as the stage rewrites the graph
 * and temporaries are numbered per graph.
 */
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCExpanderLate.h"
#include "SCInstVectorAlu.h"
#include "StageTestTarget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

using namespace sc;

namespace {

// Holds one empty block. A test puts its instruction there with Binary, runs Expand once, and then
// compares the listing or calls Evaluate on an operand it has kept.
class LateVectorOp2 : public ::testing::Test {
protected:
    LateVectorOp2() : target(UseTestTarget(h)), block(h.Graph(1, {})[0]) {}

    // dst = opcode v0[8], v2[8] (or the immediate as source 1).
    SCInst* Binary(uint32_t opcode, int size, const uint64_t* immediate = nullptr) {
        SCInst* inst = h.Add(block, h.Def(opcode, OPERAND_VECTOR_TEMP, size));
        inst->SetSrcOperand(0, InputRegister(h.compiler(), 0, static_cast<uint16_t>(size)));
        if (immediate != nullptr)
            inst->SetSrcImmedSized(1, *immediate, size);
        else
            inst->SetSrcOperand(1, InputRegister(h.compiler(), 2, static_cast<uint16_t>(size)));
        return inst;
    }
    // The result tells whether the stage changed anything, which is how OtherOpcodesAreLeftAlone
    // recognizes an untouched graph.
    bool Expand() {
        SCExpanderLate late(h.compiler());
        return late.Run();
    }
    // Loads the two input registers with whole 64-bit values and evaluates the graph as it now
    // stands. A graph that reads no v2 ignores b, so callers may pass 0 there. The check is an
    // EXPECT since a value has to be returned.
    uint64_t Evaluate(const SCOperand* result, uint64_t a, uint64_t b) {
        SCEvaluator ev;
        ev.SetRegister(0, a);
        ev.SetRegister(2, b);
        EXPECT_TRUE(ev.Run(h.cfg())) << ev.Error() << "\n" << DumpIR(h.cfg());
        return ev.Value(result);
    }

    // Keep h first: members are initialized in declaration order, and target and block are both
    // obtained from it.
    IRTestHarness h;
    StageTestTarget& target;
    SCBlock* block;
};

TEST_F(LateVectorOp2, AddWithCarryOutPassesItToTheHighHalf) {
    SCInst* add = Binary(538, 8);
    // A second destination asks for the carry out. In the listing the low half's carry m0 feeds
    // the high half, and the high half writes m7, the operand named here. Both t0 and m7 keep
    // their identity, so their readers need no rewriting.
    add->SetDst(1, OPERAND_LANE_MASK_TEMP, 7, 8);
    EXPECT_TRUE(Expand());
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n"
                               "  t1, m0 = op537 v0[0:4], v2[0:4]\n"
                               "  t2, m7 = op536 v0[4:4], v2[4:4], m0\n"
                               "  t0 = op307 t1, t2\n");
    EXPECT_EQ(h.cfg().Verify(), "");
}

TEST_F(LateVectorOp2, SubtractWithoutCarryOutHasOneDestinationInTheHighHalf) {
    // With no second destination on the original there is none on op958 either; the borrow m0
    // between the halves is still needed.
    Binary(960, 8);
    EXPECT_TRUE(Expand());
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n"
                               "  t1, m0 = op959 v0[0:4], v2[0:4]\n"
                               "  t2 = op958 v0[4:4], v2[4:4], m0\n"
                               "  t0 = op307 t1, t2\n");
}

TEST_F(LateVectorOp2, MultiplyByVariableSumsThreePartialProducts) {
    // With a and b split into dwords, the high dword is lo(a0*b1) + lo(a1*b0) + hi(a0*b0), and the
    // low dword is lo(a0*b0). The product a1*b1 starts at bit 64 and falls out of the result, so
    // it is never computed. Here op844 gives the low and op836 the high part of a 32-bit product.
    Binary(847, 8);
    EXPECT_TRUE(Expand());
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n"
                               "  t1 = op844 v0[0:4], v2[4:4]\n"
                               "  t2 = op844 v0[4:4], v2[0:4]\n"
                               "  t3 = op545 t1, t2\n"
                               "  t4 = op836 v0[0:4], v2[0:4]\n"
                               "  t5 = op545 t3, t4\n"
                               "  t6 = op844 v0[0:4], v2[0:4]\n"
                               "  t0 = op307 t6, t5\n");
}

// A 64-bit factor and the listing expected for it, without the block header that the test puts in
// front.
struct ConstantCase {
    uint64_t value;
    const char* listing;
};

TEST_F(LateVectorOp2, MultiplyByConstantTakesTheShortestForm) {
    // The rows go from special to general. 0 is a constant and 1 a copy; 8 is two to the third,
    // hence a shift by 3. For 5 the constant's high dword is zero, so the product with it is
    // dropped. For 3 << 32 the low dword is zero, so the result's low dword is 0 and one product
    // is enough for the high one.
    const ConstantCase cases[] = {
        {0, "  t0 = op825 #0x0\n"},
        {1, "  t0 = op825 v0\n"},
        {8, "  t0 = op742 v0, #0x3\n"},
        {5, "  t1 = op836 v0[0:4], #0x5\n"
            "  t2 = op844 v0[4:4], #0x5\n"
            "  t3 = op545 t2, t1\n"
            "  t4 = op844 v0[0:4], #0x5\n"
            "  t0 = op307 t4, t3\n"},
        {3ull << 32, "  t1 = op844 v0[0:4], #0x3\n"
                     "  t2 = op824 #0x0\n"
                     "  t0 = op307 t2, t1\n"},
        // Both dwords non-zero: the general sequence.
        {(1ull << 32) + 5, "  t1 = op844 v0[0:4], #0x1\n"
                           "  t2 = op844 v0[4:4], #0x5\n"
                           "  t3 = op545 t1, t2\n"
                           "  t4 = op836 v0[0:4], #0x5\n"
                           "  t5 = op545 t3, t4\n"
                           "  t6 = op844 v0[0:4], #0x5\n"
                           "  t0 = op307 t6, t5\n"},
    };
    for (const ConstantCase& c : cases) {
        IRTestHarness local;
        // With op742 available, the power-of-two row shifts with the value first and the count
        // second. The case after the loop leaves it out and gets op738 with the operands the other
        // way round.
        UseTestTarget(local).native.insert(742);
        SCBlock* b = local.Graph(1, {})[0];
        SCInst* mul = local.Add(b, local.Def(847, OPERAND_VECTOR_TEMP, 8));
        mul->SetSrcOperand(0, InputRegister(local.compiler(), 0, 8));
        mul->SetSrcImmed64(1, c.value);
        SCExpanderLate late(local.compiler());
        EXPECT_TRUE(late.Run()) << c.value;
        EXPECT_EQ(DumpIR(local.cfg()), std::string("B0:\n") + c.listing) << c.value;
    }
    // A generation with only the count-first 64-bit shift takes that one.
    IRTestHarness local;
    UseTestTarget(local);
    SCInst* mul = local.Add(local.Graph(1, {})[0], local.Def(847, OPERAND_VECTOR_TEMP, 8));
    mul->SetSrcOperand(0, InputRegister(local.compiler(), 0, 8));
    mul->SetSrcImmed64(1, 8);
    SCExpanderLate late(local.compiler());
    EXPECT_TRUE(late.Run());
    EXPECT_EQ(DumpIR(local.cfg()), "B0:\n  t0 = op738 #0x3, v0\n");
}

TEST_F(LateVectorOp2, MultiplyOfAZeroExtendedValueNeedsNoHighProduct) {
    SCInst* low = h.Add(block, h.Def(824));
    low->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
    // The wide value is a dword joined with a constant 0 as its high half. The stage has to look
    // through this op307 to learn that a1 is zero and that lo(a1*b0) can go. The constant 1000 has
    // a zero high dword too, so both cross products vanish and only hi(a0*b0) is left for the high
    // dword.
    SCInst* wide = h.Add(block, h.Def(307, OPERAND_VECTOR_TEMP, 8));
    SetSrcFromInst(wide, 0, low);
    wide->SetSrcImmed(1, 0);
    SCInst* mul = h.Add(block, h.Def(847, OPERAND_VECTOR_TEMP, 8));
    SetSrcFromInst(mul, 0, wide);
    mul->SetSrcImmed64(1, 1000);
    // The operand is kept before the run. The final op307 writes this same operand, so its value
    // can still be asked for once the multiply is replaced.
    SCOperand* result = mul->GetDst(0);
    EXPECT_TRUE(Expand());
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n"
                               "  t0 = op824 v0\n"
                               "  t1 = op307 t0, #0x0\n"
                               "  t3 = op836 t1[0:4], #0x3e8\n"
                               "  t4 = op844 t1[0:4], #0x3e8\n"
                               "  t2 = op307 t4, t3\n");
    // The product is larger than 32 bits, so op836 matters here: 0xfffffff1 * 1000 has the high
    // dword 0x3e7 and the low dword 0xffffc568.
    EXPECT_EQ(Evaluate(result, 0xfffffff1u, 0), 0xfffffff1ull * 1000);
}

TEST_F(LateVectorOp2, SixtyFourBitResultsMatchTheirMeaning) {
    // The fixed seed makes a failure repeatable. The listed samples sit where carries and signs
    // turn over: all ones, the dword border from both sides, and the top bit.
    std::mt19937_64 rng(33);
    std::vector<uint64_t> samples = {0, 1, ~0ull, 0xffffffffull, 1ull << 32, 1ull << 63, 0x7fffffffffffffffull};
    for (int i = 0; i < 24; ++i) samples.push_back(rng());
    const struct {
        uint32_t opcode;
        uint64_t (*meaning)(uint64_t, uint64_t);
    } ops[] = {
        {538, [](uint64_t a, uint64_t b) { return a + b; }},
        {960, [](uint64_t a, uint64_t b) { return a - b; }},
        {847, [](uint64_t a, uint64_t b) { return a * b; }},
    };
    for (const auto& op : ops) {
        for (bool immediate : {false, true}) {
            for (uint64_t a : samples) {
                // The first operand takes all 31 samples and the second every third one, starting
                // with 0, 0xffffffff and 0x7fffffffffffffff. That keeps the number of graphs down,
                // as each pair needs its own.
                for (size_t j = 0; j < samples.size(); j += 3) {
                    const uint64_t b = samples[j];
                    IRTestHarness local;
                    UseTestTarget(local);
                    SCBlock* blk = local.Graph(1, {})[0];
                    SCInst* inst = local.Add(blk, local.Def(op.opcode, OPERAND_VECTOR_TEMP, 8));
                    inst->SetSrcOperand(0, InputRegister(local.compiler(), 0, 8));
                    if (immediate)
                        inst->SetSrcImmed64(1, b);
                    else
                        inst->SetSrcOperand(1, InputRegister(local.compiler(), 2, 8));
                    SCOperand* result = inst->GetDst(0);
                    SCExpanderLate late(local.compiler());
                    // The stage must report a change for every pair, including the immediates with
                    // a short form such as a multiply by 0.
                    ASSERT_TRUE(late.Run());
                    SCEvaluator ev;
                    ev.SetRegister(0, a);
                    ev.SetRegister(2, b);
                    ASSERT_TRUE(ev.Run(local.cfg())) << ev.Error();
                    ASSERT_EQ(ev.Value(result), op.meaning(a, b))
                        << "op" << op.opcode << " a=" << a << " b=" << b << (immediate ? " immediate" : "");
                    ASSERT_EQ(local.cfg().Verify(), "");
                }
            }
        }
    }
}

TEST_F(LateVectorOp2, CarryOutOfTheExpandedAddIsTheCarryOfTheSum) {
    SCInst* add = Binary(538, 8);
    add->SetDst(1, OPERAND_LANE_MASK_TEMP, 7, 8);
    SCOperand* carry = add->GetDst(1);
    ASSERT_TRUE(Expand());
    // All ones plus 1 wraps the whole sum, so the carry is 1. In the next check 0xffffffff plus 1
    // carries only from the low into the high dword, which absorbs it, and the carry out is 0.
    EXPECT_EQ(Evaluate(carry, ~0ull, 1), 1u);
    EXPECT_EQ(Evaluate(carry, 0xffffffffull, 1), 0u) << "a carry out of the low dword stays inside";
}

// An opcode and the one that replaces it. For the shifts that is the count-first form; the 16-bit
// multiply test uses the same pair for its multiply-add.
struct ShiftCase {
    uint32_t opcode;
    uint32_t reversed;
};

TEST_F(LateVectorOp2, ShiftsSwapToCountFirstOnlyWhereThePlainFormIsMissing) {
    for (ShiftCase s : {ShiftCase{559, 556}, ShiftCase{741, 737}, ShiftCase{748, 745}}) {
        for (bool native : {true, false}) {
            IRTestHarness local;
            StageTestTarget& t = UseTestTarget(local);
            // Naming the plain opcode as native must leave the instruction alone; without it the
            // stage swaps to the reversed opcode.
            if (native) t.native.insert(s.opcode);
            SCBlock* b = local.Graph(1, {})[0];
            SCInst* shift = local.Add(b, local.Def(s.opcode));
            shift->SetSrcOperand(0, InputRegister(local.compiler(), 0, 4));
            shift->SetSrcImmed(1, 3);
            SCExpanderLate late(local.compiler());
            EXPECT_EQ(late.Run(), !native) << s.opcode;
            EXPECT_EQ(DumpIR(local.cfg()), native ? "B0:\n  t0 = op" + std::to_string(s.opcode) + " v0, #0x3\n"
                                                  : "B0:\n  t0 = op" + std::to_string(s.reversed) + " #0x3, v0\n");
            SCEvaluator ev;
            ev.SetRegister(0, 0x80000010u);
            ASSERT_TRUE(ev.Run(local.cfg())) << ev.Error();
            // The input 0x80000010 has its top bit set and so tells the three shifts apart. By 3,
            // the arithmetic right shift gives 0xf0000002, the left shift drops the top bit and
            // gives 0x80, and the logical right shift gives 0x10000002.
            const uint64_t expected = s.opcode == 559 ? 0xf0000002u : s.opcode == 741 ? 0x80u : 0x10000002u;
            EXPECT_EQ(ev.Value(shift->GetDst(0)), expected) << s.opcode;
        }
    }
}

TEST_F(LateVectorOp2, AnImmediateValueMovesToSlotOneWithItsWidth) {
    for (int width : {4, 8}) {
        IRTestHarness local;
        UseTestTarget(local);
        SCBlock* b = local.Graph(1, {})[0];
        SCInst* shift = local.Add(b, local.Def(559));
        // Here the value is the immediate and the count the register, with a zero extension on the
        // count. The swap has to move operand, slot width and extension together.
        shift->SetSrcImmedSized(0, 0x100, width);
        shift->SetSrcOperand(1, InputRegister(local.compiler(), 0, 4));
        shift->SetSrcExtend(1, 1);
        SCExpanderLate late(local.compiler());
        EXPECT_TRUE(late.Run());
        EXPECT_EQ(DumpIR(local.cfg()), "B0:\n  t0 = op556 zext(v0), #0x100\n") << width;
        // Both widths print the same listing, so the width is checked on the slot itself. The
        // extension has gone to slot 0 with the count, and slot 1 must not keep a stale one. The
        // swap happens in place, which is why the old pointer can be asked.
        EXPECT_EQ(shift->SrcSlotSize(1), width);
        EXPECT_EQ(shift->GetSrcExtend(1), 0);
    }
}

TEST_F(LateVectorOp2, SixteenBitMultipliesBecomeMultiplyAddsOfZero) {
    for (ShiftCase m : {ShiftCase{838, 760}, ShiftCase{845, 772}}) {
        IRTestHarness local;
        UseTestTarget(local);
        SCBlock* b = local.Graph(1, {})[0];
        SCInst* mul = local.Add(b, local.Def(m.opcode));
        mul->SetSrcOperand(0, InputRegister(local.compiler(), 0, 4));
        mul->SetSrcOperand(1, InputRegister(local.compiler(), 2, 4));
        // Clamp and source location are set to values other than the defaults so that losing
        // either in the replacement shows. Adding zero leaves the product as it was, so the clamp
        // must still act on the same result.
        mul->AsVectorAlu()->SetClamp(true);
        mul->sourceLocation[0] = 9;
        SCExpanderLate late(local.compiler());
        EXPECT_TRUE(late.Run());
        EXPECT_EQ(DumpIR(local.cfg()), "B0:\n  t0 = op" + std::to_string(m.reversed) + " v0, v2, #0x0\n");
        SCInst* mad = b->FirstInst();
        EXPECT_TRUE(mad->AsVectorAlu()->Clamp());
        EXPECT_EQ(mad->sourceLocation[0], 9);
    }
}

TEST_F(LateVectorOp2, OtherOpcodesAreLeftAlone) {
    // Neither an op545 on four bytes nor an op661 on eight is rewritten, although both have two
    // vector sources like the expanded ones.
    Binary(545, 4);
    Binary(661, 8);
    EXPECT_FALSE(Expand());
}

} // namespace
