// The IL instructions the direct path writes as one machine instruction
// without a front-end opcode, run by the test-side evaluator on edge inputs
// and compared bit for bit with what the IL instruction means (written here
// from the IL, one table per family), and compiled through the whole chain
// on every family.
#include "EvaluatedRun.h"
#include "FamilyListing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace sc {
namespace {

using Word = std::function<uint32_t(uint32_t, uint32_t, uint32_t)>;

struct Row {
    const char* instruction;
    int sources;
    Word meaning;
};

constexpr uint32_t kChip = 14;

// Every row on every triple of consecutive samples, four lanes at a time.
void ExpectRows(const std::vector<Row>& rows, const std::vector<std::array<uint32_t, 4>>& samples) {
    const size_t n = samples.size();
    for (const Row& row : rows) {
        for (size_t s = 0; s < n; ++s) {
            const auto& a = samples[s];
            const auto& b = samples[(s + 1) % n];
            const auto& c = samples[(s + 2) % n];
            std::array<uint32_t, 4> got{};
            ASSERT_NO_FATAL_FAILURE(RunOne(row.instruction, row.sources, Bits4(a[0], a[1], a[2], a[3]),
                                           Bits4(b[0], b[1], b[2], b[3]), Bits4(c[0], c[1], c[2], c[3]), kChip, &got));
            for (int i = 0; i < 4; ++i) {
                const uint32_t want = row.meaning(a[i], b[i], c[i]);
                EXPECT_TRUE(Same(std::bit_cast<float>(got[i]), std::bit_cast<float>(want)))
                    << row.instruction << " on " << std::hex << a[i] << ", " << b[i] << ", " << c[i] << ": got "
                    << got[i] << ", want " << want;
            }
        }
    }
}

// Integer edges: zero, one, all ones, the most negative and the largest
// values, bytes and halves at their ends, shift counts past 31.
const std::vector<std::array<uint32_t, 4>> kIntegerSamples = {
    {0u, 1u, 0xFFFFFFFFu, 0x80000000u},
    {0x7FFFFFFFu, 0u, 7u, 0xFFFFFFFFu},
    {0xFFFFFFF9u, 0x80000000u, 32u, 33u},
    {2u, 0xFFFFFFFFu, 0u, 0x12345678u},
    {0x00FF00FFu, 0xFF00FF00u, 0x00800000u, 0x00FFFFFFu},
    {0x7FFF8000u, 0x0000FFFFu, 0x00010000u, 0xFFFF7FFFu},
};

// Float edges: zeros of both signs, infinities, a denormal, the ends of the
// finite range, ordinary values. The median's rows leave out NaN (below).
const uint32_t kPlusInf = 0x7F800000u, kMinusInf = 0xFF800000u, kNaN = 0x7FC00000u, kFltMax = 0x7F7FFFFFu;
const std::vector<std::array<uint32_t, 4>> kFloatSamples = {
    {0x00000000u, 0x80000000u, kPlusInf, kMinusInf},
    {0x00000123u, 0xBFC00000u, 0x40000000u, kFltMax},
    {0xFF7FFFFFu, 0x3F000000u, 0x40400000u, 0x80000001u},
    {0x3F800000u, 0xBE800000u, 0x1E3CE508u, 0xC0E00000u},
};

// Narrow edges: zero, one, all ones, the ends of the signed and unsigned
// 16-bit and 8-bit ranges, -1 and the most negative of each width, bits set
// above the element, shift counts past the width.
const std::vector<std::array<uint32_t, 4>> kNarrowSamples = {
    {0u, 1u, 0xFFFFu, 0x8000u},
    {0x7FFFu, 0u, 0xFFu, 0x80u},
    {0x7Fu, 0xFFFF8000u, 16u, 17u},
    {0xABCD0003u, 0x12348000u, 9u, 0xFFFFFFFFu},
    {0x00018000u, 0xFFFFu, 0x7FFF0001u, 0x0000FF80u},
    {0x8000u, 0xFFFFu, 0x80u, 0xFFu},
};

float F(uint32_t bits) { return std::bit_cast<float>(bits); }
uint32_t U(float value) { return std::bit_cast<uint32_t>(value); }
int32_t I(uint32_t bits) { return std::bit_cast<int32_t>(bits); }
uint32_t U32(int32_t value) { return std::bit_cast<uint32_t>(value); }

// The IL's float minimum and maximum: a NaN operand gives the other one; of
// two zeros the minimum is -0 and the maximum +0.
float MinMax(float a, float b, bool max) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    if (a == b) return std::signbit(a) == max ? b : a;
    return (a > b) == max ? a : b;
}
uint32_t Min3(uint32_t a, uint32_t b, uint32_t c) { return U(MinMax(MinMax(F(a), F(b), false), F(c), false)); }
uint32_t Max3(uint32_t a, uint32_t b, uint32_t c) { return U(MinMax(MinMax(F(a), F(b), true), F(c), true)); }
// The operand that is neither the largest nor the smallest.
uint32_t Med3(uint32_t a, uint32_t b, uint32_t c) {
    const uint32_t hi = Max3(a, b, c), lo = Min3(a, b, c);
    if ((a == hi && b == lo) || (a == lo && b == hi)) return c;
    if ((a == hi && c == lo) || (a == lo && c == hi)) return b;
    return a;
}

