#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCExpanderLate.h"
#include "SCInstVectorAlu.h"
#include "SCShaderInfo.h"
#include "SCStageDescriptor.h"
#include "StageTestTarget.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

using namespace sc;

namespace {

uint64_t D(double d) { return std::bit_cast<uint64_t>(d); }
uint32_t F(float f) { return std::bit_cast<uint32_t>(f); }

const std::vector<uint64_t> kDoubles = {0,
                                        1ull << 63,
                                        D(1.0),
                                        D(-1.0),
                                        D(7.25),
                                        D(-7.25),
                                        D(0.5),
                                        D(-1e-30),
                                        D(1e-30),
                                        D(3e300),
                                        0x7ff0000000000000ull,
                                        0xfff0000000000000ull,
                                        0x7ff8000000000000ull,
                                        1ull,
                                        (1ull << 63) | 1ull,
                                        D(-2.0),
                                        D(123456789.125)};
const std::vector<uint32_t> kSingles = {0,           0x80000000u, F(1.0f),     F(-1.0f),    F(7.25f),
                                        F(-7.25f),   F(-1e-10f),  0x7f800000u, 0xff800000u, 0x7fc00000u,
                                        0x00000001u, 0x80000001u, F(3e-39f),   F(1e20f)};

// dst = opcode of the source in input register 0 (`bytes` wide).
struct EdgeCase {
    EdgeCase(uint32_t opcode, uint16_t bytes, uint8_t neg = 0, uint8_t abs = 0, uint8_t mode = 0) {
        target = &UseTestTarget(h);
        SCBlock* b = h.Graph(1, {})[0];
        inst = h.Add(b, h.Def(opcode));
        inst->GetDst(0)->size = bytes;
        inst->SetSrcOperand(0, InputRegister(h.compiler(), 0, bytes));
        inst->AsVectorAlu()->negMask = neg;
        inst->AsVectorAlu()->absMask = abs;
        inst->AsVectorAlu()->denormMode = mode;
        result = inst->GetDst(0);
    }
    uint64_t Eval(uint64_t x) {
        SCEvaluator ev;
        ev.SetRegister(0, x);
        EXPECT_TRUE(ev.Run(h.cfg())) << ev.Error();
        return ev.Value(result);
    }
    bool Expand() {
        SCExpanderLate late(h.compiler());
        const bool changed = late.Run();
        EXPECT_EQ(h.cfg().Verify(), "");
        return changed;
    }
    IRTestHarness h;
    StageTestTarget* target;
    SCInst* inst;
    SCOperand* result;
};

// The double fraction by the single form's target rules: in place as the
// hardware's where no clamp is needed or the source is a magnitude;
// x + -floor(x) where the target prefers it; clamped below 1.0 by the
// double minimum, a NaN passing through per dword in IEEE stages.
TEST(FloatEdgeValues64, TheDoubleFractionFollowsTheTargetsRules) {
    struct Case {
        const char* what;
        bool clamp, floor, ieee;
        uint8_t neg, abs;
        const char* listing;
    };
    const Case cases[] = {
        {"no clamp needed", false, false, true, 1, 0, "B0:\n  t0 = op711 -v0\n"},
        {"a magnitude", true, false, true, 0, 1, "B0:\n  t0 = op711 |v0|\n"},
        {"clamped, not IEEE", true, false, false, 1, 0,
         "B0:\n  t1 = op711 -v0\n  t0 = op808 #0x3fefffffffffffff, t1\n"},
        {"clamped, IEEE", true, false, true, 1, 1,
         "B0:\n  t1 = op711 -|v0|\n  t2 = op808 #0x3fefffffffffffff, t1\n  m0 = op599 t1, #0x3\n"
         "  t3 = op609 t2[0:4], t1[0:4], m0\n  t4 = op609 t2[4:4], t1[4:4], m0\n  t0 = op307 t3, t4\n"},
        {"floor and add", false, true, false, 0, 0,
         "B0:\n  t1 = op699 v0\n  t2 = op541 v0, -t1\n  t0 = op808 #0x3fefffffffffffff, t2\n"},
    };
    for (const Case& c : cases) {
        EdgeCase before(706, 8, c.neg, c.abs), after(706, 8, c.neg, c.abs);
        after.target->fractNeedsClamp = c.clamp;
        after.target->prefersFloorFract = c.floor;
        SCStageDescriptor descriptor{};
        after.h.compiler().SetShaderInfo(CreateShaderInfo(after.h.compiler(), descriptor));
        if (!c.ieee) after.h.compiler().SetOption(23);
        EXPECT_TRUE(after.Expand()) << c.what;
        EXPECT_EQ(DumpIR(after.h.cfg()), c.listing) << c.what;
        for (uint64_t x : kDoubles) {
            const uint64_t want = before.Eval(x);
            if (!c.ieee && std::isnan(std::bit_cast<double>(want))) continue;
            EXPECT_EQ(after.Eval(x), want) << c.what << " of " << std::hex << x;
        }
        // A tiny negative source gives the largest double below 1.0, never 1.0.
        if (c.neg == 0 && c.abs == 0) EXPECT_EQ(after.Eval(D(-1e-30)), 0x3fefffffffffffffull) << c.what;
        if (c.ieee && c.clamp)
            EXPECT_TRUE(std::isnan(std::bit_cast<double>(after.Eval(0x7ff0000000000000ull)))) << c.what;
        after.h.compiler().SetShaderInfo(nullptr);
    }
}

TEST(FloatEdgeValues64, AScaledDoubleFractionScalesItsBound) {
    EdgeCase c(706, 8);
    c.inst->AsVectorAlu()->omod = 1;
    ASSERT_TRUE(c.Expand());
    EXPECT_EQ(DumpIR(c.h.cfg()), "B0:\n  t1 = op711 v0\n  t0 = op808 #0x3fffffffffffffff, t1\n");
}

// The fractions with a signed zero: a zero or an infinity (and a denormal
// where the mode flushes them) gives the zero of the modified source's
// sign, anything else the fraction; the sign of a negated source is the
// negated one, a magnitude's is +, a negated magnitude's -.
TEST(FloatEdgeValues64, TheSignedZeroFractionsKeepTheSourcesSign) {
    struct Mods {
        uint8_t neg, abs, mode;
    };
    const Mods mods[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}};
    for (const Mods& m : mods) {
        EdgeCase before(708, 4, m.neg, m.abs, m.mode), after(708, 4, m.neg, m.abs, m.mode);
        ASSERT_TRUE(after.Expand());
        // Outside IEEE stages the plain fraction's clamp may replace a NaN.
        for (uint32_t x : kSingles)
            if (!std::isnan(std::bit_cast<float>(x)))
                EXPECT_EQ(after.Eval(x), before.Eval(x)) << int{m.neg} << int{m.abs} << int{m.mode} << " of " << x;
        EdgeCase before64(709, 8, m.neg, m.abs, m.mode), after64(709, 8, m.neg, m.abs, m.mode);
        ASSERT_TRUE(after64.Expand());
        for (uint64_t x : kDoubles)
            if (!std::isnan(std::bit_cast<double>(x)))
                EXPECT_EQ(after64.Eval(x), before64.Eval(x)) << int{m.neg} << int{m.abs} << int{m.mode} << " of " << x;
    }
    EdgeCase plain(708, 4);
    ASSERT_TRUE(plain.Expand());
    EXPECT_EQ(plain.Eval(0x80000000u), 0x80000000u);
    EXPECT_EQ(plain.Eval(0x7f800000u), 0u);
    EXPECT_EQ(plain.Eval(0xff800000u), 0x80000000u);
    EXPECT_EQ(plain.Eval(F(-7.25f)), F(0.75f));
    // The plain fraction it builds is expanded in turn (clamped here).
    EXPECT_EQ(DumpIR(plain.h.cfg()), "B0:\n  t1 = op553 #0x80000000, v0\n  t3 = op710 v0\n"
                                     "  t2 = op807 #0x3f7fffff, t3\n  m0 = op598 v0, #0x264\n"
                                     "  t0 = op609 t2, t1, m0\n");
    EdgeCase negated(708, 4, 1);
    ASSERT_TRUE(negated.Expand());
    EXPECT_EQ(negated.Eval(0), 0x80000000u);
    EXPECT_EQ(negated.Eval(0xff800000u), 0u);
    EdgeCase magnitude(708, 4, 0, 1);
    ASSERT_TRUE(magnitude.Expand());
    EXPECT_EQ(magnitude.Eval(0x80000000u), 0u);
    EdgeCase flushing(708, 4, 0, 0, 1);
    ASSERT_TRUE(flushing.Expand());
    EXPECT_EQ(flushing.Eval(0x80000001u), 0x80000000u);
    EdgeCase keeping(708, 4);
    ASSERT_TRUE(keeping.Expand());
    EXPECT_EQ(keeping.Eval(0x80000001u), 0x3f7fffffu);
    EdgeCase double64(709, 8);
    ASSERT_TRUE(double64.Expand());
    EXPECT_EQ(double64.Eval(1ull << 63), 1ull << 63);
    EXPECT_EQ(double64.Eval(0xfff0000000000000ull), 1ull << 63);
    EXPECT_EQ(double64.Eval(D(-7.25)), D(0.75));
}

