#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCExpanderEarly.h"
#include "SCInstVectorAlu.h"
#include "StageTestTarget.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace sc;

namespace {

float F(uint32_t bits) { return std::bit_cast<float>(bits); }
uint32_t B(float f) { return std::bit_cast<uint32_t>(f); }

// dst = op v0 with the source modifiers, expanded by the early stage.
class SinCosCase {
public:
    SinCosCase(uint32_t opcode, bool reduce, bool negate, bool absolute) {
        UseTestTarget(h_).trigRangeReduction = reduce;
        SCInst* inst = h_.Add(h_.Graph(1, {})[0], h_.Def(opcode, OPERAND_VECTOR_TEMP, 4));
        inst->SetSrcOperand(0, InputRegister(h_.compiler(), 0, 4));
        inst->AsVectorAlu()->negMask = negate ? 1 : 0;
        inst->AsVectorAlu()->absMask = absolute ? 1 : 0;
        result_ = inst->GetDst(0);
        SCExpanderEarly early(h_.compiler());
        changed_ = early.Run();
    }
    bool Changed() const { return changed_; }
    uint32_t Eval(uint32_t x) {
        SCEvaluator ev;
        ev.SetRegister(0, x);
        EXPECT_TRUE(ev.Run(h_.cfg())) << ev.Error() << "\n" << DumpIR(h_.cfg());
        return static_cast<uint32_t>(ev.Value(result_));
    }
    std::string Listing() { return DumpIR(h_.cfg()); }

private:
    IRTestHarness h_;
    SCOperand* result_;
    bool changed_ = false;
};

constexpr float kTurn = 6.28318530717958647692f;

// The angle the hardware reads, as the steps compute it: the angle with its
// modifiers times the single nearest 1/(2 pi), then, reduced, the fraction of
// its magnitude (below 1.0, a NaN kept) with the sign the modifiers give.
uint32_t HardwareAngle(uint32_t x, bool reduce, bool negate, bool absolute) {
    float a = F(x);
    if (absolute) a = std::fabs(a);
    if (negate) a = -a;
    const float k = F(0x3E22F983u);
    if (!reduce) return B(k * a);
    const float m = (a == 0.0f || k == 0.0f) ? 0.0f : k * a;
    const float mag = std::fabs(m);
    float f = mag - std::floor(mag);
    if (!std::isnan(f)) f = std::fmin(f, F(0x3f7fffffu));
    // The fraction's own sign bit (a NaN's) stays but for a plain magnitude.
    if (absolute && !negate) return B(f) & 0x7fffffffu;
    const uint32_t sign = absolute ? 0x80000000u : (x ^ (negate ? 0x80000000u : 0)) & 0x80000000u;
    return B(f) | sign;
}

std::vector<uint32_t> Angles() {
    std::vector<uint32_t> v = {
        0,           0x80000000u,    B(1.0f),   B(-1.0f),  B(3.14159265f), B(-3.14159265f), B(6.28318531f),
        B(1e4f),     B(-12345.678f), B(1e-30f), 1,         0x807fffffu,    0x7f7fffffu,     0x7f800000u,
        0xff800000u, 0x7fc00000u,    B(0.5f),   B(100.25f)};
    return v;
}

TEST(SinCos, TheHardwareReadsTheReducedAngle) {
    for (uint32_t opcode : {946u, 615u})
        for (bool reduce : {true, false})
            for (bool negate : {false, true})
                for (bool absolute : {false, true}) {
                    SinCosCase c(opcode, reduce, negate, absolute);
                    ASSERT_TRUE(c.Changed());
                    for (uint32_t x : Angles()) {
                        const float angle = F(HardwareAngle(x, reduce, negate, absolute)) * kTurn;
                        const uint32_t expected = B(opcode == 946 ? std::sin(angle) : std::cos(angle));
                        EXPECT_EQ(c.Eval(x), expected)
                            << "op" << opcode << (reduce ? " reduced" : "") << (negate ? " negated" : "")
                            << (absolute ? " magnitude" : "") << " x=" << std::hexfloat << F(x) << "\n"
                            << c.Listing();
                    }
                }
}

// What the steps mean: the sine and cosine of the angle, to the precision of
// the angle's single-precision turn, for angles a turn or two around zero and
// far out; the sign of a sine follows the angle's, whatever its modifiers.
TEST(SinCos, ResultsAreTheSineAndCosineOfTheAngle) {
    for (uint32_t opcode : {946u, 615u})
        for (bool negate : {false, true})
            for (bool absolute : {false, true}) {
                SinCosCase c(opcode, true, negate, absolute);
                for (float x : {0.0f, 0.3f, -0.3f, 1.0f, -2.5f, 3.14159265f, 7.0f, -100.0f, 1000.5f}) {
                    float a = absolute ? std::fabs(x) : x;
                    if (negate) a = -a;
                    const double want =
                        opcode == 946 ? std::sin(static_cast<double>(a)) : std::cos(static_cast<double>(a));
                    // One single rounding of the turn: |a| / 2^24 turns at most.
                    const double tolerance = 1e-6 + std::fabs(static_cast<double>(a)) * 6.3 / (1 << 24);
                    EXPECT_NEAR(F(c.Eval(B(x))), want, tolerance) << "op" << opcode << " x=" << x;
                }
            }
}

TEST(SinCos, TheSequencesListed) {
    EXPECT_EQ(SinCosCase(946, false, false, false).Listing(), "B0:\n"
                                                              "  t1 = op832 #0x3e22f983, v0\n"
                                                              "  t0 = op944 t1\n");
    EXPECT_EQ(SinCosCase(615, true, false, false).Listing(), "B0:\n"
                                                             "  t1 = op840 #0x3e22f983, v0\n"
                                                             "  t2 = op553 #0x80000000, v0\n"
                                                             "  t3 = op705 |t1|\n"
                                                             "  t4 = op851 t2, t3\n"
                                                             "  t0 = op613 t4\n");
}

} // namespace

