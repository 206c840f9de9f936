/*
 * Checks that half-precision vector operations turn into a widening of their sources, the matching
 * single-precision operation and a narrowing of its result. Each test builds graphs of one
 * instruction reading input registers, runs the early expander (the revisit test calls one
 * late-expander method instead) and looks at whether the graph changed. Rewritten graphs are then
 * evaluated and compared with host arithmetic or a table of bit patterns, and some are also held
 * to an exact IR listing. Opcodes must be marked native on the target before the expander runs,
 * because that is what decides whether the instruction stays.
 */
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCExpanderEarly.h"
#include "SCExpanderLate.h"
#include "SCInstVectorAlu.h"
#include "StageTestTarget.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <functional>

using namespace sc;

namespace {

// Only the low 16 bits count, and widening to single is exact: 0xc740 gives -7.25.
float HalfValue(uint32_t bits) { return static_cast<float>(std::bit_cast<_Float16>(static_cast<uint16_t>(bits))); }
// This is where the expected value gets its rounding to half: 1/3 becomes 0x3555, and anything
// from 65520 up becomes infinity, 0x7c00.
uint32_t HalfBits(float f) { return std::bit_cast<uint16_t>(static_cast<_Float16>(f)); }
// Models a saturating float-to-integer conversion: NaN gives 0, the fraction is dropped toward
// zero, and the rest is held to lo..hi. The bounds are 64-bit so that UINT_MAX fits; it comes back
// as -1, whose bits are 0xffffffff.
int32_t Saturate(float f, int64_t lo, int64_t hi) {
    if (std::isnan(f)) return 0;
    const double t = std::trunc(static_cast<double>(f));
    // Both bounds are tested before the cast to int64_t, so an infinity picks a bound and never
    // reaches a cast that could not represent it.
    return static_cast<int32_t>(t < lo ? lo : t > hi ? hi : static_cast<int64_t>(t));
}

// One half operation on input register 0, already put through the early expander when the
// constructor returns. The caller reads `changed` to learn whether it was rewritten and calls Eval
// as often as needed on the resulting graph.
struct HalfRun {
    HalfRun(uint32_t opcode, bool native = false, uint8_t neg = 0) {
        StageTestTarget& t = UseTestTarget(h);
        // Has to precede the expander run below; marking the opcode native after construction
        // would have no effect on this graph.
        if (native) t.native.insert(opcode);
        SCBlock* b = h.Graph(1, {})[0];
        inst = h.Add(b, h.Def(opcode));
        inst->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
        inst->AsVectorAlu()->negMask = neg;
        // Taken before the expansion. The rewrite keeps this operand as the destination of its
        // last instruction (t0 in the listings), so Eval can read it in both the rewritten and the
        // untouched graph.
        result = inst->GetDst(0);
        changed = SCExpanderEarly(h.compiler()).Run();
        EXPECT_EQ(h.cfg().Verify(), "");
    }
    uint32_t Eval(uint32_t x) {
        // A new evaluator for each call keeps values of an earlier input from leaking into the
        // next one.
        SCEvaluator ev;
        ev.SetRegister(0, x);
        EXPECT_TRUE(ev.Run(h.cfg())) << ev.Error() << "\n" << DumpIR(h.cfg());
        return static_cast<uint32_t>(ev.Value(result));
    }
    IRTestHarness h;
    SCInst* inst;
    SCOperand* result;
    bool changed = false;
};

// Both zeros, infinities and smallest denormals (2^-24), the largest finite half 65504 (0x7bff),
// and ordinary values such as 3.140625 (0x4248), 100 (0x5640) and the rounding ties 0.5 and 1.5.
// There is no NaN among them, so a NaN result comes from the operation itself.
const uint32_t kHalves[] = {0,      0x8000, 0x3c00, 0xbc00, 0x4248, 0xc740, 0x7c00, 0xfc00,
                            0x0001, 0x8001, 0x7bff, 0x3555, 0x5640, 0xd640, 0x3800, 0x3e00};

// Each half operation the early stage does in single precision gives the
// half of the single result of the half source (fractions below 1.0 as a
// half, NaN results compared as NaNs).
TEST(HalfViaFloat, HalfFloatOperationsMatchTheSingleResultRounded) {
    // Each function works on the widened source in single precision; the loop below rounds its
    // result to half. The bound in the 704 entry is the largest half below 1.0 (0x3bff): the
    // fraction of -2^-24 is 1 - 2^-24, which would otherwise round up to 1.0. Since fmin returns
    // its non-NaN argument, an infinite source also expects 0x3bff. The 925 entry rounds ties to
    // even in the host's default mode, so 0.5 gives 0 and 1.5 gives 2.
    const struct {
        uint32_t opcode;
        std::function<float(float)> op;
    } forms[] = {
        {580, [](float x) { return std::ceil(x); }},
        // Sine and cosine in whole turns.
        {612, [](float x) { return std::cos(x * 6.28318530717958647692f); }},
        {943, [](float x) { return std::sin(x * 6.28318530717958647692f); }},
        {685, [](float x) { return std::exp2(x); }},
        {697, [](float x) { return std::floor(x); }},
        {704, [](float x) { return std::fmin(x - std::floor(x), 0.99951172f); }},
        {733, [](float x) { return std::log2(x); }},
        {917, [](float x) { return 1.0f / x; }},
        {925, [](float x) { return std::nearbyint(x); }},
        {930, [](float x) { return 1.0f / std::sqrt(x); }},
        {947, [](float x) { return std::sqrt(x); }},
        {971, [](float x) { return std::trunc(x); }},
    };
    for (const auto& form : forms) {
        for (uint8_t neg : {0, 1}) {
            HalfRun run(form.opcode, false, neg);
            EXPECT_TRUE(run.changed) << form.opcode;
            for (uint32_t x : kHalves) {
                // The negation belongs to the instruction's source modifier, so the expected value
                // applies it to the source before the operation: ceil of a negated 1.5 is -1, not
                // -2.
                const float source = neg ? -HalfValue(x) : HalfValue(x);
                const uint32_t want = HalfBits(form.op(source)), got = run.Eval(x);
                // NaNs have many encodings, so only the fact of being one is compared; other
                // results must match bit for bit, including the sign of zero.
                if (std::isnan(HalfValue(want)))
                    EXPECT_TRUE(std::isnan(HalfValue(got)) || form.opcode == 704) << form.opcode << " of " << x;
                else
                    EXPECT_EQ(got, want) << form.opcode << " neg " << int{neg} << " of " << std::hex << x;
            }
        }
    }
    HalfRun floor(697);
    EXPECT_EQ(DumpIR(floor.h.cfg()), "B0:\n  t1 = op624 v0\n  t2 = op698 t1\n  t0 = op621 t2\n");
    // The second instruction is the single floor (op698). Its denormal mode does not appear in the
    // listing, so it is checked separately.
    EXPECT_EQ(floor.h.cfg().FirstBlock()->FirstInst()->NextInBlock()->AsVectorAlu()->denormMode, 5);
}

// Integer halves: a signed 16-bit source is sign-extended first, an
// unsigned one read as it is; the integer results are the low 16 bits
// of the 32-bit conversion, extended by the result's signedness.
TEST(HalfViaFloat, IntegerConversionsWidenAndNarrowBySignedness) {
    // The upper half of the range tells the two readings apart: 0xffff is -1 as signed (0xbc00),
    // but 65535 as unsigned, which rounds to infinity in half; 0xfb2e is -1234 as signed.
    for (uint32_t x : {0u, 1u, 0x7fffu, 0x8000u, 0xffffu, 1234u, 0xfb2eu}) {
        HalfRun fromSigned(622), fromUnsigned(623);
        EXPECT_EQ(fromSigned.Eval(x), HalfBits(static_cast<float>(static_cast<int16_t>(x)))) << x;
        EXPECT_EQ(fromUnsigned.Eval(x), HalfBits(static_cast<float>(x))) << x;
    }
    for (uint32_t x : kHalves) {
        HalfRun toSigned(638), toUnsigned(654);
        const float f = HalfValue(x);
        // Saturation happens at 32 bits and the cut to 16 comes afterwards, so large values wrap.
        // 65504 is 0xffe0 and reads back as 0xffffffe0; infinity saturates to 0x7fffffff, whose
        // low half sign-extends to 0xffffffff.
        EXPECT_EQ(toSigned.Eval(x),
                  static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(Saturate(f, INT_MIN, INT_MAX)))))
            << std::hex << x;
        // Negative sources saturate to 0 and infinity to 0xffffffff, of which 0xffff remains.
        EXPECT_EQ(toUnsigned.Eval(x), static_cast<uint32_t>(Saturate(f, 0, UINT_MAX)) & 0xffffu) << std::hex << x;
    }
    HalfRun toSigned(638);
    // The closing op571 takes 16 bits from bit 0 and sign-extends them, so the destination is a
    // full 32-bit value.
    EXPECT_EQ(DumpIR(toSigned.h.cfg()), "B0:\n  t1 = op624 v0\n  t2 = op639 t1\n  t0 = op571 t2, #0x0, #0x10\n");
    HalfRun fromUnsigned(623);
    EXPECT_EQ(DumpIR(fromUnsigned.h.cfg()), "B0:\n  t1 = op627 v0\n  t0 = op621 t1\n");
}

