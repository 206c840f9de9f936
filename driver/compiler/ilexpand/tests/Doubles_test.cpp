// Double-precision IL instructions on the direct path, each double in a pair
// of components (the low dword first), compiled through the whole chain on
// every family and run as a wave before register allocation: the exported
// pairs compared bit for bit with what the IL instruction means on edge
// doubles.
#include "DirectRun.h"
#include "FamilyListing.h"
#include "WaveRun.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace sc {
namespace {

double D(uint64_t bits) { return std::bit_cast<double>(bits); }
uint64_t U(double value) { return std::bit_cast<uint64_t>(value); }

constexpr uint64_t kPlusInf = 0x7FF0000000000000ull, kMinusInf = 0xFFF0000000000000ull;
constexpr uint64_t kNaN = 0x7FF8000000000000ull, kMax = 0x7FEFFFFFFFFFFFFFull;

// Zeros of both signs, infinities, NaN, the smallest denormal, the ends of
// the finite range, ordinary values, one past 1.0.
const uint64_t kDoubles[] = {0,
                             1ull << 63,
                             kPlusInf,
                             kMinusInf,
                             kNaN,
                             1,
                             kMax,
                             U(-kMax),
                             U(1.0),
                             U(-1.5),
                             U(1e300),
                             U(1e-300),
                             U(M_PI),
                             U(-0.1),
                             0x3FF0000000000001ull,
                             U(3.0),
                             0x000FFFFFFFFFFFFFull};

// The IL's minimum and maximum: a NaN operand gives the other one; of two
// zeros the minimum is -0 and the maximum +0.
double MinMax(double a, double b, bool max) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    if (a == b) return std::signbit(a) == max ? b : a;
    return (a > b) == max ? a : b;
}

bool SameDouble(uint64_t a, uint64_t b) { return a == b || (std::isnan(D(a)) && std::isnan(D(b))); }

struct Row {
    const char* instruction;
    int sources;
    std::function<uint64_t(uint64_t, uint64_t, uint64_t)> meaning;
    bool wholeChain = true; // false: checked before register allocation only
};

// A row of doubles: the meaning on the pairs' values.
Row OnDoubles(const char* instruction, int sources, uint64_t (*meaning)(double, double, double)) {
    return {instruction, sources, [meaning](uint64_t a, uint64_t b, uint64_t c) { return meaning(D(a), D(b), D(c)); }};
}

std::string Literal(int n, uint64_t first, uint64_t second) {
    char text[128];
    std::snprintf(text, sizeof text, "dcl_literal l%d, 0x%08X, 0x%08X, 0x%08X, 0x%08X\n", n,
                  static_cast<uint32_t>(first), static_cast<uint32_t>(first >> 32), static_cast<uint32_t>(second),
                  static_cast<uint32_t>(second >> 32));
    return text;
}

// r1-r3 = l0-l2, through an offset every lane computes as 0 (its number
// shifted right by 6) so that nothing folds them back into immediates: the
// instructions under test read registers, as a shader's do.
std::string OperandsInRegisters() {
    return "dcl_literal l3, 6, 0, 0, 0\n"
           "lane_id r9.x___\n"
           "ushr r9.x___, r9.x, l3.x\n"
           "iadd r1, l0, r9.xxxx\n"
           "iadd r2, l1, r9.xxxx\n"
           "iadd r3, l2, r9.xxxx\n";
}