namespace {

// dst = op v0 (611, 942, 969), expanded by the early stage.
uint32_t Hyperbolic(uint32_t opcode, uint32_t x, std::string* listing = nullptr) {
    IRTestHarness h;
    UseTestTarget(h);
    SCInst* inst = h.Add(h.Graph(1, {})[0], h.Def(opcode, OPERAND_VECTOR_TEMP, 4));
    inst->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
    SCOperand* result = inst->GetDst(0);
    SCExpanderEarly early(h.compiler());
    EXPECT_TRUE(early.Run());
    if (listing != nullptr) *listing = DumpIR(h.cfg());
    SCEvaluator ev;
    ev.SetRegister(0, x);
    EXPECT_TRUE(ev.Run(h.cfg())) << ev.Error() << "\n" << DumpIR(h.cfg());
    return static_cast<uint32_t>(ev.Value(result));
}

// The steps in single precision: e^x as 2^(x log2 e) with the constant as a
// single, the halving exact; tanh's quotient by the reciprocal of the sum.
uint32_t HyperbolicModel(uint32_t opcode, float x) {
    if (opcode == 969) {
        if (std::isinf(x) && x < 0) return B(-1.0f);
        const float e = std::exp2(F(0xC038AA3Bu) * x);
        return B((1.0f - e) * (1.0f / (1.0f + e)));
    }
    const float m = F(0x3FB8AA3Bu) * x;
    const float sum = opcode == 611 ? std::exp2(m) + std::exp2(-m) : std::exp2(m) - std::exp2(-m);
    return B(std::ldexp(sum, -1));
}

TEST(Hyperbolic, TheStepsGiveCoshSinhAndTanh) {
    const float xs[] = {0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -3.0f, 10.0f, -20.0f, 88.0f, 1e-20f, INFINITY, -INFINITY};
    for (uint32_t opcode : {611u, 942u, 969u})
        for (float x : xs) {
            const uint32_t got = Hyperbolic(opcode, B(x));
            EXPECT_EQ(got, HyperbolicModel(opcode, x)) << "op" << opcode << " x=" << x;
            // And what they mean, to a few units of the last place.
            const double want = opcode == 611   ? std::cosh(static_cast<double>(x))
                                : opcode == 942 ? std::sinh(static_cast<double>(x))
                                                : std::tanh(static_cast<double>(x));
            if (std::isfinite(want) && std::fabs(want) < 1e30)
                EXPECT_NEAR(F(got), want, 1e-6 + std::fabs(want) * 1e-5) << "op" << opcode << " x=" << x;
        }
}

TEST(Hyperbolic, Sequences) {
    std::string listing;
    Hyperbolic(942, 0, &listing);
    EXPECT_EQ(listing, "B0:\n"
                       "  t1 = op832 #0x3fb8aa3b, v0\n"
                       "  t2 = op686 t1\n"
                       "  t3 = op686 -t1\n"
                       "  t0 = op540 t2, -t3\n");
    // tanh's division is the reciprocal form of the division at once.
    Hyperbolic(969, 0, &listing);
    EXPECT_EQ(listing.find("op660"), std::string::npos) << listing;
    EXPECT_NE(listing.find("op918"), std::string::npos) << listing;
}

} // namespace
