/*
 * Builds one vector instruction at a time over 32-bit input registers and checks what the early
 * stage turns it into: the values by running the evaluator over the graph, the shape by exact
 * listing. Where a test evaluates before the stage, the unexpanded instruction is the reference;
 * the saturating forms are held to 64-bit arithmetic clamped to the signed range. A test sets the
 * clamp or condition and takes the destination operand before it runs the stage, because the
 * instruction may be replaced while its destination stays.
 */
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCExpanderEarly.h"
#include "SCInstBuilders.h"
#include "SCInstVectorAlu.h"
#include "StageTestTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdint>
#include <random>
#include <string>
#include <utility>

using namespace sc;

namespace {

uint32_t FloatBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// One instruction over input registers 0.. (4 bytes each), evaluated before
// and after the early stage.
struct Case {
    IRTestHarness h;
    SCBlock* block;
    SCInst* inst;

    Case(uint32_t opcode, uint32_t sources) {
        UseTestTarget(h);
        block = h.Graph(1, {})[0];
        inst = h.Add(block, h.Def(opcode));
        for (uint32_t s = 0; s < sources; ++s)
            inst->SetSrcOperand(s, InputRegister(h.compiler(), static_cast<int32_t>(s), 4));
    }

    // The result with the given inputs, before (the first call) or after.
    uint64_t Evaluate(std::initializer_list<uint64_t> inputs) {
        // A new evaluator for each call, so no value from the run before the stage can stand in
        // for one the expansion failed to compute.
        SCEvaluator ev;
        int32_t n = 0;
        for (uint64_t v : inputs) ev.SetRegister(n++, v);
        EXPECT_TRUE(ev.Run(h.cfg())) << ev.Error() << "\n" << DumpIR(h.cfg());
        return ev.Value(result);
    }