// The instruction on two pairs of operands at once (into r0.xy and r0.zw),
// exported; every lane's export compared with the meaning.
void ExpectPairs(const Row& row, const uint64_t (&a)[2], const uint64_t (&b)[2], const uint64_t (&c)[2],
                 uint32_t family) {
    std::string text = "il_ps_2_0\n" + Literal(0, a[0], a[1]) + Literal(1, b[0], b[1]) + Literal(2, c[0], c[1]) +
                       OperandsInRegisters();
    const char* const halves[2][2] = {{"r0.xy__", "xyxy"}, {"r0.__zw", "zwzw"}};
    for (const auto& [dst, select] : halves) {
        text += std::string(row.instruction) + " " + dst;
        for (int i = 0; i < row.sources; ++i) text += ", r" + std::to_string(i + 1) + "." + select;
        text += "\n";
    }
    text += "mov o0, r0\nendmain\nend\n";
    LaneRun run;
    ASSERT_NO_FATAL_FAILURE(RunOnWave(text, FirstChipOf(family), ~0ull, &run, row.wholeChain)) << text;
    for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
        ASSERT_EQ(run.exports[static_cast<size_t>(l)].size(), 1u) << row.instruction;
        const auto& sent = run.exports[static_cast<size_t>(l)][0];
        for (int p = 0; p < 2; ++p) {
            const uint64_t got = sent[2 * p] | static_cast<uint64_t>(sent[2 * p + 1]) << 32;
            const uint64_t want = row.meaning(a[p], b[p], c[p]);
            EXPECT_TRUE(SameDouble(got, want)) << row.instruction << " family " << family << " on " << std::hex << a[p]
                                               << ", " << b[p] << ", " << c[p] << ": got " << got << ", want " << want;
        }
    }
}

TEST(Doubles, ArithmeticOnEdgeDoubles) {
    const std::vector<Row> rows = {
        OnDoubles("dadd", 2, [](double a, double b, double) { return U(a + b); }),
        OnDoubles("dmul", 2, [](double a, double b, double) { return U(a * b); }),
        // One rounding of the whole a * b + c.
        OnDoubles("dfma", 3, [](double a, double b, double c) { return U(std::fma(a, b, c)); }),
        OnDoubles("dmad", 3, [](double a, double b, double c) { return U(std::fma(a, b, c)); }),
        OnDoubles("dmax", 2, [](double a, double b, double) { return U(MinMax(a, b, true)); }),
        OnDoubles("dmin", 2, [](double a, double b, double) { return U(MinMax(a, b, false)); }),
        OnDoubles("dmov", 1, [](double a, double, double) { return U(a); }),
        OnDoubles("dsqrt_precise", 1, [](double a, double, double) { return U(std::sqrt(a)); }),
        // The exponent is the low dword of the second pair, a signed integer.
        {"dldexp", 2, [](uint64_t a, uint64_t b, uint64_t) { return U(std::ldexp(D(a), static_cast<int32_t>(b))); }},
    };
    constexpr size_t n = std::size(kDoubles);
    for (const Row& row : rows) {
        for (size_t s = 0; s < n; s += 2) {
            const uint64_t a[2] = {kDoubles[s], kDoubles[(s + 1) % n]};
            const uint64_t b[2] = {kDoubles[(s + 3) % n], kDoubles[(s + 6) % n]};
            const uint64_t c[2] = {kDoubles[(s + 9) % n], kDoubles[(s + 12) % n]};
            ASSERT_NO_FATAL_FAILURE(ExpectPairs(row, a, b, c, 7));
        }
        // The same program through every family's chain.
        for (uint32_t family = 1; family < 7; ++family) {
            const uint64_t a[2] = {U(1.5), U(-0.0)}, b[2] = {U(1e-300), kMinusInf}, c[2] = {kNaN, U(2.0)};
            ASSERT_NO_FATAL_FAILURE(ExpectPairs(row, a, b, c, family));
        }
    }
}