TEST(DirectRows, MinimumMaximumAndMedianOfThree) {
    const std::vector<Row> integers = {
        {"imin3", 3,
         [](uint32_t a, uint32_t b, uint32_t c) {
             return U32(std::min({I(a), I(b), I(c)}));
         }},
        {"imax3", 3,
         [](uint32_t a, uint32_t b, uint32_t c) {
             return U32(std::max({I(a), I(b), I(c)}));
         }},
        {"umin3", 3,
         [](uint32_t a, uint32_t b, uint32_t c) {
             return std::min({a, b, c});
         }},
        {"umax3", 3,
         [](uint32_t a, uint32_t b, uint32_t c) {
             return std::max({a, b, c});
         }},
    };
    ASSERT_NO_FATAL_FAILURE(ExpectRows(integers, kIntegerSamples));
    const std::vector<Row> floats = {
        {"min3", 3, Min3},
        {"max3", 3, Max3},
        {"med3", 3, Med3},
        // The clamp of a to [b, c] as the IL opcode table has it: the median.
        {"clamp", 3, Med3},
    };
    ASSERT_NO_FATAL_FAILURE(ExpectRows(floats, kFloatSamples));
    // A NaN operand: the minimum and maximum of the other two.
    std::vector<std::array<uint32_t, 4>> withNaN = kFloatSamples;
    withNaN[1] = {kNaN, kNaN, 0x40000000u, 0xFFC00001u};
    ASSERT_NO_FATAL_FAILURE(ExpectRows({floats[0], floats[1]}, withNaN));
}

// The low 24 bits of a word, sign-extended.
int64_t Low24(uint32_t v) { return static_cast<int64_t>(I(v << 8) >> 8); }

TEST(DirectRows, HighHalvesOfProducts) {
    const std::vector<Row> rows = {
        {"imul_high", 2,
         [](uint32_t a, uint32_t b, uint32_t) {
             return static_cast<uint32_t>(static_cast<uint64_t>(int64_t{I(a)} * I(b)) >> 32);
         }},
        {"umul_high", 2,
         [](uint32_t a, uint32_t b, uint32_t) { return static_cast<uint32_t>((uint64_t{a} * b) >> 32); }},
        {"imul24_high", 2,
         [](uint32_t a, uint32_t b, uint32_t) {
             return static_cast<uint32_t>(static_cast<uint64_t>(Low24(a) * Low24(b)) >> 32);
         }},
        {"umul24_high", 2,
         [](uint32_t a, uint32_t b, uint32_t) {
             return static_cast<uint32_t>((uint64_t{a & 0xFFFFFFu} * (b & 0xFFFFFFu)) >> 32);
         }},
    };
    ASSERT_NO_FATAL_FAILURE(ExpectRows(rows, kIntegerSamples));
}

TEST(DirectRows, FusedIntegerFormsAndBitMasks) {
    const std::vector<Row> rows = {
        {"uxad", 3, [](uint32_t a, uint32_t b, uint32_t c) { return (a ^ b) + c; }},
        {"ulshl_add", 3, [](uint32_t a, uint32_t b, uint32_t c) { return (a << (b & 31)) + c; }},
        {"uadd_lshl", 3, [](uint32_t a, uint32_t b, uint32_t c) { return (a + b) << (c & 31); }},
        {"uadd3", 3, [](uint32_t a, uint32_t b, uint32_t c) { return a + b + c; }},
        {"ulshl_or", 3, [](uint32_t a, uint32_t b, uint32_t c) { return (a << (b & 31)) | c; }},
        {"uand_or", 3, [](uint32_t a, uint32_t b, uint32_t c) { return (a & b) | c; }},
        {"uor3", 3, [](uint32_t a, uint32_t b, uint32_t c) { return a | b | c; }},
        // A width of a & 31 set bits at bit b & 31 (the bits past 31 lost).
        {"bfm", 2,
         [](uint32_t a, uint32_t b, uint32_t) {
             return static_cast<uint32_t>(((uint64_t{1} << (a & 31)) - 1) << (b & 31));
         }},
    };
    ASSERT_NO_FATAL_FAILURE(ExpectRows(rows, kIntegerSamples));
}

// Per element of `bits` bits, the absolute difference of a's and b's.
uint32_t AbsoluteDifferences(uint32_t a, uint32_t b, int bits) {
    uint32_t sum = 0;
    for (int at = 0; at < 32; at += bits) {
        const uint64_t mask = (uint64_t{1} << bits) - 1;
        const auto x = static_cast<uint32_t>((a >> at) & mask), y = static_cast<uint32_t>((b >> at) & mask);
        sum += x > y ? x - y : y - x;
    }
    return sum;
}

TEST(DirectRows, AlignmentsAveragesAndAbsoluteDifferences) {
    const std::vector<Row> rows = {
        // The dword at bit c & 31 (byte c & 3) of the pair a (high) : b (low).
        {"bitalign", 3,
         [](uint32_t a, uint32_t b, uint32_t c) {
             return static_cast<uint32_t>(((uint64_t{a} << 32) | b) >> (c & 31));
         }},
        {"bytealign", 3,
         [](uint32_t a, uint32_t b, uint32_t c) {
             return static_cast<uint32_t>(((uint64_t{a} << 32) | b) >> (8 * (c & 3)));
         }},
        {"u4lerp", 3,
         [](uint32_t a, uint32_t b, uint32_t c) {
             uint32_t r = 0;
             for (int k = 0; k < 32; k += 8) r |= ((((a >> k) & 0xFF) + ((b >> k) & 0xFF) + ((c >> k) & 1)) >> 1) << k;
             return r;
         }},
        {"sad", 3, [](uint32_t a, uint32_t b, uint32_t c) { return AbsoluteDifferences(a, b, 8) + c; }},
        {"sadhi", 3, [](uint32_t a, uint32_t b, uint32_t c) { return (AbsoluteDifferences(a, b, 8) << 16) + c; }},
        {"sad_u16", 3, [](uint32_t a, uint32_t b, uint32_t c) { return AbsoluteDifferences(a, b, 16) + c; }},
        {"sad_u32", 3, [](uint32_t a, uint32_t b, uint32_t c) { return (a > b ? a - b : b - a) + c; }},
    };
    ASSERT_NO_FATAL_FAILURE(ExpectRows(rows, kIntegerSamples));
}

