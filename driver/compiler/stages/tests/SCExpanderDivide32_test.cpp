/*
 * Checks the expansion of 32-bit division and remainder against a reference computed in C++.
 * Divide32Case builds one division, runs the first stage and then the late one, and Eval runs the
 * resulting graph for given register values. Meaning supplies the expected result, including the
 * cases C++ leaves undefined. Register divisors need one program for many inputs, while an
 * immediate divisor is part of the code and needs a program of its own.
 */
#include "DivisionCase.h"
#include "SCExpanderFirst.h"
#include "SCExpanderLate.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace sc;

namespace {

using Divisor = DivisionCase::Divisor;

// dst = op x, y on 32-bit values, x in v0 (or an immediate), y in v2, an
// immediate, or a scalar copy of v2; the first stage and the late one run.
class Divide32Case : public DivisionCase {
public:
    // Copies the optional 32-bit dividend into a 64-bit value, since the base class reads it
    // through a 64-bit pointer. The separate flag tells a dividend of 0 from none at all.
    Divide32Case(uint32_t opcode, Divisor kind, uint32_t divisor, std::initializer_list<uint32_t> native = {},
                 const uint32_t* dividend = nullptr)
        : Divide32Case(opcode, kind, divisor, native, dividend ? uint64_t{*dividend} : 0, dividend != nullptr) {}
    uint32_t Eval(uint32_t x, uint32_t y = 0) { return static_cast<uint32_t>(DivisionCase::Eval(x, y)); }

private:
    // The dividend is a parameter here so that its address stays valid while the base constructor,
    // which reads it, is running.
    Divide32Case(uint32_t opcode, Divisor kind, uint32_t divisor, std::initializer_list<uint32_t> native,
                 uint64_t dividend, bool immediateDividend)
        : DivisionCase({opcode, 4, OPERAND_VECTOR_TEMP, kind, divisor, immediateDividend ? &dividend : nullptr, native},
                       [](Compiler& compiler, SCInst&) {
                           SCExpanderFirst first(compiler);
                           // Changed() reports the first stage's answer alone; the late stage's
                           // return value is dropped.
                           const bool changed = first.Run();
                           SCExpanderLate late(compiler);
                           late.Run();
                           return changed;
                       }) {}
};

// 679 and 818 are the unsigned quotient and remainder, 670 and 815 the signed ones. Signed results
// truncate toward zero: -7 by 2 gives -3, remainder -1.
uint32_t Meaning(uint32_t opcode, uint32_t x, uint32_t y) {
    const int32_t sx = static_cast<int32_t>(x), sy = static_cast<int32_t>(y);
    switch (opcode) {
    case 679: return y == 0 ? 0xffffffffu : x / y;
    case 818: return y == 0 ? 0xffffffffu : x % y;
    default: break;
    }
    // By zero, the signed quotient and remainder both give the extreme value of the dividend's
    // sign.
    if (sy == 0) return sx < 0 ? 0x80000000u : 0x7fffffffu;
    // Handled apart because INT32_MIN / -1 overflows in C++. The quotient saturates to 0x7fffffff
    // here, unlike the 64-bit one, which wraps.
    if (sy == -1) return opcode == 815 ? 0 : (sx == INT32_MIN ? 0x7fffffffu : static_cast<uint32_t>(-sx));
    return static_cast<uint32_t>(opcode == 815 ? sx % sy : sx / sy);
}

std::vector<uint32_t> EdgeValues() {
    std::vector<uint32_t> v = {0,           1,           2,           3,           7,           10,
                               14,          641,         0x7fffffffu, 0x80000000u, 0x80000001u, 0xffffffffu,
                               0xfffffffeu, 0xfffffff9u, 0x10000u,    0xffffu,     65537u,      123456789u};
    std::mt19937 rng(44105);
    for (int i = 0; i < 10; ++i) v.push_back(rng());
    // The random shift spreads the values over many bit lengths; unshifted ones are nearly always
    // large.
    for (int i = 0; i < 10; ++i) v.push_back(rng() >> (rng() % 32));
    return v;
}

TEST(Divide32, RegisterDivisorsGiveTheExactResult) {
    const std::vector<uint32_t> values = EdgeValues();
    // With and without the 64-bit multiply-add and the scalar high multiply.
    const std::initializer_list<uint32_t> targets[] = {{}, {776}, {451}};
    for (const auto& native : targets)
        for (Divisor kind : {Divisor::Register, Divisor::Scalar})
            for (uint32_t opcode : {679u, 818u, 670u, 815u}) {
                // The divisor argument of 0 is unused for these kinds: y comes from register 2,
                // directly or through the scalar copy, so one program serves 38 by 38 input pairs.
                Divide32Case c(opcode, kind, 0, native);
                ASSERT_TRUE(c.Changed());
                for (uint32_t x : values)
                    for (uint32_t y : values)
                        ASSERT_EQ(c.Eval(x, y), Meaning(opcode, x, y))
                            << "op" << opcode << " " << x << " by " << y << "\n"
                            << c.Listing();
            }
}

TEST(Divide32, ImmediateDivisorsGiveTheExactResult) {
    std::vector<uint32_t> divisors = EdgeValues();
    // Small divisors in an unbroken range and each power of two reach the different constant
    // shapes. As signed values, 1u << 31 is INT32_MIN and 0xfffffffc is -4.
    for (uint32_t v = 0; v <= 300; ++v) divisors.push_back(v);
    for (int k = 0; k < 32; ++k) divisors.push_back(1u << k);
    for (uint32_t v : {0xfffffffcu, 0xc0000000u, 0x7ffffffeu}) divisors.push_back(v);
    const std::vector<uint32_t> xs = EdgeValues();
    for (uint32_t opcode : {679u, 818u, 670u, 815u})
        for (uint32_t v : divisors) {
            Divide32Case c(opcode, Divisor::Immediate, v);
            ASSERT_TRUE(c.Changed());
            for (uint32_t x : xs)
                ASSERT_EQ(c.Eval(x), Meaning(opcode, x, v))
                    << "op" << opcode << " " << x << " by " << static_cast<int32_t>(v) << "\n"
                    << c.Listing();
        }
}

TEST(Divide32, ConstantOperandsFoldOrMoveIntoARegister) {
    const struct {
        uint32_t opcode;
        int32_t x, y;
    } folded[] = {{670, -7, 2}, {670, 7, -2}, {670, INT32_MIN, -1}, {670, -5, 0}, {670, 5, 0},
                  {815, -7, 3}, {815, 7, -3}, {815, INT32_MIN, -1}, {815, -5, 0}, {815, 5, 0}};
    // With both operands constant the listing must shrink to a single move of the result: -7 by 2
    // leaves a move of 0xfffffffd.
    for (const auto& k : folded) {
        const uint32_t x = static_cast<uint32_t>(k.x);
        Divide32Case c(k.opcode, Divisor::Immediate, static_cast<uint32_t>(k.y), {}, &x);
        char expected[64];
        std::snprintf(expected, sizeof expected, "B0:\n  t0 = op824 #0x%x\n",
                      Meaning(k.opcode, x, static_cast<uint32_t>(k.y)));
        EXPECT_EQ(c.Listing(), expected) << k.opcode << " " << k.x << " " << k.y;
    }
    // A dividend constant the encoding cannot hold inline is moved into a
    // register first; an inline one is read directly.
    const uint32_t wide = 123456789u, inlineOne = 7;
    Divide32Case moved(679, Divisor::Register, 0, {}, &wide), direct(679, Divisor::Register, 0, {}, &inlineOne);
    EXPECT_NE(moved.Listing().find("op824 #0x75bcd15"), std::string::npos) << moved.Listing();
    EXPECT_EQ(direct.Listing().find("op824 #"), std::string::npos) << direct.Listing();
    EXPECT_NE(direct.Listing().find(", #0x7\n"), std::string::npos) << direct.Listing();
    // The dividend is part of the code, so the first argument of Eval has no effect. The last two
    // divisors equal the wide dividend and exceed it by one, for quotients of 1 and 0.
    for (uint32_t y : {0u, 1u, 3u, 0xffffffffu, 123456789u, 123456790u}) {
        EXPECT_EQ(moved.Eval(0, y), Meaning(679, wide, y)) << y;
        EXPECT_EQ(direct.Eval(0, y), Meaning(679, inlineOne, y)) << y;
    }
}

TEST(Divide32, ConstantDivisorShapes) {
    const struct {
        uint32_t opcode, v;
        const char* listing;
    } cases[] = {
        {679, 0, "  t0 = op824 #0xffffffff\n"},
        {679, 1, "  t0 = op824 v0\n"},
        {679, 8, "  t0 = op745 #0x3, v0\n"},
        {679, 3, "  t1 = op836 v0, #0xaaaaaaab\n  t0 = op745 #0x1, t1\n"},
        {679, 641, "  t0 = op836 v0, #0x663d81\n"},
        {679, 28, "  t1 = op745 #0x2, v0\n  t0 = op836 t1, #0x24924925\n"},
        {679, 7,
         "  t1 = op836 v0, #0x24924925\n  t2, m0 = op959 v0, t1\n  t3 = op745 #0x1, t2\n  t4 = op545 t3, t1\n"
         "  t0 = op745 #0x2, t4\n"},
        {818, 8, "  t0 = op553 v0, #0x7\n"},
        {818, 1, "  t0 = op824 #0x0\n"},
    };
    // By 3, for x = 7: the high half of 7 * 0xaaaaaaab is 4, and shifting by 1 gives 2. By 7 the
    // multiplier would need 33 bits, so the high product is added back; halving the difference
    // first keeps that sum within 32 bits. For x = 14: t1 is 2, t3 is 6, t4 is 8 and the result 2.
    // By 28 the shift comes first and shortens the dividend, so the plain multiplier is enough.
    for (const auto& k : cases) {
        Divide32Case c(k.opcode, Divisor::Immediate, k.v);
        EXPECT_EQ(c.Listing(), std::string("B0:\n") + k.listing) << k.opcode << " by " << k.v;
    }
}

} // namespace
