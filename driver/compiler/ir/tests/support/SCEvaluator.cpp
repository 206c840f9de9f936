#include "SCEvaluator.h"

#include "DenormModes.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCInstExportBase.h"
#include "SCInstHsaMem.h"
#include "SCInstVectorAlu.h"
#include "SCOpcodes.h"
#include "SCOpcodeMeaning.h"
#include "SCTargetInfo.h"

#include <bit>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <iterator>
#include <limits>

namespace sc {

namespace {

// Kept calls: the call's sources are the callee's entry, a reserved slot,
// then the inputs; its destinations the return address, then the results.
constexpr uint32_t kOpSubroutineInputs = 295, kOpReturnAddress = 298, kOpSubroutineResults = 317;
constexpr uint32_t kFirstCallInput = 2, kFirstCallResult = 1;

uint64_t Mask(int bytes) { return bytes >= 8 ? ~0ull : (1ull << (8 * bytes)) - 1; }
int64_t Signed(uint64_t v, int bits) { return static_cast<int64_t>(v << (64 - bits)) >> (64 - bits); }

} // namespace

SCOperand* InputRegister(MachineSession& compiler, int32_t n, uint16_t size) {
    SCOperand* op = SCOperand::Allocate(ir::InstArena(compiler));
    op->kind = OPERAND_VECTOR_REG;
    op->number = n;
    op->size = size;
    return op;
}

void SCEvaluator::SetRegister(int32_t n, uint64_t value) {
    registers_[n] = static_cast<uint32_t>(value);
    registers_[n + 1] = static_cast<uint32_t>(value >> 32);
}

uint64_t SCEvaluator::Value(const SCOperand* op) const {
    auto it = values_.find(op);
    return it == values_.end() ? 0 : it->second;
}

// A vector slot narrower than a dword is widened as its extension mode says.
static void Extend(const SCInst& inst, uint32_t slot, int size, uint64_t& value) {
    if (size >= 4 || inst.AsVectorAlu() == nullptr) return;
    if (inst.GetSrcExtend(slot) == 2) value = static_cast<uint64_t>(Signed(value, 8 * size)) & 0xffffffffu;
}

bool SCEvaluator::Read(const SCInst& inst, uint32_t slot, uint64_t& value) {
    const SCOperand* op = inst.GetSrcOperand(slot);
    const int size = inst.SrcSlotSize(slot) != 0 ? inst.SrcSlotSize(slot) : (op ? op->size : 4);
    const int sub = inst.SrcSubLoc(slot);
    if (op == nullptr) {
        error_ = "empty source";
        return false;
    }
    uint64_t whole;
    switch (op->kind) {
    case OPERAND_IMMEDIATE: whole = op->payload; break;
    // Registers are read from their files; uniform inputs (the stage's
    // scalar registers) read as zero where scalars have none, unless the
    // test gave the input a value.
    case OPERAND_VECTOR_REG:
    case OPERAND_SCALAR_REG: {
        std::map<int32_t, uint32_t>* file = File(op);
        if (file == nullptr) {
            // Dwords 2 and 3 of a wide input (the group id's z) are the
            // high half the test gave.
            if (sub >= 8) {
                const auto high = high_.find(op);
                value = (high == high_.end() ? 0 : high->second >> (8 * (sub - 8))) & Mask(size);
                return true;
            }
            const auto given = values_.find(op);
            whole = given != values_.end() ? given->second : 0;
            break;
        }
        whole = (*file)[op->number + sub / 4] | static_cast<uint64_t>((*file)[op->number + sub / 4 + 1]) << 32;
        value = whole >> (8 * (sub % 4)) & Mask(size);
        Extend(inst, slot, size, value);
        return true;
    }
    case OPERAND_VECTOR_TEMP:
    case OPERAND_SCALAR_TEMP:
    case OPERAND_LANE_MASK_TEMP:
    // Before allocation each write of VCC is its own operand, which its
    // readers share.
    case OPERAND_VCC:
    // A numbered register is read through the write that defined it, and
    // the flat scratch pair through the value the test gave its definition.
    case OPERAND_KIND_41:
    case OPERAND_FLAT_SCRATCH:
    // A special register the hardware keeps holds what the test gave it;
    // a hardware register's field what its write put there.
    case OPERAND_EXITING_WAVE_ID:
    case OPERAND_HW_REG: {
        auto it = values_.find(op);
        if (it == values_.end()) {
            error_ = "read before write";
            return false;
        }
        whole = it->second;
        if (sub >= 8) {
            auto high = high_.find(op);
            value = (high == high_.end() ? 0 : high->second >> (8 * (sub - 8))) & Mask(size);
            return true;
        }
        break;
    }
    // The lane mask read as data: the value the wave evaluator gives it.
    case OPERAND_EXEC: {
        auto it = values_.find(op);
        whole = it == values_.end() ? 0 : it->second;
        break;
    }
    case OPERAND_UNDEFINED: whole = 0; break;
    // The output memory's ordering state (what the ring exports and
    // messages pass on) carries no data.
    case 40: whole = 0; break;
    // A scratch array's state: its memory is the lane's scratch memory, the
    // state itself carries nothing.
    case kScratchArrayKind: whole = 0; break;
    case OPERAND_VALUE_REF: {
        const void* key = reinterpret_cast<const void*>(op->payload);
        const uint32_t select = component_ < 0 ? 0 : (static_cast<uint32_t>(op->number) >> (8 * component_)) & 0xFFu;
        auto it = written_.find(key);
        if (component_ < 0 || select > 3 || it == written_.end() || !(it->second >> select & 1u)) {
            error_ = "value component read before write";
            return false;
        }
        value = vectors_.at(key)[select];
        return true;
    }
    default: error_ = "operand kind " + std::to_string(op->kind); return false;
    }
    value = (sub >= 8 ? 0 : whole >> (8 * sub)) & Mask(size);
    Extend(inst, slot, size, value);
    return true;
}

void SCEvaluator::Write(const SCOperand* op, uint64_t value) {
    if (op != nullptr && op->kind == OPERAND_VALUE_REF && component_ >= 0) {
        pending_[component_] = static_cast<uint32_t>(value);
        return;
    }
    if (op == nullptr) return;
    values_[op] = value & Mask(op->size);
    // Bytes 8 to 15 are set before the write (a combine) or after it.
    auto high = op->size > 8 ? high_.find(op) : high_.end();
    StoreDwords(op, value, high != high_.end() ? high->second : 0);
}

// A physical register holds what was last written to it, as code after
// allocation reads it.
std::map<int32_t, uint32_t>* SCEvaluator::File(const SCOperand* op) {
    if (op == nullptr || op->number < 0) return nullptr;
    if (op->kind == OPERAND_VECTOR_REG) return &registers_;
    if (op->kind == OPERAND_SCALAR_REG && physical_) return &scalars_;
    return nullptr;
}

void SCEvaluator::StoreDwords(const SCOperand* op, uint64_t low, uint64_t high) {
    std::map<int32_t, uint32_t>* file = File(op);
    if (file == nullptr) return;
    const int dwords = op->size > 4 ? std::min(op->size / 4, 4) : 1;
    for (int d = 0; d < dwords; ++d)
        (*file)[op->number + d] = static_cast<uint32_t>((d < 2 ? low : high) >> (32 * (d % 2)));
}

bool SCEvaluator::CopyWhole(const SCInst& inst, uint32_t slot, const SCOperand* to) {
    uint64_t v;
    if (!Read(inst, slot, v)) return false;
    const SCOperand* from = inst.GetSrcOperand(slot);
    auto high = high_.find(from);
    uint64_t wide = high != high_.end() && inst.SrcSubLoc(slot) == 0 ? high->second : 0;
    if (std::map<int32_t, uint32_t>* file = File(from); file != nullptr && inst.SrcSubLoc(slot) == 0)
        wide = (*file)[from->number + 2] | static_cast<uint64_t>((*file)[from->number + 3]) << 32;
    Write(to, v);
    if (to != nullptr && to->size > 8) {
        high_[to] = wide;
        StoreDwords(to, v, wide);
    }
    return true;
}

std::array<uint32_t, 4> SCEvaluator::Vector(const void* value) const {
    auto it = vectors_.find(value);
    return it == vectors_.end() ? std::array<uint32_t, 4>{} : it->second;
}

void SCEvaluator::SetVector(const void* value, const std::array<uint32_t, 4>& components) {
    vectors_[value] = components;
    written_[value] = 0xF;
}

namespace {

constexpr float kTurn = 6.28318530717958647692f;

// The division fix-up of quotient q of n / d: the special cases of the
// division, else the quotient with the sign of the true result.
// The biased exponent field of a single.
int ExponentField(float x) { return static_cast<int>((std::bit_cast<uint32_t>(x) >> 23) & 0xffu); }

float DivFixup(float q, float d, float n) {
    const bool negative = std::signbit(d) != std::signbit(n);
    if (std::isnan(d) || std::isnan(n)) return std::numeric_limits<float>::quiet_NaN();
    if ((d == 0 && n == 0) || (std::isinf(d) && std::isinf(n))) return std::numeric_limits<float>::quiet_NaN();
    if (d == 0 || std::isinf(n)) return negative ? -INFINITY : INFINITY;
    if (std::isinf(d) || n == 0) return negative ? -0.0f : 0.0f;
    // A quotient below the denormals rounds to zero; one that overflowed
    // is the infinity (rounding to the nearest).
    if (ExponentField(n) - ExponentField(d) < -150) return negative ? -0.0f : 0.0f;
    if (std::isinf(q) || std::isnan(q)) return negative ? -INFINITY : INFINITY;
    return negative ? -std::fabs(q) : std::fabs(q);
}

// The division's scale step: x scaled by 2^64, 2^-64 or not at all so that
// neither the reciprocal of the divisor nor the quotient leaves the range
// (d the divisor, n the dividend, `same` when x is the divisor itself); the
// lane mask says that the quotient is to be rescaled.
float DivScale(float x, float d, float n, bool same, bool* rescale) {
    const int ed = ExponentField(d), en = ExponentField(n), k = en - ed;
    int scale = 0;
    *rescale = false;
    if (k >= 96) {
        *rescale = true;
        scale = same ? 64 : 0;
    } else if (ed == 0) {
        scale = 64;
    } else if (ed >= 253) {
        if (k <= -96) {
            *rescale = true;
            scale = same ? -64 : 0;
        } else {
            scale = -64;
        }
    } else if (k <= -96) {
        *rescale = true;
        scale = same ? 0 : 64;
    } else {
        scale = en <= 24 ? 64 : 0;
    }
    if (d == 0 || n == 0) return std::bit_cast<float>(0xffc00000u);
    return std::ldexp(x, scale);
}

// The division's last fused step: the exact a * b + c, rescaled by 2^64
// (c of magnitude at least 2) or 2^-64 when asked, rounded once.
float DivFmas(float a, float b, float c, bool rescale) {
    if (!rescale) return std::fma(a, b, c);
    const __float128 exact = static_cast<__float128>(a) * b + c;
    const int scale = ExponentField(c) >= 128 ? 64 : -64;
    __float128 factor = 1;
    for (int i = 0; i < 64; ++i) factor = scale > 0 ? factor * 2 : factor / 2;
    return static_cast<float>(exact * factor);
}

// The opcodes Exec runs, sorted.
constexpr uint32_t kKnown[] = {
    60,  61,  63,  64,  65,  66,  67,  68,  69,  70,  276, 307, 329, 330, 331, 334, 338, 339, 341, 342, 351, 359, 384,
    386, 390, 391, 392, 400, 401, 402, 403, 407, 408, 410, 414, 427, 428, 429, 430, 431, 432, 433, 434, 435, 436, 439,
    440, 441, 442, 447, 448, 451, 452, 453, 461, 467, 468, 478, 481, 482, 490, 492, 493, 505, 506, 536, 537, 538, 540,
    541, 543, 545, 547, 548, 553, 555, 556, 557, 559, 560, 567, 568, 569, 570, 571, 572, 573, 574, 575, 576, 577, 578,
    579, 581, 584, 586, 589, 592, 593, 595, 596, 597, 598, 599, 601, 602, 604, 605, 607, 608, 609, 611, 613, 615, 617,
    618, 619, 620, 621, 624, 625, 626, 627, 628, 629, 630, 631, 632, 639, 647, 649, 650, 651, 652, 655, 658, 660, 662,
    664, 667, 670, 671, 673, 674, 675, 676, 679, 680, 686, 688, 689, 690, 691, 692, 693, 694, 695, 696, 698, 699, 701,
    702, 704, 705, 706, 707, 708, 709, 710, 711, 728, 729, 730, 732, 734, 736, 737, 738, 741, 742, 744, 745, 746, 748,
    749, 754, 756, 758, 760, 761, 764, 766, 772, 773, 776, 778, 780, 782, 784, 785, 787, 788, 790, 795, 797, 799, 801,
    803, 805, 807, 808, 810, 811, 813, 815, 816, 818, 819, 824, 825, 830, 832, 833, 834, 835, 836, 837, 838, 839, 840,
    844, 845, 846, 847, 849, 851, 854, 855, 863, 879, 880, 890, 891, 915, 918, 920, 921, 922, 926, 928, 929, 931, 932,
    933, 934, 935, 936, 937, 942, 944, 946, 948, 950, 951, 958, 959, 960, 962, 964, 965, 969, 972, 998};

// The cube-map face of a direction, as the four cube instructions give it:
// the face id (+x, -x, +y, -y, +z, -z), the face's s and t before the
// division by the major axis, and twice the major axis. Ties go to z, then y.
struct CubeFace {
    float id, s, t, major;
};
CubeFace CubeFaceOf(float x, float y, float z) {
    const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    if (az >= ax && az >= ay) return {z < 0 ? 5.0f : 4.0f, z < 0 ? -x : x, -y, 2.0f * z};
    if (ay >= ax) return {y < 0 ? 3.0f : 2.0f, x, y < 0 ? -z : z, 2.0f * y};
    return {x < 0 ? 1.0f : 0.0f, x < 0 ? z : -z, -y, 2.0f * x};
}

uint32_t ScanLow(uint32_t v) { return v == 0 ? 0xffffffffu : static_cast<uint32_t>(__builtin_ctz(v)); }
uint32_t ScanHigh(uint32_t v) { return v == 0 ? 0xffffffffu : static_cast<uint32_t>(__builtin_clz(v)); }
uint32_t ScanHighSigned(uint32_t v) {
    const uint32_t x = (v & 0x80000000u) ? ~v : v;
    return x == 0 ? 0xffffffffu : static_cast<uint32_t>(__builtin_clz(x));
}
// The 64-bit scans as the instructions mean them, positions of the high
// scans counted from the high end.
uint32_t ScanLow64(uint64_t v) { return v == 0 ? 0xffffffffu : static_cast<uint32_t>(__builtin_ctzll(v)); }
uint32_t ScanHigh64(uint64_t v) { return v == 0 ? 0xffffffffu : static_cast<uint32_t>(__builtin_clzll(v)); }
uint32_t ScanHighSigned64(uint64_t v) {
    const uint64_t x = (v >> 63) ? ~v : v;
    return x == 0 ? 0xffffffffu : static_cast<uint32_t>(__builtin_clzll(x));
}

uint32_t Reverse32(uint32_t v) {
    uint32_t r = 0;
    for (int i = 0; i < 32; ++i) r |= ((v >> i) & 1u) << (31 - i);
    return r;
}

float Float(uint64_t bits) {
    float f;
    const uint32_t b = static_cast<uint32_t>(bits);
    std::memcpy(&f, &b, 4);
    return f;
}
uint64_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
float LegacyMul(float a, float b) { return (a == 0.0f || b == 0.0f) ? 0.0f : a * b; }

// The class bits of a single: 0 signalling NaN, 1 quiet NaN, 2 negative
// infinity, 3 negative normal, 4 negative denormal, 5 negative zero, 6
// positive zero, 7 positive denormal, 8 positive normal, 9 positive infinity;
// of a float of any width from its parts.
uint32_t ClassOf(bool negative, bool topExponent, bool zeroExponent, bool zeroMantissa, bool quiet) {
    if (topExponent && !zeroMantissa) return quiet ? 2u : 1u;
    int k;
    if (topExponent)
        k = negative ? 2 : 9;
    else if (zeroExponent && zeroMantissa)
        k = negative ? 5 : 6;
    else if (zeroExponent)
        k = negative ? 4 : 7;
    else
        k = negative ? 3 : 8;
    return 1u << k;
}
uint32_t FloatClass(uint32_t bits) {
    const uint32_t exponent = (bits >> 23) & 0xff, mantissa = bits & 0x7fffff;
    return ClassOf(bits >> 31, exponent == 0xff, exponent == 0, mantissa == 0, (mantissa & 0x400000) != 0);
}
// The same of a double and of a half.
uint32_t FloatClass64(uint64_t bits) {
    const uint64_t exponent = (bits >> 52) & 0x7ff, mantissa = bits & 0xfffffffffffffull;
    return ClassOf(bits >> 63, exponent == 0x7ff, exponent == 0, mantissa == 0, (mantissa >> 51 & 1) != 0);
}
uint32_t FloatClass16(uint32_t bits) {
    const uint32_t exponent = (bits >> 10) & 0x1f, mantissa = bits & 0x3ff;
    return ClassOf(bits >> 15 & 1, exponent == 0x1f, exponent == 0, mantissa == 0, (mantissa & 0x200) != 0);
}

// The fractions below 1.0 (a tiny negative source would round up to it); a
// NaN stays one.
double Fract64(double x) {
    const double f = x - std::floor(x);
    return std::isnan(f) ? f : std::fmin(f, std::bit_cast<double>(0x3fefffffffffffffull));
}
uint32_t Fract16(uint32_t bits) {
    const float x = static_cast<float>(std::bit_cast<_Float16>(static_cast<uint16_t>(bits)));
    const float f = x - std::floor(x);
    const uint16_t h = std::bit_cast<uint16_t>(static_cast<_Float16>(f));
    return std::isnan(f) ? h : std::min<uint16_t>(h, 0x3bff);
}

// 1-6 ordered but 2 (unordered or unequal); 7 ordered and unequal; 8-11
// unordered or the negated relation; 12 unordered or equal.
template <typename F> bool CompareFloat(uint32_t condition, F a, F b) {
    switch (condition) {
    case 1: return a == b;
    case 2: return a != b;
    case 3: return a > b;
    case 4: return a >= b;
    case 5: return a < b;
    case 6: return a <= b;
    case 7: return a < b || a > b;
    case 8: return !(a > b);
    case 9: return !(a >= b);
    case 10: return !(a < b);
    case 11: return !(a <= b);
    case 12: return !(a < b || a > b);
    default: return false;
    }
}

// The 16-bit count-first shifts: source 0 the count, source 1 the value.
uint64_t Shift16(uint32_t opcode, uint64_t count, uint64_t value) {
    const unsigned n = static_cast<unsigned>(count & 15);
    const uint32_t v = static_cast<uint32_t>(value & 0xffff);
    switch (opcode) {
    case 555: return static_cast<uint64_t>(static_cast<int16_t>(v) >> n) & 0xffff;
    case 736: return (v << n) & 0xffff;
    default: return v >> n;
    }
}

// Float to integer toward zero: out of range saturates, NaN gives 0.
uint64_t FloatToInt(float f, bool isSigned) {
    if (std::isnan(f)) return 0;
    const double t = std::trunc(static_cast<double>(f));
    if (isSigned) {
        if (t >= 2147483648.0) return 0x7fffffffu;
        if (t < -2147483648.0) return 0x80000000u;
        return static_cast<uint32_t>(static_cast<int32_t>(t));
    }
    if (t >= 4294967296.0) return 0xffffffffu;
    return t <= 0.0 ? 0u : static_cast<uint32_t>(t);
}

template <typename T> T Median(T a, T b, T c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }
// The float minimum and maximum: a NaN operand gives the other one, and of
// two zeros the maximum is +0, the minimum -0.
float MinMax(float a, float b, bool max) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    if (a == b) return std::signbit(a) == max ? b : a;
    return (a > b) == max ? a : b;
}

// The same for doubles.
double MinMax64(double a, double b, bool max) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    if (a == b) return std::signbit(a) == max ? b : a;
    return (a > b) == max ? a : b;
}

