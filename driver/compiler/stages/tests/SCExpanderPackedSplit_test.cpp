/*
 * Checks how packed instructions, which work on two 16-bit halves at once, are split by the late
 * expander when the target can't encode them. Packed builds one such instruction with a pair of
 * half-slots per source; a test expands it and compares the listing, or evaluates an untouched and
 * an expanded copy on the same inputs. The last test calls SCExpander's query for combines with
 * repeated pieces directly.
 */
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCExpanderLate.h"
#include "SCInstVectorAlu.h"
#include "StageTestTarget.h"

#include <gtest/gtest.h>

#include <random>

using namespace sc;

namespace {

// dst = packed op of sources 0..n-1, source i read from input register 2i
// as its low (half-slot 2i) and high (2i + 1) halves.
struct Packed {
    // The target's native set has to be filled before the stage runs: with the opcode in it, the
    // packed form stays.
    Packed(uint32_t opcode, bool native = false) {
        StageTestTarget& t = UseTestTarget(h);
        if (native) t.native.insert(opcode);
        SCBlock* b = h.Graph(1, {})[0];
        inst = h.Add(b, h.Def(opcode));
        // The opcode's property row gives its half-slots.
        const int halves = inst->GetNumSrcs();
        // Two half-slots belong to one source, so six mean three sources, four mean two, and two
        // mean one. For op879, slots 0 and 1 read the halves of v0 and slots 2 and 3 those of v2.
        const uint32_t sources = halves > 4 ? 3 : (halves < 3 ? 1 : 2);
        for (uint32_t i = 0; i < sources; ++i) {
            SCOperand* in = InputRegister(h.compiler(), static_cast<int32_t>(2 * i), 4);
            inst->SetSrcOperandSub(2 * i, in, 0, 2, h.compiler(), 0);
            inst->SetSrcOperandSub(2 * i + 1, in, 2, 2, h.compiler(), 0);
        }
        result = inst->GetDst(0);
    }
    // Values go to registers 0, 2, 4 and so on, matching the constructor. A value too many sets a
    // register that nothing reads, so callers can pass three for any opcode.
    uint64_t Eval(std::initializer_list<uint32_t> values) {
        SCEvaluator ev;
        int32_t n = 0;
        for (uint32_t v : values) {
            ev.SetRegister(n, v);
            n += 2;
        }
        EXPECT_TRUE(ev.Run(h.cfg())) << ev.Error() << "\n" << DumpIR(h.cfg());
        return ev.Value(result);
    }
    bool Expand() {
        SCExpanderLate late(h.compiler());
        return late.Run();
    }