TEST(HalfViaFloat, ATargetThatEncodesTheHalfFormKeepsIt) {
    for (uint32_t opcode : {580u, 622u, 638u, 697u, 704u, 947u}) {
        HalfRun run(opcode, true);
        EXPECT_FALSE(run.changed) << opcode;
        EXPECT_EQ(run.inst->opcode, opcode);
    }
}

// A half compare or class test the target cannot encode is the single one
// on the converted halves (the class mask stays as it is); one it encodes
// stays.
TEST(HalfViaFloat, HalfComparesAreWidenedWhereTheTargetHasNone) {
    // Adds one compare with a lane-mask destination to an empty harness and returns it without
    // expanding it, so each caller runs the expander itself. The harness must outlive the returned
    // instruction.
    const auto build = [](IRTestHarness& h, uint32_t opcode, uint32_t condition, bool native) {
        StageTestTarget& t = UseTestTarget(h);
        if (native) t.native.insert(opcode);
        SCBlock* b = h.Graph(1, {})[0];
        SCInst* cmp = h.Add(b, h.Def(opcode, OPERAND_LANE_MASK_TEMP, 8));
        // The condition is set only on instructions of the class that carries one; for others the
        // argument is ignored.
        if (auto* opc = dynamic_cast<SCInstVectorOpc*>(cmp)) opc->compareCondition = condition;
        cmp->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
        // The class test takes an immediate mask as its second source, while the compare reads a
        // second half from register 2.
        if (opcode == 597)
            cmp->SetSrcImmed(1, 0x264);
        else
            cmp->SetSrcOperand(1, InputRegister(h.compiler(), 2, 4));
        return cmp;
    };
    IRTestHarness h;
    SCInst* less = build(h, 600, 5, false);
    SCOperand* result = less->GetDst(0);
    EXPECT_TRUE(SCExpanderEarly(h.compiler()).Run());
    EXPECT_EQ(h.cfg().Verify(), "");
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n  t0 = op624 v0\n  t1 = op624 v2\n  m0 = op601 t0, t1\n");
    for (uint32_t a : kHalves)
        for (uint32_t b : {0u, 0x8000u, 0x3c00u, 0xbc00u, 0x7c00u, 0x0001u}) {
            SCEvaluator ev;
            ev.SetRegister(0, a);
            ev.SetRegister(2, b);
            ASSERT_TRUE(ev.Run(h.cfg())) << ev.Error();
            // The result is a lane mask, so only bit 0 is looked at. The zeros compare equal, and
            // 0 < 2^-24 must hold, which needs a widening that keeps denormals.
            EXPECT_EQ(ev.Value(result) & 1, HalfValue(a) < HalfValue(b) ? 1u : 0u) << a << " < " << b;
        }
    IRTestHarness c;
    SCInst* special = build(c, 597, 13, false);
    EXPECT_TRUE(SCExpanderEarly(c.compiler()).Run());
    EXPECT_EQ(DumpIR(c.cfg()), "B0:\n  t0 = op624 v0\n  m0 = op598 t0, #0x264\n");
    for (uint32_t a : kHalves) {
        SCEvaluator ev;
        ev.SetRegister(0, a);
        ASSERT_TRUE(ev.Run(c.cfg())) << ev.Error();
        const float f = HalfValue(a);
        // With this mask the test holds for zeros and infinities of either sign. Widening leaves
        // those classes alone; 2^-24 turns from a denormal half into a normal single, but the
        // expected answer is 0 in either class.
        EXPECT_EQ(ev.Value(special->GetDst(0)) & 1, (f == 0.0f || std::isinf(f)) ? 1u : 0u) << a;
    }
    IRTestHarness n;
    build(n, 600, 5, true);
    EXPECT_FALSE(SCExpanderEarly(n.compiler()).Run());
}