// The three-operand float minimum and maximum: pairwise, a NaN operand
// giving the other one.
float MinMax3(float a, float b, float c, bool max) { return MinMax(MinMax(a, b, max), c, max); }

// The sums of absolute differences of `lanes` elements of `bits` bits each,
// added to the accumulator; `shift` moves the sum first.
uint64_t SumAbsDiff(uint32_t a, uint32_t b, uint32_t accumulator, int bits, int shift) {
    const int lanes = 32 / bits;
    const uint64_t mask = bits == 32 ? 0xffffffffull : (uint64_t{1} << bits) - 1;
    uint64_t sum = 0;
    for (int i = 0; i < lanes; ++i) {
        const uint64_t x = (a >> (bits * i)) & mask, y = (b >> (bits * i)) & mask;
        sum += x > y ? x - y : y - x;
    }
    return ((sum << shift) + accumulator) & 0xffffffffu;
}

// A single to a 16-bit normalised integer: clamped to [-1, 1] (signed) or
// [0, 1], scaled exactly and rounded to nearest, ties away from zero; NaN
// gives 0.
uint32_t Norm16(float x, bool isSigned) {
    if (std::isnan(x)) return 0;
    const double clamped = std::fmin(std::fmax(static_cast<double>(x), isSigned ? -1.0 : 0.0), 1.0);
    const double v = std::round(clamped * (isSigned ? 32767.0 : 65535.0));
    return static_cast<uint32_t>(static_cast<int32_t>(v)) & 0xffffu;
}