// A single to a 16-bit normalised value: clamped, scaled, rounded to the
// nearest, halves away from zero; NaN gives 0.
uint32_t Norm16(uint32_t bits, bool isSigned) {
    const float x = F(bits);
    if (std::isnan(x)) return 0;
    const double clamped = std::clamp(static_cast<double>(x), isSigned ? -1.0 : 0.0, 1.0);
    return static_cast<uint32_t>(static_cast<int32_t>(std::round(clamped * (isSigned ? 32767.0 : 65535.0)))) & 0xFFFFu;
}

// A single to a half, rounded toward zero: exact halves pass, others lose
// their low bits; beyond the largest half the largest half of the sign.
uint32_t HalfTowardZero(uint32_t bits) {
    const float x = F(bits);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    if (std::isnan(x)) return sign | 0x7E00u | ((bits >> 13) & 0x3FFu);
    if (std::isinf(x)) return sign | 0x7C00u;
    // The largest half of the sign not beyond x in magnitude, by search.
    uint32_t best = 0;
    for (uint32_t h = 0; h < 0x7C00u; ++h) {
        if (static_cast<double>(static_cast<float>(std::bit_cast<_Float16>(static_cast<uint16_t>(h)))) <=
            std::fabs(static_cast<double>(x)))
            best = h;
        else
            break;
    }
    return sign | best;
}

uint32_t Clamp16(uint32_t v, bool isSigned) {
    if (!isSigned) return std::min(v, 0xFFFFu);
    return static_cast<uint32_t>(std::clamp(I(v), -32768, 32767)) & 0xFFFFu;
}

TEST(DirectRows, UnpacksAndPacks) {
    std::vector<Row> rows;
    const char* const unpacks[] = {"unpack0", "unpack1", "unpack2", "unpack3"};
    for (int n = 0; n < 4; ++n) {
        rows.push_back({unpacks[n], 1,
                        [n](uint32_t a, uint32_t, uint32_t) { return U(static_cast<float>((a >> (8 * n)) & 0xFFu)); }});
    }
    // Source 0 in the low half, source 1 in the high one.
    rows.push_back(
        {"pk_i16toi32", 2, [](uint32_t a, uint32_t b, uint32_t) { return Clamp16(a, true) | Clamp16(b, true) << 16; }});
    rows.push_back({"pk_u16tou32", 2,
                    [](uint32_t a, uint32_t b, uint32_t) { return Clamp16(a, false) | Clamp16(b, false) << 16; }});
    ASSERT_NO_FATAL_FAILURE(ExpectRows(rows, kIntegerSamples));
    std::vector<std::array<uint32_t, 4>> floats = kFloatSamples;
    // Halves exact, cut and beyond the range; norms at their rounding edges.
    floats.push_back({0x3F800001u, 0x477FE000u, 0x477FF000u, 0xC77FFFFFu});
    floats.push_back({kNaN, 0x33800000u, 0x33000000u, 0x387FC000u});
    floats.push_back({0x3F000000u, 0xBF000000u, 0x37000000u, 0x3F7FFF00u});
    const std::vector<Row> packs = {
        {"pk_f16tof32", 2,
         [](uint32_t a, uint32_t b, uint32_t) { return HalfTowardZero(a) | HalfTowardZero(b) << 16; }},
        {"pk_snorm16tou32", 2,
         [](uint32_t a, uint32_t b, uint32_t) { return Norm16(a, true) | Norm16(b, true) << 16; }},
        {"pk_unorm16tou32", 2,
         [](uint32_t a, uint32_t b, uint32_t) { return Norm16(a, false) | Norm16(b, false) << 16; }},
    };
    ASSERT_NO_FATAL_FAILURE(ExpectRows(packs, floats));
    // A single to the nearest unsigned byte (ties to even, saturated, NaN
    // 0) into byte b & 3 of c, the other bytes kept.
    const Row byte = {"pk_f32u8tou32", 3, [](uint32_t a, uint32_t b, uint32_t c) {
                          const float x = F(a);
                          uint32_t value = 0;
                          if (!std::isnan(x) && x > 0)
                              value = static_cast<uint32_t>(std::min(std::nearbyint(x), 255.0f));
                          const uint32_t at = 8 * (b & 3);
                          return (c & ~(0xFFu << at)) | value << at;
                      }};
    std::vector<std::array<uint32_t, 4>> bytes = floats;
    // 0.5, 1.5, 2.5, 254.5, 255.5, 256, -0.5, 127.49.
    bytes.push_back({0x3F000000u, 0x3FC00000u, 0x40200000u, 0x437E8000u});
    bytes.push_back({0x437F8000u, 0x43800000u, 0xBF000000u, 0x42FEFAE1u});
    ASSERT_NO_FATAL_FAILURE(ExpectRows({byte}, bytes));
    ASSERT_NO_FATAL_FAILURE(ExpectRows({byte}, kIntegerSamples));
}

// The native sine and cosine: the angle in turns (times the single nearest
// 1/(2 pi), rounded once), then the hardware's sine or cosine of turns,
// whatever the angle's size.
TEST(DirectRows, NativeSineAndCosineOfTurns) {
    const auto turns = [](uint32_t x) { return F(x) * F(0x3E22F983u); };
    const std::vector<Row> rows = {
        {"sin_native_vec", 1,
         [&](uint32_t a, uint32_t, uint32_t) { return U(std::sin(turns(a) * 6.28318530717958647692f)); }},
        {"cos_native_vec", 1,
         [&](uint32_t a, uint32_t, uint32_t) { return U(std::cos(turns(a) * 6.28318530717958647692f)); }},
    };
    std::vector<std::array<uint32_t, 4>> angles = kFloatSamples;
    angles.push_back({0x3FC90FDBu, 0x40490FDBu, 0xC0490FDBu, 0x461C4000u}); // pi/2, +-pi, 10000
    ASSERT_NO_FATAL_FAILURE(ExpectRows(rows, angles));
}