// The two-source half operations likewise, both sources widened.
TEST(HalfViaFloat, TwoSourceHalfOperationsMatchTheSingleResultRounded) {
    // The max and min entries settle equal arguments by sign because std::fmax and std::fmin may
    // return either zero: max of -0 and +0 takes b, min takes a.
    const struct {
        uint32_t opcode;
        std::function<float(float, float)> op;
    } forms[] = {
        {539, [](float a, float b) { return a + b; }},
        // +0 is the larger of the two zeros.
        {783, [](float a, float b) { return a == b ? (std::signbit(a) ? b : a) : std::fmax(a, b); }},
        {806, [](float a, float b) { return a == b ? (std::signbit(a) ? a : b) : std::fmin(a, b); }},
        {831, [](float a, float b) { return a * b; }},
        {961, [](float a, float b) { return a - b; }},
    };
    for (const auto& form : forms) {
        IRTestHarness h;
        UseTestTarget(h);
        SCBlock* b = h.Graph(1, {})[0];
        SCInst* inst = h.Add(b, h.Def(form.opcode));
        inst->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
        inst->SetSrcOperand(1, InputRegister(h.compiler(), 2, 4));
        SCOperand* result = inst->GetDst(0);
        ASSERT_TRUE(SCExpanderEarly(h.compiler()).Run()) << form.opcode;
        EXPECT_EQ(h.cfg().Verify(), "");
        for (uint32_t x : kHalves)
            for (uint32_t y : {0u, 0x8000u, 0x3c00u, 0xc740u, 0x7bffu, 0x0001u}) {
                SCEvaluator ev;
                ev.SetRegister(0, x);
                ev.SetRegister(2, y);
                ASSERT_TRUE(ev.Run(h.cfg())) << ev.Error() << "\n" << DumpIR(h.cfg());
                // Overflow shows up only in the final rounding: 65504 + 65504 is 131008 in single
                // and infinity as a half. With these inputs a NaN arises only from an infinity
                // times a zero.
                const uint32_t want = HalfBits(form.op(HalfValue(x), HalfValue(y)));
                const uint32_t got = static_cast<uint32_t>(ev.Value(result));
                if (std::isnan(HalfValue(want)))
                    EXPECT_TRUE(std::isnan(HalfValue(got))) << form.opcode << " " << x << " " << y;
                else
                    EXPECT_EQ(got, want) << form.opcode << " " << std::hex << x << " " << y;
            }
        if (form.opcode == 539)
            EXPECT_EQ(DumpIR(h.cfg()), "B0:\n  t1 = op624 v0\n  t2 = op624 v2\n  t3 = op540 t1, t2\n  t0 = op621 t3\n");
    }
    IRTestHarness n;
    UseTestTarget(n).native.insert(539);
    SCInst* kept = n.Add(n.Graph(1, {})[0], n.Def(539));
    kept->SetSrcOperand(0, InputRegister(n.compiler(), 0, 4));
    kept->SetSrcOperand(1, InputRegister(n.compiler(), 2, 4));
    EXPECT_FALSE(SCExpanderEarly(n.compiler()).Run());
}