// A single to a half rounded toward zero: beyond the largest half the
// largest half of the sign, NaN stays a quiet NaN.
uint32_t HalfTowardZero(float x) {
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    if (std::isnan(x)) return sign | 0x7e00u | ((bits >> 13) & 0x3ffu);
    if (std::isinf(x)) return sign | 0x7c00u;
    const double magnitude = std::fabs(static_cast<double>(x));
    if (magnitude >= 65536.0) return sign | 0x7bffu;
    // Counted in units of the smallest half denormal, 2^-24, then cut.
    int exponent = 0;
    std::frexp(magnitude, &exponent);
    const int unitExponent = std::max(exponent - 11, -24);
    const double units = std::trunc(std::ldexp(magnitude, -unitExponent));
    const uint32_t half = std::bit_cast<uint16_t>(static_cast<_Float16>(std::ldexp(units, unitExponent)));
    return sign | (half & 0x7fffu);
}

// A 32-bit value saturated to 16 bits, signed or unsigned.
uint32_t Saturate16(uint32_t v, bool isSigned) {
    if (!isSigned) return v > 0xffffu ? 0xffffu : v;
    const int32_t x = static_cast<int32_t>(v);
    return static_cast<uint32_t>(std::min(std::max(x, -32768), 32767)) & 0xffffu;
}

bool CompareUnsigned(uint32_t condition, uint64_t a, uint64_t b) {
    switch (condition) {
    case 1: return a == b;
    case 2: return a != b;
    case 3: return a > b;
    case 4: return a >= b;
    case 5: return a < b;
    case 6: return a <= b;
    default: return false;
    }
}

bool CompareSigned(uint32_t condition, int64_t a, int64_t b) {
    switch (condition) {
    case 1: return a == b;
    case 2: return a != b;
    case 3: return a > b;
    case 4: return a >= b;
    case 5: return a < b;
    case 6: return a <= b;
    default: return false;
    }
}

// The signed division and remainder as the expansions define them: a zero
// divisor saturates by the dividend's sign, the one overflowing quotient
// saturates and its remainder is 0.
uint64_t SignedQuotient(uint32_t a, uint32_t b, bool remainder) {
    const int32_t x = static_cast<int32_t>(a), y = static_cast<int32_t>(b);
    if (y == 0) return x < 0 ? 0x80000000u : 0x7fffffffu;
    if (y == -1 && x == INT32_MIN) return remainder ? 0u : 0x7fffffffu;
    return static_cast<uint32_t>(remainder ? x % y : x / y);
}

} // namespace

bool SCEvaluator::Knows(uint32_t opcode) {
    return std::binary_search(std::begin(kKnown), std::end(kKnown), opcode) && FindOpcodeMeaning(opcode) != nullptr;
}

namespace {

// A float source with its negate and absolute-value bits applied.
uint32_t Mod(const SCInst& inst, uint32_t slot, uint64_t bits) {
    uint32_t v = static_cast<uint32_t>(bits);
    const SCInstVectorAlu* alu = inst.AsVectorAlu();
    if (alu == nullptr || slot >= 8) return v;
    if (alu->absMask >> slot & 1u) v &= 0x7fffffffu;
    if (alu->negMask >> slot & 1u) v ^= 0x80000000u;
    return v;
}

// The same for a double and for a half.
uint64_t Mod64(const SCInst& inst, uint32_t slot, uint64_t bits) {
    const SCInstVectorAlu* alu = inst.AsVectorAlu();
    if (alu == nullptr || slot >= 8) return bits;
    if (alu->absMask >> slot & 1u) bits &= ~(1ull << 63);
    if (alu->negMask >> slot & 1u) bits ^= 1ull << 63;
    return bits;
}
uint32_t Mod16(const SCInst& inst, uint32_t slot, uint64_t bits) {
    uint32_t v = static_cast<uint32_t>(bits) & 0xffffu;
    const SCInstVectorAlu* alu = inst.AsVectorAlu();
    if (alu == nullptr || slot >= 8) return v;
    if (alu->absMask >> slot & 1u) v &= 0x7fffu;
    if (alu->negMask >> slot & 1u) v ^= 0x8000u;
    return v;
}

// The classes a fraction with a signed zero answers with that zero.
uint32_t SignedZeroClasses(const SCInst& inst) {
    const SCInstVectorAlu* alu = inst.AsVectorAlu();
    return 0x264u | (alu != nullptr && FloatModeFlushesInputDenormals(alu->denormMode) ? 0x90u : 0u);
}

} // namespace

// The two steps of a float interpolation: the first gives the plane at i
// (its first-vertex value plus i times its first step), the second adds j
// times the second step to the first step's result (source 3).
bool SCEvaluator::RunInterpolation(const SCInst& inst) {
    const SCOperand* attribute = inst.GetSrcOperand(0);
    const auto plane = attribute ? planes_.find(static_cast<uint32_t>(attribute->number)) : planes_.end();
    if (plane == planes_.end()) {
        error_ = "attribute channel without a plane";
        return false;
    }
    uint64_t weight;
    if (!Read(inst, 1, weight)) return false;
    const float w = std::bit_cast<float>(static_cast<uint32_t>(weight));
    float base = plane->second[0];
    if (inst.opcode == 725) {
        uint64_t first;
        if (!Read(inst, 3, first)) return false;
        base = std::bit_cast<float>(static_cast<uint32_t>(first));
    }
    const float r = std::fma(plane->second[inst.opcode == 723 ? 1 : 2], w, base);
    Write(inst.GetDstCount() > 0 ? inst.GetDst(0) : nullptr, std::bit_cast<uint32_t>(r));
    return true;
}

bool SCEvaluator::IsScratchAccess(const SCInst& inst) {
    const uint32_t op = inst.opcode;
    return IsPlacedScratchAccess(inst) || ((op == 10 || op == 39) && ScratchArraySlot(inst) >= 0);
}

bool SCEvaluator::IsPlacedScratchAccess(const SCInst& inst) {
    const uint32_t op = inst.opcode;
    return op == 243 || op == 259 ||
           ((op == 10 || op == 39) && static_cast<const SCInstMemBuf&>(inst).scratchAccess != 0);
}

int32_t SCEvaluator::ScratchArraySlot(const SCInst& inst) {
    for (uint32_t s = 0; s < inst.SrcSlotCount(); ++s)
        if (inst.GetSrcKind(s) == kScratchArrayKind) return static_cast<int32_t>(s);
    return -1;
}

bool SCEvaluator::RunScratchAccess(const SCInst& inst) {
    const bool store = inst.opcode == 39 || inst.opcode == 259;
    uint64_t base = 0, address = 0, data = 0;
    uint64_t offset = 0;
    const bool array = ScratchArraySlot(inst) >= 0 && !IsPlacedScratchAccess(inst);
    if (array) {
        // Before the arrays are placed: the address is the byte in the
        // scratch area, and the array's state source carries no value.
        if (!Read(inst, 0, address)) return false;
        offset = static_cast<const SCInstMemBuf&>(inst).offset;
    } else if (inst.opcode == 10 || inst.opcode == 39) {
        const auto& buffer = static_cast<const SCInstMemBuf&>(inst);
        if (!Read(inst, 1, base) || (buffer.offen != 0 && !Read(inst, 0, address))) return false;
        offset = buffer.offset;
    } else {
        if (!Read(inst, 1, base)) return false;
        offset = static_cast<uint32_t>(static_cast<const SCInstFlatBase&>(inst).offset);
    }
    const uint64_t at = static_cast<uint32_t>(base) + offset + static_cast<uint32_t>(address);
    if (store) {
        if (!Read(inst, 2, data)) return false;
        scratch_[at] = static_cast<uint32_t>(data);
        if (array && inst.GetDstCount() > 0) Write(inst.GetDst(0), 0);
        return true;
    }
    auto found = scratch_.find(at);
    if (found == scratch_.end()) {
        error_ = "scratch load of byte " + std::to_string(at) + " no store wrote";
        return false;
    }
    Write(inst.GetDstCount() > 0 ? inst.GetDst(0) : nullptr, found->second);
    return true;
}