// The half form: the sign and the classes are the half's, the fraction and
// the class test done in single precision.
TEST(FloatEdgeValues64, TheHalfSignedZeroFraction) {
    for (uint8_t neg : {0, 1}) {
        EdgeCase before(707, 4, neg), after(707, 4, neg);
        ASSERT_TRUE(after.Expand());
        for (uint32_t x : {0u, 0x8000u, 0x7c00u, 0xfc00u, 0x3c00u, 0xc740u, 0x0001u, 0x8001u, 0x4200u})
            EXPECT_EQ(after.Eval(x) & 0xffffu, before.Eval(x) & 0xffffu) << int{neg} << " of " << x;
    }
    EdgeCase plain(707, 4);
    ASSERT_TRUE(plain.Expand());
    // The half fraction is done in single precision, the class test too.
    EXPECT_EQ(DumpIR(plain.h.cfg()), "B0:\n  t1 = op553 #0x8000, v0\n  t3 = op624 v0\n  t5 = op710 t3\n"
                                     "  t4 = op807 #0x3f7fe000, t5\n  t2 = op621 t4\n  t6 = op624 v0\n"
                                     "  m0 = op598 t6, #0x264\n  t0 = op609 t2, t1, m0\n");
    EXPECT_EQ(plain.Eval(0xfc00u) & 0xffffu, 0x8000u);
}

