// Each recipe the direct path can express, run by the test-side evaluator on
// sample operands and compared with what its IL opcode means. The meanings
// below are written from the IL, not from the recipes.
#include "EvaluatedRun.h"
#include "session/ChipFamily.h"
#include "tools/ILAssembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace sc;

namespace {

using Meaning = std::function<Vec(const Vec&, const Vec&, const Vec&)>;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMax = std::numeric_limits<float>::max();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kDenorm = std::bit_cast<float>(0x00000123u);

// The sample operands: zeros of both signs, infinities, NaN, a denormal,
// the ends of the finite range and ordinary values.
const Vec kSamples[] = {
    {0.0f, -0.0f, kInf, -kInf},
    {kNaN, kDenorm, -1.5f, 2.0f},
    {kMax, -kMax, 0.5f, 3.0f},
    {1.0f, -0.25f, 1e-20f, -7.0f},
};

// Zero times anything is zero in the IL's multiply.
float Mul(float a, float b) { return a == 0.0f || b == 0.0f ? 0.0f : a * b; }
float Dot(const Vec& a, const Vec& b, int n) {
    float sum = Mul(a[0], b[0]);
    for (int i = 1; i < n; ++i) sum = Mul(a[i], b[i]) + sum;
    return sum;
}
Vec Each(const Vec& a, float (*f)(float)) { return {f(a[0]), f(a[1]), f(a[2]), f(a[3])}; }
Vec All(float v) { return {v, v, v, v}; }

// By what the zero operation asks for a zero input; elsewhere the plain
// result, held within the finite range where the operation clamps.
float Clamped(float v) { return std::isnan(v) ? v : std::fmax(-kMax, std::fmin(kMax, v)); }
float RcpMax(float x) { return Clamped(1.0f / x); }
float RcpZero(float x) { return x == 0.0f ? 0.0f : 1.0f / x; }
float RcpInf(float x) { return 1.0f / x; }
float RsqMax(float x) { return Clamped(1.0f / std::sqrt(x)); }
float RsqZero(float x) { return x == 0.0f ? 0.0f : 1.0f / std::sqrt(x); }
float RsqInf(float x) { return 1.0f / std::sqrt(x); }
float LogMax(float x) { return x == 0.0f ? -kMax : std::log2(x); }
float LogInf(float x) { return std::log2(x); }

struct Row {
    const char* instruction; // mnemonic with its suffixes
    int sources;
    const char* mask; // the destination components the opcode writes
    Meaning meaning;
};

// Compares give all ones where they hold.
float Truth(bool holds) { return std::bit_cast<float>(holds ? 0xFFFFFFFFu : 0u); }
int32_t Int(float v) { return std::bit_cast<int32_t>(v); }
template <class Test> Meaning Compare(Test test) {
    return [test](const Vec& a, const Vec& b, const Vec&) {
        return Vec{Truth(test(a[0], b[0])), Truth(test(a[1], b[1])), Truth(test(a[2], b[2])), Truth(test(a[3], b[3]))};
    };
}

uint32_t Uint(float v) { return std::bit_cast<uint32_t>(v); }
// The IL's signed bit-field extract of width `width` & 31 at bit `offset` & 31.
uint32_t SignedField(uint32_t width, uint32_t offset, uint32_t value) {
    width &= 31u;
    offset &= 31u;
    if (width == 0) return 0;
    const int32_t bits = std::bit_cast<int32_t>(value);
    if (offset + width < 32)
        return std::bit_cast<uint32_t>(std::bit_cast<int32_t>(value << (32 - offset - width)) >> (32 - width));
    return std::bit_cast<uint32_t>(bits >> offset);
}
// A two-operand operation per component.
Meaning Each2(float (*f)(float, float)) {
    return [f](const Vec& a, const Vec& b, const Vec&) {
        return Vec{f(a[0], b[0]), f(a[1], b[1]), f(a[2], b[2]), f(a[3], b[3])};
    };
}
float MinMaxOf(float a, float b, bool max) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    if (a == b) return std::signbit(a) == max ? b : a;
    return (a > b) == max ? a : b;
}

float ToInt(float x) {
    if (std::isnan(x)) return 0.0f;
    if (x >= 2147483648.0f) return std::bit_cast<float>(INT32_MAX);
    if (x < -2147483648.0f) return std::bit_cast<float>(INT32_MIN);
    return std::bit_cast<float>(static_cast<int32_t>(x));
}
float ToUint(float x) {
    if (std::isnan(x) || x <= 0.0f) return 0.0f;
    if (x >= 4294967296.0f) return std::bit_cast<float>(UINT32_MAX);
    return std::bit_cast<float>(static_cast<uint32_t>(x));
}
// Halves go to the even neighbour; the sign stays (-0.25 gives -0).
float NearestEven(float x) {
    if (std::isnan(x) || std::isinf(x)) return x;
    float r = std::floor(x);
    const float rest = x - r;
    if (rest > 0.5f || (rest == 0.5f && std::fmod(r, 2.0f) != 0.0f)) r += 1.0f;
    return std::copysign(r, x);
}