// Halves in the low 16 bits (the high ones ignored on input, 0 in results).
_Float16 H(uint32_t bits) { return std::bit_cast<_Float16>(static_cast<uint16_t>(bits)); }
uint32_t HalfBits(_Float16 h) { return std::bit_cast<uint16_t>(h); }
uint32_t HalfOf(float f) { return HalfBits(static_cast<_Float16>(f)); }
float Wide(uint32_t bits) { return static_cast<float>(H(bits)); }
// The IL's minimum and maximum on halves, as on singles.
uint32_t HalfMinMax(uint32_t a, uint32_t b, bool max) { return HalfOf(MinMax(Wide(a), Wide(b), max)); }

TEST(DirectRows, HalfPrecisionArithmetic) {
    // Each half one rounding of the exact result: compared with the halves'
    // own arithmetic.
    const std::vector<Row> rows = {
        {"f16add", 2, [](uint32_t a, uint32_t b, uint32_t) { return HalfBits(H(a) + H(b)); }},
        {"f16sub", 2, [](uint32_t a, uint32_t b, uint32_t) { return HalfBits(H(a) - H(b)); }},
        {"f16mul", 2, [](uint32_t a, uint32_t b, uint32_t) { return HalfBits(H(a) * H(b)); }},
        {"f16min", 2, [](uint32_t a, uint32_t b, uint32_t) { return HalfMinMax(a, b, false); }},
        {"f16max", 2, [](uint32_t a, uint32_t b, uint32_t) { return HalfMinMax(a, b, true); }},
        {"f16min3", 3,
         [](uint32_t a, uint32_t b, uint32_t c) { return HalfMinMax(HalfMinMax(a, b, false), c, false); }},
        {"f16max3", 3, [](uint32_t a, uint32_t b, uint32_t c) { return HalfMinMax(HalfMinMax(a, b, true), c, true); }},
        {"f16sqrt", 1, [](uint32_t a, uint32_t, uint32_t) { return HalfOf(std::sqrt(Wide(a))); }},
        {"f16flr", 1, [](uint32_t a, uint32_t, uint32_t) { return HalfOf(std::floor(Wide(a))); }},
        {"f16round_neginf", 1, [](uint32_t a, uint32_t, uint32_t) { return HalfOf(std::floor(Wide(a))); }},
        {"f16clg", 1, [](uint32_t a, uint32_t, uint32_t) { return HalfOf(std::ceil(Wide(a))); }},
        {"f16round_plusinf", 1, [](uint32_t a, uint32_t, uint32_t) { return HalfOf(std::ceil(Wide(a))); }},
        {"f16trc", 1, [](uint32_t a, uint32_t, uint32_t) { return HalfOf(std::trunc(Wide(a))); }},
        {"f16round_z", 1, [](uint32_t a, uint32_t, uint32_t) { return HalfOf(std::trunc(Wide(a))); }},
        {"f16round_nearest", 1, [](uint32_t a, uint32_t, uint32_t) { return HalfOf(std::nearbyint(Wide(a))); }},
        // The single approximations, rounded to a half.
        {"f16rcp", 1, [](uint32_t a, uint32_t, uint32_t) { return HalfOf(1.0f / Wide(a)); }},
        {"f16rsq", 1, [](uint32_t a, uint32_t, uint32_t) { return HalfOf(1.0f / std::sqrt(Wide(a))); }},
        {"f16exp", 1, [](uint32_t a, uint32_t, uint32_t) { return HalfOf(std::exp2(Wide(a))); }},
        {"f16log", 1, [](uint32_t a, uint32_t, uint32_t) { return HalfOf(std::log2(Wide(a))); }},
        // The fraction, below 1.0 (that of a tiny negative half the largest
        // half below it).
        {"f16frc", 1,
         [](uint32_t a, uint32_t, uint32_t) {
             const float x = Wide(a);
             if (std::isnan(x) || std::isinf(x)) return HalfOf(x - std::floor(x));
             return std::min(HalfOf(x - std::floor(x)), 0x3BFFu);
         }},
        // Bit moves of the element, the absolute value its sign cleared.
        {"f16mov", 1, [](uint32_t a, uint32_t, uint32_t) { return a & 0xFFFFu; }},
        {"i16mov", 1, [](uint32_t a, uint32_t, uint32_t) { return a & 0xFFFFu; }},
        {"f16abs", 1, [](uint32_t a, uint32_t, uint32_t) { return a & 0x7FFFu; }},
        // The quotient rounded once to a half (the double quotient is exact
        // enough for that).
        {"f16div", 2,
         [](uint32_t a, uint32_t b, uint32_t) {
             return HalfBits(static_cast<_Float16>(static_cast<double>(Wide(a)) / static_cast<double>(Wide(b))));
         }},
        {"f16div_precise", 2,
         [](uint32_t a, uint32_t b, uint32_t) {
             return HalfBits(static_cast<_Float16>(static_cast<double>(Wide(a)) / static_cast<double>(Wide(b))));
         }},
    };
    // Zeros, infinities, NaN, the smallest and largest denormals, the ends
    // of the finite range, halves between integers, ties of the rounding;
    // some with bits set above the half.
    const std::vector<std::array<uint32_t, 4>> halves = {
        {0x0000u, 0x8000u, 0x7C00u, 0xFC00u},         {0x7E00u, 0x0001u, 0x83FFu, 0x7BFFu},
        {0xFBFFu, 0x3C00u, 0x3800u, 0xC100u},         {0x3E00u, 0xBE00u, 0x4100u, 0x3C01u},
        {0xABCD3C00u, 0x12340001u, 0x6400u, 0x1400u}, {0x7BFEu, 0x4000u, 0xB800u, 0x0200u},
    };
    ASSERT_NO_FATAL_FAILURE(ExpectRows(rows, halves));
    // A half move's modifiers act on the sign bit alone (a NaN keeps its
    // payload).
    for (const auto& [instruction, modifiers, meaning] :
         std::vector<std::tuple<const char*, const char*, uint32_t (*)(uint32_t)>>{
             {"f16mov", "_neg(xyzw)", [](uint32_t a) { return (a & 0xFFFFu) ^ 0x8000u; }},
             {"f16mov", "_abs", [](uint32_t a) { return a & 0x7FFFu; }},
             {"f16abs", "_neg(xyzw)", [](uint32_t a) { return (a & 0x7FFFu) ^ 0x8000u; }},
         }) {
        for (const auto& sample : halves) {
            std::array<uint32_t, 4> got{};
            ASSERT_NO_FATAL_FAILURE(RunOne(instruction, 1, Bits4(sample[0], sample[1], sample[2], sample[3]), Vec{},
                                           Vec{}, kChip, &got, nullptr, modifiers));
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(got[i], meaning(sample[i])) << instruction << modifiers << " on " << std::hex << sample[i];
        }
    }
    // The median without NaN: the operand neither the largest nor the
    // smallest.
    const std::vector<Row> median = {
        {"f16med3", 3,
         [](uint32_t a, uint32_t b, uint32_t c) {
             const float x = Wide(a), y = Wide(b), z = Wide(c);
             return HalfOf(std::max(std::min(x, y), std::min(std::max(x, y), z)));
         }},
    };
    ASSERT_NO_FATAL_FAILURE(ExpectRows(median, {{0x3C00u, 0xC000u, 0x0001u, 0x7BFFu},
                                                {0x4000u, 0x3C00u, 0x7C00u, 0xFC00u},
                                                {0xB800u, 0x3800u, 0x8001u, 0x0000u}}));
}

