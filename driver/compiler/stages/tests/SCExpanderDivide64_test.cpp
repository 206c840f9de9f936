/*
 * Checks the late stage's expansion of 64-bit division and remainder, in vector and scalar form.
 * Divide64Case builds a division followed by a move of its result, runs the stage, and the tests
 * then evaluate the graph or compare its listing. Broad value sets are compared with Meaning, and
 * hand-written results check the edges without relying on it. The remaining tests fix the short
 * sequences for easy constant divisors and the block layout of the general division.
 */
#include "DivisionCase.h"
#include "SCExpanderLate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace sc;

namespace {

// dst = op x, y on 64-bit values, x in v0, y in v2 or an immediate; vector
// opcodes write a vector temporary, the scalar ones (401, 403) a scalar one.
// A move of the result after the division stands for the code that follows.
class Divide64Case : public DivisionCase {
public:
    // A null divisor means y is read from register 2; a pointer is used so that an immediate 0
    // remains distinct from that. The value is read during construction, so the address of a loop
    // variable is enough.
    Divide64Case(uint32_t opcode, const uint64_t* divisor, std::initializer_list<uint32_t> native = {})
        : DivisionCase({opcode, 8, opcode == 401 || opcode == 403 ? OPERAND_SCALAR_TEMP : OPERAND_VECTOR_TEMP,
                        divisor ? Divisor::Immediate : Divisor::Register, divisor ? *divisor : 0, nullptr, native,
                        true},
                       [](Compiler& compiler, SCInst&) { return SCExpanderLate(compiler).Run(); }) {}
};

// What each opcode means: truncating division, the remainder of the
// dividend's sign; a zero divisor gives all ones unsigned and the largest
// value of the dividend's sign signed; the most negative value by -1 stays
// itself (remainder 0).
uint64_t Meaning(uint32_t opcode, uint64_t x, uint64_t y) {
    // 403 shares the meaning of 680, and 401 that of 671. The zero check has to come before the
    // signed operators, which are undefined for it.
    const int64_t sx = static_cast<int64_t>(x), sy = static_cast<int64_t>(y);
    switch (opcode) {
    case 680:
    case 403: return y == 0 ? ~0ull : x / y;
    case 819: return y == 0 ? ~0ull : x % y;
    default: break;
    }
    if (y == 0) return sx < 0 ? 1ull << 63 : ~0ull >> 1;
    const bool remainder = opcode == 816;
    // Negating in unsigned arithmetic wraps, so 1 << 63 stays itself, where the signed operators
    // would overflow.
    if (sy == -1) return remainder ? 0 : 0 - x;
    return static_cast<uint64_t>(remainder ? sx % sy : sx / sy);
}

// Many of these sit around 2^32, where one dword is zero or all ones, since the expansion works on
// 32-bit halves and carries between them. The shifted random values add operands of many lengths,
// so that dividends both far above and below the divisor occur.
std::vector<uint64_t> EdgeValues() {
    std::vector<uint64_t> v = {0,
                               1,
                               2,
                               3,
                               7,
                               10,
                               0xffffffffull,
                               0x100000000ull,
                               0x100000001ull,
                               0xfffffffffull,
                               0x7fffffffffffffffull,
                               0x8000000000000000ull,
                               0x8000000000000001ull,
                               ~0ull,
                               ~0ull - 1,
                               static_cast<uint64_t>(-7),
                               static_cast<uint64_t>(-2),
                               0x123456789abcdef0ull,
                               0x00000001fffffffeull,
                               0xffffffff00000000ull};
    std::mt19937_64 rng(1089);
    for (int i = 0; i < 10; ++i) v.push_back(rng());
    for (int i = 0; i < 10; ++i) v.push_back(rng() >> (rng() % 64));
    return v;
}

TEST(Divide64, RegisterDivisorsGiveTheExactResultOnEveryForm) {
    const std::vector<uint64_t> values = EdgeValues();
    for (uint32_t opcode : {680u, 819u, 671u, 816u, 403u, 401u}) {
        Divide64Case c(opcode, nullptr);
        ASSERT_TRUE(c.Changed());
        // The general division adds blocks, so the graph's structure is verified before the 40 by
        // 40 input pairs are evaluated.
        ASSERT_EQ(c.Graph().Verify(), "") << c.Listing();
        for (uint64_t x : values)
            for (uint64_t y : values)
                ASSERT_EQ(c.Eval(x, y), Meaning(opcode, x, y))
                    << "op" << opcode << " " << std::hex << x << " by " << y << "\n"
                    << c.Listing();
    }
}

TEST(Divide64, ImmediateDivisorsShortcutOrDivide) {
    const std::vector<uint64_t> values = EdgeValues();
    std::vector<uint64_t> divisors = values;
    // Starts at 2, as 1 is already among the edge values. For the signed opcodes, 1 << 63 is the
    // most negative value and not a positive power of two.
    for (int k = 1; k < 64; ++k) divisors.push_back(1ull << k);
    divisors.push_back(static_cast<uint64_t>(-4));
    // The quotients alone; the remainder opcodes 819 and 816 are tested with register divisors.
    for (uint32_t opcode : {680u, 671u, 403u, 401u}) {
        for (uint64_t v : divisors) {
            Divide64Case c(opcode, &v);
            ASSERT_TRUE(c.Changed());
            for (uint64_t x : values)
                ASSERT_EQ(c.Eval(x), Meaning(opcode, x, v)) << "op" << opcode << " " << std::hex << x << " by " << v;
        }
    }
}

TEST(Divide64, ListedEdges) {
    // Results worked out by hand. All ones by 0x100000001 is exactly 0xffffffff, because (2^32 -
    // 1)(2^32 + 1) is 2^64 - 1. A dividend one below the divisor gives quotient 0 and comes back
    // whole as the remainder.
    const struct {
        uint32_t opcode;
        uint64_t x, y, expected;
    } cases[] = {
        {680, ~0ull, ~0ull, 1},
        {819, ~0ull, ~0ull, 0},
        {680, ~0ull, 3, 0x5555555555555555ull},
        {680, 1ull << 63, (1ull << 63) + 1, 0},
        {819, 1ull << 63, (1ull << 63) + 1, 1ull << 63},
        {680, ~0ull, 0x100000001ull, 0xffffffffull},
        {680, 5, 0, ~0ull},
        {819, 5, 0, ~0ull},
        {819, 5, 1, 0},
        {680, 5, 1, 5},
        {671, static_cast<uint64_t>(-7), 2, static_cast<uint64_t>(-3)},
        {671, 7, static_cast<uint64_t>(-2), static_cast<uint64_t>(-3)},
        {671, static_cast<uint64_t>(-7), static_cast<uint64_t>(-2), 3},
        {816, static_cast<uint64_t>(-7), 2, static_cast<uint64_t>(-1)},
        {816, 7, static_cast<uint64_t>(-2), 1},
        {671, 1ull << 63, ~0ull, 1ull << 63},
        {671, 1ull << 63, 1, 1ull << 63},
        {671, 5, 0, 0x7fffffffffffffffull},
        {671, static_cast<uint64_t>(-5), 0, 1ull << 63},
        {816, 5, 0, 0x7fffffffffffffffull},
        {816, static_cast<uint64_t>(-5), 0, 1ull << 63},
        {403, 9, 0, ~0ull},
        {401, static_cast<uint64_t>(-7), 2, static_cast<uint64_t>(-3)},
    };
    for (const auto& k : cases) {
        Divide64Case c(k.opcode, nullptr);
        EXPECT_EQ(c.Eval(k.x, k.y), k.expected) << k.opcode << " " << k.x << " " << k.y;
    }
    // Immediate divisors through the shortcuts.
    const struct {
        uint32_t opcode;
        uint64_t v, x, expected;
    } immediates[] = {{680, 0, 5, ~0ull},
                      {403, 0, 5, ~0ull},
                      {671, 0, 5, 0x7fffffffffffffffull},
                      {671, 0, static_cast<uint64_t>(-5), 1ull << 63},
                      {401, 0, static_cast<uint64_t>(-5), 1ull << 63},
                      {671, 4, static_cast<uint64_t>(-5), static_cast<uint64_t>(-1)},
                      {671, 4, 5, 1},
                      {401, 4, static_cast<uint64_t>(-5), static_cast<uint64_t>(-1)}};
    // Signed division by 4 shows why a bias is needed: -5 shifted right by 2 alone gives -2, but
    // (-5 + 3) shifted gives -1, the truncated quotient.
    for (const auto& k : immediates) {
        Divide64Case c(k.opcode, &k.v);
        EXPECT_EQ(c.Eval(k.x), k.expected) << k.opcode << " by " << k.v << " of " << k.x;
    }
}

TEST(Divide64, ShortcutShapes) {
    // Named variables, because the constructor takes the divisor by address. The move that ends
    // each listing is the one placed after the division.
    const uint64_t high = 1ull << 40, zero = 0, one = 1, four = 4, minusFour = static_cast<uint64_t>(-4);
    // The value-first shift where the target has it, else the count-first one.
    EXPECT_EQ(Divide64Case(680, &high, {749}).Listing(), "B0:\n  t0 = op749 v0, #0x28\n  t1 = op825 t0\n");
    EXPECT_EQ(Divide64Case(680, &high).Listing(), "B0:\n  t0 = op746 #0x28, v0\n  t1 = op825 t0\n");
    // The scalar form takes the value first without the target having to list that shift.
    EXPECT_EQ(Divide64Case(403, &high).Listing(), "B0:\n  st0 = op434 v0, #0x28\n  t0 = op825 st0\n");
    EXPECT_EQ(Divide64Case(680, &zero).Listing(), "B0:\n  t0 = op825 #0xffffffffffffffff\n  t1 = op825 t0\n");
    // The result depends on the dividend's sign, so each half is selected by one mask and the
    // halves are then paired, low one first: -5 gives low 0 and high 0x80000000.
    EXPECT_EQ(Divide64Case(671, &zero).Listing(), "B0:\n"
                                                  "  m0 = op605 v0, #0x0\n"
                                                  "  t2 = op609 #0x7fffffff, #0x80000000, m0\n"
                                                  "  t3 = op609 #0xffffffff, #0x0, m0\n"
                                                  "  t0 = op307 t3, t2\n"
                                                  "  t1 = op825 t0\n");
    // Dividing by 1 leaves just a move, with no bias or shift.
    EXPECT_EQ(Divide64Case(671, &one).Listing(), "B0:\n  t0 = op825 v0\n  t1 = op825 t0\n");
    // Signed by 4: a negative dividend is biased by 3 before the shift.
    const std::string biased = "B0:\n"
                               "  t2, m0 = op537 #0x3, v0[0:4]\n"
                               "  t3 = op536 #0x0, v0[4:4], m0\n"
                               "  m1 = op605 v0, #0x0\n"
                               "  t4 = op609 v0[0:4], t2, m1\n"
                               "  t5 = op609 v0[4:4], t3, m1\n"
                               "  t6 = op307 t4, t5\n";
    // The bias is added to the low half and its carry to the high half, and m1 keeps the unbiased
    // halves for a dividend that is not negative. Without that choice, 1 << 63 minus 1 plus 3
    // would wrap to a negative value.
    EXPECT_EQ(Divide64Case(671, &four, {560}).Listing(), biased + "  t0 = op560 t6, #0x2\n  t1 = op825 t0\n");
    EXPECT_EQ(Divide64Case(671, &four).Listing(), biased + "  t0 = op557 #0x2, t6\n  t1 = op825 t0\n");
    // The scalar form adds 3 in one 64-bit step and chooses each half by comparing the dividend's
    // high dword with 0, as the sign of the whole value lies there.
    EXPECT_EQ(Divide64Case(401, &four).Listing(), "B0:\n"
                                                  "  st1 = op331 #0x3, v0\n"
                                                  "  st2 = op384 v0[4:4], #0x0, st1[0:4], v0[0:4]\n"
                                                  "  st3 = op384 v0[4:4], #0x0, st1[4:4], v0[4:4]\n"
                                                  "  st4 = op307 st2, st3\n"
                                                  "  st0 = op342 st4, #0x2\n"
                                                  "  t0 = op825 st0\n");
    // A negative divisor takes the general division: blocks are added.
    Divide64Case general(671, &minusFour);
    // Only the block count is checked, as the shortcuts above stay in one block.
    EXPECT_GT(general.Graph().CountBlocks(), 1u);
}

// The division splits its block: what followed it runs after the outermost
// join, the combine that writes the result first there.
TEST(Divide64, TheResultIsCombinedFirstAfterTheRegions) {
    for (uint32_t opcode : {680u, 819u, 403u}) {
        Divide64Case c(opcode, nullptr);
        // Splitting moves the instructions behind the division into the join block, so the block
        // of the following move is where the result has to be ready.
        SCBlock* tail = c.After()->block;
        ASSERT_NE(tail, nullptr);
        SCInst* first = tail->FirstInst();
        // A scalar result is read from the lanes first.
        for (int read = 0; opcode == 403 && read < 2 && first != nullptr; ++read) {
            // Two reads, one for each 32-bit half, come before the combine that needs them both.
            EXPECT_EQ(first->opcode, 922u) << c.Listing();
            first = first->NextInBlock();
        }
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->opcode, 307u) << c.Listing();
        // Nothing may stand between the combine and the move: code after the division has to find
        // the complete 64-bit result.
        EXPECT_EQ(first->NextInBlock(), c.After()) << c.Listing();
        // Region 1 (and the remainder's region 2) around the estimate; the
        // vector forms branch on lane masks, the scalar one on its compares.
        const std::string listing = c.Listing();
        if (opcode == 403) {
            // The scalar form must show its compare of the divisor with 1 and must not contain
            // 284, which the vector forms use to branch on a lane mask.
            EXPECT_NE(listing.find("op290 #0x1, v2\n"), std::string::npos) << listing;
            EXPECT_EQ(listing.find("op284"), std::string::npos) << listing;
            EXPECT_NE(listing.find("op922"), std::string::npos) << listing;
        } else {
            EXPECT_NE(listing.find("op284"), std::string::npos) << listing;
        }
    }
}

} // namespace