// x minus its floor, kept below 1.0 (a tiny negative x would round up to it).
float Fract(float x) {
    const float f = x - std::floor(x);
    return std::isnan(f) ? f : std::fmin(f, std::nextafter(1.0f, 0.0f));
}

// The scalar operations read the fourth selected component.
Meaning Scalar(float (*f)(float)) {
    return [f](const Vec& a, const Vec&, const Vec&) { return All(f(a[3])); };
}

const Row kRows[] = {
    {"add", 2, "xyzw",
     [](const Vec& a, const Vec& b, const Vec&) {
         return Vec{a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]};
     }},
    {"sub", 2, "xyzw",
     [](const Vec& a, const Vec& b, const Vec&) {
         return Vec{a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]};
     }},
    {"mul", 2, "xyzw",
     [](const Vec& a, const Vec& b, const Vec&) {
         return Vec{Mul(a[0], b[0]), Mul(a[1], b[1]), Mul(a[2], b[2]), Mul(a[3], b[3])};
     }},
    // The IEEE multiply: zero times infinity is NaN.
    {"mul_ieee", 2, "xyzw",
     [](const Vec& a, const Vec& b, const Vec&) {
         return Vec{a[0] * b[0], a[1] * b[1], a[2] * b[2], a[3] * b[3]};
     }},
    {"mad", 3, "xyzw",
     [](const Vec& a, const Vec& b, const Vec& c) {
         return Vec{Mul(a[0], b[0]) + c[0], Mul(a[1], b[1]) + c[1], Mul(a[2], b[2]) + c[2], Mul(a[3], b[3]) + c[3]};
     }},
    // The IEEE multiply-add: the product as the IEEE multiply gives it, then
    // the add (zero times infinity is NaN).
    {"mad_ieee", 3, "xyzw",
     [](const Vec& a, const Vec& b, const Vec& c) {
         Vec r;
         for (int i = 0; i < 4; ++i) {
             const float product = a[i] * b[i];
             r[i] = product + c[i];
         }
         return r;
     }},
    {"dp3_ieee", 2, "xyzw",
     [](const Vec& a, const Vec& b, const Vec&) {
         float d = a[0] * b[0];
         for (int i = 1; i < 3; ++i) {
             const float product = a[i] * b[i];
             d = product + d;
         }
         return All(d);
     }},
    {"mov", 1, "xyzw", [](const Vec& a, const Vec&, const Vec&) { return a; }},
    {"invariant_move", 1, "xyzw", [](const Vec& a, const Vec&, const Vec&) { return a; }},
    {"colorclamp", 1, "xyzw", [](const Vec& a, const Vec&, const Vec&) { return a; }},
    {"abs", 1, "xyzw",
     [](const Vec& a, const Vec&, const Vec&) { return Each(a, [](float x) { return std::fabs(x); }); }},
    // s0 * s1 + (1 - s0) * s2, as s0 * (s1 - s2) + s2.
    {"lrp", 3, "xyzw",
     [](const Vec& a, const Vec& b, const Vec& c) {
         Vec r;
         for (int i = 0; i < 4; ++i) r[i] = Mul(a[i], b[i] - c[i]) + c[i];
         return r;
     }},
    {"crs", 2, "xyz",
     [](const Vec& a, const Vec& b, const Vec&) {
         return Vec{Mul(-b[1], a[2]) + Mul(a[1], b[2]), Mul(-b[2], a[0]) + Mul(a[2], b[0]),
                    Mul(-b[0], a[1]) + Mul(a[0], b[1]), 0.0f};
     }},
    {"dp2", 2, "xyzw", [](const Vec& a, const Vec& b, const Vec&) { return All(Dot(a, b, 2)); }},
    {"dp3", 2, "xyzw", [](const Vec& a, const Vec& b, const Vec&) { return All(Dot(a, b, 3)); }},
    {"dp4", 2, "xyzw", [](const Vec& a, const Vec& b, const Vec&) { return All(Dot(a, b, 4)); }},
    {"dp2add", 3, "xyzw", [](const Vec& a, const Vec& b, const Vec& c) { return All(Dot(a, b, 2) + c[0]); }},
    {"dp3_sat", 2, "xyzw",
     [](const Vec& a, const Vec& b, const Vec&) {
         float d = Dot(a, b, 3);
         return All(d > 0.0f ? std::fmin(d, 1.0f) : 0.0f);
     }},
    // The legacy compares give 1.0 where the relation holds, else 0.0
    // (NaN: only "not equal" holds); the sign of 0 is 0.
    {"set_relop(eq)", 2, "xyzw", Each2([](float a, float b) { return a == b ? 1.0f : 0.0f; })},
    {"set_relop(ne)", 2, "xyzw", Each2([](float a, float b) { return a != b ? 1.0f : 0.0f; })},
    {"set_relop(gt)", 2, "xyzw", Each2([](float a, float b) { return a > b ? 1.0f : 0.0f; })},
    {"set_relop(ge)", 2, "xyzw", Each2([](float a, float b) { return a >= b ? 1.0f : 0.0f; })},
    {"set_relop(lt)", 2, "xyzw", Each2([](float a, float b) { return a < b ? 1.0f : 0.0f; })},
    {"set_relop(le)", 2, "xyzw", Each2([](float a, float b) { return a <= b ? 1.0f : 0.0f; })},
    {"sgn", 1, "xyzw",
     [](const Vec& a, const Vec&, const Vec&) {
         return Each(a, [](float x) { return (x > 0.0f ? 1.0f : 0.0f) - (0.0f > x ? 1.0f : 0.0f); });
     }},
    // Float compares: false for NaN but "not equal".
    {"eq", 2, "xyzw", Compare([](float a, float b) { return a == b; })},
    {"ne", 2, "xyzw", Compare([](float a, float b) { return a != b; })},
    {"ge", 2, "xyzw", Compare([](float a, float b) { return a >= b; })},
    {"lt", 2, "xyzw", Compare([](float a, float b) { return a < b; })},
    {"ieq", 2, "xyzw", Compare([](float a, float b) { return Int(a) == Int(b); })},
    {"ine", 2, "xyzw", Compare([](float a, float b) { return Int(a) != Int(b); })},
    {"ige", 2, "xyzw", Compare([](float a, float b) { return Int(a) >= Int(b); })},
    {"ilt", 2, "xyzw", Compare([](float a, float b) { return Int(a) < Int(b); })},
    // The IEEE minimum and maximum: a NaN operand gives the other one; of
    // two zeros the maximum is +0 and the minimum -0.
    {"max_ieee", 2, "xyzw", Each2([](float a, float b) { return MinMaxOf(a, b, true); })},
    {"min_ieee", 2, "xyzw", Each2([](float a, float b) { return MinMaxOf(a, b, false); })},
    {"flr", 1, "xyzw", [](const Vec& a, const Vec&, const Vec&) { return Each(a, std::floor); }},
    {"frc", 1, "xyzw", [](const Vec& a, const Vec&, const Vec&) { return Each(a, Fract); }},
    {"round_neginf", 1, "xyzw", [](const Vec& a, const Vec&, const Vec&) { return Each(a, std::floor); }},
    {"imax", 2, "xyzw", Each2([](float a, float b) { return Int(a) >= Int(b) ? a : b; })},
    {"imin", 2, "xyzw", Each2([](float a, float b) { return Int(a) <= Int(b) ? a : b; })},
    {"umax", 2, "xyzw", Each2([](float a, float b) { return Uint(a) >= Uint(b) ? a : b; })},
    {"umin", 2, "xyzw", Each2([](float a, float b) { return Uint(a) <= Uint(b) ? a : b; })},
    {"ior", 2, "xyzw", Each2([](float a, float b) { return std::bit_cast<float>(Uint(a) | Uint(b)); })},
    {"ixor", 2, "xyzw", Each2([](float a, float b) { return std::bit_cast<float>(Uint(a) ^ Uint(b)); })},
    {"ishl", 2, "xyzw", Each2([](float a, float b) { return std::bit_cast<float>(Uint(a) << (Uint(b) & 31)); })},
    {"ushr", 2, "xyzw", Each2([](float a, float b) { return std::bit_cast<float>(Uint(a) >> (Uint(b) & 31)); })},
    // The per-component IEEE forms and the low half of the integer product.
    {"rcp_vec", 1, "xyzw", [](const Vec& a, const Vec&, const Vec&) { return Each(a, RcpInf); }},
    {"rsq_vec", 1, "xyzw", [](const Vec& a, const Vec&, const Vec&) { return Each(a, RsqInf); }},
    {"log_vec", 1, "xyzw", [](const Vec& a, const Vec&, const Vec&) { return Each(a, LogInf); }},
    {"imul", 2, "xyzw", Each2([](float a, float b) { return std::bit_cast<float>(Uint(a) * Uint(b)); })},
    // s1 where the bits of s0 are not all zero (-0 picks s1), else s2.
    {"cmov_logical", 3, "xyzw",
     [](const Vec& a, const Vec& b, const Vec& c) {
         Vec r;
         for (int i = 0; i < 4; ++i) r[i] = Uint(a[i]) != 0 ? b[i] : c[i];
         return r;
     }},
    {"umul", 2, "xyzw", Each2([](float a, float b) { return std::bit_cast<float>(Uint(a) * Uint(b)); })},
    {"imad", 3, "xyzw",
     [](const Vec& a, const Vec& b, const Vec& c) {
         Vec r;
         for (int i = 0; i < 4; ++i) r[i] = std::bit_cast<float>(Uint(a[i]) * Uint(b[i]) + Uint(c[i]));
         return r;
     }},
    {"umad", 3, "xyzw",
     [](const Vec& a, const Vec& b, const Vec& c) {
         Vec r;
         for (int i = 0; i < 4; ++i) r[i] = std::bit_cast<float>(Uint(a[i]) * Uint(b[i]) + Uint(c[i]));
         return r;
     }},
    // The fused multiply-add (one rounding), the product of the low 24 bits
    // as signed numbers, the count of set bits.
    {"fma", 3, "xyzw",
     [](const Vec& a, const Vec& b, const Vec& c) {
         return Vec{std::fma(a[0], b[0], c[0]), std::fma(a[1], b[1], c[1]), std::fma(a[2], b[2], c[2]),
                    std::fma(a[3], b[3], c[3])};
     }},
    {"imul24", 2, "xyzw", Each2([](float a, float b) {
         const auto low24 = [](float x) { return static_cast<int64_t>(static_cast<int32_t>(Uint(x) << 8) >> 8); };
         return std::bit_cast<float>(static_cast<uint32_t>(low24(a) * low24(b)));
     })},
    // The unsigned forms on the low 24 bits; the unsigned division gives all
    // ones for a zero divisor.
    {"umul24", 2, "xyzw",
     Each2([](float a, float b) { return std::bit_cast<float>((Uint(a) & 0xffffffu) * (Uint(b) & 0xffffffu)); })},
    {"umad24", 3, "xyzw",
     [](const Vec& a, const Vec& b, const Vec& c) {
         Vec r;
         for (int i = 0; i < 4; ++i)
             r[i] = std::bit_cast<float>((Uint(a[i]) & 0xffffffu) * (Uint(b[i]) & 0xffffffu) + Uint(c[i]));
         return r;
     }},
    // The field of width a & 31 at bit b & 31 of c (a width of 0 gives 0,
    // one reaching past bit 31 the bits from the offset up).
    {"ubit_extract", 3, "xyzw",
     [](const Vec& a, const Vec& b, const Vec& c) {
         Vec r;
         for (int i = 0; i < 4; ++i) {
             const uint32_t width = Uint(a[i]) & 31u, offset = Uint(b[i]) & 31u, value = Uint(c[i]);
             const uint32_t field =
                 width == 0 ? 0 : (offset + width < 32 ? (value << (32 - offset - width)) >> (32 - width) : value >> offset);
             r[i] = std::bit_cast<float>(field);
         }
         return r;
     }},
    // The signed form: the field sign-extended from its top bit, or where it
    // would reach past bit 31 the value shifted right arithmetically.
    {"ibit_extract", 3, "xyzw",
     [](const Vec& a, const Vec& b, const Vec& c) {
         Vec r;
         for (int i = 0; i < 4; ++i) r[i] = std::bit_cast<float>(SignedField(Uint(a[i]), Uint(b[i]), Uint(c[i])));
         return r;
     }},
    // The float divisions by their zero operation: the reciprocal held to
    // the finite range (zero times anything zero), 0 for a zero divisor, or
    // the plain quotient.
    {"div", 2, "xyzw", Each2([](float a, float b) {
         const float r = std::max(std::min(1.0f / b, kMax), -kMax);
         return Mul(a, std::isnan(1.0f / b) ? 1.0f / b : r);
     })},
    {"div_zeroop(zero)", 2, "xyzw", Each2([](float a, float b) { return a * (b == 0.0f ? 0.0f : 1.0f / b); })},
    {"div_zeroop(infinity)", 2, "xyzw", Each2([](float a, float b) { return a / b; })},
    {"udiv", 2, "xyzw", Each2([](float a, float b) {
         return std::bit_cast<float>(Uint(b) == 0 ? 0xffffffffu : Uint(a) / Uint(b));
     })},
    // Direct path only: one machine instruction each, no front-end opcode.
    {"ishr", 2, "xyzw", Each2([](float a, float b) { return std::bit_cast<float>(Int(a) >> (Uint(b) & 31u)); })},
    {"ubit_reverse", 1, "xyzw",
     [](const Vec& a, const Vec&, const Vec&) {
         return Each(a, [](float x) {
             uint32_t v = Uint(x), r = 0;
             for (int bit = 0; bit < 32; ++bit) r |= ((v >> bit) & 1u) << (31 - bit);
             return std::bit_cast<float>(r);
         });
     }},
    {"icarry", 2, "xyzw", Each2([](float a, float b) {
         return std::bit_cast<float>(static_cast<uint32_t>((static_cast<uint64_t>(Uint(a)) + Uint(b)) >> 32));
     })},
    {"iborrow", 2, "xyzw", Each2([](float a, float b) { return std::bit_cast<float>(Uint(b) > Uint(a) ? 1u : 0u); })},
    // The low 16 bits in reverse order; the high half 0.
    {"u16bit_reverse", 1, "xyzw",
     [](const Vec& a, const Vec&, const Vec&) {
         return Each(a, [](float x) {
             uint32_t v = Uint(x), r = 0;
             for (int bit = 0; bit < 16; ++bit) r |= ((v >> bit) & 1u) << (15 - bit);
             return std::bit_cast<float>(r);
         });
     }},
    {"umul_high", 2, "xyzw", Each2([](float a, float b) {
         return std::bit_cast<float>(static_cast<uint32_t>((static_cast<uint64_t>(Uint(a)) * Uint(b)) >> 32));
     })},
    // A zero divisor gives the largest value of the dividend's sign (all
    // ones unsigned); the most negative value by -1 the largest positive.
    {"idiv", 2, "xyzw", Each2([](float a, float b) {
         const int32_t x = Int(a), y = Int(b);
         if (y == 0) return std::bit_cast<float>(x < 0 ? INT32_MIN : INT32_MAX);
         if (x == INT32_MIN && y == -1) return std::bit_cast<float>(INT32_MAX);
         return std::bit_cast<float>(x / y);
     })},
    {"imod", 2, "xyzw", Each2([](float a, float b) {
         const int32_t x = Int(a), y = Int(b);
         if (y == 0) return std::bit_cast<float>(x < 0 ? INT32_MIN : INT32_MAX);
         if (y == -1) return 0.0f;
         return std::bit_cast<float>(x % y);
     })},
    {"umod", 2, "xyzw", Each2([](float a, float b) {
         return std::bit_cast<float>(Uint(b) == 0 ? 0xffffffffu : Uint(a) % Uint(b));
     })},
    {"sinh", 1, "xyzw",
     [](const Vec& a, const Vec&, const Vec&) { return Each(a, [](float x) { return std::sinh(x); }); }},
    {"cosh", 1, "xyzw",
     [](const Vec& a, const Vec&, const Vec&) { return Each(a, [](float x) { return std::cosh(x); }); }},
    {"tanh", 1, "xyzw",
     [](const Vec& a, const Vec&, const Vec&) { return Each(a, [](float x) { return std::tanh(x); }); }},
    {"fldexp", 2, "xyzw", Each2([](float a, float b) { return std::ldexp(a, Int(b)); })},
    {"imed3", 3, "xyzw",
     [](const Vec& a, const Vec& b, const Vec& c) {
         Vec r;
         for (int i = 0; i < 4; ++i)
             r[i] = std::bit_cast<float>(std::max(std::min(Int(a[i]), Int(b[i])),
                                                  std::min(std::max(Int(a[i]), Int(b[i])), Int(c[i]))));
         return r;
     }},
    {"umed3", 3, "xyzw",
     [](const Vec& a, const Vec& b, const Vec& c) {
         Vec r;
         for (int i = 0; i < 4; ++i)
             r[i] = std::bit_cast<float>(std::max(std::min(Uint(a[i]), Uint(b[i])),
                                                  std::min(std::max(Uint(a[i]), Uint(b[i])), Uint(c[i]))));
         return r;
     }},
    // The half in the low 16 bits, and back.
    {"f162f", 1, "xyzw",
     [](const Vec& a, const Vec&, const Vec&) {
         return Each(a, [](float x) {
             return static_cast<float>(std::bit_cast<_Float16>(static_cast<uint16_t>(Uint(x) & 0xffffu)));
         });
     }},
    {"f2f16", 1, "xyzw",
     [](const Vec& a, const Vec&, const Vec&) {
         return Each(a, [](float x) {
             return std::bit_cast<float>(static_cast<uint32_t>(std::bit_cast<uint16_t>(static_cast<_Float16>(x))));
         });
     }},
    // The low 24 bits of each factor, signed, plus the whole third operand.
    {"imad24", 3, "xyzw",
     [](const Vec& a, const Vec& b, const Vec& c) {
         Vec r;
         for (int i = 0; i < 4; ++i) {
             const auto low24 = [](float v) { return static_cast<int64_t>(Int(v) << 8) >> 8; };
             r[i] = std::bit_cast<float>(static_cast<uint32_t>(low24(a[i]) * low24(b[i]) + Int(c[i])));
         }
         return r;
     }},
    // The bits of b where the mask a is set, of c elsewhere.
    {"bfi", 3, "xyzw",
     [](const Vec& a, const Vec& b, const Vec& c) {
         Vec r;
         for (int i = 0; i < 4; ++i) r[i] = std::bit_cast<float>((Uint(a[i]) & Uint(b[i])) | (~Uint(a[i]) & Uint(c[i])));
         return r;
     }},
    {"uadd", 2, "xyzw", Each2([](float a, float b) { return std::bit_cast<float>(Uint(a) + Uint(b)); })},
    {"usub", 2, "xyzw", Each2([](float a, float b) { return std::bit_cast<float>(Uint(a) - Uint(b)); })},
    {"icbits", 1, "xyzw",
     [](const Vec& a, const Vec&, const Vec&) {
         return Each(a, [](float x) { return std::bit_cast<float>(static_cast<uint32_t>(std::popcount(Uint(x)))); });
     }},
    // Conversions toward zero: out of range saturates, NaN gives 0.
    {"ftoi", 1, "xyzw", [](const Vec& a, const Vec&, const Vec&) { return Each(a, ToInt); }},
    {"ftou", 1, "xyzw", [](const Vec& a, const Vec&, const Vec&) { return Each(a, ToUint); }},
    {"itof", 1, "xyzw",
     [](const Vec& a, const Vec&, const Vec&) {
         return Each(a, [](float x) { return static_cast<float>(Int(x)); });
     }},
    {"utof", 1, "xyzw",
     [](const Vec& a, const Vec&, const Vec&) {
         return Each(a, [](float x) { return static_cast<float>(Uint(x)); });
     }},
    {"trc", 1, "xyzw", [](const Vec& a, const Vec&, const Vec&) { return Each(a, std::trunc); }},
    {"round_z", 1, "xyzw", [](const Vec& a, const Vec&, const Vec&) { return Each(a, std::trunc); }},
    {"round_plusinf", 1, "xyzw", [](const Vec& a, const Vec&, const Vec&) { return Each(a, std::ceil); }},
    {"round_nearest", 1, "xyzw", [](const Vec& a, const Vec&, const Vec&) { return Each(a, NearestEven); }},
    {"sqrt_vec", 1, "xyzw",
     [](const Vec& a, const Vec&, const Vec&) { return Each(a, [](float x) { return std::sqrt(x); }); }},
    {"sqrt_precise", 1, "xyzw",
     [](const Vec& a, const Vec&, const Vec&) { return Each(a, [](float x) { return std::sqrt(x); }); }},
    {"exp_vec", 1, "xyzw", [](const Vec& a, const Vec&, const Vec&) { return Each(a, std::exp2); }},
    // The sine and cosine of an angle in radians (their expansion into the
    // hardware's of revolutions is checked with the early stage).
    {"sin_vec", 1, "xyzw",
     [](const Vec& a, const Vec&, const Vec&) { return Each(a, [](float x) { return std::sin(x); }); }},
    {"cos_vec", 1, "xyzw",
     [](const Vec& a, const Vec&, const Vec&) { return Each(a, [](float x) { return std::cos(x); }); }},
    {"tan", 1, "xyzw",
     [](const Vec& a, const Vec&, const Vec&) { return Each(a, [](float x) { return std::sin(x) / std::cos(x); }); }},
    {"tan_vec", 1, "xyzw",
     [](const Vec& a, const Vec&, const Vec&) { return Each(a, [](float x) { return std::sin(x) / std::cos(x); }); }},
    {"sin", 1, "xyzw",
     [](const Vec& a, const Vec&, const Vec&) { return Each(a, [](float x) { return std::sin(x); }); }},
    {"cos", 1, "xyzw",
     [](const Vec& a, const Vec&, const Vec&) { return Each(a, [](float x) { return std::cos(x); }); }},
    {"ult", 2, "xyzw", Compare([](float a, float b) { return Uint(a) < Uint(b); })},
    {"uge", 2, "xyzw", Compare([](float a, float b) { return Uint(a) >= Uint(b); })},
    {"nrm", 1, "xyzw",
     [](const Vec& a, const Vec&, const Vec&) {
         const float f = RsqMax(Dot(a, a, 3));
         return Vec{Mul(a[0], f), Mul(a[1], f), Mul(a[2], f), Mul(a[3], f)};
     }},
    {"dst", 2, "xyzw", [](const Vec& a, const Vec& b, const Vec&) { return Vec{1.0f, Mul(a[1], b[1]), a[2], b[3]}; }},
    {"rcp", 1, "xyzw", Scalar(RcpMax)},
    {"rcp_zeroop(fltmax)", 1, "xyzw", Scalar(RcpMax)},
    {"rcp_zeroop(zero)", 1, "xyzw", Scalar(RcpZero)},
    {"rcp_zeroop(infinity)", 1, "xyzw", Scalar(RcpInf)},
    {"rcp_zeroop(inf_else_max)", 1, "xyzw", Scalar(RcpInf)},
    {"rsq_zeroop(fltmax)", 1, "xyzw", Scalar(RsqMax)},
    {"rsq_zeroop(zero)", 1, "xyzw", Scalar(RsqZero)},
    {"rsq_zeroop(infinity)", 1, "xyzw", Scalar(RsqInf)},
    {"log_zeroop(fltmax)", 1, "xyzw", Scalar(LogMax)},
    {"log_zeroop(infinity)", 1, "xyzw", Scalar(LogInf)},
    {"logp_zeroop(infinity)", 1, "xyzw", Scalar(LogInf)},
    {"ln_zeroop(infinity)", 1, "xyzw", Scalar([](float x) { return Mul(std::log2(x), 0.6931472f); })},
};