// The fused multiply-add of halves rounded once (the exact value in quad
// precision, one rounding to a half), and the compares of halves as 16-bit
// masks (NaN unordered).
TEST(DirectRows, HalfFusedMultiplyAddAndCompares) {
    const auto fused = [](uint32_t a, uint32_t b, uint32_t c) {
        return HalfBits(static_cast<_Float16>(static_cast<__float128>(H(a)) * static_cast<__float128>(H(b)) +
                                              static_cast<__float128>(H(c))));
    };
    const std::vector<Row> fusedRows = {{"f16fma", 3, fused}, {"f16mad", 3, fused}};
    // Each lane takes a, b, c from three consecutive samples. Lane 0 of the
    // first three: (1 + 2^-10) (1 - 2^-11) + 9 * 2^-24 = 1 + 2^-11 + 2^-24,
    // which a single sum rounds onto the midpoint 1 + 2^-11 and then to 1.0;
    // lane 1 the same below zero; lane 2 a product that cancels c exactly
    // (+0) and lane 3 infinities and NaN on the way through.
    std::vector<std::array<uint32_t, 4>> halves = {
        {0x3C01u, 0xBC01u, 0x3C00u, 0x7C00u},         {0x3BFFu, 0x3BFFu, 0x4000u, 0x0000u},
        {0x0009u, 0x8009u, 0xC000u, 0x3C00u},         {0x7BFFu, 0x0001u, 0x83FFu, 0xFC00u},
        {0x7BFFu, 0x3800u, 0x7E00u, 0x3555u},         {0xFBFFu, 0x0400u, 0x1400u, 0x8000u},
        {0xABCD3C00u, 0x12340001u, 0x6400u, 0x1400u}, {0x3E00u, 0xBE00u, 0x4100u, 0x3C01u},
    };
    ASSERT_NO_FATAL_FAILURE(ExpectRows(fusedRows, halves));
    // Times two to the power of the integer b: into the denormals, to zero,
    // to infinity, with shifts of either sign.
    const Row scale = {"f16ldexp", 2, [](uint32_t a, uint32_t b, uint32_t) {
                           return HalfBits(static_cast<_Float16>(std::ldexp(static_cast<double>(Wide(a)), I(b))));
                       }};
    ASSERT_NO_FATAL_FAILURE(ExpectRows({scale}, {{0x3C00u, 0x3555u, 0x7BFFu, 0x0001u},
                                                 {0xFFFFFFF2u, 3u, 1u, 0xFFFFFFFFu},
                                                 {0x3E00u, 0xFFFFFFE0u, 0x8400u, 40u},
                                                 {0x12u, 0xFFFFFFF0u, 0x7E00u, 0u}}));
    const auto mask = [](bool holds) { return holds ? 0xFFFFu : 0u; };
    const std::vector<Row> compares = {
        {"f16eq", 2, [&](uint32_t a, uint32_t b, uint32_t) { return mask(Wide(a) == Wide(b)); }},
        {"f16ge", 2, [&](uint32_t a, uint32_t b, uint32_t) { return mask(Wide(a) >= Wide(b)); }},
        {"f16lt", 2, [&](uint32_t a, uint32_t b, uint32_t) { return mask(Wide(a) < Wide(b)); }},
        {"f16ne", 2, [&](uint32_t a, uint32_t b, uint32_t) { return mask(Wide(a) != Wide(b)); }},
        {"f16lg", 2, [&](uint32_t a, uint32_t b, uint32_t) { return mask(Wide(a) < Wide(b) || Wide(a) > Wide(b)); }},
    };
    // Equal operands (+0 and -0 among them), NaN, infinities, denormals.
    ASSERT_NO_FATAL_FAILURE(ExpectRows(compares, {{0x0000u, 0x7E00u, 0x3C00u, 0x0001u},
                                                  {0x8000u, 0x7E00u, 0x3C00u, 0x8001u},
                                                  {0x7C00u, 0x3C00u, 0xBC00u, 0x0001u},
                                                  {0xFC00u, 0xFFFF7E00u, 0x3C01u, 0x12340002u}}));
}

