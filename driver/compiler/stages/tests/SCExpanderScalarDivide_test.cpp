/*
 * Builds one scalar division, remainder or 64-bit multiplication at a time, runs the late
 * expansion stage on it and checks what replaced it. Numeric tests evaluate the expanded graph and
 * compare it with host arithmetic, through Meaning and VariableMeaning for the 32-bit divisions
 * and directly for the 64-bit operations. Listing tests pin the exact instruction sequence, so a
 * change that is still arithmetically right can fail them. The random operands come from
 * generators with fixed seeds, which makes a failing case repeatable.
 */
#include "DivisionCase.h"
#include "SCExpanderLate.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>
#include <vector>

using namespace sc;

namespace {

// One scalar instruction dst = op x, y with x an input register and y an
// immediate or a second input, expanded by the late stage.
class ScalarCase : public DivisionCase {
public:
    // A null divisor puts y in a register; otherwise the pointed-to value becomes the immediate.
    // The pointer form is needed because 0 is itself a divisor under test and could not double as
    // "none". The value is read here, so callers may pass the address of a local. Setting
    // highMultiply lists opcode 451 for the target, which changes the sequence chosen for a
    // constant divisor. The size is in bytes: 4 for the 32-bit operations, 8 for the 64-bit ones.
    ScalarCase(uint32_t opcode, const uint64_t* divisor, bool highMultiply, int size = 4)
        : DivisionCase({opcode, size, OPERAND_SCALAR_TEMP, divisor ? Divisor::Immediate : Divisor::Register,
                        divisor ? *divisor : 0, nullptr,
                        highMultiply ? std::initializer_list<uint32_t>{451} : std::initializer_list<uint32_t>{}},
                       [](Compiler& compiler, SCInst&) { return SCExpanderLate(compiler).Run(); }) {}
};

// Reference result for a 32-bit operation: 402 is the unsigned quotient, 442 the unsigned
// remainder, 400 the signed quotient, and the default branch serves 441, the signed remainder.
// Operands are raw bits, reinterpreted for the signed cases. Signed division truncates towards
// zero and the remainder takes the dividend's sign, so -7 by 2 gives -3 and -1. A zero divisor
// gives all ones unsigned, and the signed extreme on the dividend's side otherwise.
uint32_t Meaning(uint32_t opcode, uint32_t x, uint32_t y) {
    const int32_t sx = static_cast<int32_t>(x), sy = static_cast<int32_t>(y);
    switch (opcode) {
    case 402: return y == 0 ? 0xffffffffu : x / y;
    case 442: return y == 0 ? 0xffffffffu : x % y;
    case 400:
        if (sy == 0) return sx < 0 ? 0x80000000u : 0x7fffffffu;
        // The true quotient, 2147483648, does not fit in an int32_t and dividing would be
        // undefined behaviour in C++, so the saturated value is returned before the division is
        // reached.
        if (sy == -1 && sx == INT32_MIN) return 0x7fffffffu;
        return static_cast<uint32_t>(sx / sy);
    default:
        if (sy == 0) return sx < 0 ? 0x80000000u : 0x7fffffffu;
        // The remainder is mathematically 0, but the host's % is undefined for this pair as well,
        // so it also needs its own exit.
        if (sy == -1 && sx == INT32_MIN) return 0;
        return static_cast<uint32_t>(sx % sy);
    }
}

// Returns 26 dividends: ten fixed values around zero and the signed and unsigned limits, twelve
// random full-width words, and four random words shifted right by 0 to 31 bits so that small
// magnitudes occur too. It advances the caller's generator, so moving this call relative to other
// draws changes the values under test.
std::vector<uint32_t> Dividends(std::mt19937& rng) {
    std::vector<uint32_t> xs = {0,           1,           0xffffffffu, 0x80000000u, 0x7fffffffu,
                                0x80000001u, 0xfffffffeu, 2,           1000,        123456789u};
    for (int i = 0; i < 12; ++i) xs.push_back(rng());
    for (int i = 0; i < 4; ++i) xs.push_back(rng() >> (rng() % 32));
    return xs;
}

// Covers 1048 divisors (1000 small, 8 chosen, 40 random) for four opcodes, with and without the
// high multiply. Since the divisor is an immediate, each one needs its own expansion; the dividend
// is a register, so that one expansion is then evaluated for all 26 dividends.
TEST(ScalarDivision, EveryConstantDivisorUpToAThousandAndRandomOnes) {
    std::mt19937 rng(204);
    std::vector<uint32_t> divisors;
    for (uint32_t v = 1; v <= 1000; ++v) divisors.push_back(v);
    // The same bits serve signed and unsigned opcodes: 0xfffffff9 is -7 for 400 and 441 but
    // 4294967289 for 402 and 442. 65535 and 65537 sit on either side of a power of two.
    for (uint32_t v : {0u, 0xffffffffu, 0x80000000u, 0x7fffffffu, 0x80000001u, 0xfffffff9u, 65535u, 65537u})
        divisors.push_back(v);
    for (int i = 0; i < 40; ++i) divisors.push_back(rng());
    const std::vector<uint32_t> xs = Dividends(rng);
    for (uint32_t opcode : {402u, 442u, 400u, 441u}) {
        for (bool highMultiply : {true, false}) {
            for (uint32_t v : divisors) {
                // Widening is by zero extension, so a negative 32-bit divisor reaches the
                // constructor with its upper half clear.
                const uint64_t y = v;
                ScalarCase c(opcode, &y, highMultiply);
                ASSERT_TRUE(c.Changed());
                for (uint32_t x : xs)
                    ASSERT_EQ(c.Eval(x), Meaning(opcode, x, v))
                        << "op" << opcode << " x=" << x << " v=" << static_cast<int32_t>(v)
                        << (highMultiply ? " with" : " without") << " the high multiply\n"
                        << c.Listing();
            }
        }
    }
}

TEST(ScalarDivision, ByConstantListings) {
    // The multiplier for 7 is ceil(2^35 / 7) = 0x124924925, which takes 33 bits. The listing
    // multiplies by the low 32 and adds the dividend back as ((x - hi) >> 1) + hi, a form that
    // cannot overflow as x + hi could. For x = 100: hi = 14, (86 >> 1) + 14 = 57, and 57 >> 2 =
    // 14.
    const uint64_t seven = 7;
    ScalarCase native(402, &seven, true);
    EXPECT_EQ(native.Listing(), "B0:\n"
                                "  st1 = op451 v0, #0x24924925\n"
                                "  st2 = op492 v0, st1\n"
                                "  st3 = op433 st2, #0x1\n"
                                "  st4 = op329 st3, st1\n"
                                "  st0 = op433 st4, #0x2\n");
    // Divisors with shorter sequences. Zero gives a constant, a power of two gives a shift or a
    // mask, and 1 is a shift by 0. For 14 the factor 2 is shifted out first, which leaves a 31-bit
    // dividend and lets the multiplier for 7 fit in 32 bits: 100 becomes 50, the high product is
    // 28, and 28 >> 2 = 7.
    const struct {
        uint32_t opcode;
        uint64_t v;
        const char* listing;
    } inPlace[] = {
        {402, 0, "  st0 = op435 #0xffffffff, #0xffffffff\n"},
        {402, 8, "  st0 = op433 v0, #0x3\n"},
        {402, 1, "  st0 = op433 v0, #0x0\n"},
        {442, 8, "  st0 = op338 v0, #0x7\n"},
        {402, 14,
         "  st1 = op433 v0, #0x1\n"
         "  st2 = op451 st1, #0x92492493\n"
         "  st0 = op433 st2, #0x2\n"},
    };
    for (const auto& c : inPlace) {
        ScalarCase k(c.opcode, &c.v, true);
        EXPECT_EQ(k.Listing(), std::string("B0:\n") + c.listing) << c.opcode << " by " << c.v;
    }
}

// With both sources immediate the stage must leave a single move of the result. The graph is built
// by hand because ScalarCase makes x an input register. The expected values follow Meaning,
// including the zero divisor and INT32_MIN by -1, so folding and expanded code must agree on them.
TEST(ScalarDivision, ConstantOperandsFoldToAMove) {
    const struct {
        uint32_t opcode;
        int32_t x, v;
        uint32_t expected;
    } cases[] = {{441, -7, 2, 0xffffffffu},
                 {400, -7, 2, 0xfffffffdu},
                 {400, INT32_MIN, -1, 0x7fffffffu},
                 {441, INT32_MIN, -1, 0},
                 {400, -5, 0, 0x80000000u},
                 {441, 5, 0, 0x7fffffffu},
                 {441, 7, -2, 1}};
    for (const auto& c : cases) {
        IRTestHarness h;
        UseTestTarget(h);
        SCBlock* b = h.Graph(1, {})[0];
        SCInst* inst = h.Add(b, h.Def(c.opcode, OPERAND_SCALAR_TEMP, 4));
        inst->SetSrcImmed(0, static_cast<uint32_t>(c.x));
        inst->SetSrcImmed(1, static_cast<uint32_t>(c.v));
        SCExpanderLate late(h.compiler());
        EXPECT_TRUE(late.Run());
        char expected[64];
        std::snprintf(expected, sizeof expected, "B0:\n  st0 = op447 #0x%x\n", c.expected);
        EXPECT_EQ(DumpIR(h.cfg()), expected) << c.opcode << " " << c.x << " " << c.v;
    }
}

// What the loop gives for a zero divisor: all ones unsigned; the signed forms
// see 0x7fffffff as the magnitude's quotient or remainder and apply the sign
// (for the remainder that makes 0x80000001 of a negative dividend).
uint32_t VariableMeaning(uint32_t opcode, uint32_t x, uint32_t y) {
    // This is the one place where a register divisor differs from a constant one: -5 by 0 leaves
    // 0x80000001 here but 0x80000000 in Meaning. Every other input falls through to the shared
    // reference.
    if (y == 0 && opcode == 441) return static_cast<int32_t>(x) < 0 ? 0x80000001u : 0x7fffffffu;
    return Meaning(opcode, x, y);
}

TEST(ScalarDivision, VariableDivisorsLoopToTheSameResults) {
    std::mt19937 rng(2040);
    const std::vector<uint32_t> xs = Dividends(rng);
    // Reusing the dividends as divisors brings in equal operands, a zero divisor, and divisors
    // larger than the dividend. With the five added values that makes 26 * 31 = 806 pairs per
    // opcode, all run through one expansion because both operands are registers.
    std::vector<uint32_t> ys = xs;
    for (uint32_t v : {3u, 7u, 10u, 0xfffffff9u, 0xfffffffeu}) ys.push_back(v);
    for (uint32_t opcode : {402u, 442u, 400u, 441u}) {
        ScalarCase c(opcode, nullptr, false);
        ASSERT_TRUE(c.Changed());
        ASSERT_EQ(c.Verify(), "") << c.Listing();
        for (uint32_t x : xs)
            for (uint32_t y : ys)
                ASSERT_EQ(c.Eval(x, y), VariableMeaning(opcode, x, y))
                    << "op" << opcode << " x=" << static_cast<int32_t>(x) << " y=" << static_cast<int32_t>(y);
    }
}

// The expected values are written out instead of computed, so a mistake made in Meaning as well as
// in the expansion would still be caught here.
TEST(ScalarDivision, SignedEdgeCasesByVariables) {
    const struct {
        uint32_t opcode;
        int32_t x, y, expected;
    } cases[] = {{400, -7, 2, -3},        {441, -7, 2, -1},      {441, 7, -2, 1}, {400, INT32_MIN, -1, INT32_MAX},
                 {400, -1, 0, INT32_MIN}, {400, 1, 0, INT32_MAX}};
    for (const auto& k : cases) {
        ScalarCase c(k.opcode, nullptr, false);
        EXPECT_EQ(static_cast<int32_t>(c.Eval(static_cast<uint32_t>(k.x), static_cast<uint32_t>(k.y))), k.expected)
            << k.opcode << " " << k.x << " " << k.y;
    }
}

TEST(ScalarDivision, TheLoopHasItsListedShape) {
    // The loop is a shift-and-subtract division. The divisor is first shifted left by st6 to line
    // up with the dividend, then halved on each pass while the quotient is doubled and st24 counts
    // down to 0. For 100 / 7, st6 is 4 and the divisor runs 112, 56, 28, 14, 7 while the quotient
    // runs 0, 1, 3, 7, 14. For a zero divisor, st3 already holds the all-ones result.
    ScalarCase c(402, nullptr, false);
    SCCFG& cfg = c.Harness().cfg();
    EXPECT_EQ(cfg.CountBlocks(), 25u) << "entry, setup, the 22 blocks of the loop and the tail";
    // setup B2, zeroTest B3 ... join1 B24, the tail B1.
    EXPECT_EQ(DumpIR(cfg), "B0:\n"
                           "B2:\n"
                           "  st1 = op447 v2\n"
                           "  st2 = op447 v0\n"
                           "  st3 = op386 #0x0, st1, #0xffffffff, #0x0\n"
                           "B3:\n"
                           "  k0:0 = op291 #0x0, st1\n"
                           "B4:\n"
                           "B5:\n"
                           "B6:\n"
                           "  k0:0 = op291 st1, st2\n"
                           "B7:\n"
                           "B8:\n"
                           "B9:\n"
                           "  st4 = op410 st1\n"
                           "  st5 = op410 st2\n"
                           "  st6 = op492 st4, st5\n"
                           "  st7 = op431 st1, st6\n"
                           "  st8, st9, st10, st11 = op276 st3, st2, st7\n"
                           "  st12 = op447 st9\n"
                           "B10:\n"
                           "  k0:0 = op291 #0x0, st6\n"
                           "B11:\n"
                           "B12:\n"
                           "B13:\n"
                           "  st13 = op311 st6, st24\n"
                           "  st14 = op311 st7, st18\n"
                           "  st15 = op311 st8, st19\n"
                           "  st16 = op311 st12, st23\n"
                           "B14:\n"
                           "  st17 = op330 st15, st15\n"
                           "  st18 = op433 st14, #0x1\n"
                           "  st19, st20, st21, st22 = op276 st17, st16, st18\n"
                           "  st23 = op447 st20\n"
                           "  st24 = op329 st13, #0xffffffff\n"
                           "B15:\n"
                           "  k0:0 = op291 st24, #0x0\n"
                           "B16:\n"
                           "B17:\n"
                           "B18:\n"
                           "B19:\n"
                           "B20:\n"
                           "B21:\n"
                           "B22:\n"
                           "  st25 = op311 st19, st8\n"
                           "B23:\n"
                           "  st26 = op311 st25, st3\n"
                           "B24:\n"
                           "  st0 = op311 st26, st3\n"
                           "B1:\n");
}

TEST(ScalarDivision, ATargetWithTheInstructionKeepsIt) {
    IRTestHarness h;
    StageTestTarget& t = UseTestTarget(h);
    // Listing the opcodes as native must keep the stage from touching them, even though the
    // constant divisor 7 has a cheaper multiply sequence. The list is set before the stage is run.
    t.native = {400, 402, 441, 442, 453};
    SCBlock* b = h.Graph(1, {})[0];
    for (uint32_t opcode : {400u, 402u, 441u, 442u}) {
        SCInst* inst = h.Add(b, h.Def(opcode, OPERAND_SCALAR_TEMP, 4));
        inst->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
        inst->SetSrcImmed(1, 7);
    }
    SCExpanderLate late(h.compiler());
    EXPECT_FALSE(late.Run());
}

// Products are compared modulo 2^64, which is what unsigned host multiplication gives: ~0 times ~0
// is 1. The fixed values place set bits around the 16-bit and 32-bit boundaries, where partial
// products carry into each other.
TEST(ScalarMultiply64, ProductsMatchOnRandomAndEdgeOperands) {
    std::mt19937_64 rng(453);
    std::vector<uint64_t> values = {0, 1, ~0ull, 0xffffffffull, 1ull << 32, 0x8000800080008000ull, 0xffff0000ffffull};
    for (int i = 0; i < 16; ++i) values.push_back(rng());
    for (const uint64_t* y : {static_cast<const uint64_t*>(nullptr)}) {
        ScalarCase c(453, y, false, 8);
        ASSERT_TRUE(c.Changed());
        EXPECT_EQ(c.Verify(), "");
        for (uint64_t a : values)
            for (uint64_t b : values) ASSERT_EQ(c.Eval(a, b), a * b) << a << " * " << b;
    }
    // These constants vary which dwords are nonzero: none, the low one, the high one (3 << 32 and
    // 1 << 63) or both ((1 << 32) + 7).
    for (uint64_t k : {0ull, 1ull, 8ull, 3ull << 32, 0x10001ull, (1ull << 32) + 7, 1ull << 63}) {
        ScalarCase c(453, &k, false, 8);
        ASSERT_TRUE(c.Changed());
        for (uint64_t a : values) ASSERT_EQ(c.Eval(a), a * k) << a << " * " << k << "\n" << c.Listing();
    }
}

// Collects the number of each scalar temporary written as a first destination in the block. If two
// writes shared a number, the set would be smaller than the count. The lower bound of 20 keeps the
// test from passing on a trivially short expansion.
TEST(ScalarMultiply64, ItsWideTemporariesShareNoNumberWithOtherScalars) {
    ScalarCase c(453, nullptr, false, 8);
    std::set<int32_t> numbers;
    size_t scalars = 0;
    for (SCInst* i = c.Harness().cfg().FirstBlock()->FirstInst(); i != nullptr; i = i->NextInBlock()) {
        const SCOperand* d = i->GetDst(0);
        if (d == nullptr || d->kind != OPERAND_SCALAR_TEMP) continue;
        ++scalars;
        numbers.insert(d->number);
    }
    EXPECT_EQ(numbers.size(), scalars);
    EXPECT_GT(scalars, 20u);
}

TEST(ScalarMultiply64, ByAHighConstantOnlyTheHighDwordIsMultiplied) {
    // Modulo 2^64, a * (3 << 32) equals (low dword of a * 3) << 32, so the high dword of a drops
    // out and the low dword of the result is 0. For a = 0x100000002 the result is 6 << 32.
    const uint64_t k = 3ull << 32;
    ScalarCase c(453, &k, false, 8);
    EXPECT_EQ(c.Listing(), "B0:\n"
                           "  st1 = op452 v0[0:4], #0x3\n"
                           "  st2 = op447 #0x0\n"
                           "  st0 = op307 st2, st1\n");
}

// The 64-bit divisions by the constants that need no division: unsigned
// by 0, 1 and every power of two, signed by 1; any other divisor (and a
// divisor in a register) takes the general division, which adds blocks.
TEST(ScalarDivide64, ShortcutDivisorsMatchTheDivisionAndOthersDivide) {
    const uint64_t dividends[] = {0,
                                  1,
                                  7,
                                  0xffffffffull,
                                  0x100000000ull,
                                  0x8000000000000000ull,
                                  ~0ull,
                                  0x123456789abcdef0ull,
                                  0x7fffffffffffffffull};
    std::vector<uint64_t> shortcuts = {0, 1};
    for (int k = 1; k < 64; ++k) shortcuts.push_back(1ull << k);
    for (uint64_t v : shortcuts) {
        ScalarCase after(403, &v, false, 8);
        ASSERT_TRUE(after.Changed()) << v;
        EXPECT_EQ(after.Verify(), "");
        // A single block shows that the general division was not used, since that one adds blocks.
        EXPECT_EQ(after.Harness().cfg().CountBlocks(), 1u) << v;
        // The zero test comes first so that the host never divides by zero; the expected quotient
        // is then all ones.
        for (uint64_t x : dividends) EXPECT_EQ(after.Eval(x), v == 0 ? ~0ull : x / v) << x << " / " << v;
    }
    const uint64_t one = 1;
    ScalarCase signedOne(401, &one, false, 8);
    ASSERT_TRUE(signedOne.Changed());
    for (uint64_t x : dividends) EXPECT_EQ(signedOne.Eval(x), x);
    // None of these is a shortcut: 3 is no power of two, and the others lie one below or one above
    // one. As a signed divisor ~0 is -1, which also takes the general path.
    for (uint64_t v : {3ull, 0xffffffffull, ~0ull, 0x8000000000000001ull}) {
        ScalarCase unsignedOther(403, &v, false, 8), signedOther(401, &v, false, 8);
        EXPECT_TRUE(unsignedOther.Changed()) << v;
        EXPECT_TRUE(signedOther.Changed()) << v;
        EXPECT_GT(unsignedOther.Harness().cfg().CountBlocks(), 1u) << v;
        EXPECT_GT(signedOther.Harness().cfg().CountBlocks(), 1u) << v;
        for (uint64_t x : dividends) EXPECT_EQ(unsignedOther.Eval(x), x / v) << x << " / " << v;
    }
    ScalarCase variable(403, nullptr, false, 8);
    EXPECT_TRUE(variable.Changed());
    const uint64_t high = 1ull << 40;
    EXPECT_EQ(ScalarCase(403, &high, false, 8).Listing(), "B0:\n  st0 = op434 v0, #0x28\n");
}

} // namespace