// 64-bit integers in component pairs, on lanes of both halves of the wave,
// through the whole chain of each family in turn; the additions,
// subtractions and divisions carry between the halves in VCC or a scalar
// pair.
TEST(Integers64, ArithmeticOnEdgeValues) {
    const auto S = [](uint64_t v) { return static_cast<int64_t>(v); };
    const std::vector<Row> rows = {
        {"i64shl", 2, [](uint64_t a, uint64_t b, uint64_t) { return a << (b & 63); }},
        {"u64shr", 2, [](uint64_t a, uint64_t b, uint64_t) { return a >> (b & 63); }},
        {"i64shr", 2, [&](uint64_t a, uint64_t b, uint64_t) { return static_cast<uint64_t>(S(a) >> (b & 63)); }},
        {"i64mul", 2, [](uint64_t a, uint64_t b, uint64_t) { return a * b; }},
        {"u64mul", 2, [](uint64_t a, uint64_t b, uint64_t) { return a * b; }},
        {"i64add", 2, [](uint64_t a, uint64_t b, uint64_t) { return a + b; }},
        {"i64sub", 2, [](uint64_t a, uint64_t b, uint64_t) { return a - b; }},
        // A zero divisor gives all ones unsigned, the largest value of the
        // dividend's sign signed; the most negative value by -1 itself and
        // remainder 0.
        {"u64div", 2, [](uint64_t a, uint64_t b, uint64_t) { return b == 0 ? ~0ull : a / b; }},
        {"u64mod", 2, [](uint64_t a, uint64_t b, uint64_t) { return b == 0 ? ~0ull : a % b; }},
        {"i64div", 2,
         [&](uint64_t a, uint64_t b, uint64_t) {
             if (b == 0) return S(a) < 0 ? uint64_t{1} << 63 : ~uint64_t{0} >> 1;
             if (S(b) == -1) return 0 - a;
             return static_cast<uint64_t>(S(a) / S(b));
         }},
        {"i64mod", 2,
         [&](uint64_t a, uint64_t b, uint64_t) {
             if (b == 0) return S(a) < 0 ? uint64_t{1} << 63 : ~uint64_t{0} >> 1;
             if (S(b) == -1) return uint64_t{0};
             return static_cast<uint64_t>(S(a) % S(b));
         }},
    };
    // Zero, one, all ones, the most negative and largest values, a carry
    // across the halves, counts at and past 32 and 63.
    const uint64_t values[] = {0,
                               1,
                               ~0ull,
                               1ull << 63,
                               ~0ull >> 1,
                               0xFFFFFFFFull,
                               0x100000000ull,
                               7,
                               32,
                               63,
                               64,
                               0x123456789ABCDEF0ull,
                               static_cast<uint64_t>(-7),
                               3,
                               31};
    constexpr size_t n = std::size(values);
    for (const Row& row : rows) {
        for (size_t s = 0; s < n; s += 2) {
            const uint64_t a[2] = {values[s], values[(s + 1) % n]};
            const uint64_t b[2] = {values[(s + 5) % n], values[(s + 8) % n]};
            const uint64_t c[2] = {0, 0};
            ASSERT_NO_FATAL_FAILURE(ExpectPairs(row, a, b, c, 1 + (s / 2) % 7));
        }
    }
}

// A compare of pairs: the relation on the operands' 64 bits.
struct CompareRow {
    const char* instruction;
    std::function<bool(uint64_t, uint64_t)> holds;
};

// Every ordered pair of `values` through each compare, three compares a
// program: r0.x of the first pair, r0.y of the second, r0.z and r0.w both
// of the first pair's left and the second's right operand (a compare
// written to two components). Each lane's export is the IL mask, all ones
// where the relation holds, on the family of each round in turn.
void ExpectCompareMasks(const std::vector<CompareRow>& rows, const std::vector<uint64_t>& values,
                        const std::string& firstModifier = "", const std::string& secondModifier = "") {
    std::vector<std::pair<uint64_t, uint64_t>> pairs;
    for (uint64_t x : values)
        for (uint64_t y : values) pairs.emplace_back(x, y);
    if (pairs.size() % 2) pairs.push_back(pairs.front());
    uint32_t round = 0;
    for (const CompareRow& row : rows) {
        for (size_t p = 0; p < pairs.size(); p += 2, ++round) {
            const uint32_t family = 1 + round % 7;
            const uint64_t a[2] = {pairs[p].first, pairs[p + 1].first};
            const uint64_t b[2] = {pairs[p].second, pairs[p + 1].second};
            std::string text = "il_ps_2_0\n" + Literal(0, a[0], a[1]) + Literal(1, b[0], b[1]) + Literal(2, 0, 0) +
                               OperandsInRegisters();
            const std::string op = row.instruction;
            const std::string x = firstModifier, y = secondModifier;
            text += op + " r0.x___, r1.xyxy" + x + ", r2.xyxy" + y + "\n" + op + " r0._y__, r1.zwzw" + x + ", r2.zwzw" +
                    y + "\n" + op + " r0.__zw, r1.xyxy" + x + ", r2.zwzw" + y + "\nmov o0, r0\nendmain\nend\n";
            LaneRun run;
            ASSERT_NO_FATAL_FAILURE(RunOnWave(text, FirstChipOf(family), ~0ull, &run)) << text;
            const auto mask = [&](uint64_t x, uint64_t y) { return row.holds(x, y) ? ~0u : 0u; };
            const uint32_t want[4] = {mask(a[0], b[0]), mask(a[1], b[1]), mask(a[0], b[1]), mask(a[0], b[1])};
            for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
                ASSERT_EQ(run.exports[static_cast<size_t>(l)].size(), 1u) << op;
                const auto& sent = run.exports[static_cast<size_t>(l)][0];
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(sent[static_cast<size_t>(c)], want[c])
                        << op << " family " << family << " lane " << l << " component " << c << " on " << std::hex
                        << a[0] << ", " << b[0] << ", " << a[1] << ", " << b[1];
            }
        }
    }
}

