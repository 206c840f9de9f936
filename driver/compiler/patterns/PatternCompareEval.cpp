#include "PatternCompareEval.h"

#include "DenormModes.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCOpcodeInfo.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace sc {
namespace patterns {

namespace {

enum class Kind { kNone, kSigned, kUnsigned, kFloat };

struct CompareType {
    Kind kind;
    int bits;
};

CompareType TypeOf(uint32_t opcode) {
    switch (opcode) {
    case 603: return {Kind::kSigned, 16};
    case 384:
    case 390:
    case 604: return {Kind::kSigned, 32};
    case 605: return {Kind::kSigned, 64};
    case 606: return {Kind::kUnsigned, 16};
    case 386:
    case 391:
    case 607: return {Kind::kUnsigned, 32};
    case 608: return {Kind::kUnsigned, 64};
    case 600: return {Kind::kFloat, 16};
    case 601: return {Kind::kFloat, 32};
    case 602: return {Kind::kFloat, 64};
    default: return {Kind::kNone, 0};
    }
}

template <typename T> bool Relation(uint32_t code, T a, T b) {
    switch (code) {
    case 1: return a == b;
    case 2: return a != b;
    case 3: return a > b;
    case 4: return a >= b;
    case 5: return a < b;
    case 6: return a <= b;
    default: return false;
    }
}

// Codes 1-6 as the ordered (or, for 2, unordered-or-unequal) relations; 7
// ordered and unequal, 8-11 unordered or the negated relation, 12 unordered
// or equal.
bool FloatRelation(uint32_t code, double a, double b) {
    const bool unordered = std::isnan(a) || std::isnan(b);
    switch (code) {
    case 1: return !unordered && a == b;
    case 2: return unordered || a != b;
    case 3: return !unordered && a > b;
    case 4: return !unordered && a >= b;
    case 5: return !unordered && a < b;
    case 6: return !unordered && a <= b;
    case 7: return !unordered && a != b;
    case 8: return unordered || !(a > b);
    case 9: return unordered || !(a >= b);
    case 10: return unordered || !(a < b);
    case 11: return unordered || !(a <= b);
    case 12: return unordered || a == b;
    default: return false;
    }
}

// The operand as a double, after the denormal flush and NaN quieting.
double FloatValue(uint64_t bits, int width, bool flush, bool quiet) {
    switch (width) {
    case 16: {
        auto h = static_cast<uint16_t>(bits);
        if (flush && (h & 0x7C00u) == 0 && (h & 0x3FFu) != 0) h &= 0x8000u;
        if (quiet && (h & 0x7C00u) == 0x7C00u && (h & 0x3FFu) != 0) h |= 0x200u;
        // Decoded by hand rather than through a half type, which not every
        // compiler of the tree has for this target; every half is exact as
        // a double, and a NaN's payload plays no part in a comparison.
        const unsigned exponent = (h >> 10) & 0x1Fu;
        const unsigned fraction = h & 0x3FFu;
        double magnitude;
        if (exponent == 0x1Fu)
            magnitude = fraction ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
        else if (exponent == 0)
            magnitude = std::ldexp(static_cast<double>(fraction), -24);
        else
            magnitude = std::ldexp(static_cast<double>(fraction | 0x400u), static_cast<int>(exponent) - 25);
        return (h & 0x8000u) ? -magnitude : magnitude;
    }
    case 32: {
        auto w = static_cast<uint32_t>(bits);
        if (flush && (w & 0x7F800000u) == 0 && (w & 0x7FFFFFu) != 0) w &= 0x80000000u;
        if (quiet && (w & 0x7F800000u) == 0x7F800000u && (w & 0x7FFFFFu) != 0) w |= 0x400000u;
        float f;
        std::memcpy(&f, &w, sizeof f);
        return static_cast<double>(f);
    }
    default: {
        constexpr uint64_t kExponent = uint64_t{0x7FF} << 52, kMantissa = (uint64_t{1} << 52) - 1;
        if (flush && (bits & kExponent) == 0 && (bits & kMantissa) != 0) bits &= uint64_t{1} << 63;
        if (quiet && (bits & kExponent) == kExponent && (bits & kMantissa) != 0) bits |= uint64_t{1} << 51;
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    }
}

int64_t SignedOf(uint64_t v, int bits) {
    if (bits == 64) return static_cast<int64_t>(v);
    const uint64_t sign = uint64_t{1} << (bits - 1);
    const uint64_t low = v & ((uint64_t{1} << bits) - 1);
    return static_cast<int64_t>((low ^ sign) - sign);
}

uint64_t UnsignedOf(uint64_t v, int bits) { return bits == 64 ? v : v & ((uint64_t{1} << bits) - 1); }

} // namespace

uint32_t SwapCompareCondition(uint32_t code) {
    switch (code) {
    case 3: return 5;
    case 5: return 3;
    case 4: return 6;
    case 6: return 4;
    case 8: return 10;
    case 10: return 8;
    case 9: return 11;
    case 11: return 9;
    default: return code;
    }
}

uint32_t InverseCompareCondition(uint32_t opcode, uint32_t code) {
    // The opcode table does not type every float compare, so the families
    // the evaluator reads as float count as float as well.
    if (TypeOf(opcode).kind == Kind::kFloat || SCOpcodeInfo::Row(opcode).srcTypeClass == SCOpcodeInfo::TypeFloat) {
        // 1<->2, and each ordered relation 3-7 with its unordered negation 8-12.
        if (code == 1 || code == 2) return 3 - code;
        if (code >= 3 && code <= 7) return code + 5;
        if (code >= 8 && code <= 12) return code - 5;
        return code;
    }
    switch (code) {
    case 1: return 2;
    case 2: return 1;
    case 3: return 6;
    case 6: return 3;
    case 4: return 5;
    case 5: return 4;
    default: return code;
    }
}

uint32_t GetInverseCompareCondition(const SCInst& compare) {
    return InverseCompareCondition(compare.opcode, compare.GetCondition());
}

bool EvaluateCompareCode(uint32_t opcode, uint32_t code, uint64_t a, uint64_t b, bool flush, bool quiet) {
    const CompareType type = TypeOf(opcode);
    switch (type.kind) {
    case Kind::kSigned: return Relation(code, SignedOf(a, type.bits), SignedOf(b, type.bits));
    case Kind::kUnsigned: return Relation(code, UnsignedOf(a, type.bits), UnsignedOf(b, type.bits));
    case Kind::kFloat:
        return FloatRelation(code, FloatValue(a, type.bits, flush, quiet), FloatValue(b, type.bits, flush, quiet));
    case Kind::kNone: break;
    }
    return false;
}

// A signaling NaN made quiet compares as it did, so the shader's IEEE mode
// need not be read; only the denormal flush of the compare's float mode can
// change a result.
bool EvaluateCompare(const SCInst& compare, uint32_t code, uint64_t a, uint64_t b) {
    const SCInstVectorAlu* alu = compare.AsVectorAlu();
    const bool flush = TypeOf(compare.opcode).kind == Kind::kFloat && alu != nullptr &&
                       FloatModeFlushesInputDenormals(alu->denormMode);
    return EvaluateCompareCode(compare.opcode, code, a, b, flush, false);
}

uint32_t EvaluateCompareTruthTable(const SCInst& compare, uint64_t p, uint64_t q, uint64_t r, uint64_t s) {
    const uint32_t code = compare.GetCondition();
    return (EvaluateCompare(compare, code, p, r) ? 1u : 0u) | (EvaluateCompare(compare, code, p, s) ? 2u : 0u) |
           (EvaluateCompare(compare, code, q, r) ? 4u : 0u) | (EvaluateCompare(compare, code, q, s) ? 8u : 0u);
}

bool EvaluateComparePair(const SCInst& compare, uint64_t p, uint64_t q, uint64_t r) {
    const uint32_t code = compare.GetCondition();
    return !EvaluateCompare(compare, code, p, r) && EvaluateCompare(compare, code, q, r);
}

} // namespace patterns
} // namespace sc