void ExpectMeaning(const std::string& what, size_t sample, const char* mask, const std::array<uint32_t, 4>& got,
                   const Vec& want) {
    for (int i = 0; i < 4; ++i) {
        if (!std::strchr(mask, "xyzw"[i])) continue;
        EXPECT_TRUE(Same(std::bit_cast<float>(got[i]), want[i]))
            << what << " sample " << sample << " component "
            << "xyzw"[i] << ": got " << Hex(std::bit_cast<float>(got[i])) << ", want " << Hex(want[i]);
    }
}

constexpr uint32_t kDefaultChip = 14;

TEST(RecipeMeaning, RecipesComputeWhatTheirOpcodesMean) {
    constexpr size_t kSampleCount = std::size(kSamples);
    for (const Row& row : kRows) {
        for (size_t s = 0; s < kSampleCount; ++s) {
            const Vec& a = kSamples[s];
            const Vec& b = kSamples[(s + 1) % kSampleCount];
            const Vec& c = kSamples[(s + 2) % kSampleCount];
            std::array<uint32_t, 4> got{};
            ASSERT_NO_FATAL_FAILURE(RunOne(row.instruction, row.sources, a, b, c, kDefaultChip, &got));
            ExpectMeaning(row.instruction, s, row.mask, got, row.meaning(a, b, c));
        }
    }
}