    IRTestHarness h;
    SCInst* inst;
    SCOperand* result;
};

TEST(PackedSplit, ShiftsSplitIntoHalvesThatWriteTheirOwnBits) {
    // The low half runs first and leaves the other 16 bits undefined. The high half takes t1 as
    // its last source, which keeps the low bits while it writes its own; swapping the two would
    // lose a half. The count is read as a single byte of its half-slot.
    Packed p(879);
    ASSERT_TRUE(p.Expand());
    EXPECT_EQ(DumpIR(p.h.cfg()), "B0:\n"
                                 "  t1 = op736 v0[0:1], v2[0:2], undef\n"
                                 "  t0 = op736 v0[2:1], v2[2:2], t1\n");
    EXPECT_EQ(p.h.cfg().FirstBlock()->FirstInst()->flags >> 27, 8u) << "the low half writes 16 bits at byte 0";
    EXPECT_EQ(p.h.cfg().FirstBlock()->LastInst()->flags >> 27, 10u) << "the high half at byte 2";
}

TEST(PackedSplit, SplitsComputeWhatThePackedOperationMeans) {
    std::mt19937 rng(205);
    for (uint32_t opcode : {863u, 879u, 880u, 890u, 891u}) {
        for (int i = 0; i < 50; ++i) {
            const uint32_t a = rng(), b = rng(), c = rng();
            // The untouched packed instruction serves as the reference, evaluated in its own
            // shader because the stage rewrites the graph it runs on.
            Packed before(opcode);
            const uint64_t expected = before.Eval({a, b, c});
            Packed after(opcode);
            ASSERT_TRUE(after.Expand());
            ASSERT_EQ(after.Eval({a, b, c}), expected) << "op" << opcode << " " << a << " " << b << " " << c;
            ASSERT_EQ(after.h.cfg().Verify(), "");
        }
    }
}

TEST(PackedSplit, AMedianSplitsIntoWidenedMediansJoinedByAPermute) {
    // The halves are computed at full width, t1 for the low and t2 for the high one, and op855
    // packs them into t0. Sign extension matters: in the first evaluation below, the low halves
    // are 5 and -1 and the high halves -32768 and 1, so 0 is the middle value in both.
    Packed p(890);
    ASSERT_TRUE(p.Expand());
    EXPECT_EQ(DumpIR(p.h.cfg()), "B0:\n"
                                 "  t1 = op797 sext(v0[0:2]), sext(v2[0:2])\n"
                                 "  t2 = op797 sext(v0[2:2]), sext(v2[2:2])\n"
                                 "  t0 = op855 t2, t1, #0x5040100\n");
    // Per half, the median of the two signed halves and nothing (0).
    EXPECT_EQ(p.Eval({0x8000'0005, 0x0001'ffff}), 0x0000'0000u);
    // High halves 7 and 9 with 0 have the median 7, and low halves 5 and 2 with 0 have the median
    // 2.
    EXPECT_EQ(p.Eval({0x0007'0005, 0x0009'0002}), 0x0007'0002u);
}

TEST(PackedSplit, ATargetThatEncodesThePackedOpKeepsIt) {
    Packed p(879, true);
    EXPECT_FALSE(p.Expand());
}

TEST(PackedSplit, ImmediateCountsLoseTheirModifiersAndReadOneByte) {
    IRTestHarness h;
    UseTestTarget(h);
    SCBlock* b = h.Graph(1, {})[0];
    SCInst* inst = h.Add(b, h.Def(879));
    SCOperand* v = InputRegister(h.compiler(), 2, 4);
    // Slots 0 and 1 are the two shift counts. The negate bit set below belongs to slot 0 and must
    // be gone from the split low half, whose count is a plain one-byte 3.
    inst->SetSrcImmed16(0, 3);
    inst->SetSrcImmed16(1, 3);
    inst->SetSrcOperandSub(2, v, 0, 2, h.compiler(), 0);
    inst->SetSrcOperandSub(3, v, 2, 2, h.compiler(), 0);
    inst->AsVectorAlu()->negMask = 1;
    SCExpanderLate late(h.compiler());
    ASSERT_TRUE(late.Run());
    SCInst* lo = b->FirstInst();
    EXPECT_EQ(lo->GetSrcOperand(0)->payload & 0xff, 3u);
    EXPECT_EQ(lo->SrcSlotSize(0), 1);
    EXPECT_EQ(lo->AsVectorAlu()->negMask & 1, 0);
}

TEST(PackedSplit, ReplicatedCombines) {
    IRTestHarness h;
    SCBlock* b = h.Graph(1, {})[0];
    SCInst* v = h.Add(b, h.Def(824));
    v->SetSrcImmed(0, 1);
    SCInst* three = h.Add(b, h.Def(307, OPERAND_VECTOR_TEMP, 12));
    // Three pieces, all the same value: enough for the first query, too few for the second, whose
    // last argument asks for at least four.
    for (uint32_t i = 0; i < 3; ++i) SetSrcFromInst(three, i, v);
    SCInst* user = h.Add(b, h.Def(545));
    SetSrcFromInst(user, 0, three);
    SCExpander e(h.compiler());
    EXPECT_TRUE(e.IsReplicatedCombineSource(user, 0, true, false));
    EXPECT_FALSE(e.IsReplicatedCombineSource(user, 0, false, true)) << "all pieces needs at least four";

    SCOperand* in = InputRegister(h.compiler(), 0, 4);
    SCInst* perm = h.Add(b, h.Def(855));
    // Both sources of the permute are the same register. The two moves read its low and high half,
    // and the combine joins them, so the pieces are equal only if the query sees through move and
    // permute.
    perm->SetSrcOperand(0, in);
    perm->SetSrcOperand(1, in);
    perm->SetSrcImmed(2, 0x05040100);
    SCInst* lowMove = h.Add(b, h.Def(824));
    lowMove->SetSrcOperandSub(0, perm->GetDst(0), 0, 2, h.compiler(), 0);
    SCInst* highMove = h.Add(b, h.Def(824));
    highMove->SetSrcOperandSub(0, perm->GetDst(0), 2, 2, h.compiler(), 0);
    SCInst* pair = h.Add(b, h.Def(307, OPERAND_VECTOR_TEMP, 8));
    SetSrcFromInst(pair, 0, lowMove);
    SetSrcFromInst(pair, 1, highMove);
    SCInst* reader = h.Add(b, h.Def(545));
    SetSrcFromInst(reader, 0, pair);
    // The query also rewrites what it has recognized: afterwards the combine reads v0 in both
    // slots, as the next check shows. That check therefore has to follow this call.
    EXPECT_TRUE(e.IsReplicatedCombineSource(reader, 0, false, false));
    EXPECT_EQ(DumpInst(*pair), "t6 = op307 v0, v0") << "the combine reads the permuted value twice";
}

} // namespace
