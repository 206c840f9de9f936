// Direct path: the source modifiers of a 64-bit integer compare. The IL
// negates a pair source as the 64-bit integer it holds and takes its
// absolute value likewise; the compares' own modifier bits would flip the
// sign bit alone, as for a double. So a modified pair source becomes a
// value of its own first:
//
//   s = v_ashr_i64 x, 63        all ones where x is negative  (absolute value)
//   t = x ^ s                   each dword
//   a = t - s                   64-bit
//   n = 0 - a                   64-bit                         (negate, after it)
#include "ExpansionInfo.h"

#include "ir/SCOpcodeMeaning.h"

namespace sc {

namespace {

constexpr uint32_t kShiftRight64 = 560, kXor = 998, kSubtract64 = 960;
// The pair's two components written, x and y.
constexpr uint64_t kWritePair = 0x44447777u;
// Read back as the pair in every position (x y x y), for whichever
// components the compare writes.
constexpr uint64_t kPairEverywhere = 0x01000100u;

} // namespace

bool ExpansionInfo::IsInteger64Compare(uint32_t machineOpcode) { return machineOpcode == 605 || machineOpcode == 608; }

ExpansionInfo::Source ExpansionInfo::Integer64WithModifiers(const Source& source) {
    if (!source.negate && !source.absolute) return source;
    for (uint32_t opcode : {kShiftRight64, kXor, kSubtract64})
        if (!FindOpcodeMeaning(opcode)) NotSupported();
    Source value = source;
    value.negate = false;
    value.absolute = false;
    const auto step = [&](uint32_t opcode, const Source& a, const Source& b) {
        VRegInfo* result = NewTempValue();
        const Source sources[2] = {a, b};
        EmitMachineOpcode(opcode, -1, result, kWritePair, sources, 2, false);
        return ValueSource(result, kPairEverywhere);
    };
    if (source.absolute) {
        const Source sign = step(kShiftRight64, value, Immediate(63));
        value = step(kSubtract64, step(kXor, value, sign), sign);
    }
    if (source.negate) value = step(kSubtract64, Immediate(0), value);
    return value;
}

} // namespace sc