// The integer rows on integer edges (zero, one, all ones, the most
// negative and largest values, a zero divisor, the most negative value by
// -1, shift amounts past 31), compared bit for bit: many of these bit
// patterns are NaNs as floats.
TEST(RecipeMeaning, IntegerOperationsOnIntegerEdges) {
    const auto bits = [](uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
        return Vec{std::bit_cast<float>(x), std::bit_cast<float>(y), std::bit_cast<float>(z), std::bit_cast<float>(w)};
    };
    const Vec samples[] = {
        bits(0, 1, 0xFFFFFFFFu, 0x80000000u),
        bits(0x7FFFFFFFu, 0, 7, 0xFFFFFFFFu),
        bits(0xFFFFFFF9u, 0x80000000u, 32, 33),
        bits(2, 0xFFFFFFFFu, 0, 0x12345678u),
    };
    const char* const integerRows[] = {"ishr",           "ushr",      "ishl",   "ubit_reverse", "icarry", "iborrow",
                                       "u16bit_reverse", "umul_high", "idiv",   "imod",         "udiv",   "umod",
                                       "imed3",          "umed3",     "imad24", "bfi",          "uadd",   "usub"};
    constexpr size_t kSampleCount = std::size(samples);
    for (const char* name : integerRows) {
        const Row* row = nullptr;
        for (const Row& candidate : kRows) {
            if (std::strcmp(candidate.instruction, name) == 0) row = &candidate;
        }
        ASSERT_NE(row, nullptr) << name;
        for (size_t s = 0; s < kSampleCount; ++s) {
            const Vec& a = samples[s];
            const Vec& b = samples[(s + 1) % kSampleCount];
            const Vec& c = samples[(s + 2) % kSampleCount];
            std::array<uint32_t, 4> got{};
            ASSERT_NO_FATAL_FAILURE(RunOne(row->instruction, row->sources, a, b, c, kDefaultChip, &got));
            const Vec want = row->meaning(a, b, c);
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(got[i], std::bit_cast<uint32_t>(want[i])) << name << " sample " << s << " component "
                                                                    << "xyzw"[i];
            }
        }
    }
}