// NaN is unordered: only "not equal" holds for it ("less or greater" does
// not); the zeros are equal.
TEST(Doubles, ComparesOnEdgeDoubles) {
    const std::vector<CompareRow> rows = {
        {"deq", [](uint64_t a, uint64_t b) { return D(a) == D(b); }},
        {"dne", [](uint64_t a, uint64_t b) { return D(a) != D(b); }},
        {"dge", [](uint64_t a, uint64_t b) { return D(a) >= D(b); }},
        {"dlt", [](uint64_t a, uint64_t b) { return D(a) < D(b); }},
        {"dlg", [](uint64_t a, uint64_t b) { return D(a) < D(b) || D(a) > D(b); }},
    };
    ExpectCompareMasks(rows, {0, 1ull << 63, kPlusInf, kMinusInf, kNaN, 0xFFF8000000000001ull, 1, kMax, U(-kMax),
                              U(1.0), 0x3FF0000000000001ull, U(-1.5)});
}

// Signed and unsigned orders differ where the top bit is set; halves that
// agree in one dword and not the other.
TEST(Integers64, ComparesOnEdgeValues) {
    const auto S = [](uint64_t v) { return static_cast<int64_t>(v); };
    const std::vector<CompareRow> rows = {
        {"i64eq", [](uint64_t a, uint64_t b) { return a == b; }},
        {"i64ne", [](uint64_t a, uint64_t b) { return a != b; }},
        {"i64ge", [&](uint64_t a, uint64_t b) { return S(a) >= S(b); }},
        {"i64lt", [&](uint64_t a, uint64_t b) { return S(a) < S(b); }},
        {"u64ge", [](uint64_t a, uint64_t b) { return a >= b; }},
        {"u64lt", [](uint64_t a, uint64_t b) { return a < b; }},
    };
    ExpectCompareMasks(rows, {0, 1, ~0ull, 1ull << 63, ~0ull >> 1, 0xFFFFFFFFull, 0x100000000ull, 0x80000000ull,
                              0xFFFFFFFF00000000ull, 0x100000001ull});
}

// A modified source is the 64-bit integer negated or made absolute (the
// most negative value stays itself), not its sign bit flipped.
TEST(Integers64, ComparesOfModifiedSources) {
    const auto S = [](uint64_t v) { return static_cast<int64_t>(v); };
    const auto neg = [](uint64_t v) { return 0 - v; };
    const auto abs = [&](uint64_t v) { return S(v) < 0 ? 0 - v : v; };
    const std::vector<uint64_t> values = {0, 1, ~0ull, 1ull << 63, ~0ull >> 1, 0xFFFFFFFFull, 0xFFFFFFFF00000000ull, 5};
    ExpectCompareMasks({{"i64eq", [&](uint64_t a, uint64_t b) { return neg(a) == b; }},
                        {"i64lt", [&](uint64_t a, uint64_t b) { return S(neg(a)) < S(b); }}},
                       values, "_neg(xyzw)");
    ExpectCompareMasks({{"i64ge", [&](uint64_t a, uint64_t b) { return S(a) >= S(abs(b)); }},
                        {"u64lt", [&](uint64_t a, uint64_t b) { return a < abs(b); }}},
                       values, "", "_abs");
    ExpectCompareMasks({{"i64ne", [&](uint64_t a, uint64_t b) { return neg(abs(a)) != neg(b); }}}, values,
                       "_abs_neg(xyzw)", "_neg(xyzw)");
}