// A half multiply-add becomes the single multiply-add (the product rounded
// before the add) between conversions, unless the target has it or the
// half add.
TEST(HalfViaFloat, HalfMultiplyAddsBecomeTheSingleOne) {
    for (uint32_t opcode : {700u, 703u, 757u, 765u}) {
        // 0 stands for a target with none of these opcodes native; the other two passes make the
        // half add or the multiply-add itself native, and either is enough to leave the
        // instruction alone.
        for (uint32_t native : {0u, 539u, opcode}) {
            IRTestHarness h;
            StageTestTarget& t = UseTestTarget(h);
            if (native != 0) t.native.insert(native);
            SCInst* inst = h.Add(h.Graph(1, {})[0], h.Def(opcode));
            for (uint32_t i = 0; i < 3; ++i)
                inst->SetSrcOperand(i, InputRegister(h.compiler(), static_cast<int32_t>(2 * i), 4));
            SCOperand* result = inst->GetDst(0);
            const bool changed = SCExpanderEarly(h.compiler()).Run();
            EXPECT_EQ(changed, native == 0) << opcode << " " << native;
            if (!changed) continue;
            EXPECT_EQ(h.cfg().Verify(), "");
            for (uint32_t x : {0x3c00u, 0xc740u, 0x3555u, 0x7bffu})
                for (uint32_t y : {0x4248u, 0x3800u, 0x8001u})
                    for (uint32_t z : {0u, 0xbc00u, 0x5640u}) {
                        SCEvaluator ev;
                        ev.SetRegister(0, x);
                        ev.SetRegister(2, y);
                        ev.SetRegister(4, z);
                        ASSERT_TRUE(ev.Run(h.cfg())) << ev.Error() << "\n" << DumpIR(h.cfg());
                        // Two 11-bit significands give at most 22 bits, so the product is exact in
                        // single precision. The expected value is therefore the same even if the
                        // host compiler fuses the multiply and the add.
                        const float product = HalfValue(x) * HalfValue(y);
                        EXPECT_EQ(static_cast<uint32_t>(ev.Value(result)), HalfBits(product + HalfValue(z)))
                            << opcode << " " << std::hex << x << " " << y << " " << z;
                    }
        }
    }
}