// The cube-map instructions on directions of each face and on ties (z wins
// over y, y over x), with the face id, twice the major axis and the face
// coordinates worked out by hand.
TEST(RecipeMeaning, CubeFacesOfDirections) {
    struct Direction {
        float x, y, z;
        float id, major, s, t;
    };
    const Direction directions[] = {
        {2.0f, 1.0f, -0.5f, 0.0f, 4.0f, 0.5f, -1.0f}, {-3.0f, 1.0f, 2.0f, 1.0f, -6.0f, 2.0f, -1.0f},
        {0.5f, 4.0f, 1.0f, 2.0f, 8.0f, 0.5f, 1.0f},   {0.5f, -4.0f, 1.0f, 3.0f, -8.0f, 0.5f, -1.0f},
        {1.0f, 2.0f, 3.0f, 4.0f, 6.0f, 1.0f, -2.0f},  {1.0f, 2.0f, -3.0f, 5.0f, -6.0f, -1.0f, -2.0f},
        {1.0f, 1.0f, 1.0f, 4.0f, 2.0f, 1.0f, -1.0f},  {2.0f, -2.0f, 1.0f, 3.0f, -4.0f, 2.0f, -1.0f},
    };
    for (size_t first = 0; first < std::size(directions); first += 4) {
        Vec x, y, z;
        for (int i = 0; i < 4; ++i) {
            x[i] = directions[first + i].x;
            y[i] = directions[first + i].y;
            z[i] = directions[first + i].z;
        }
        const std::pair<const char*, float Direction::*> results[] = {{"cubeid", &Direction::id},
                                                                      {"cubema", &Direction::major},
                                                                      {"cubesc", &Direction::s},
                                                                      {"cubetc", &Direction::t}};
        for (const auto& [name, field] : results) {
            std::array<uint32_t, 4> got{};
            ASSERT_NO_FATAL_FAILURE(RunOne(name, 3, x, y, z, kDefaultChip, &got));
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(got[i], std::bit_cast<uint32_t>(directions[first + i].*field))
                    << name << " direction " << first + i;
            }
        }
    }
}