TEST(FloatEdgeValues64, TheZeroDefinedDoubleGivesFixedValuesAtBothZeros) {
    for (uint8_t neg : {0, 1}) {
        EdgeCase before(929, 8, neg), after(929, 8, neg);
        ASSERT_TRUE(after.Expand());
        for (uint64_t x : kDoubles) EXPECT_EQ(after.Eval(x), before.Eval(x)) << int{neg} << " of " << x;
    }
    EdgeCase c(929, 8);
    ASSERT_TRUE(c.Expand());
    EXPECT_EQ(c.Eval(1ull << 63), 0xff7fffffffffffffull);
    EXPECT_EQ(c.Eval(0), 0x7f7fffffffffffffull);
    EXPECT_EQ(c.Eval(D(4.0)), D(0.5));
    EXPECT_EQ(DumpIR(c.h.cfg()), "B0:\n  t1 = op932 v0\n  m0 = op599 v0, #0x20\n  t2 = op609 t1[0:4], #0xffffffff, m0\n"
                                 "  t3 = op609 t1[4:4], #0xff7fffff, m0\n  m1 = op599 v0, #0x40\n"
                                 "  t4 = op609 t2, #0xffffffff, m1\n  t5 = op609 t3, #0x7f7fffff, m1\n"
                                 "  t0 = op307 t4, t5\n");
}

// The correctly rounded double square root: the exact root's bits over the
// range, the inputs at and around the scaling bound 2^-767, denormals down
// to the smallest, zeros of both signs and infinity passed through, NaN for
// negative inputs; a negated or absolute source is the modified value's root.
TEST(FloatEdgeValues64, CorrectlyRoundedDoubleSquareRoot) {
    std::vector<uint64_t> inputs = kDoubles;
    for (uint64_t bits : std::initializer_list<uint64_t>{
             0x1000000000000000ull, 0x0fffffffffffffffull, 0x1000000000000001ull, 0x0010000000000000ull,
             0x000fffffffffffffull, 0x7fefffffffffffffull, D(2.0), D(0.1), D(1e-300), D(4.0)})
        inputs.push_back(bits);
    for (uint64_t i = 1; i < 3000; ++i) inputs.push_back(i * 0x000a3d70a3d70a3dull);
    EdgeCase c(951, 8);
    ASSERT_TRUE(c.Expand());
    for (uint64_t x : inputs) {
        const uint64_t want = D(std::sqrt(std::bit_cast<double>(x))), got = c.Eval(x);
        if (std::isnan(std::bit_cast<double>(want)))
            EXPECT_TRUE(std::isnan(std::bit_cast<double>(got))) << std::hex << x;
        else
            EXPECT_EQ(got, want) << std::hex << x;
    }
    for (uint8_t neg : {0, 1}) {
        EdgeCase m(951, 8, neg, neg ? 0 : 1);
        ASSERT_TRUE(m.Expand());
        EXPECT_EQ(m.Eval(D(-4.0)), D(2.0)) << int{neg};
        EXPECT_EQ(m.Eval(1ull << 63), 0u) << int{neg};
        EXPECT_EQ(m.Eval(0), neg ? 1ull << 63 : 0u) << int{neg};
    }
}

TEST(FloatEdgeValues64, ATargetThatEncodesThemKeepsThem) {
    for (uint32_t opcode : {706u, 707u, 708u, 709u, 929u, 951u}) {
        EdgeCase c(opcode, opcode == 706 || opcode == 709 || opcode == 929 || opcode == 951 ? 8 : 4);
        c.target->native.insert(opcode);
        EXPECT_FALSE(c.Expand()) << opcode;
        EXPECT_EQ(c.inst->opcode, opcode);
    }
}

} // namespace
