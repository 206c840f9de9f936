/*
 * Checks that the late stage replaces the 16-bit and 64-bit bit scans with code that gives the
 * same results. Scan builds a graph with one scan, evaluates it, runs the stage and evaluates the
 * same graph again, so the evaluator's reading of the original opcode serves as the reference.
 * Fixed expectations pin that reference down at the edges, random values compare the two sides,
 * and one listing fixes the instruction sequence.
 */
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCExpanderLate.h"
#include "StageTestTarget.h"

#include <gtest/gtest.h>

#include <random>

using namespace sc;

namespace {

struct ScanCase {
    uint32_t opcode;
    uint16_t size;
};

constexpr ScanCase kScans[] = {{694, 2}, {691, 2}, {688, 2}, {696, 8}, {693, 8}, {690, 8}};

// The scan of one value before expansion (the evaluator's meaning of the
// opcode) and after it.
struct Outcome {
    uint64_t before;
    uint64_t after;
    bool changed;
};

// With native set, the target claims the opcode itself and the stage should leave it alone. The
// evaluation before expansion has to come first, since the stage rewrites the graph in place.
Outcome Scan(ScanCase s, uint64_t value, bool native = false) {
    IRTestHarness h;
    StageTestTarget& t = UseTestTarget(h);
    if (native) t.native.insert(s.opcode);
    SCBlock* b = h.Graph(1, {})[0];
    SCInst* scan = h.Add(b, h.Def(s.opcode));
    scan->SetSrcOperand(0, InputRegister(h.compiler(), 0, s.size));
    // Taken before the stage runs and read again after it, so the expansion must write its final
    // value to this same operand.
    SCOperand* result = scan->GetDst(0);
    Outcome o{};
    SCEvaluator before;
    before.SetRegister(0, value);
    EXPECT_TRUE(before.Run(h.cfg())) << before.Error();
    o.before = before.Value(result);
    SCExpanderLate late(h.compiler());
    o.changed = late.Run();
    SCEvaluator after;
    after.SetRegister(0, value);
    EXPECT_TRUE(after.Run(h.cfg())) << after.Error() << "\n" << DumpIR(h.cfg());
    o.after = after.Value(result);
    EXPECT_EQ(h.cfg().Verify(), "");
    return o;
}

TEST(BitScans, EdgeValuesGiveTheirDefinedResults) {
    // A scan that finds nothing gives all ones in the operand's width for 16 bits and in 32 bits
    // for 64-bit operands. 691 and 693 count from the top, so 1 gives 15 and 63. 688 and 690 look
    // for the first bit that differs from the sign, so all ones finds nothing, just as 0 does.
    const struct {
        uint32_t opcode;
        uint64_t value;
        uint64_t expected;
    } cases[] = {
        {694, 0, 0xffff},      {694, 0x8000, 15},
        {691, 1, 15},          {691, 0, 0xffff},
        {688, 0, 0xffff},      {688, 0xffff, 0xffff},
        {688, 1, 15},          {696, 0, 0xffffffff},
        {696, 1ull << 40, 40}, {696, 1, 0},
        {693, 1, 63},          {693, 0, 0xffffffff},
        {693, 1ull << 63, 0},  {690, ~0ull, 0xffffffff},
        {690, 0, 0xffffffff},  {690, ~1ull, 63},
    };
    for (const auto& c : cases) {
        const ScanCase s{c.opcode,
                         static_cast<uint16_t>(c.opcode == 694 || c.opcode == 691 || c.opcode == 688 ? 2 : 8)};
        const Outcome o = Scan(s, c.value);
        EXPECT_TRUE(o.changed);
        EXPECT_EQ(o.after, c.expected) << "op" << c.opcode << " of " << c.value;
        EXPECT_EQ(o.before, c.expected) << "evaluator meaning of op" << c.opcode;
    }
}

TEST(BitScans, RandomValuesScanAsBeforeExpansion) {
    std::mt19937_64 rng(203);
    for (ScanCase s : kScans) {
        for (int i = 0; i < 200; ++i) {
            // Values with few set bits, many, and sign runs of every length.
            uint64_t v = rng();
            // Shifting right leaves a run of leading zeros, and the complement in the next case
            // leaves leading ones, which the sign scans need.
            if (i % 3 == 1) v >>= rng() % 64;
            if (i % 3 == 2) v = ~(v >> (rng() % 64));
            if (s.size == 2) v &= 0xffff;
            const Outcome o = Scan(s, v);
            ASSERT_EQ(o.after, o.before) << "op" << s.opcode << " of " << v;
        }
    }
}

TEST(BitScans, ATargetThatEncodesTheScanKeepsIt) {
    for (ScanCase s : kScans) {
        // 0x1234 fits both operand widths, so one value serves the six scans.
        const Outcome o = Scan(s, 0x1234, true);
        EXPECT_FALSE(o.changed) << s.opcode;
        EXPECT_EQ(o.after, o.before);
    }
}

TEST(BitScans, SixtyFourBitLowScanListing) {
    IRTestHarness h;
    UseTestTarget(h);
    SCBlock* b = h.Graph(1, {})[0];
    SCInst* scan = h.Add(b, h.Def(696));
    scan->SetSrcOperand(0, InputRegister(h.compiler(), 4, 8));
    SCExpanderLate late(h.compiler());
    EXPECT_TRUE(late.Run());
    // With 1 << 40 in the register the low dword is 0 and the high one 0x100: t2 is 8, t3 is 40,
    // and m0 selects t3. The last select is needed for an input of 0, where both masks hold and
    // the result is all ones.
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n"
                               "  m0 = op604 #0x0, v4[0:4]\n"
                               "  m1 = op604 #0x0, v4[4:4]\n"
                               "  t1 = op695 v4[0:4]\n"
                               "  t2 = op695 v4[4:4]\n"
                               "  t3 = op545 #0x20, t2\n"
                               "  t4 = op609 t1, t3, m0\n"
                               "  m2 = op60 m0, m1\n"
                               "  t0 = op609 t4, #0xffffffff, m2\n");
}

} // namespace