// The element in the low 16 or 8 bits, as signed and unsigned.
int32_t S16(uint32_t v) { return static_cast<int16_t>(v & 0xFFFFu); }
uint32_t Z16(uint32_t v) { return v & 0xFFFFu; }
int32_t S8(uint32_t v) { return static_cast<int8_t>(v & 0xFFu); }
uint32_t Z8(uint32_t v) { return v & 0xFFu; }
uint32_t Low16(int64_t v) { return static_cast<uint32_t>(v) & 0xFFFFu; }
uint32_t Low8(int64_t v) { return static_cast<uint32_t>(v) & 0xFFu; }

TEST(DirectRows, NarrowIntegerArithmetic) {
    const std::vector<Row> rows = {
        {"i16add", 2, [](uint32_t a, uint32_t b, uint32_t) { return Low16(S16(a) + S16(b)); }},
        {"u16add", 2, [](uint32_t a, uint32_t b, uint32_t) { return Low16(Z16(a) + Z16(b)); }},
        {"i16sub", 2, [](uint32_t a, uint32_t b, uint32_t) { return Low16(S16(a) - S16(b)); }},
        {"u16sub", 2, [](uint32_t a, uint32_t b, uint32_t) { return Low16(int64_t{Z16(a)} - Z16(b)); }},
        {"i16mul", 2, [](uint32_t a, uint32_t b, uint32_t) { return Low16(int64_t{S16(a)} * S16(b)); }},
        {"u16mul", 2, [](uint32_t a, uint32_t b, uint32_t) { return Low16(int64_t{Z16(a)} * Z16(b)); }},
        {"i16mad", 3, [](uint32_t a, uint32_t b, uint32_t c) { return Low16(int64_t{S16(a)} * S16(b) + S16(c)); }},
        {"u16mad", 3, [](uint32_t a, uint32_t b, uint32_t c) { return Low16(int64_t{Z16(a)} * Z16(b) + Z16(c)); }},
        {"i16max", 2, [](uint32_t a, uint32_t b, uint32_t) { return Low16(std::max(S16(a), S16(b))); }},
        {"i16min", 2, [](uint32_t a, uint32_t b, uint32_t) { return Low16(std::min(S16(a), S16(b))); }},
        {"u16max", 2, [](uint32_t a, uint32_t b, uint32_t) { return std::max(Z16(a), Z16(b)); }},
        {"u16min", 2, [](uint32_t a, uint32_t b, uint32_t) { return std::min(Z16(a), Z16(b)); }},
        // The count modulo 16.
        {"i16shl", 2, [](uint32_t a, uint32_t b, uint32_t) { return Low16(int64_t{Z16(a)} << (b & 15)); }},
        {"i16shr", 2, [](uint32_t a, uint32_t b, uint32_t) { return Low16(S16(a) >> (b & 15)); }},
        {"u16shr", 2, [](uint32_t a, uint32_t b, uint32_t) { return Z16(a) >> (b & 15); }},
        {"i8add", 2, [](uint32_t a, uint32_t b, uint32_t) { return Low8(S8(a) + S8(b)); }},
        {"u8add", 2, [](uint32_t a, uint32_t b, uint32_t) { return Low8(Z8(a) + Z8(b)); }},
        {"i8sub", 2, [](uint32_t a, uint32_t b, uint32_t) { return Low8(S8(a) - S8(b)); }},
        {"u8sub", 2, [](uint32_t a, uint32_t b, uint32_t) { return Low8(int64_t{Z8(a)} - Z8(b)); }},
        {"i8mul", 2, [](uint32_t a, uint32_t b, uint32_t) { return Low8(S8(a) * S8(b)); }},
        {"u8mul", 2, [](uint32_t a, uint32_t b, uint32_t) { return Low8(Z8(a) * Z8(b)); }},
        {"i8max", 2, [](uint32_t a, uint32_t b, uint32_t) { return Low8(std::max(S8(a), S8(b))); }},
        {"i8min", 2, [](uint32_t a, uint32_t b, uint32_t) { return Low8(std::min(S8(a), S8(b))); }},
        {"u8max", 2, [](uint32_t a, uint32_t b, uint32_t) { return std::max(Z8(a), Z8(b)); }},
        {"u8min", 2, [](uint32_t a, uint32_t b, uint32_t) { return std::min(Z8(a), Z8(b)); }},
        {"i16cbits", 1, [](uint32_t a, uint32_t, uint32_t) { return static_cast<uint32_t>(std::popcount(Z16(a))); }},
        {"i16min3", 3,
         [](uint32_t a, uint32_t b, uint32_t c) {
             return Low16(std::min({S16(a), S16(b), S16(c)}));
         }},
        {"i16max3", 3,
         [](uint32_t a, uint32_t b, uint32_t c) {
             return Low16(std::max({S16(a), S16(b), S16(c)}));
         }},
        {"i16med3", 3,
         [](uint32_t a, uint32_t b, uint32_t c) {
             const int32_t x = S16(a), y = S16(b), z = S16(c);
             return Low16(std::max(std::min(x, y), std::min(std::max(x, y), z)));
         }},
        {"u16min3", 3,
         [](uint32_t a, uint32_t b, uint32_t c) {
             return std::min({Z16(a), Z16(b), Z16(c)});
         }},
        {"u16max3", 3,
         [](uint32_t a, uint32_t b, uint32_t c) {
             return std::max({Z16(a), Z16(b), Z16(c)});
         }},
        {"u16med3", 3,
         [](uint32_t a, uint32_t b, uint32_t c) {
             const uint32_t x = Z16(a), y = Z16(b), z = Z16(c);
             return std::max(std::min(x, y), std::min(std::max(x, y), z));
         }},
    };
    ASSERT_NO_FATAL_FAILURE(ExpectRows(rows, kNarrowSamples));
}

