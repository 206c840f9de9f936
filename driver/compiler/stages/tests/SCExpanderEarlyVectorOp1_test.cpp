/*
 * Every check here builds a block with one bit count or bit reverse, evaluates it, runs the early
 * stage over the same graph and evaluates it again, so the expansion is held to the meaning the
 * evaluator gave the single instruction. Fixed edge values anchor that meaning, since comparing
 * before with after would also pass if both were wrong alike. Exact listings pin the sequences,
 * and a form the target encodes must come through unchanged.
 */
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCExpanderEarly.h"
#include "StageTestTarget.h"

#include <gtest/gtest.h>

#include <random>

using namespace sc;

namespace {

struct Outcome {
    uint64_t before;
    uint64_t after;
    bool changed;
    std::string listing;
};

// One count or reverse of a register (or of an immediate when `immediate`),
// run by the evaluator before and after the early stage.
Outcome Expand(uint32_t opcode, uint16_t size, uint64_t value, bool native = false, bool immediate = false) {
    IRTestHarness h;
    StageTestTarget& t = UseTestTarget(h);
    if (native) t.native.insert(opcode);
    SCBlock* b = h.Graph(1, {})[0];
    // The 8-byte reverse alone needs an 8-byte destination; a count over eight bytes is at most 64
    // and stays in four.
    SCInst* op = h.Add(b, h.Def(opcode, OPERAND_VECTOR_TEMP, size == 8 && (opcode == 577) ? 8 : 4));
    if (immediate) {
        SCOperand* k = SCOperand::Allocate(ir::InstArena(h.compiler()));
        k->kind = OPERAND_IMMEDIATE;
        k->size = 8;
        k->payload = value;
        op->SetSrcOperandSub(0, k, 0, 8, h.compiler(), 0);
    } else {
        op->SetSrcOperand(0, InputRegister(h.compiler(), 0, size));
    }
    // Taken before the stage runs: the expansion ends in an instruction that still writes this
    // operand, so the same pointer finds the value in both runs.
    SCOperand* result = op->GetDst(0);
    Outcome o{};
    SCEvaluator before;
    before.SetRegister(0, value);
    EXPECT_TRUE(before.Run(h.cfg())) << before.Error();
    o.before = before.Value(result);
    o.changed = SCExpanderEarly(h.compiler()).Run();
    SCEvaluator after;
    after.SetRegister(0, value);
    EXPECT_TRUE(after.Run(h.cfg())) << after.Error() << "\n" << DumpIR(h.cfg());
    o.after = after.Value(result);
    o.listing = DumpIR(h.cfg());
    EXPECT_EQ(h.cfg().Verify(), "");
    return o;
}

constexpr struct {
    uint32_t opcode;
    uint16_t size;
} kForms[] = {{568, 2}, {569, 4}, {570, 8}, {575, 2}, {577, 8}};

TEST(EarlyBitCountReverse, ResultsMatchTheWholeWidthMeaning) {
    std::mt19937_64 rng(108);
    const struct {
        uint32_t opcode;
        uint64_t value;
        uint64_t expected;
    } edges[] = {
        {568, 0xffff, 16},
        {568, 0x10000, 0},
        {569, 0xffffffff, 32},
        {570, ~0ull, 64},
        {570, 1ull << 63, 1},
        {575, 1, 0x8000},
        {575, 0x8000, 1},
        {577, 1, 1ull << 63},
        {577, 0x00000000ffffffffull, 0xffffffff00000000ull},
        {577, 0x0123456789abcdefull, 0xf7b3d591e6a2c480ull},
    };
    for (const auto& e : edges) {
        const uint16_t size = e.opcode == 570 || e.opcode == 577 ? 8 : (e.opcode == 569 ? 4 : 2);
        const Outcome o = Expand(e.opcode, size, e.value);
        EXPECT_TRUE(o.changed);
        EXPECT_EQ(o.before, e.expected) << "meaning of op" << e.opcode;
        EXPECT_EQ(o.after, e.expected) << "op" << e.opcode << " of " << std::hex << e.value << "\n" << o.listing;
    }
    for (const auto& f : kForms)
        for (int i = 0; i < 100; ++i) {
            const uint64_t v = rng();
            // The 2-byte forms get random bits 16 to 31 as well, which must not reach the result.
            const Outcome o = Expand(f.opcode, f.size, f.size == 8 ? v : v & 0xffffffffu);
            EXPECT_EQ(o.after, o.before) << "op" << f.opcode << " of " << std::hex << v;
        }
}

TEST(EarlyBitCountReverse, ListingsAndTheEncodedFormsLeftAlone) {
    // The high half's count is the second source of the low half's, which adds it: all ones gives
    // 32, then 64.
    EXPECT_EQ(Expand(570, 8, 0).listing, "B0:\n"
                                         "  t1 = op567 v0[4:4], #0x0\n"
                                         "  t0 = op567 v0[0:4], t1\n");
    // The reverse covers 32 bits and the shift drops the low 16: 1 becomes 0x80000000, then
    // 0x8000, while stray bits above bit 15 land in the dropped half.
    EXPECT_EQ(Expand(575, 2, 0).listing, "B0:\n"
                                         "  t1 = op576 v0[0:4]\n"
                                         "  t0 = op745 #0x10, t1\n");
    // The halves trade places as well, so t2, from the high dword, is the low dword of the result:
    // 1 gives t1 = 0x80000000 and the result 1 << 63.
    EXPECT_EQ(Expand(577, 8, 0).listing, "B0:\n"
                                         "  t1 = op576 v0[0:4]\n"
                                         "  t2 = op576 v0[4:4]\n"
                                         "  t0 = op307 t2, t1\n");
    for (const auto& f : kForms) {
        const Outcome o = Expand(f.opcode, f.size, 0x1234, true);
        EXPECT_FALSE(o.changed) << f.opcode;
    }
}

// An 8-byte immediate is counted by its two halves.
TEST(EarlyBitCountReverse, EightByteImmediatesSplitIntoTheirHalves) {
    // Eight bits are set in each half, so losing either one would give 8.
    const Outcome count = Expand(570, 8, 0xff000000000000ffull, false, true);
    EXPECT_EQ(count.after, 16u) << count.listing;
    const Outcome reverse = Expand(577, 8, 0x8000000000000001ull, false, true);
    EXPECT_EQ(reverse.after, 0x8000000000000001ull) << reverse.listing;
}

} // namespace