// A move takes no source modifiers: the negation, the magnitude and the
// negated magnitude are bit operations on the sign, and a saturated one
// clamps after them.
TEST(RecipeMeaning, MovesOfModifiedSources) {
    const auto saturate = [](float x) { return x > 0.0f ? std::fmin(x, 1.0f) : 0.0f; };
    struct Case {
        const char* instruction;
        const char* modifiers;
        std::function<float(float)> meaning;
    };
    const Case cases[] = {
        {"mov", "_neg(xyzw)", [](float x) { return -x; }},
        {"mov", "_abs", [](float x) { return std::fabs(x); }},
        {"mov", "_abs_neg(xyzw)", [](float x) { return -std::fabs(x); }},
        {"mov_sat", "_neg(xyzw)", [&](float x) { return saturate(-x); }},
        {"mov_sat", "_abs", [&](float x) { return saturate(std::fabs(x)); }},
    };
    for (const Case& c : cases) {
        for (size_t s = 0; s < std::size(kSamples); ++s) {
            const Vec& a = kSamples[s];
            std::array<uint32_t, 4> got{};
            std::vector<uint32_t> opcodes;
            ASSERT_NO_FATAL_FAILURE(RunOne(c.instruction, 1, a, a, a, kDefaultChip, &got, &opcodes, c.modifiers));
            const Vec want{c.meaning(a[0]), c.meaning(a[1]), c.meaning(a[2]), c.meaning(a[3])};
            const std::string what = std::string(c.instruction) + c.modifiers;
            // NaN keeps its payload: only the sign changes, as Same allows.
            ExpectMeaning(what, s, "xyzw", got, want);
        }
    }
}