// The 16-bit compares on the elements (the high bits ignored), as 16-bit
// masks.
TEST(DirectRows, SixteenBitCompares) {
    const auto mask = [](bool holds) { return holds ? 0xFFFFu : 0u; };
    const std::vector<Row> rows = {
        {"i16eq", 2, [&](uint32_t a, uint32_t b, uint32_t) { return mask(S16(a) == S16(b)); }},
        {"i16ne", 2, [&](uint32_t a, uint32_t b, uint32_t) { return mask(S16(a) != S16(b)); }},
        {"i16ge", 2, [&](uint32_t a, uint32_t b, uint32_t) { return mask(S16(a) >= S16(b)); }},
        {"i16lt", 2, [&](uint32_t a, uint32_t b, uint32_t) { return mask(S16(a) < S16(b)); }},
        {"u16ge", 2, [&](uint32_t a, uint32_t b, uint32_t) { return mask(Z16(a) >= Z16(b)); }},
        {"u16lt", 2, [&](uint32_t a, uint32_t b, uint32_t) { return mask(Z16(a) < Z16(b)); }},
    };
    std::vector<std::array<uint32_t, 4>> samples = kNarrowSamples;
    // Equal elements under different high bits, the signed and unsigned
    // orders apart.
    samples.push_back({0x12348000u, 0xFFFF7FFFu, 0x00010000u, 0x8000u});
    samples.push_back({0xABCD8000u, 0x00007FFFu, 0x00000000u, 0xFFFF8000u});
    ASSERT_NO_FATAL_FAILURE(ExpectRows(rows, samples));
}

// The multiply-adds of narrow elements (their high bits ignored) into a
// whole 32-bit addend, the sum's low 32 bits.
TEST(DirectRows, MultiplyAddsOfNarrowElements) {
    const auto element = [](uint32_t v, int width, bool isSigned) {
        const uint32_t bits = v & ((1u << width) - 1);
        return isSigned && (bits >> (width - 1)) ? static_cast<int64_t>(bits) - (int64_t{1} << width)
                                                 : static_cast<int64_t>(bits);
    };
    std::vector<Row> rows;
    for (const auto& [name, width, isSigned] : std::vector<std::tuple<const char*, int, bool>>{
             {"umad_u32_u16", 16, false},
             {"imad_i32_i16", 16, true},
             {"umad_u32_u8", 8, false},
             {"imad_i32_i8", 8, true},
             {"umad_u32_u4", 4, false},
             {"imad_i32_i4", 4, true},
         }) {
        rows.push_back({name, 3, [=](uint32_t a, uint32_t b, uint32_t c) {
                            return static_cast<uint32_t>(element(a, width, isSigned) * element(b, width, isSigned) +
                                                         int64_t{c});
                        }});
    }
    ASSERT_NO_FATAL_FAILURE(ExpectRows(rows, kNarrowSamples));
    ASSERT_NO_FATAL_FAILURE(ExpectRows(rows, kIntegerSamples));
}

// The divisions keep the 32-bit rules at the narrow width: a zero divisor
// gives the largest value of the dividend's sign (all ones unsigned), the
// most negative value by -1 the largest positive quotient and remainder 0.
TEST(DirectRows, SixteenBitDivisions) {
    const std::vector<Row> rows = {
        {"i16div", 2,
         [](uint32_t a, uint32_t b, uint32_t) {
             const int32_t x = S16(a), y = S16(b);
             if (y == 0) return Low16(x < 0 ? -32768 : 32767);
             return Low16(std::min(x / y, 32767));
         }},
        {"i16mod", 2,
         [](uint32_t a, uint32_t b, uint32_t) {
             const int32_t x = S16(a), y = S16(b);
             if (y == 0) return Low16(x < 0 ? -32768 : 32767);
             return Low16(x % y);
         }},
        {"u16div", 2, [](uint32_t a, uint32_t b, uint32_t) { return Z16(b) == 0 ? 0xFFFFu : Z16(a) / Z16(b); }},
        {"u16mod", 2, [](uint32_t a, uint32_t b, uint32_t) { return Z16(b) == 0 ? 0xFFFFu : Z16(a) % Z16(b); }},
    };
    ASSERT_NO_FATAL_FAILURE(ExpectRows(rows, kNarrowSamples));
}

// Integers to halves rounded to nearest, halves to integers toward zero,
// saturated, NaN 0.
TEST(DirectRows, SixteenBitIntegersAndHalves) {
    const auto toInteger = [](uint32_t a, bool isSigned) {
        const float x = Wide(a);
        if (std::isnan(x)) return 0u;
        const double t = std::trunc(static_cast<double>(x));
        return isSigned ? Low16(static_cast<int64_t>(std::clamp(t, -32768.0, 32767.0)))
                        : static_cast<uint32_t>(std::clamp(t, 0.0, 65535.0));
    };
    const std::vector<Row> rows = {
        {"i16tof16", 1, [](uint32_t a, uint32_t, uint32_t) { return HalfOf(static_cast<float>(S16(a))); }},
        {"u16tof16", 1, [](uint32_t a, uint32_t, uint32_t) { return HalfOf(static_cast<float>(Z16(a))); }},
        {"f16toi16", 1, [&](uint32_t a, uint32_t, uint32_t) { return toInteger(a, true); }},
        {"f16tou16", 1, [&](uint32_t a, uint32_t, uint32_t) { return toInteger(a, false); }},
    };
    std::vector<std::array<uint32_t, 4>> samples = kNarrowSamples;
    // Halves: zeros, infinities, NaN, the largest, fractions, the ends of
    // the 16-bit ranges.
    samples.push_back({0x0000u, 0x8000u, 0x7C00u, 0xFC00u});
    samples.push_back({0x7E00u, 0x7BFFu, 0xFBFFu, 0x3C00u});
    samples.push_back({0xB800u, 0x3E00u, 0x7800u, 0xF800u});
    samples.push_back({0x77FFu, 0xF7FFu, 0x7400u, 0xBC00u});
    ASSERT_NO_FATAL_FAILURE(ExpectRows(rows, samples));
}