// The half division fix-up, where the target has neither it nor the half
// add, is the single one on the widened quotient, denominator and
// numerator: the quotient with the true result's sign, the division's
// special cases from the denominator and numerator.
TEST(HalfViaFloat, TheHalfDivisionFixUpBecomesTheSingleOne) {
    // Columns follow the operand order: quotient, denominator, numerator, read from registers 0, 2
    // and 4. From the first division by zero on, the quotient is an unrelated 0x3555, which proves
    // that the result there comes from the other two operands.
    const struct {
        uint32_t q, d, n, want;
    } cases[] = {
        {0x3c00, 0x4000, 0x4000, 0x3c00}, // 2 / 2
        {0x3c00, 0xc000, 0x4000, 0xbc00}, // the sign of the true result
        {0xbc00, 0xc000, 0xc000, 0x3c00}, {0x3555, 0x0000, 0x3c00, 0x7c00}, // by zero
        {0x3555, 0x8000, 0x3c00, 0xfc00}, {0x3555, 0x7c00, 0x3c00, 0x0000}, // by infinity
        {0x3555, 0x4000, 0x8000, 0x8000}, // zero by two, negative
        {0x3555, 0x4000, 0x7c00, 0x7c00}, // infinity by two
        {0x3555, 0x0000, 0x0000, 0x7e00}, // zero by zero
        {0x3555, 0x7c00, 0xfc00, 0x7e00}, // infinity by infinity
    };
    for (uint32_t native : {0u, 539u, 663u}) {
        IRTestHarness h;
        StageTestTarget& t = UseTestTarget(h);
        if (native != 0) t.native.insert(native);
        SCInst* inst = h.Add(h.Graph(1, {})[0], h.Def(663));
        for (uint32_t i = 0; i < 3; ++i)
            inst->SetSrcOperand(i, InputRegister(h.compiler(), static_cast<int32_t>(2 * i), 4));
        SCOperand* result = inst->GetDst(0);
        const bool changed = SCExpanderEarly(h.compiler()).Run();
        EXPECT_EQ(changed, native == 0) << native;
        if (!changed) continue;
        EXPECT_EQ(h.cfg().Verify(), "");
        for (const auto& c : cases) {
            SCEvaluator ev;
            ev.SetRegister(0, c.q);
            ev.SetRegister(2, c.d);
            ev.SetRegister(4, c.n);
            ASSERT_TRUE(ev.Run(h.cfg())) << ev.Error() << "\n" << DumpIR(h.cfg());
            const uint32_t got = static_cast<uint32_t>(ev.Value(result));
            // 0x7e00 in the table means any NaN, not that exact pattern.
            if (c.want == 0x7e00)
                EXPECT_TRUE(std::isnan(HalfValue(got))) << std::hex << c.q << " " << c.d << " " << c.n;
            else
                EXPECT_EQ(got, c.want) << std::hex << c.q << " " << c.d << " " << c.n;
        }
        EXPECT_EQ(DumpIR(h.cfg()),
                  "B0:\n  t1 = op624 v0\n  t2 = op624 v2\n  t3 = op624 v4\n  t4 = op664 t1, t2, t3\n  t0 = op621 t4\n");
    }
}