// The first chip of a family in the driver's chip enum.
uint32_t ChipOfFamily(uint32_t family) {
    for (uint32_t chip = 1; chip < 64; ++chip)
        if (MapChipFamily(chip) == family) return chip;
    return 0;
}

// The legacy minimum and maximum keep source 0 only where the compare holds
// (a NaN either side gives source 1) on the generations that have them; the
// others stand in with the IEEE forms (a NaN gives the other operand).
TEST(RecipeMeaning, LegacyMinimumAndMaximumWhereTheTargetHasThem) {
    auto legacyMax = [](float a, float b) { return a >= b ? a : b; };
    auto legacyMin = [](float a, float b) { return b > a ? a : b; };
    auto ieeeMax = [](float a, float b) { return MinMaxOf(a, b, true); };
    auto ieeeMin = [](float a, float b) { return MinMaxOf(a, b, false); };
    struct Case {
        uint32_t family;
        const char* instruction;
        uint32_t opcode;
        float (*meaning)(float, float);
    } cases[] = {
        {1, "max", 788, legacyMax},
        {3, "min", 811, legacyMin},
        {7, "max", 784, ieeeMax},
        {5, "min", 807, ieeeMin},
    };
    constexpr size_t kSampleCount = std::size(kSamples);
    for (const Case& c : cases) {
        const uint32_t chip = ChipOfFamily(c.family);
        ASSERT_NE(chip, 0u) << c.family;
        const std::string what = std::string(c.instruction) + " on family " + std::to_string(c.family);
        for (size_t s = 0; s < kSampleCount; ++s) {
            const Vec& a = kSamples[s];
            const Vec& b = kSamples[(s + 1) % kSampleCount];
            std::array<uint32_t, 4> got{};
            std::vector<uint32_t> opcodes;
            ASSERT_NO_FATAL_FAILURE(RunOne(c.instruction, 2, a, b, b, chip, &got, &opcodes));
            EXPECT_NE(std::find(opcodes.begin(), opcodes.end(), c.opcode), opcodes.end()) << what;
            ExpectMeaning(
                what, s, "xyzw", got,
                Vec{c.meaning(a[0], b[0]), c.meaning(a[1], b[1]), c.meaning(a[2], b[2]), c.meaning(a[3], b[3])});
        }
    }
}