bool SCEvaluator::RunRingExport(const SCInst& inst) {
    const auto& exp = static_cast<const SCInstExportBase&>(inst);
    uint64_t slot, vertex;
    if (inst.SrcSlotCount() < 8) {
        error_ = "ring export without its output slot and vertex";
        return false;
    }
    if (!Read(inst, 6, slot) || !Read(inst, 7, vertex)) return false;
    for (uint32_t c = 0; c < 4; ++c) {
        uint64_t v;
        if (!exp.channelEnable[c]) continue;
        if (!Read(inst, c, v)) return false;
        ring_[{static_cast<uint32_t>(slot), static_cast<uint32_t>(vertex), c}] = static_cast<uint32_t>(v);
    }
    return true;
}

bool SCEvaluator::Exec(const SCInst& inst) {
    // The stage's input pseudos, a use that only keeps a value live to the
    // end of a function, and the end of the program compute nothing; an
    // export records what it sends.
    if (inst.opcode == 320 || inst.opcode == 322 || inst.opcode == 404) return true;
    // A fence and a barrier order the memory accesses of several lanes and
    // waves; one lane's run has none to wait for.
    if (inst.opcode == 279 || inst.opcode == 344) return true;
    // A ring export writes its enabled channels at its output slot and
    // vertex; a message to the geometry hardware changes nothing here.
    if (inst.opcode == 278) return RunRingExport(inst);
    if (inst.opcode == 281) return true;
    if (inst.opcode == 277) {
        std::array<uint32_t, 4> sent{};
        for (uint32_t i = 0; i < 4 && i < inst.SrcSlotCount(); ++i) {
            uint64_t v;
            if (!Read(inst, i, v)) return false;
            sent[i] = static_cast<uint32_t>(v);
        }
        exports_.push_back(sent);
        return true;
    }
    if (inst.opcode == 280 || inst.opcode == 371 || (inst.opcode >= 516 && inst.opcode <= 519))
        return RunConstantRead(inst, inst.GetDst(0), 0);
    if (inst.opcode == 723 || inst.opcode == 725) return RunInterpolation(inst);
    // A value nothing wrote holds zero here, as the stage's uniform inputs
    // read: both paths then read the same thing from it.
    // So does a declared wave value no test gave (the ring's offset and
    // state) and a scalar load through a 64-bit address (the ring's
    // descriptor from the driver's table).
    if (inst.opcode == SCOpUndefined || inst.opcode == 297 || inst.opcode == 426) {
        const SCOperand* dst = inst.GetDstCount() > 0 ? inst.GetDst(0) : nullptr;
        Write(dst, 0);
        // The table entry is a buffer's descriptor, named by its offset.
        uint64_t entry;
        if (inst.opcode == 426 && dst != nullptr && inst.SrcSlotCount() > 1 && Read(inst, 1, entry)) {
            descriptors_[dst] = TableBuffer(static_cast<uint32_t>(entry));
            if (dst->kind == OPERAND_SCALAR_REG)
                descriptorRegisters_[dst->number] = TableBuffer(static_cast<uint32_t>(entry));
        }
        return true;
    }
    // The 64-bit mask of source 0's low six bits of ones from bit source 1
    // (the lanes a wave of that many runs).
    if (inst.opcode == 354) {
        uint64_t count = 0, from = 0;
        if (!Read(inst, 0, count) || !Read(inst, 1, from)) return false;
        Write(inst.GetDstCount() > 0 ? inst.GetDst(0) : nullptr, ((1ull << (count & 63)) - 1) << (from & 63));
        return true;
    }
    // A compare-select of lane masks on an unsigned 32-bit compare.
    if (inst.opcode == 387) {
        uint64_t l = 0, r = 0, yes = 0, no = 0;
        if (!Read(inst, 0, l) || !Read(inst, 1, r) || !Read(inst, 2, yes) || !Read(inst, 3, no)) return false;
        Write(inst.GetDstCount() > 0 ? inst.GetDst(0) : nullptr,
              CompareUnsigned(inst.GetCondition(), static_cast<uint32_t>(l), static_cast<uint32_t>(r)) ? yes : no);
        return true;
    }
    // The lane counts: the set bits of the mask (its low half, or its low
    // half taken as the lanes 32 to 63) below this lane, plus source 1.
    if (inst.opcode >= 791 && inst.opcode <= 793) {
        uint64_t mask = 0, addend = 0;
        if (!Read(inst, 0, mask) || (inst.opcode != 793 && !Read(inst, 1, addend))) return false;
        if (inst.opcode == 792) mask &= 0xffffffffu;
        if (inst.opcode == 791) mask = (mask & 0xffffffffu) << 32;
        const uint64_t below = (1ull << lane_) - 1;
        Write(inst.GetDstCount() > 0 ? inst.GetDst(0) : nullptr,
              static_cast<uint32_t>(std::popcount(mask & below) + addend));
        return true;
    }
    // An exchange of two registers: both are read before either is written.
    if (inst.opcode == 967 && inst.GetDstCount() == 2 && inst.SrcSlotCount() == 2) {
        uint64_t first, second;
        if (!Read(inst, 0, first) || !Read(inst, 1, second)) return false;
        Write(inst.GetDst(0), first);
        Write(inst.GetDst(1), second);
        return true;
    }
    // Frame instructions before the stack is finished: the stack or frame
    // register its size (still a placeholder) above the one it reads; a
    // release hands the stack register back.
    if ((inst.opcode == 318 || inst.opcode == 319) && inst.SrcSlotCount() == 2) {
        uint64_t from, size;
        if (!Read(inst, 0, from) || !Read(inst, 1, size)) return false;
        Write(inst.GetDst(0), inst.opcode == 318 ? (from + size) & 0xffffffffu : from);
        return true;
    }
    if (IsScratchAccess(inst)) return RunScratchAccess(inst);
    if (IsMemoryAccess(inst.opcode)) return inst.IsDataShare() ? RunDataShareAccess(inst) : RunBufferAccess(inst);
    if (!Knows(inst.opcode)) {
        error_ = "opcode " + std::to_string(inst.opcode);
        return false;
    }
    uint64_t s[8] = {};
    for (uint32_t i = 0; i < inst.SrcSlotCount() && i < 8; ++i)
        if (!Read(inst, i, s[i])) return false;
    const SCOperand* dst = inst.GetDstCount() > 0 ? inst.GetDst(0) : nullptr;
    const SCOperand* carry = inst.GetDstCount() > 1 ? inst.GetDst(1) : nullptr;
    const uint64_t a = s[0], b = s[1], c = s[2], d = s[3];
    const uint32_t a32 = static_cast<uint32_t>(a), b32 = static_cast<uint32_t>(b);
    uint64_t r = 0;
    switch (inst.opcode) {
    case 307: {
        int shift = 0;
        uint64_t high = 0;
        for (uint32_t i = 0; i < inst.SrcSlotCount(); ++i) {
            // A piece wider than 8 bytes is taken from the whole 16-byte
            // value it lies in, placed a dword at a time.
            const int bytes = inst.SrcSlotSize(i);
            const SCOperand* op = inst.GetSrcOperand(i);
            std::map<int32_t, uint32_t>* file = File(op);
            if (bytes > 8 && op != nullptr && (file != nullptr || values_.count(op) != 0)) {
                auto hi = high_.find(op);
                unsigned __int128 whole = static_cast<unsigned __int128>(values_[op]) |
                                          static_cast<unsigned __int128>(hi == high_.end() ? 0 : hi->second) << 64;
                if (file != nullptr) {
                    whole = 0;
                    for (int k = 0; k < 4; ++k)
                        whole |= static_cast<unsigned __int128>((*file)[op->number + k]) << (32 * k);
                }
                for (int k = 0; k < bytes / 4; ++k, shift += 32) {
                    const int at = inst.SrcSubLoc(i) + 4 * k;
                    const uint64_t dword = at < 16 ? static_cast<uint64_t>(whole >> (8 * at)) & 0xffffffffu : 0;
                    if (shift < 64)
                        r |= dword << shift;
                    else if (shift < 128)
                        high |= dword << (shift - 64);
                }
                continue;
            }
            uint64_t v;
            if (!Read(inst, i, v)) return false;
            if (shift < 64)
                r |= v << shift;
            else if (shift < 128)
                high |= v << (shift - 64);
            shift += 8 * bytes;
        }
        if (dst != nullptr && shift > 64) high_[dst] = high;
        // A copy of a buffer's descriptor names the same buffer.
        if (dst != nullptr && inst.SrcSlotCount() == 1)
            if (const auto found = descriptors_.find(inst.GetSrcOperand(0)); found != descriptors_.end())
                descriptors_[dst] = found->second;
        break;
    }
    case 536:
    case 537: {
        const uint64_t sum = (a & 0xffffffff) + (b & 0xffffffff) + (inst.opcode == 536 ? (c & 1) : 0);
        r = sum;
        Write(carry, sum >> 32);
        break;
    }
    case 958:
    case 959: {
        const uint64_t sub = (b & 0xffffffff) + (inst.opcode == 958 ? (c & 1) : 0);
        r = (a - sub) & 0xffffffff;
        Write(carry, (a & 0xffffffff) < sub ? 1 : 0);
        break;
    }
    case 538:
        r = a + b;
        Write(carry, r < a ? 1 : 0);
        break;
    case 960:
        r = a - b;
        Write(carry, a < b ? 1 : 0);
        break;
    case 543:
    case 545: r = a + b; break;
    case 918:
    case 920: r = Bits(1.0f / Float(Mod(inst, 0, a))); break;
    case 931: r = Bits(1.0f / std::sqrt(Float(Mod(inst, 0, a)))); break;
    case 734: r = Bits(std::log2(Float(Mod(inst, 0, a)))); break;
    case 915: r = Bits(Median(1.0f / Float(Mod(inst, 0, a)), Float(0xff7fffffu), Float(0x7f7fffffu))); break;
    case 928: r = Bits(Median(1.0f / std::sqrt(Float(Mod(inst, 0, a))), Float(0xff7fffffu), Float(0x7f7fffffu))); break;
    case 921: r = Float(Mod(inst, 0, a)) == 0.0f ? 0 : Bits(1.0f / Float(Mod(inst, 0, a))); break;
    case 933: r = Float(Mod(inst, 0, a)) == 0.0f ? 0 : Bits(1.0f / std::sqrt(Float(Mod(inst, 0, a)))); break;
    case 732: r = Float(Mod(inst, 0, a)) == 0.0f ? 0xff7fffffu : Bits(std::log2(Float(Mod(inst, 0, a)))); break;
    case 795: r = Bits(Median(Float(Mod(inst, 0, a)), Float(Mod(inst, 1, b)), Float(Mod(inst, 2, c)))); break;
    case 589:
    case 601: r = CompareFloat(inst.GetCondition(), Float(Mod(inst, 0, a)), Float(Mod(inst, 1, b))) ? 1 : 0; break;
    case 586:
    case 598: r = (FloatClass(Mod(inst, 0, a)) & b) != 0 ? 1 : 0; break;
    case 540: r = Bits(Float(Mod(inst, 0, a)) + Float(Mod(inst, 1, b))); break;
    case 962: r = Bits(Float(Mod(inst, 0, a)) - Float(Mod(inst, 1, b))); break;
    case 832: r = Bits(Float(Mod(inst, 0, a)) * Float(Mod(inst, 1, b))); break;
    case 705:
    case 710: {
        // Below 1.0: a tiny negative source would round up to it.
        const float x = Float(Mod(inst, 0, a));
        const float f = x - std::floor(x);
        r = Bits(std::isnan(f) ? f : std::fmin(f, Float(0x3f7fffffu)));
        break;
    }
    case 617:
    case 618:
    case 619:
    case 620: {
        const CubeFace f = CubeFaceOf(Float(Mod(inst, 0, a)), Float(Mod(inst, 1, b)), Float(Mod(inst, 2, c)));
        const float results[4] = {f.id, f.major, f.s, f.t};
        r = Bits(results[inst.opcode - 617]);
        break;
    }
    case 758: {
        // The product is rounded before the add (never fused).
        const float product = Float(Mod(inst, 0, a)) * Float(Mod(inst, 1, b));
        r = Bits(product + Float(Mod(inst, 2, c)));
        break;
    }
    case 664: r = Bits(DivFixup(Float(Mod(inst, 0, a)), Float(Mod(inst, 1, b)), Float(Mod(inst, 2, c)))); break;
    case 766: r = Bits(LegacyMul(Float(Mod(inst, 0, a)), Float(Mod(inst, 1, b))) + Float(Mod(inst, 2, c))); break;
    case 840: r = Bits(LegacyMul(Float(Mod(inst, 0, a)), Float(Mod(inst, 1, b)))); break;
    // The divisions: exact, by the reciprocal held to the finite range
    // (zero times anything zero), or by 0 where the divisor is 0.
    case 660:
    case 673:
    case 675: r = Bits(Float(Mod(inst, 0, a)) / Float(Mod(inst, 1, b))); break;
    case 658:
        r = Bits(LegacyMul(Float(Mod(inst, 0, a)),
                           Median(1.0f / Float(Mod(inst, 1, b)), Float(0xff7fffffu), Float(0x7f7fffffu))));
        break;
    case 662: {
        const float d = Float(Mod(inst, 1, b));
        r = Bits(Float(Mod(inst, 0, a)) * (d == 0.0f ? 0.0f : 1.0f / d));
        break;
    }
    case 830: {
        const uint32_t x = Mod(inst, 0, a), y = Mod(inst, 1, b), g = Mod(inst, 2, c);
        const bool out = y == 0xff7fffffu || (FloatClass(y) & 23u) != 0 || (FloatClass(g) & 127u) != 0;
        r = out ? 0xff7fffffu : Bits(LegacyMul(Float(x), Float(y)));
        break;
    }
    case 555:
    case 736:
    case 744: r = Shift16(inst.opcode, a, b); break;
    case 797: r = static_cast<uint64_t>(Median(Signed(a, 32), Signed(b, 32), Signed(c, 32))); break;
    case 799: r = static_cast<uint64_t>(Median(a & 0xffffffff, b & 0xffffffff, c & 0xffffffff)); break;
    case 854: r = (a & 0xffff) | (b & 0xffff) << 16; break;
    case 855: {
        const uint64_t bytes = (b & 0xffffffff) | (a & 0xffffffff) << 32;
        for (int k = 0; k < 4; ++k) {
            const uint32_t sel = (c >> (8 * k)) & 0xff;
            if (sel < 8) r |= ((bytes >> (8 * sel)) & 0xff) << (8 * k);
        }
        break;
    }
    case 863:
    case 879:
    case 880: {
        const uint32_t half = inst.opcode == 863 ? 555 : (inst.opcode == 879 ? 736 : 744);
        r = (Shift16(half, s[0], s[2]) & 0xffff) | (Shift16(half, s[1], s[3]) & 0xffff) << 16;
        break;
    }
    case 890:
        r = (static_cast<uint64_t>(Median(Signed(s[0], 16), Signed(s[2], 16), Signed(s[4], 16))) & 0xffff) |
            (static_cast<uint64_t>(Median(Signed(s[1], 16), Signed(s[3], 16), Signed(s[5], 16))) & 0xffff) << 16;
        break;
    case 891:
        r = Median(s[0] & 0xffff, s[2] & 0xffff, s[4] & 0xffff) | Median(s[1] & 0xffff, s[3] & 0xffff, s[5] & 0xffff)
                                                                      << 16;
        break;
    case 329:
    case 330: r = a + b; break;
    case 331: r = a + b; break;
    case 334: r = a32 & ~b32; break;
    case 338: r = a & b; break;
    case 339: r = a & b; break;
    case 468: r = a | b; break;
    case 506: r = a ^ b; break;
    case 341: r = static_cast<uint64_t>(Signed(a, 32) >> (b & 31)); break;
    case 351: {
        const uint32_t width = (b32 >> 16) & 0x7f;
        r = (a32 >> (b32 & 31)) & (width >= 32 ? ~0u : (1u << width) - 1);
        break;
    }
    case 384: r = CompareSigned(inst.GetCondition(), Signed(a, 32), Signed(b, 32)) ? c : d; break;
    case 386: r = CompareUnsigned(inst.GetCondition(), a32, b32) ? c : d; break;
    case 276: {
        // Destinations: new quotient, new remainder, difference, quotient bit.
        const uint32_t rem = b32, divisor = static_cast<uint32_t>(c);
        const bool fits = rem >= divisor;
        Write(inst.GetDst(1), fits ? rem - divisor : rem);
        Write(inst.GetDst(2), rem - divisor);
        Write(inst.GetDst(3), fits ? 1 : 0);
        r = a32 + (fits ? 1 : 0);
        break;
    }
    case 400: r = SignedQuotient(a32, b32, false); break;
    case 441: r = SignedQuotient(a32, b32, true); break;
    case 402: r = b32 == 0 ? 0xffffffffu : a32 / b32; break;
    case 442: r = b32 == 0 ? 0xffffffffu : a32 % b32; break;
    case 407: r = ScanLow(a32); break;
    case 408: r = ScanLow64(a); break;
    case 359:
        for (int bit = 0; bit < 32; ++bit)
            if ((a32 >> bit) & 1u) r |= uint64_t{3} << (2 * bit);
        break;
    case 461: r = ~a32; break;
    case 410: r = ScanHigh(a32); break;
    case 414: {
        // Only the identification register has bits the test can give.
        if ((a32 & 0x3Fu) != SCTargetInfo::kHwIdRegister) {
            error_ = "hardware register other than the id";
            return false;
        }
        const uint32_t width = ((a32 >> 11) & 31u) + 1, offset = (a32 >> 6) & 31u;
        r = (hardwareId_ >> offset) & (width >= 32 ? ~0u : (1u << width) - 1);
        break;
    }
    // The float mode's writes: every float operation here keeps denormals
    // and rounds to the nearest, whatever the mode.
    case 481:
    case 482:
        // What a later instruction that waits for the write reads.
        Write(dst, b32);
        return true;
    // A message to the hardware and a sleep change no value; the wave
    // evaluator records the messages.
    case 478:
    case 490: return true;
    case 427:
    case 428:
    case 429:
    case 430: r = static_cast<uint32_t>((a32 << (inst.opcode - 426)) + b32); break;
    case 431: r = a32 << (b & 31); break;
    case 432: r = a << (b & 63); break;
    case 433: r = a32 >> (b & 31); break;
    case 434: r = a >> (b & 63); break;
    case 435: r = static_cast<uint64_t>(std::max(Signed(a, 32), Signed(b, 32))); break;
    case 436: r = std::max(a32, b32); break;
    case 439: r = static_cast<uint32_t>(std::min(Signed(a, 32), Signed(b, 32))); break;
    case 440: r = std::min(a32, b32); break;
    case 467: r = a32 | b32; break;
    case 447:
    case 448: r = a; break;
    case 451: r = (static_cast<uint64_t>(a32) * b32) >> 32; break;
    case 452: r = a32 * b32; break;
    case 453: r = a * b; break;
    case 492:
    case 493: r = a - b; break;
    case 505: r = a ^ b; break;
    case 60: r = a & b; break;
    case 61: r = a & ~b; break;
    case 63: r = a; break;
    case 64: r = ~(a & b); break;
    case 65: r = ~(a | b); break;
    case 66: r = ~a; break;
    case 67: r = a | b; break;
    case 68: r = a | ~b; break;
    case 69: r = ~(a ^ b); break;
    case 70: r = a ^ b; break;
    case 553: r = a & b; break;
    case 849: r = ~a; break;
    case 592:
    case 604: r = CompareSigned(inst.GetCondition(), Signed(a, 32), Signed(b, 32)) ? 1 : 0; break;
    case 595:
    case 607: r = CompareUnsigned(inst.GetCondition(), a32, b32) ? 1 : 0; break;
    case 390: r = CompareSigned(inst.GetCondition(), Signed(a, 32), Signed(b, 32)) ? 1 : 0; break;
    case 391: r = CompareUnsigned(inst.GetCondition(), a32, b32) ? 1 : 0; break;
    case 392: r = CompareUnsigned(inst.GetCondition(), a, b) ? 1 : 0; break;
    case 593:
    case 605: r = CompareSigned(inst.GetCondition(), Signed(a, 64), Signed(b, 64)) ? 1 : 0; break;
    case 596:
    case 608: r = CompareUnsigned(inst.GetCondition(), a, b) ? 1 : 0; break;
    case 602:
        r = CompareFloat(inst.GetCondition(), std::bit_cast<double>(Mod64(inst, 0, a)),
                         std::bit_cast<double>(Mod64(inst, 1, b)))
                ? 1
                : 0;
        break;
    case 698: r = Bits(std::floor(Float(Mod(inst, 0, a)))); break;
    case 541:
        r = std::bit_cast<uint64_t>(std::bit_cast<double>(Mod64(inst, 0, a)) +
                                    std::bit_cast<double>(Mod64(inst, 1, b)));
        break;
    case 699: r = std::bit_cast<uint64_t>(std::floor(std::bit_cast<double>(Mod64(inst, 0, a)))); break;
    case 706:
    case 711: r = std::bit_cast<uint64_t>(Fract64(std::bit_cast<double>(Mod64(inst, 0, a)))); break;
    case 704: r = Fract16(Mod16(inst, 0, a)); break;
    case 597: r = (FloatClass16(Mod16(inst, 0, a)) & b) != 0 ? 1 : 0; break;
    case 599: r = (FloatClass64(Mod64(inst, 0, a)) & b) != 0 ? 1 : 0; break;
    case 707: {
        const uint32_t x = Mod16(inst, 0, a);
        r = (FloatClass16(x) & SignedZeroClasses(inst)) != 0 ? (x & 0x8000u) : Fract16(x);
        break;
    }
    case 708: {
        const uint32_t x = Mod(inst, 0, a);
        const float f = Float(x) - std::floor(Float(x));
        r = (FloatClass(x) & SignedZeroClasses(inst)) != 0 ? (x & 0x80000000u)
                                                           : Bits(std::isnan(f) ? f : std::fmin(f, Float(0x3f7fffffu)));
        break;
    }
    case 709: {
        const uint64_t x = Mod64(inst, 0, a);
        r = (FloatClass64(x) & SignedZeroClasses(inst)) != 0
                ? (x & (1ull << 63))
                : std::bit_cast<uint64_t>(Fract64(std::bit_cast<double>(x)));
        break;
    }
    case 932: r = std::bit_cast<uint64_t>(1.0 / std::sqrt(std::bit_cast<double>(Mod64(inst, 0, a)))); break;
    // The 64-bit divisions as the 32-bit ones define them: a zero divisor
    // gives all ones (unsigned) or saturates by the dividend's sign, the one
    // overflowing quotient saturates.
    case 679: r = b32 == 0 ? 0xffffffffu : a32 / b32; break;
    case 818: r = b32 == 0 ? 0xffffffffu : a32 % b32; break;
    case 670:
    case 815: {
        const int32_t x = static_cast<int32_t>(a32), y = static_cast<int32_t>(b32);
        if (y == 0)
            r = x < 0 ? 0x80000000u : 0x7fffffffu;
        else if (y == -1)
            r = inst.opcode == 815 ? 0 : (x == INT32_MIN ? 0x7fffffffu : static_cast<uint32_t>(-x));
        else
            r = static_cast<uint32_t>(inst.opcode == 815 ? x % y : x / y);
        break;
    }
    case 674: r = a32 <= 1 ? 0xffffffffu : static_cast<uint32_t>((1ull << 32) / a32); break;
    case 403:
    case 680:
    case 819: r = b == 0 ? ~0ull : (inst.opcode == 819 ? a % b : a / b); break;
    case 401:
    case 671:
    case 816: {
        // The most negative value by -1 wraps to itself (remainder 0).
        const int64_t x = static_cast<int64_t>(a), y = static_cast<int64_t>(b);
        if (y == 0)
            r = x < 0 ? 1ull << 63 : ~0ull >> 1;
        else if (y == -1)
            r = inst.opcode == 816 ? 0 : 0 - a;
        else
            r = static_cast<uint64_t>(inst.opcode == 816 ? x % y : x / y);
        break;
    }
    case 951: r = std::bit_cast<uint64_t>(std::sqrt(std::bit_cast<double>(Mod64(inst, 0, a)))); break;
    case 702:
        r = std::bit_cast<uint64_t>(std::fma(std::bit_cast<double>(Mod64(inst, 0, a)),
                                             std::bit_cast<double>(Mod64(inst, 1, b)),
                                             std::bit_cast<double>(Mod64(inst, 2, c))));
        break;
    case 929: {
        const uint64_t x = Mod64(inst, 0, a);
        if (x == 0)
            r = 0x7f7fffffffffffffull;
        else if (x == 1ull << 63)
            r = 0xff7fffffffffffffull;
        else
            r = std::bit_cast<uint64_t>(1.0 / std::sqrt(std::bit_cast<double>(x)));
        break;
    }
    case 833:
        r = std::bit_cast<uint64_t>(std::bit_cast<double>(Mod64(inst, 0, a)) *
                                    std::bit_cast<double>(Mod64(inst, 1, b)));
        break;
    case 729:
        r = std::bit_cast<uint64_t>(std::ldexp(std::bit_cast<double>(Mod64(inst, 0, a)), static_cast<int32_t>(b32)));
        break;
    case 625: r = Bits(static_cast<float>(std::bit_cast<double>(Mod64(inst, 0, a)))); break;
    case 632: r = std::bit_cast<uint64_t>(static_cast<double>(Float(Mod(inst, 0, a)))); break;
    case 785:
    case 808:
        r = std::bit_cast<uint64_t>(MinMax64(std::bit_cast<double>(Mod64(inst, 0, a)),
                                             std::bit_cast<double>(Mod64(inst, 1, b)), inst.opcode == 785));
        break;
    case 581: r = Bits(std::ceil(Float(Mod(inst, 0, a)))); break;
    case 972: r = Bits(std::trunc(Float(Mod(inst, 0, a)))); break;
    // Ties to even whatever the rounding mode; -0.4 gives -0.
    case 926: r = Bits(std::nearbyint(Float(Mod(inst, 0, a)))); break;
    case 948: r = Bits(std::sqrt(Float(Mod(inst, 0, a)))); break;
    // The hardware's sine and cosine take their angle in whole turns.
    case 613: r = Bits(std::cos(Float(Mod(inst, 0, a)) * kTurn)); break;
    case 615: r = Bits(std::cos(Float(Mod(inst, 0, a)))); break;
    case 611: r = Bits(std::cosh(Float(Mod(inst, 0, a)))); break;
    case 942: r = Bits(std::sinh(Float(Mod(inst, 0, a)))); break;
    case 969: r = Bits(std::tanh(Float(Mod(inst, 0, a)))); break;
    case 946: r = Bits(std::sin(Float(Mod(inst, 0, a)))); break;
    case 944: r = Bits(std::sin(Float(Mod(inst, 0, a)) * kTurn)); break;
    case 950: r = Bits(std::sqrt(Float(Mod(inst, 0, a)))); break;
    case 701: r = Bits(std::fma(Float(Mod(inst, 0, a)), Float(Mod(inst, 1, b)), Float(Mod(inst, 2, c)))); break;
    case 676: {
        bool rescale = false;
        r = Bits(DivScale(Float(Mod(inst, 0, a)), Float(Mod(inst, 1, b)), Float(Mod(inst, 2, c)),
                          Mod(inst, 0, a) == Mod(inst, 1, b), &rescale));
        if (inst.GetDstCount() > 1 && inst.GetDst(1) != nullptr) Write(inst.GetDst(1), rescale ? 1 : 0);
        break;
    }
    case 667:
        r = Bits(DivFmas(Float(Mod(inst, 0, a)), Float(Mod(inst, 1, b)), Float(Mod(inst, 2, c)), (d & 1) != 0));
        break;
    case 728: r = Bits(std::ldexp(Float(Mod(inst, 0, a)), static_cast<int32_t>(static_cast<uint32_t>(b)))); break;
    case 686: r = Bits(std::exp2(Float(Mod(inst, 0, a)))); break;
    case 626: r = Bits(static_cast<float>(static_cast<int32_t>(a32))); break;
    // Half precision in the low 16 bits, rounded to nearest even.
    case 621: r = std::bit_cast<uint16_t>(static_cast<_Float16>(Float(Mod(inst, 0, a)))); break;
    case 624: r = Bits(static_cast<float>(std::bit_cast<_Float16>(static_cast<uint16_t>(a32)))); break;
    case 627: r = Bits(static_cast<float>(a32)); break;
    case 639: r = FloatToInt(Float(Mod(inst, 0, a)), true); break;
    case 655: r = FloatToInt(Float(Mod(inst, 0, a)), false); break;
    // The legacy forms: source 0 only where the compare holds, so a NaN
    // either side gives source 1.
    case 788: r = Float(Mod(inst, 0, a)) >= Float(Mod(inst, 1, b)) ? Mod(inst, 0, a) : Mod(inst, 1, b); break;
    case 811: r = Float(Mod(inst, 1, b)) > Float(Mod(inst, 0, a)) ? Mod(inst, 0, a) : Mod(inst, 1, b); break;
    case 784: r = Bits(MinMax(Float(Mod(inst, 0, a)), Float(Mod(inst, 1, b)), true)); break;
    case 807: r = Bits(MinMax(Float(Mod(inst, 0, a)), Float(Mod(inst, 1, b)), false)); break;
    case 787: r = static_cast<uint32_t>(std::max(Signed(a, 32), Signed(b, 32))); break;
    case 810: r = static_cast<uint32_t>(std::min(Signed(a, 32), Signed(b, 32))); break;
    case 790: r = std::max(a32, b32); break;
    case 813: r = std::min(a32, b32); break;
    case 851: r = a | b; break;
    case 998: r = a ^ b; break;
    case 609: r = (c & 1) ? b : a; break;
    case 689: r = ScanHighSigned(static_cast<uint32_t>(a)); break;
    case 692: r = ScanHigh(static_cast<uint32_t>(a)); break;
    case 695: r = ScanLow(static_cast<uint32_t>(a)); break;
    case 694: r = ScanLow(static_cast<uint32_t>(a & 0xffff)) & 0xffff; break;
    case 691: r = ScanHigh(static_cast<uint32_t>((a & 0xffff) << 16)) & 0xffff; break;
    case 688:
        r = (Signed(a, 16) == 0 || Signed(a, 16) == -1) ? 0xffff : ScanHighSigned(static_cast<uint32_t>(a << 16));
        break;
    case 696: r = ScanLow64(a); break;
    case 693: r = ScanHigh64(a); break;
    case 690: r = ScanHighSigned64(a); break;
    case 556: r = static_cast<uint64_t>(Signed(b, 32) >> (a & 31)); break;
    case 559: r = static_cast<uint64_t>(Signed(a, 32) >> (b & 31)); break;
    case 737: r = b << (a & 31); break;
    case 741: r = a << (b & 31); break;
    case 738: r = b << (a & 63); break;
    case 742: r = a << (b & 63); break;
    case 749: r = a >> (b & 63); break;
    case 746: r = b >> (a & 63); break;
    case 560: r = static_cast<uint64_t>(static_cast<int64_t>(a) >> (b & 63)); break;
    case 557: r = static_cast<uint64_t>(static_cast<int64_t>(b) >> (a & 63)); break;
    case 342: r = static_cast<uint64_t>(static_cast<int64_t>(a) >> (b & 63)); break;
    case 754:
    case 756: r = Bits(Float(Mod(inst, 0, a)) * Float(Mod(inst, 1, b)) + Float(Mod(inst, 2, c))); break;
    // A single lane: the first active lane is this one.
    case 922: r = a & 0xffffffffu; break;
    case 745: r = (b & 0xffffffff) >> (a & 31); break;
    case 748: r = (a & 0xffffffff) >> (b & 31); break;
    case 760: r = static_cast<uint64_t>(Signed(a, 16) * Signed(b, 16) + Signed(c, 16)); break;
    case 772: r = (a & 0xffff) * (b & 0xffff) + c; break;
    case 773: r = (a & 0xffffff) * (b & 0xffffff) + c; break;
    case 761: r = static_cast<uint64_t>(Signed(a, 24) * Signed(b, 24) + Signed(c, 32)); break;
    case 573: r = (a & b) | (~a & c); break;
    case 578: r = (a & 0xffffffff) < (b & 0xffffffff) ? 1 : 0; break;
    case 579: r = ((a & 0xffffffff) + (b & 0xffffffff)) >> 32; break;
    case 964:
    case 965: r = (a - b) & 0xffffffff; break;
    case 584:
        r = CompareFloat(inst.GetCondition(), Float(Mod(inst, 0, a)), Float(Mod(inst, 1, b))) ? s[3] : s[2];
        break;
    case 567: r = static_cast<uint32_t>(std::popcount(a32) + b32); break;
    case 568: r = static_cast<uint64_t>(std::popcount(a32 & 0xffffu)); break;
    case 569: r = static_cast<uint64_t>(std::popcount(a32)); break;
    case 570: r = static_cast<uint64_t>(std::popcount(a)); break;
    case 575: r = Reverse32(a32 & 0xffffu) >> 16; break;
    case 576: r = Reverse32(a32); break;
    case 577: r = static_cast<uint64_t>(Reverse32(a32)) << 32 | Reverse32(static_cast<uint32_t>(a >> 32)); break;
    case 571:
    case 572: {
        // Bit-field extract: `c` bits from bit `b`, sign-extended for 571.
        const uint32_t width = static_cast<uint32_t>(c) & 31u;
        const uint64_t field = width == 0 ? 0 : (a32 >> (b32 & 31u)) & ((1ull << width) - 1);
        r = inst.opcode == 571 && width != 0
                ? static_cast<uint64_t>(Signed(field, static_cast<int>(width))) & 0xffffffffu
                : field;
        break;
    }
    // A move applies its source's absolute value and negation to the sign
    // bit of its width, as the three-operand form does.
    case 824: r = Mod(inst, 0, a); break;
    case 825: {
        r = a;
        const SCInstVectorAlu* alu = inst.AsVectorAlu();
        if (alu != nullptr && (alu->absMask & 1u)) r &= ~(uint64_t{1} << 63);
        if (alu != nullptr && (alu->negMask & 1u)) r ^= uint64_t{1} << 63;
        break;
    }
    case 836: r = ((a & 0xffffffff) * (b & 0xffffffff)) >> 32; break;
    case 574: r = (a32 & 31) == 0 ? 0 : (((uint64_t{1} << (a32 & 31)) - 1) << (b32 & 31)) & 0xffffffffu; break;
    case 834: r = static_cast<uint64_t>(Signed(a, 32) * Signed(b, 32)) >> 32 & 0xffffffffu; break;
    case 835: r = static_cast<uint64_t>(Signed(a, 24) * Signed(b, 24)) >> 32 & 0xffffffffu; break;
    case 837: r = ((a & 0xffffff) * (b & 0xffffff)) >> 32; break;
    case 778:
    case 801: {
        const float x = Float(Mod(inst, 0, a)), y = Float(Mod(inst, 1, b)), z = Float(Mod(inst, 2, c));
        r = Bits(MinMax3(x, y, z, inst.opcode == 778));
        break;
    }
    case 780: r = static_cast<uint32_t>(std::max({Signed(a, 32), Signed(b, 32), Signed(c, 32)})); break;
    case 803: r = static_cast<uint32_t>(std::min({Signed(a, 32), Signed(b, 32), Signed(c, 32)})); break;
    case 782: r = std::max({a32, b32, static_cast<uint32_t>(c)}); break;
    case 805: r = std::min({a32, b32, static_cast<uint32_t>(c)}); break;
    case 547:
    case 548: {
        const uint64_t pair = (a & 0xffffffff) << 32 | (b & 0xffffffff);
        r = (pair >> (inst.opcode == 547 ? (c & 31) : 8 * (c & 3))) & 0xffffffffu;
        break;
    }
    case 628:
    case 629:
    case 630:
    case 631: r = Bits(static_cast<float>((a32 >> (8 * (inst.opcode - 628))) & 0xffu)); break;
    case 730:
        for (int k = 0; k < 4; ++k) {
            const uint32_t x = (a32 >> (8 * k)) & 0xff, y = (b32 >> (8 * k)) & 0xff, bit = (c >> (8 * k)) & 1;
            r |= static_cast<uint64_t>(((x + y + bit) >> 1) & 0xff) << (8 * k);
        }
        break;
    case 937: r = SumAbsDiff(a32, b32, static_cast<uint32_t>(c), 8, 0); break;
    case 934: r = SumAbsDiff(a32, b32, static_cast<uint32_t>(c), 8, 16); break;
    case 935: r = SumAbsDiff(a32, b32, static_cast<uint32_t>(c), 16, 0); break;
    case 936: r = SumAbsDiff(a32, b32, static_cast<uint32_t>(c), 32, 0); break;
    case 647:
    case 649: {
        const bool isSigned = inst.opcode == 647;
        r = Norm16(Float(Mod(inst, 0, a)), isSigned) | Norm16(Float(Mod(inst, 1, b)), isSigned) << 16;
        break;
    }
    case 650: r = HalfTowardZero(Float(Mod(inst, 0, a))) | HalfTowardZero(Float(Mod(inst, 1, b))) << 16; break;
    case 651:
    case 652: {
        const bool isSigned = inst.opcode == 651;
        r = Saturate16(a32, isSigned) | Saturate16(b32, isSigned) << 16;
        break;
    }
    case 838:
    case 845: r = (a & 0xffff) * (b & 0xffff); break;
    case 839: r = static_cast<uint64_t>(Signed(a, 24) * Signed(b, 24)); break;
    case 846: r = (a & 0xffffff) * (b & 0xffffff); break;
    case 844: r = a * b; break;
    case 847: r = a * b; break;
    case 764: r = static_cast<uint64_t>(Signed(a, 32) * Signed(b, 32)) + c; break;
    case 776: r = (a & 0xffffffff) * (b & 0xffffffff) + c; break;
    default: return false;
    }
    // A float output modifier scales the single result by 2^omod.
    if (const SCInstVectorAlu* alu = inst.AsVectorAlu(); alu != nullptr && alu->omod != 0 && dst->size == 4)
        r = Bits(std::ldexp(Float(static_cast<uint32_t>(r)), alu->omod));
    if (inst.flags & 0x40000000u) {
        // A 16-bit part write keeps the other bits from its last source.
        uint64_t keep = 0;
        if (!Read(inst, inst.SrcSlotCount() - 1, keep)) return false;
        const int offset = static_cast<int>((inst.flags >> 27) & 3u);
        r = (keep & ~(0xffffull << (8 * offset))) | ((r & 0xffff) << (8 * offset));
    }
    Write(dst, r);
    return true;
}

