#include "DivisionCase.h"
#include "SCExpanderEarly.h"
#include "SCInstVectorAlu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace sc;

namespace {

float F(uint32_t bits) { return std::bit_cast<float>(bits); }
uint32_t B(float f) { return std::bit_cast<uint32_t>(f); }

// dst = op x, d on singles: x in v0 or an immediate, d in v2 or an
// immediate; the early stage expands it in the denormal mode given.
class DivideCase : public DivisionCase {
public:
    DivideCase(uint32_t opcode, const uint32_t* divisor, const uint32_t* dividend = nullptr, uint8_t mode = 1)
        : DivideCase(opcode, divisor, dividend ? uint64_t{*dividend} : 0, dividend != nullptr, mode) {}
    uint32_t Eval(uint32_t x, uint32_t d = 0) { return static_cast<uint32_t>(DivisionCase::Eval(x, d)); }

private:
    DivideCase(uint32_t opcode, const uint32_t* divisor, uint64_t dividend, bool immediateDividend, uint8_t mode)
        : DivisionCase({opcode, 4, OPERAND_VECTOR_TEMP, divisor ? Divisor::Immediate : Divisor::Register,
                        divisor ? *divisor : 0u, immediateDividend ? &dividend : nullptr},
                       [mode](Compiler& compiler, SCInst& inst) {
                           inst.AsVectorAlu()->denormMode = mode;
                           return SCExpanderEarly(compiler).Run();
                       }) {}
};

float LegacyMul(float a, float b) { return a == 0.0f || b == 0.0f ? 0.0f : a * b; }
// The median of three as the evaluator's three-source median takes it (the
// comparisons' order decides where a NaN goes).
float Median(float a, float b, float c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

// What each division computes from the reciprocal `rcp` of the divisor.
uint32_t ByReciprocal(uint32_t opcode, float x, float d, float rcp) {
    switch (opcode) {
    case 658: return B(LegacyMul(x, Median(rcp, F(0xff7fffffu), F(0x7f7fffffu))));
    case 662: return B(x * (d == 0.0f ? 0.0f : rcp));
    default: return B(x * rcp);
    }
}

std::vector<uint32_t> Values() {
    return {0,           0x80000000u, B(1.0f),     B(-1.0f),    B(3.0f),     B(-7.5f),
            B(1e-30f),   1,           0x807fffffu, 0x7f7fffffu, 0xff7fffffu, B(1e30f),
            0x7f800000u, 0xff800000u, 0x7fc00000u, B(0.1f),     B(6.0f),     B(12345.678f)};
}

TEST(FloatDivide, RegisterDivisorsMultiplyByTheReciprocal) {
    for (uint32_t opcode : {658u, 660u, 662u}) {
        DivideCase c(opcode, nullptr);
        ASSERT_TRUE(c.Changed());
        for (uint32_t x : Values())
            for (uint32_t d : Values())
                EXPECT_EQ(c.Eval(x, d), ByReciprocal(opcode, F(x), F(d), 1.0f / F(d)))
                    << "op" << opcode << " " << std::hexfloat << F(x) << " / " << F(d) << "\n"
                    << c.Listing();
    }
}

TEST(FloatDivide, ConstantDivisorsMultiplyByTheReciprocalRoundedOnce) {
    for (uint32_t opcode : {658u, 660u, 662u}) {
        for (uint32_t d : Values()) {
            DivideCase c(opcode, &d);
            const float divisor = F(d);
            float r;
            if (divisor == 0.0f)
                r = opcode == 662 ? divisor : std::copysign(INFINITY, divisor);
            else if (std::isinf(divisor))
                r = std::copysign(0.0f, divisor);
            else if (std::isnan(divisor))
                r = F(0x7fc00000u);
            else
                r = static_cast<float>(1.0 / static_cast<double>(divisor));
            for (uint32_t x : Values()) {
                uint32_t want = B(F(x) * r);
                if (opcode == 658 && divisor == 0.0f) want = B(Median(F(x) * r, F(0xff7fffffu), F(0x7f7fffffu)));
                EXPECT_EQ(c.Eval(x), want) << "op" << opcode << " " << std::hexfloat << F(x) << " / " << divisor << "\n"
                                           << c.Listing();
            }
        }
    }
}

TEST(FloatDivide, ShapesOfTheConstantAndUnitCases) {
    const uint32_t four = B(4.0f), one = B(1.0f), zero = 0, minusOne = B(-1.0f);
    EXPECT_EQ(DivideCase(660, &four).Listing(), "B0:\n  t0 = op832 v0, #0x3e800000\n");
    EXPECT_EQ(DivideCase(660, &one).Listing(), "B0:\n  t0 = op824 v0\n");
    EXPECT_EQ(DivideCase(660, &zero).Listing(), "B0:\n  t0 = op832 v0, #0x7f800000\n");
    EXPECT_EQ(DivideCase(662, &zero).Listing(), "B0:\n  t0 = op832 v0, #0x0\n");
    EXPECT_EQ(DivideCase(658, &zero).Listing(), "B0:\n"
                                                "  t1 = op832 #0x7f800000, v0\n"
                                                "  t2 = op824 #0xff7fffff\n"
                                                "  t0 = op795 t1, t2, -t2\n");
    // -1.0 / d: the reciprocal of the divisor, negated.
    DivideCase negated(660, nullptr, &minusOne);
    EXPECT_EQ(negated.Listing(), "B0:\n  t0 = op918 -v2\n");
    EXPECT_EQ(negated.Eval(0, B(4.0f)), B(-0.25f));
    // A mode that asks for the correctly rounded division takes its
    // sequence (below).
    EXPECT_NE(DivideCase(660, nullptr, nullptr, 2).Listing().find("op664"), std::string::npos);
}

// The correctly rounded division, bit for bit the host's single division
// (NaN as any NaN): every pair of edge values, quotients that overflow or
// fall below the denormals, denormal operands, the scaled ranges at their
// edges (exponent differences of 96 either way, divisors near the top of
// the range), modified operands and constant divisors.
TEST(FloatDivide, TheCorrectlyRoundedDivisionIsTheExactQuotientRoundedOnce) {
    std::vector<uint32_t> values = Values();
    for (uint32_t v :
         {0x00000003u, 0x00400000u, 0x00800000u, 0x7e800000u, 0x7f000000u, B(3.0e-39f), B(1.0e-45f), B(1.5e38f),
          B(0x1p96f), B(0x1p-96f), B(0x1p-30f), B(0x1.fffffep127f), B(7.0f), B(1.0f / 3.0f), 0x01222220u, 0x80020200u})
        values.push_back(v);
    const auto same = [](uint32_t got, float want) {
        return got == B(want) || (std::isnan(F(got)) && std::isnan(want));
    };
    for (uint32_t opcode : {673u, 660u}) {
        DivideCase c(opcode, nullptr, nullptr, opcode == 660 ? 2 : 1);
        const std::string listing = c.Listing();
        ASSERT_EQ(listing.find("op" + std::to_string(opcode) + " "), std::string::npos) << listing;
        for (uint32_t x : values)
            for (uint32_t d : values)
                ASSERT_TRUE(same(c.Eval(x, d), F(x) / F(d)))
                    << "op" << opcode << " " << std::hex << x << " / " << d << " gave " << c.Eval(x, d) << "\n"
                    << listing;
        // Random operands, where a quotient one step short of refined would
        // be off by one in the last place.
        std::mt19937 rng(673);
        for (int i = 0; i < 20000; ++i) {
            const uint32_t x = static_cast<uint32_t>(rng()), d = static_cast<uint32_t>(rng());
            ASSERT_TRUE(same(c.Eval(x, d), F(x) / F(d))) << "op" << opcode << " " << std::hex << x << " / " << d;
        }
    }
    // Constant divisors: a zero one multiplies by the infinity of its sign
    // (a denormal one counts as zero where the mode flushes constants).
    for (uint32_t d : {B(3.0f), B(-0.0f), 0x00000001u, B(1e-30f), B(0x1p100f)}) {
        DivideCase c(673, &d);
        for (uint32_t x : values) {
            const float divisor = (d & 0x7f800000u) == 0 ? std::copysign(0.0f, F(d)) : F(d);
            ASSERT_TRUE(same(c.Eval(x), F(x) / divisor)) << std::hex << x << " / " << d << "\n" << c.Listing();
        }
    }
}

} // namespace