// Every row's instruction in one compute program, through the compile entry
// on every family without a restart: each comes out as its machine
// instruction (the first lane's read as itself or folded into a scalar read).
TEST(DirectRows, CompileOnEveryFamily) {
    struct Line {
        const char* il;
        const char* machine;
    };
    const Line lines[] = {
        {"min3 r2.x___, r1.x, r1.y, r1.z", "v_min3_f32"},
        {"max3 r2.x___, r1.x, r1.y, r1.z", "v_max3_f32"},
        {"med3 r2.x___, r1.x, r1.y, r1.z", "v_med3_f32"},
        {"imin3 r2.x___, r1.x, r1.y, r1.z", "v_min3_i32"},
        {"imax3 r2.x___, r1.x, r1.y, r1.z", "v_max3_i32"},
        {"umin3 r2.x___, r1.x, r1.y, r1.z", "v_min3_u32"},
        {"umax3 r2.x___, r1.x, r1.y, r1.z", "v_max3_u32"},
        {"imul_high r2.x___, r1.x, r1.y", "v_mul_hi_i32"},
        {"imul24_high r2.x___, r1.x, r1.y", "v_mul_hi_i32_i24"},
        {"umul24_high r2.x___, r1.x, r1.y", "v_mul_hi_u32_u24"},
        {"bitalign r2.x___, r1.x, r1.y, r1.z", "v_alignbit_b32"},
        {"bytealign r2.x___, r1.x, r1.y, r1.z", "v_alignbyte_b32"},
        {"u4lerp r2.x___, r1.x, r1.y, r1.z", "v_lerp_u8"},
        {"sad r2.x___, r1.x, r1.y, r1.z", "v_sad_u8"},
        {"sadhi r2.x___, r1.x, r1.y, r1.z", "v_sad_hi_u8"},
        {"sad_u16 r2.x___, r1.x, r1.y, r1.z", "v_sad_u16"},
        {"sad_u32 r2.x___, r1.x, r1.y, r1.z", "v_sad_u32"},
        {"unpack0 r2.x___, r1.x", "v_cvt_f32_ubyte0"},
        {"unpack3 r2.x___, r1.x", "v_cvt_f32_ubyte3"},
        {"pk_i16toi32 r2.x___, r1.x, r1.y", "v_cvt_pk_i16_i32"},
        {"pk_u16tou32 r2.x___, r1.x, r1.y", "v_cvt_pk_u16_u32"},
        {"pk_f16tof32 r2.x___, r1.x, r1.y", "v_cvt_pkrtz_f16_f32"},
        {"pk_snorm16tou32 r2.x___, r1.x, r1.y", "v_cvt_pknorm_i16_f32"},
        {"pk_unorm16tou32 r2.x___, r1.x, r1.y", "v_cvt_pknorm_u16_f32"},
        {"pk_f32u8tou32 r2.x___, r1.x, r1.y, r1.z", "v_bfi_b32"},
        {"readfirstlane r2.x___, r1.x", "v_readfirstlane_b32"},
        {"sin_native_vec r2.x___, r1.x", "v_sin_f32"},
        {"f16add r2.x___, r1.x, r1.y", "v_cvt_f16_f32"},
        {"f16med3 r2.x___, r1.x, r1.y, r1.z", "v_med3_f32"},
        {"f16fma r2.x___, r1.x, r1.y, r1.z", "v_cvt_f16_f32"},
        {"f16lt r2.x___, r1.x, r1.y", "v_cmp_gt_f32"},
        {"div_precise r2.x___, r1.x, r1.y", "v_div_fixup_f32"},
        {"f16div r2.x___, r1.x, r1.y", "v_div_fixup_f32"},
        {"f16rcp r2.x___, r1.x", "v_rcp_f32"},
        {"f16abs r2.x___, r1.x", "v_and_b32"},
        {"imad_i32_i8 r2.x___, r1.x, r1.y, r1.z", "v_mad_i32_i24"},
        {"u16lt r2.x___, r1.x, r1.y", "v_bfe_u32"},
        {"i16div r2.x___, r1.x, r1.y", "v_med3_i32"},
        {"u8max r2.x___, r1.x, r1.y", "v_max_u32"},
        {"uadd_lshl r2.x___, r1.x, r1.y, r1.z", "v_lshl"},
        {"bfm r2.x___, r1.x, r1.y", "v_bfm_b32"},
        {"f16toi16 r2.x___, r1.x", "v_cvt_i32_f32"},
        {"cos_native_vec r2.x___, r1.x", "v_cos_f32"},
    };
    for (const Line& line : lines) {
        const std::vector<uint32_t> tokens =
            Assemble(Program("il_cs_2_0", std::string("dcl_num_thread_per_group 64, 1, 1\n"
                                                      "dcl_raw_uav_id(0)\n"
                                                      "dcl_literal l0, 4, 0, 0, 0\n"
                                                      "imul r0.x___, vAbsTidFlat.x, l0.x\n"
                                                      "uav_raw_load_id(0) r1.xyz_, r0.x\n") +
                                              line.il + "\nuav_raw_store_id(0) mem0.x___, r0.x, r2.x\n"));
        for (uint32_t family = 1; family <= 7; ++family) {
            std::string listing;
            ASSERT_NO_FATAL_FAILURE(ListOnFamily(tokens, family, &listing)) << line.il;
            EXPECT_NE(listing.find(line.machine), std::string::npos) << line.il << " family " << family << "\n"
                                                                     << listing;
        }
    }
}

} // namespace
} // namespace sc