// A constant buffer's descriptor (interface kind 5) and the loads through
// it, into four-component values: the scalar load of 16 bytes at a fixed
// offset, and the typed loads of 1-4 dwords (516-519) at the byte offset
// that component x of source 0 gives (the buffer's format is 32-bit
// dwords).
bool SCEvaluator::RunConstantRead(const SCInst& inst, const void* key, uint32_t mask) {
    const bool typed = inst.opcode >= 516 && inst.opcode <= 519;
    uint64_t a = 0, b = 0;
    if (typed) {
        component_ = 0;
        const bool ok = Read(inst, 0, a) && Read(inst, 1, b);
        component_ = -1;
        if (!ok) return false;
        if (const SCInstMemBuf* buffer = dynamic_cast<const SCInstMemBuf*>(&inst); buffer && buffer->offen)
            b += buffer->offset;
        else {
            error_ = "typed load without a byte offset";
            return false;
        }
    } else if (!Read(inst, 1, a) || !Read(inst, 2, b)) {
        return false;
    }
    const uint32_t dwords = typed ? inst.opcode - 515 : 4;
    std::array<uint32_t, 4> loaded = {};
    if (inst.opcode == 280) {
        uint64_t kind = 0;
        if (!Read(inst, 0, kind)) return false;
        if (kind != 5 || b != 0) {
            error_ = "interface read of kind " + std::to_string(kind) + " with an index";
            return false;
        }
        descriptors_[key] = static_cast<uint32_t>(a);
    } else {
        uint32_t buffer;
        if (!DescriptorBuffer(inst.GetSrcOperand(typed ? 2 : 0), buffer)) return false;
        const uint64_t offset = (a + b) & 0xFFFFFFFFu;
        if (offset % 4 != 0) {
            error_ = "buffer load at an unaligned offset";
            return false;
        }
        for (uint64_t c = 0; c < dwords; ++c) loaded[c] = LoadDword(buffer, offset + 4 * c);
    }
    const SCOperand* dst = inst.GetDst(0);
    if (dst->kind != OPERAND_VALUE_REF) {
        // A register takes the loaded dwords in order (bytes 8 to 15 above).
        values_[dst] = loaded[0] | static_cast<uint64_t>(loaded[1]) << 32;
        high_[dst] = loaded[2] | static_cast<uint64_t>(loaded[3]) << 32;
        StoreDwords(dst, values_[dst], high_[dst]);
        return true;
    }
    auto& vector = vectors_[key];
    for (int c = 0; c < 4; ++c) {
        if ((mask >> (8 * c) & 0xFFu) != 'w') continue;
        vector[c] = loaded[c];
        written_[key] |= static_cast<uint8_t>(1u << c);
    }
    return true;
}

