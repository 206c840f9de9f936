// Direct path: the half fused multiply-add (f16fma, and f16mad, which the IL
// fuses too), rounded once to a half on every generation. On the widened
// halves the product is exact (22 bits), but the single sum rounded again
// to a half can be rounded twice the wrong way (a sum just above a half's
// midpoint rounded down onto it, then to even). So the sum is made odd
// where it is inexact: its exact error (the two-sum below) says which
// neighbour of an even sum the exact value lies toward, and that odd
// neighbour rounds to the half the exact value does (a single has more
// than a half's bits plus two).
//
//   p = a * b                   exact
//   s = p + c                   rounded
//   e = (p - (s - (s - p))) + (c - (s - p))   s + e is p + c exactly
//   step = ((e ^ s) >> 31) | 1  +1 where the exact value is beyond s, else -1
//   s += step where e != 0, s is even and s is finite (integer add)
//   result = half of s
#include "ExpansionInfo.h"
#include "LaterClaims.h"
#include "MnemonicRows.h"

#include "frontend/IROpcodes.h"
#include "ir/SCOpcodeMeaning.h"

namespace sc {

namespace {

const struct { const char* mnemonic; } kFusedHalves[] = {{"f16fma"}, {"f16mad"}};

constexpr uint32_t kMul = 832, kAddFloat = 540, kSubFloat = 962, kMax = 784, kXor = 998, kShiftRight = 559, kOr = 851,
                   kAnd = 553, kAddInt = 543, kSingleToHalf = 621;
constexpr uint32_t kExponent = 0x7F800000u;

} // namespace

bool ClaimsHalfFusedMultiplyAdd(uint32_t ilOpcode) { return FindMnemonicRow<kFusedHalves>(ilOpcode) != nullptr; }

bool ExpansionInfo::ExpandHalfFusedMultiplyAdd(uint32_t ilOpcode) {
    if (!FindMnemonicRow<kFusedHalves>(ilOpcode)) return false;
    for (uint32_t opcode : {kMul, kAddFloat, kSubFloat, kMax, kXor, kShiftRight, kOr, kAnd, kAddInt, kSingleToHalf})
        if (!FindOpcodeMeaning(opcode)) NotSupported();
    const MachineOperands operands = ReadMachineOperands(3);
    const uint64_t mask = operands.destination.word;
    const auto step = [&](uint32_t opcode, std::initializer_list<Source> sources) {
        VRegInfo* value = NewTempValue();
        EmitMachineOpcode(opcode, -1, value, mask, sources.begin(), static_cast<uint32_t>(sources.size()), false);
        return ValueSource(value, 0x03020100u);
    };
    const auto holds = [&](int32_t compare, const Source& x, const Source& y) {
        VRegInfo* value = NewTempValue();
        const Source sources[2] = {x, y};
        EmitMachine(compare, value, mask, sources, 2, false);
        return ValueSource(value, 0x03020100u);
    };
    const Source a = WidenHalf(operands.sources[0], mask), b = WidenHalf(operands.sources[1], mask),
                 c = WidenHalf(operands.sources[2], mask);
    const Source p = step(kMul, {a, b});
    const Source s = step(kAddFloat, {p, c});
    const Source fromP = step(kSubFloat, {s, p});
    const Source pPart = step(kSubFloat, {p, step(kSubFloat, {s, fromP})});
    const Source cPart = step(kSubFloat, {c, fromP});
    const Source e = step(kAddFloat, {pPart, cPart});
    const Source toward = step(kOr, {step(kShiftRight, {step(kXor, {e, s}), Immediate(31)}), Immediate(1)});
    const Source inexact = holds(IrSetNE_Dx10, e, Immediate(0));
    const Source even = holds(IrSetEInt, step(kAnd, {s, Immediate(1)}), Immediate(0));
    const Source finite = holds(IrSetNEInt, step(kAnd, {s, Immediate(kExponent)}), Immediate(kExponent));
    const Source moves = step(kAnd, {step(kAnd, {inexact, even}), finite});
    Source odd = step(kAddInt, {s, step(kAnd, {toward, moves})});
    // Saturating the odd sum saturates the half it rounds to (0 and 1 are
    // both), NaN to 0.
    if (operands.destination.clamp) {
        VRegInfo* saturated = NewTempValue();
        const Source same[2] = {odd, odd};
        EmitMachineOpcode(kMax, -1, saturated, mask, same, 2, true);
        odd = ValueSource(saturated, 0x03020100u);
    }
    EmitMachineOpcode(kSingleToHalf, -1, operands.value, mask, &odd, 1, false);
    FinishMachineOperands(operands);
    return true;
}

} // namespace sc