// The revisit form offers the single operation to the running stage at
// once: a half square root done as the correctly rounded single one (950)
// leaves no 950, only its expansion, and gives the half of the root.
TEST(HalfViaFloat, TheRevisitFormExpandsTheSingleOperationAtOnce) {
    IRTestHarness h;
    UseTestTarget(h);
    SCInst* inst = h.Add(h.Graph(1, {})[0], h.Def(947));
    inst->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
    SCOperand* result = inst->GetDst(0);
    // Run is not called on this expander; the method under test is invoked directly on the
    // instruction, with the single opcode to use.
    SCExpanderLate late(h.compiler());
    ASSERT_TRUE(late.ExpandHalfViaFloatAndRevisit(inst, 950));
    EXPECT_EQ(h.cfg().Verify(), "");
    const SCInst* first = h.cfg().FirstBlock()->FirstInst();
    EXPECT_EQ(first->opcode, 624u);
    // Walks the whole block, since a 950 left anywhere would mean that the new operation was not
    // offered for expansion.
    for (const SCInst* i = first; i != nullptr; i = i->NextInBlock()) EXPECT_NE(i->opcode, 950u);
    for (uint32_t x : kHalves) {
        SCEvaluator ev;
        ev.SetRegister(0, x);
        ASSERT_TRUE(ev.Run(h.cfg())) << ev.Error();
        // -0 keeps its sign through the root, so 0x8000 is expected back, while the other negative
        // halves give NaN.
        const uint32_t want = HalfBits(std::sqrt(HalfValue(x))), got = static_cast<uint32_t>(ev.Value(result));
        if (std::isnan(HalfValue(want)))
            EXPECT_TRUE(std::isnan(HalfValue(got))) << x;
        else
            EXPECT_EQ(got, want) << std::hex << x;
    }
}

// The half scaling by a power of two takes its exponent as a signed 16-bit
// integer, sign-extended, never converted as a half.
TEST(HalfViaFloat, TheHalfScalingKeepsItsIntegerExponent) {
    // Read as a half, the exponent 1 would be 2^-24 and -1 (0xffff) a NaN, so the second source
    // gets the op571 extension where the first gets the op624 widening.
    IRTestHarness h;
    UseTestTarget(h);
    SCInst* inst = h.Add(h.Graph(1, {})[0], h.Def(727));
    inst->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
    inst->SetSrcOperand(1, InputRegister(h.compiler(), 2, 4));
    SCOperand* result = inst->GetDst(0);
    ASSERT_TRUE(SCExpanderEarly(h.compiler()).Run());
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n  t1 = op624 v0\n  t2 = op571 v2, #0x0, #0x10\n  t3 = op728 t1, t2\n"
                               "  t0 = op621 t3\n");
    for (uint32_t x : {0x3c00u, 0xc740u, 0x0001u, 0x7bffu})
        for (int32_t e : {0, 1, -1, 3, -20, 20}) {
            SCEvaluator ev;
            ev.SetRegister(0, x);
            // The cast leaves the upper 16 bits of the register zero: -1 goes in as 0x0000ffff and
            // would act as 65535 if the expansion did not sign-extend it.
            ev.SetRegister(2, static_cast<uint16_t>(e));
            ASSERT_TRUE(ev.Run(h.cfg())) << ev.Error();
            // The large exponents reach both ends of the half range: 1.0 scaled by 20 becomes
            // infinity, and by -20 the denormal 0x0010.
            EXPECT_EQ(static_cast<uint32_t>(ev.Value(result)), HalfBits(std::ldexp(HalfValue(x), e)))
                << std::hex << x << " " << std::dec << e;
        }
}

} // namespace