bool SCEvaluator::RunInst(const SCInst& inst) {
    const SCOperand* dst = inst.GetDstCount() > 0 ? inst.GetDst(0) : nullptr;
    if (dst == nullptr || dst->kind != OPERAND_VALUE_REF) return Exec(inst);
    const void* key = reinterpret_cast<const void*>(dst->payload);
    const uint32_t mask = static_cast<uint32_t>(dst->number);
    if (inst.opcode == 280 || inst.opcode == 371 || (inst.opcode >= 516 && inst.opcode <= 519))
        return RunConstantRead(inst, key, mask);
    uint8_t computed = 0;
    for (int c = 0; c < 4; ++c) {
        if ((mask >> (8 * c) & 0xFFu) != 'w') continue;
        component_ = c;
        bool ok = true;
        if (inst.opcode == 307) {
            // A combine of four dwords into the components.
            uint64_t v = 0;
            const int saved = component_;
            component_ = -1;
            ok = static_cast<uint32_t>(c) < inst.SrcSlotCount() && Read(inst, static_cast<uint32_t>(c), v);
            component_ = saved;
            pending_[c] = static_cast<uint32_t>(v);
        } else if (inst.opcode == 616) {
            // The cube face of the direction in the source's z, w and x:
            // t, s, twice the major axis, the face id.
            uint64_t x = 0, y = 0, z = 0;
            component_ = 2;
            ok = Read(inst, 0, x);
            component_ = 3;
            ok = ok && Read(inst, 0, y);
            component_ = 0;
            ok = ok && Read(inst, 0, z);
            component_ = c;
            const CubeFace f = CubeFaceOf(Float(x), Float(y), Float(z));
            const float results[4] = {f.t, f.s, f.major, f.id};
            pending_[c] = static_cast<uint32_t>(Bits(results[c]));
        } else {
            ok = Exec(inst);
        }
        if (!ok) {
            component_ = -1;
            return false;
        }
        // A compare's lane-mask bit becomes the value's all ones or zero.
        if (inst.IsCompare()) pending_[c] = pending_[c] ? 0xFFFFFFFFu : 0u;
        const SCInstVectorAlu* alu = inst.AsVectorAlu();
        if (alu != nullptr && alu->Clamp()) {
            // Saturation: [0, 1], NaN to 0.
            const float f = Float(pending_[c]);
            pending_[c] = static_cast<uint32_t>(Bits(f > 0.0f ? std::min(f, 1.0f) : 0.0f));
        }
        computed |= static_cast<uint8_t>(1u << c);
    }
    component_ = -1;
    // Every component reads the sources as they were before the instruction.
    auto& vector = vectors_[key];
    for (int c = 0; c < 4; ++c)
        if (computed >> c & 1u) vector[c] = pending_[c];
    written_[key] |= computed;
    return true;
}