// The compares of pairs write their lane masks where the selects read them:
// the mask two selects read (u64ge's, for z and w) scores highest and takes
// VCC, the others stay in scalar pairs.
TEST(Integers64, TheCompareMaskWithTheMostReadersTakesVcc) {
    const std::vector<uint32_t> tokens =
        Assemble(Program("il_ps_2_0", Literal(0, 1, 2) + Literal(1, 0, 0) + Literal(2, 0, 0) + OperandsInRegisters() +
                                          "deq r0.x___, r1.xyxy, r1.zwzw\n"
                                          "i64lt r0._y__, r1.xyxy, r1.zwzw\n"
                                          "u64ge r0.__zw, r1.xyxy, r1.zwzw\n"
                                          "mov o0, r0\n"));
    const auto count = [](const std::string& listing, const std::regex& what) {
        return std::distance(std::sregex_iterator(listing.begin(), listing.end(), what), std::sregex_iterator());
    };
    for (uint32_t family = 1; family <= 7; ++family) {
        std::string listing;
        ASSERT_NO_FATAL_FAILURE(ListOnFamily(tokens, family, &listing));
        for (const char* compare : {"eq_f64", "lt_i64"}) {
            const std::regex written(std::string(R"(v_cmp_)") + compare +
                                     R"(\s+(s\[\d+:\d+\]), v\[\d+:\d+\], v\[\d+:\d+\])");
            std::smatch found;
            ASSERT_TRUE(std::regex_search(listing, found, written)) << compare << " " << family << "\n" << listing;
            const std::regex read(R"(v_cndmask_b32\s+v\d+, 0, -1, )" +
                                  std::regex_replace(found[1].str(), std::regex(R"([\[\]])"), R"(\$&)"));
            EXPECT_EQ(count(listing, read), 1) << compare << " " << family << "\n" << listing;
        }
        EXPECT_EQ(count(listing, std::regex(R"(v_cmp_ge_u64\s+vcc, v\[\d+:\d+\], v\[\d+:\d+\])")), 1) << family << "\n"
                                                                                                      << listing;
        EXPECT_EQ(count(listing, std::regex(R"(v_cndmask_b32\s+v\d+, 0, -1, vcc)")), 2) << family << "\n" << listing;
    }
}

// A double that is no inline constant, read straight from its literal as the
// second operand, takes a register pair on every family.
TEST(Doubles, ALiteralOperandThatIsNoInlineConstant) {
    const uint64_t a = U(-1.5), literal = U(0.1);
    for (uint32_t family = 1; family <= 7; ++family) {
        std::string text =
            "il_ps_2_0\n" + Literal(0, a, a) + Literal(1, literal, literal) + Literal(2, 0, 0) + OperandsInRegisters();
        text += "dadd r0.xy__, r1.xyxy, l1.xyxy\ndfma r0.__zw, r1.xyxy, l1.xyxy, r1.xyxy\nmov o0, r0\nendmain\nend\n";
        LaneRun run;
        ASSERT_NO_FATAL_FAILURE(RunOnWave(text, FirstChipOf(family), ~0ull, &run)) << family;
        const auto& sent = run.exports[63][0];
        EXPECT_EQ(sent[0] | static_cast<uint64_t>(sent[1]) << 32, U(-1.5 + 0.1)) << family;
        EXPECT_EQ(sent[2] | static_cast<uint64_t>(sent[3]) << 32, U(std::fma(-1.5, 0.1, -1.5))) << family;
    }
}

// The low halves' carry reaches the high halves' add in VCC, both in their
// short forms, on every family.
TEST(Integers64, TheCarryBetweenTheHalvesIsVcc) {
    const std::vector<uint32_t> tokens =
        Assemble(Program("il_cs_2_0", "dcl_num_thread_per_group 64, 1, 1\n"
                                      "dcl_raw_uav_id(0)\n"
                                      "dcl_literal l0, 3, 0, 0, 0\n"
                                      "ishl r0.x___, vAbsTidFlat.x, l0.x\n"
                                      "uav_raw_load_id(0) r1.xyzw, r0.x\n"
                                      "i64add r2.xy__, r1.xyxy, r1.zwzw\n"
                                      "uav_raw_store_id(0) mem0.xy__, r0.x, r2.xyxy\n"));
    for (uint32_t family = 1; family <= 7; ++family) {
        std::string listing;
        ASSERT_NO_FATAL_FAILURE(ListOnFamily(tokens, family, &listing));
        // One code word each: the forms that name VCC without saying so.
        const std::regex low(R"(v_add\w*\s+v\d+, vcc, v\d+, v\d+\s+// \w+: \w{8}\n)");
        const std::regex high(R"(v_addc\w*\s+v\d+, vcc, v\d+, v\d+, vcc\s+// \w+: \w{8}\n)");
        EXPECT_TRUE(std::regex_search(listing, low)) << family << "\n" << listing;
        EXPECT_TRUE(std::regex_search(listing, high)) << family << "\n" << listing;
    }
}