// The signed extract where the field ends inside the dword, exactly at its
// top and one bit past it, with widths 0, 1, 31 and those the IL takes
// modulo 32 (32 and 33), on values with the top bit set and clear. The
// machine extract alone sign-extends a field cut at bit 31 from the wrong
// bit; these compare bit for bit with the IL's meaning on every family.
TEST(RecipeMeaning, SignedBitExtractAtTheDwordEdge) {
    struct Case {
        uint32_t width, offset;
    };
    const Case cases[] = {
        {0, 0},  {0, 31},  {1, 0},   {1, 30},        {1, 31},          {31, 0},          {31, 1},
        {31, 2}, {32, 0},  {32, 5},  {33, 0},        {33, 31},         {8, 23},          {8, 24},
        {8, 25}, {16, 15}, {16, 16}, {16, 17},       {2, 30},          {2, 31},          {5, 27},
        {5, 28}, {5, 29},  {31, 31}, {7, 0x20 + 25}, {9, 0xFFFFFFFFu}, {0xFFFFFFE4u, 4}, {0xFFFFFFE5u, 4},
    };
    const uint32_t values[] = {0x00000000u, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu,
                               0x12345678u, 0xF2345678u, 0x80000001u, 0x40000000u};
    const auto bits = [](const uint32_t(&v)[4]) {
        return Vec{std::bit_cast<float>(v[0]), std::bit_cast<float>(v[1]), std::bit_cast<float>(v[2]),
                   std::bit_cast<float>(v[3])};
    };
    for (size_t first = 0; first < std::size(cases); first += 2) {
        for (size_t v = 0; v < std::size(values); v += 2) {
            // Four lanes of work per run: two cases on two values.
            uint32_t width[4], offset[4], value[4];
            for (int i = 0; i < 4; ++i) {
                const Case& c = cases[std::min(first + i / 2, std::size(cases) - 1)];
                width[i] = c.width;
                offset[i] = c.offset;
                value[i] = values[v + i % 2];
            }
            for (uint32_t family = 1; family <= 7; ++family) {
                const uint32_t chip = ChipOfFamily(family);
                ASSERT_NE(chip, 0u) << family;
                std::array<uint32_t, 4> got{};
                ASSERT_NO_FATAL_FAILURE(RunOne("ibit_extract", 3, bits(width), bits(offset), bits(value), chip, &got));
                for (int i = 0; i < 4; ++i) {
                    EXPECT_EQ(got[i], SignedField(width[i], offset[i], value[i]))
                        << "family " << family << " width " << width[i] << " offset " << offset[i] << " value "
                        << std::hex << value[i];
                }
            }
        }
    }
}

} // namespace