bool SCEvaluator::Run(SCCFG& cfg) {
    // From the first block along the edges the branches choose; a phi reads
    // the source of the predecessor the walk came from.
    SCBlock* from = nullptr;
    SCBlock* block = cfg.FirstBlock();
    // The calls under way, innermost last: a kept call runs its body, whose
    // entry pseudo receives the call's inputs; the body's exit goes back to
    // the block after the call, whose results are what the exit pseudo
    // reads.
    std::vector<const SCInst*> calls;
    const SCInst* results = nullptr;
    for (int steps = 0; block != nullptr; ++steps) {
        if (steps > 100000) {
            error_ = "no end after 100000 blocks";
            return false;
        }
        uint32_t pred = 0;
        while (pred < block->PredecessorCount() && block->Predecessor(pred) != from) ++pred;
        std::map<const SCOperand*, std::pair<uint64_t, uint64_t>> phiValues;
        SCInst* inst = block->FirstInst();
        for (; inst != nullptr && inst->IsPhi(); inst = inst->NextInBlock()) {
            uint64_t v;
            if (from == nullptr || pred >= inst->SrcSlotCount()) {
                error_ = "phi without a source for its predecessor";
                return false;
            }
            if (!Read(*inst, pred, v)) return false;
            auto high = high_.find(inst->GetSrcOperand(pred));
            phiValues[inst->GetDst(0)] = {v, high != high_.end() ? high->second : 0};
        }
        for (const auto& [op, v] : phiValues) {
            Write(op, v.first);
            if (op->size > 8) high_[op] = v.second;
        }
        bool taken = true;
        SCBlock* callee = nullptr;
        for (; inst != nullptr; inst = inst->NextInBlock()) {
            if (inst->opcode == SCOpCallBlock && inst->GetSrcOperand(0) != nullptr &&
                inst->GetSrcOperand(0)->Block() != nullptr) {
                callee = inst->GetSrcOperand(0)->Block();
                for (SCInst* in = callee->FirstInst(); in != nullptr; in = in->NextInBlock()) {
                    if (in->opcode != kOpSubroutineInputs) continue;
                    for (uint32_t i = 0; i < in->GetDstCount() && kFirstCallInput + i < inst->SrcSlotCount(); ++i)
                        if (!CopyWhole(*inst, kFirstCallInput + i, in->GetDst(i))) return false;
                }
                calls.push_back(inst);
                break;
            }
            if (inst->opcode == kOpSubroutineResults) {
                results = inst;
                continue;
            }
            if (inst->opcode == kOpSubroutineInputs || inst->opcode == kOpReturnAddress) continue;
            // An if on a lane's condition: the then-arm first.
            if (inst->opcode == 283 || inst->opcode == 284) {
                uint64_t v;
                if (!Read(*inst, 0, v)) return false;
                taken = (v != 0) == (inst->opcode == 284);
                continue;
            }
            // A uniform compare-and-branch: signed (289, 290 of 64 bits) or unsigned (291).
            if (inst->opcode >= 289 && inst->opcode <= 291) {
                uint64_t l, r;
                if (!Read(*inst, 0, l) || !Read(*inst, 1, r)) return false;
                const int bits = inst->opcode == 290 ? 64 : 32;
                taken = inst->opcode == 291 ? CompareUnsigned(inst->GetCondition(), l, r)
                                            : CompareSigned(inst->GetCondition(), Signed(l, bits), Signed(r, bits));
                continue;
            }
            // A kill of this lane (300 where its condition is zero, 299
            // where not) discards it: nothing it sent counts and it runs no
            // further. Kept, it goes on; the kill state it writes is the
            // wave's.
            if (inst->opcode == 299 || inst->opcode == 300) {
                uint64_t v;
                if (!Read(*inst, 0, v)) return false;
                if ((v != 0) == (inst->opcode == 299)) {
                    exports_.clear();
                    killed_ = true;
                    return true;
                }
                continue;
            }
            // The kill state's first definition.
            if (inst->opcode == 297 && inst->GetDstCount() > 0 && inst->GetDst(0)->kind == OPERAND_KIND_29) continue;
            // An entry definition of an input register: the register holds
            // the input already, as the test set it (scalar inputs, which no
            // test sets, read as 0); so does the flat scratch pair.
            if ((inst->opcode == 297 || inst->opcode == 320) && inst->GetDstCount() > 0 &&
                (inst->GetDst(0)->kind == OPERAND_VECTOR_REG || inst->GetDst(0)->kind == OPERAND_SCALAR_REG ||
                 inst->GetDst(0)->kind == OPERAND_FLAT_SCRATCH))
                continue;
            // An entry definition of a value the test gave (the wave's
            // scratch offset, a stack register handed over).
            if (inst->opcode == 297 && inst->GetDstCount() > 0 && values_.count(inst->GetDst(0)) != 0) continue;
            if (!Exec(*inst)) return false;
        }
        if (callee != nullptr) {
            from = nullptr;
            block = callee;
            continue;
        }
        from = block;
        if (block->SuccessorCount() == 0 && !calls.empty()) {
            const SCInst* call = calls.back();
            calls.pop_back();
            for (uint32_t i = 0;
                 results != nullptr && i < results->SrcSlotCount() && kFirstCallResult + i < call->GetDstCount(); ++i)
                if (!CopyWhole(*results, i, call->GetDst(kFirstCallResult + i))) return false;
            results = nullptr;
            from = call->block;
            block = from->Successor(0);
            continue;
        }
        if (block->SuccessorCount() == 0) break;
        block = block->Successor(taken || block->SuccessorCount() < 2 ? 0 : 1);
    }
    return true;
}

} // namespace sc