// Singles to doubles exactly; doubles to singles rounded to nearest, beyond
// the single range infinities, below it zeros of the sign.
TEST(Doubles, ConversionsWithSingles) {
    const float singles[] = {0.0f,
                             -0.0f,
                             std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(),
                             std::bit_cast<float>(1u),
                             3.4e38f,
                             -1.25f,
                             0.1f};
    for (uint32_t family = 1; family <= 7; ++family) {
        for (size_t s = 0; s < std::size(singles); s += 2) {
            std::string text = "il_ps_2_0\n";
            char literal[96];
            std::snprintf(literal, sizeof literal, "dcl_literal l0, 0x%08X, 0x%08X, 0, 0\n",
                          std::bit_cast<uint32_t>(singles[s]), std::bit_cast<uint32_t>(singles[s + 1]));
            text += literal + Literal(1, 0, 0) + Literal(2, 0, 0);
            text += OperandsInRegisters() + "f2d r0.xy__, r1.x\nf2d r0.__zw, r1.y\nmov o0, r0\nendmain\nend\n";
            LaneRun run;
            ASSERT_NO_FATAL_FAILURE(RunOnWave(text, FirstChipOf(family), ~0ull, &run));
            const auto& sent = run.exports[0][0];
            for (int p = 0; p < 2; ++p) {
                const uint64_t got = sent[2 * p] | static_cast<uint64_t>(sent[2 * p + 1]) << 32;
                EXPECT_TRUE(SameDouble(got, U(static_cast<double>(singles[s + p])))) << family << " " << singles[s + p];
            }
        }
        for (size_t s = 0; s < std::size(kDoubles); s += 2) {
            const uint64_t pair[2] = {kDoubles[s], kDoubles[(s + 1) % std::size(kDoubles)]};
            std::string text = "il_ps_2_0\n" + Literal(0, pair[0], pair[1]) + Literal(1, 0, 0) + Literal(2, 0, 0) +
                               OperandsInRegisters();
            text += "d2f r0.x___, r1.xyxy\nd2f r0._y__, r1.zwzw\nmov r0.__zw, l0.xxxx\nmov o0, r0\nendmain\nend\n";
            LaneRun run;
            ASSERT_NO_FATAL_FAILURE(RunOnWave(text, FirstChipOf(family), ~0ull, &run));
            const auto& sent = run.exports[0][0];
            for (int p = 0; p < 2; ++p) {
                const float want = static_cast<float>(D(pair[p]));
                const float got = std::bit_cast<float>(sent[p]);
                EXPECT_TRUE((std::isnan(want) && std::isnan(got)) ||
                            std::bit_cast<uint32_t>(got) == std::bit_cast<uint32_t>(want))
                    << family << " " << std::hex << pair[p];
            }
        }
    }
}

// A double written into one component of its pair has no form.
TEST(Doubles, AHalfWrittenPairIsRefused) {
    const std::vector<uint32_t> tokens =
        Assemble(Program("il_ps_2_0", "dcl_literal l0, 0, 0x3FF00000, 0, 0\ndadd r0.x___, l0.xyxy, l0.xyxy\n"
                                      "mov o0, r0\n"));
    ShaderOutput output{};
    std::string refusal;
    EXPECT_EQ(CompileThroughEntry(tokens, FirstChipOf(7), &output, nullptr, nullptr, &refusal), kCompileResultFailed);
    EXPECT_EQ(refusal, "a 64-bit result in one component of its pair");
}

} // namespace
} // namespace sc