    // The caller sets this from the instruction's destination before the stage runs and before
    // Evaluate; tests that only compare listings leave it null.
    SCOperand* result = nullptr;
};

TEST(EarlyVectorOp3, CarryAndBorrowValuesAreZeroOrOneAsBefore) {
    const uint64_t values[] = {0, 1, 0x7fffffff, 0x80000000, 0xfffffffe, 0xffffffff};
    for (uint32_t opcode : {578u, 579u})
        for (uint64_t a : values)
            for (uint64_t b : values) {
                Case c(opcode, 2);
                c.result = c.inst->GetDst(0);
                const uint64_t before = c.Evaluate({a, b});
                EXPECT_TRUE(SCExpanderEarly(c.h.compiler()).Run());
                EXPECT_EQ(c.Evaluate({a, b}), before) << opcode << " " << a << " " << b;
                // The inputs are 64-bit here, so the sum keeps its carry in bit 32: 0xffffffff + 1
                // is 0x100000000 and gives 1.
                EXPECT_EQ(before, opcode == 578 ? (a < b ? 1u : 0u) : ((a + b) >> 32));
                EXPECT_EQ(c.h.cfg().Verify(), "");
            }
    Case c(579, 2);
    EXPECT_TRUE(SCExpanderEarly(c.h.compiler()).Run());
    // The select takes its second source where the mask is set, so the carry mask m0 becomes the
    // value 1 and its absence 0; the sum in t1 is not read.
    EXPECT_EQ(DumpIR(c.h.cfg()), "B0:\n"
                                 "  t1, m0 = op537 v0, v1\n"
                                 "  t0 = op609 #0x0, #0x1, m0\n");
}

// The signed add and subtract that do not saturate become the plain ones
// with the same results; the saturating ones are checked below.
TEST(EarlyVectorOp3, SignedAddAndSubtractWithoutClampBecomePlain) {
    const uint64_t values[] = {0, 1, 0x7fffffff, 0x80000000, 0xffffffff};
    for (const auto& [signedOp, plain] : {std::pair{543u, 545u}, std::pair{964u, 965u}}) {
        for (uint64_t a : values)
            for (uint64_t b : values) {
                Case c(signedOp, 2);
                c.result = c.inst->GetDst(0);
                const uint64_t before = c.Evaluate({a, b});
                EXPECT_TRUE(SCExpanderEarly(c.h.compiler()).Run());
                EXPECT_EQ(c.Evaluate({a, b}), before) << signedOp << " " << a << " " << b;
            }
        Case c(signedOp, 2);
        // An arbitrary mark, to show that the plain instruction carries over the source location
        // of the signed one.
        c.inst->sourceLocation[0] = 7;
        EXPECT_TRUE(SCExpanderEarly(c.h.compiler()).Run());
        EXPECT_EQ(DumpIR(c.h.cfg()), "B0:\n  t0 = op" + std::to_string(plain) + " v0, v1\n");
        EXPECT_EQ(c.block->FirstInst()->sourceLocation[0], 7);
        EXPECT_EQ(c.h.cfg().Verify(), "");
    }
}

// A saturating signed add or subtract the target cannot encode is the plain
// one, with the limit of the first operand's sign where it overflows; one
// the target encodes stays.
TEST(EarlyVectorOp3, SaturatingSignedAddAndSubtractSelectTheirLimits) {
    const uint64_t values[] = {0,          1,          2,          0x3fffffff, 0x7ffffffe,
                               0x7fffffff, 0x80000000, 0x80000001, 0xfffffffe, 0xffffffff};
    // The last cast goes through 32 bits, so a negative result is not sign-extended when compared
    // with the evaluator's 64-bit value: INT32_MIN - 1 clamps to 0x80000000.
    auto saturate = [](int64_t v) {
        return static_cast<uint32_t>(static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)));
    };
    for (const uint32_t opcode : {543u, 964u}) {
        for (uint64_t a : values)
            for (uint64_t b : values) {
                Case c(opcode, 2);
                c.inst->AsVectorAlu()->SetClamp(true);
                c.result = c.inst->GetDst(0);
                EXPECT_TRUE(SCExpanderEarly(c.h.compiler()).Run());
                // Sign-extended before the arithmetic, so 0xffffffff counts as -1 and neither the
                // sum nor the difference can overflow.
                const int64_t sa = static_cast<int32_t>(a), sb = static_cast<int32_t>(b);
                EXPECT_EQ(c.Evaluate({a, b}), saturate(opcode == 543 ? sa + sb : sa - sb))
                    << opcode << " " << a << " " << b;
                EXPECT_EQ(c.h.cfg().Verify(), "");
            }
        Case native(opcode, 2);
        UseTestTarget(native.h).native = {opcode};
        native.inst->AsVectorAlu()->SetClamp(true);
        const std::string listing = DumpIR(native.h.cfg());
        EXPECT_FALSE(SCExpanderEarly(native.h.compiler()).Run());
        EXPECT_EQ(DumpIR(native.h.cfg()), listing);
    }
    Case c(964, 2);
    c.inst->AsVectorAlu()->SetClamp(true);
    EXPECT_TRUE(SCExpanderEarly(c.h.compiler()).Run());
    // A subtraction overflows when the operands' signs differ and the result's sign differs from
    // the first operand's; t4 is then negative and m0 picks the limit. For 0x80000000 - 1, t1 is
    // 0x7fffffff, t2 0xffffffff and t3 0x80000001, so t4 is 0x80000001 and m0 is set. v0 is
    // negative, so t5 is 1 and t6 is 0x7fffffff + 1 = 0x80000000, the lower limit.
    EXPECT_EQ(DumpIR(c.h.cfg()), "B0:\n"
                                 "  t1 = op965 v0, v1\n"
                                 "  t2 = op998 v0, t1\n"
                                 "  t3 = op998 v0, v1\n"
                                 "  t4 = op553 t2, t3\n"
                                 "  m0 = op604 #0x0, t4\n"
                                 "  m1 = op604 #0x0, v0\n"
                                 "  t5 = op609 #0x0, #0x1, m1\n"
                                 "  t6 = op545 #0x7fffffff, t5\n"
                                 "  t0 = op609 t1, t6, m0\n");
}

TEST(EarlyVectorOpc, CompareSelectBecomesCompareAndSelect) {
    std::mt19937 rng(584);
    const float values[] = {-1.5f, 0.0f, 2.0f, 2.0f};
    for (uint32_t cc = 1; cc <= 6; ++cc) {
        for (float x : values)
            for (float y : values) {
                Case d(584, 4);
                SetCondition(d.inst, cc);
                d.result = d.inst->GetDst(0);
                // The two values to select from are drawn once and kept, so both evaluations
                // choose between the same pair.
                const std::initializer_list<uint64_t> in = {FloatBits(x), FloatBits(y), rng(), rng()};
                const uint64_t before = d.Evaluate(in);
                EXPECT_TRUE(SCExpanderEarly(d.h.compiler()).Run());
                EXPECT_EQ(d.Evaluate(in), before) << cc << " " << x << " " << y;
            }
    }
    Case c(584, 4);
    SetCondition(c.inst, 5);
    EXPECT_TRUE(SCExpanderEarly(c.h.compiler()).Run());
    // v3 is the result where the comparison holds and v2 where it does not, so the sources keep
    // their order and the condition need not be inverted.
    EXPECT_EQ(DumpIR(c.h.cfg()), "B0:\n"
                                 "  m0 = op601 v0, v1\n"
                                 "  t0 = op609 v2, v3, m0\n");
    // The listing does not print the condition, so its transfer to the compare is checked
    // separately.
    EXPECT_EQ(c.block->FirstInst()->GetCondition(), 5u);
    EXPECT_EQ(c.h.cfg().Verify(), "");
}

} // namespace
