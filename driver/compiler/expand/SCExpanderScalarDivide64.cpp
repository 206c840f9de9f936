// The 64-bit divisions by a constant that need no division, vector and
// scalar: by 0 (all ones unsigned; signed, the largest value of the
// dividend's sign), by 1 (the dividend) and by a power of two (a shift; the
// signed forms first add the divisor less one to a negative dividend, so
// the shift truncates toward zero). Other divisors are declined, for the
// general 64-bit division to take.
#include "SCExpander.h"
#include "SCInst.h"
#include "SCInstBuilders.h"
#include "SCScalarSequence.h"

#include <bit>

namespace sc {

namespace {

constexpr uint32_t kCombine = 307, kScalarAdd64 = 331, kScalarAshr64 = 342, kScalarSelectSigned = 384;
constexpr uint32_t kScalarMove64 = 448, kScalarShr64 = 434;
constexpr uint32_t kAddCarryIn = 536, kAddCarryOut = 537, kAshr64 = 560, kCompareI64 = 605, kSelect = 609;
constexpr uint32_t kShr64 = 749, kMove64 = 825;

bool HasSignedResult(uint32_t opcode) { return opcode == 671 || opcode == 816 || opcode == 401; }

} // namespace

// The unsigned shortcuts of one form: the 64-bit move and the logical shift
// right, and the value of a zero divisor.
struct SCUnsignedShortcut64 {
    uint32_t move;
    uint32_t shift;
    uint64_t byZero;
    // The shift is offered to the running stage at once: a generation
    // without the value-first vector shift takes the count-first one.
    bool revisit;
};

bool SCExpander::ExpandUDiv64Shortcut(SCInst* inst, uint64_t divisor, const SCUnsignedShortcut64& form) {
    if (divisor == 0) {
        SCInst* all = Last(inst, form.move);
        all->SetSrcImmed64(0, form.byZero);
        return Complete(inst, all);
    }
    if (!std::has_single_bit(divisor)) return false;
    if (divisor == 1) {
        SCInst* move = Last(inst, form.move);
        move->CopySrcFrom(0, 0, inst, *compiler);
        return Complete(inst, move);
    }
    SCInst* shift = Last(inst, form.shift);
    shift->CopySrcFrom(0, 0, inst, *compiler);
    shift->SetSrcImmed(1, static_cast<uint32_t>(std::countr_zero(divisor)));
    if (form.revisit) {
        InsertBefore(inst, shift);
        shift->Accept(*this);
    }
    return Complete(inst, shift);
}

bool SCExpander::ExpandScalarUDiv64ByConstant(SCInst* inst, uint64_t divisor) {
    return ExpandUDiv64Shortcut(inst, divisor, {kScalarMove64, kScalarShr64, ~0ull, false});
}

bool SCExpander::ExpandUDiv64ByConstant(SCInst* inst, uint64_t divisor) {
    const uint64_t byZero = HasSignedResult(inst->opcode) ? 0x7fffffffffffffffull : ~0ull;
    return ExpandUDiv64Shortcut(inst, divisor, {kMove64, kShr64, byZero, true});
}

bool SCExpander::ExpandSDiv64ByConstant(SCInst* inst, int64_t divisor) {
    if (divisor == 0) {
        SCInst* negative = CompareBefore(inst, kCompareI64, kCondLess);
        negative->CopySrcFrom(0, 0, inst, *compiler);
        negative->SetSrcImmed64(1, 0);
        SCInst* high = VectorBefore(inst, kSelect);
        high->SetSrcImmed(0, 0x7fffffffu);
        high->SetSrcImmed(1, 0x80000000u);
        SetSrcFromInst(high, 2, negative);
        SCInst* low = VectorBefore(inst, kSelect);
        low->SetSrcImmed(0, 0xffffffffu);
        low->SetSrcImmed(1, 0);
        SetSrcFromInst(low, 2, negative);
        FinishReplacement(inst, CombineDwordsBefore(inst, low, high));
        return true;
    }
    if (divisor == 1) {
        SCInst* move = Last(inst, kMove64);
        move->CopySrcFrom(0, 0, inst, *compiler);
        return Complete(inst, move);
    }
    if (divisor < 0 || !std::has_single_bit(static_cast<uint64_t>(divisor))) return false;
    const uint64_t less = static_cast<uint64_t>(divisor) - 1;
    SCInst* addLo = VectorBefore(inst, kAddCarryOut);
    SetDstOperandOfKind({OPERAND_LANE_MASK_TEMP, -1, -1}, *compiler, addLo, 1);
    addLo->SetSrcImmed(0, static_cast<uint32_t>(less));
    SetSrcDword(addLo, 1, inst, 0, 0);
    SCInst* addHi = VectorBefore(inst, kAddCarryIn);
    addHi->SetSrcImmed(0, static_cast<uint32_t>(less >> 32));
    SetSrcDword(addHi, 1, inst, 0, 1);
    addHi->SetSrcOperand(2, addLo->GetDst(1));
    SCInst* negative = CompareBefore(inst, kCompareI64, kCondLess);
    negative->CopySrcFrom(0, 0, inst, *compiler);
    negative->SetSrcImmed64(1, 0);
    const auto pick = [&](uint32_t dword, SCInst* biased) {
        SCInst* s = VectorBefore(inst, kSelect);
        SetSrcDword(s, 0, inst, 0, dword);
        SetSrcFromInst(s, 1, biased);
        SetSrcFromInst(s, 2, negative);
        return s;
    };
    SCInst* lo = pick(0, addLo);
    SCInst* hi = pick(1, addHi);
    SCInst* pair = NewVectorInst64(kCombine);
    SetSrcFromInst(pair, 0, lo);
    SetSrcFromInst(pair, 1, hi);
    InsertBefore(inst, pair);
    SCInst* shift = Last(inst, kAshr64);
    SetSrcFromInst(shift, 0, pair);
    shift->SetSrcImmed(1, static_cast<uint32_t>(std::countr_zero(static_cast<uint64_t>(divisor))));
    InsertBefore(inst, shift);
    shift->Accept(*this);
    return Complete(inst, shift);
}

bool SCExpander::ExpandScalarSDiv64ByConstant(SCInst* inst, int64_t divisor) {
    const ScalarSequence seq(*this, inst);
    const ScalarValue nLo = ScalarValue::Slot(inst, 0, 0), nHi = ScalarValue::Slot(inst, 0, 1);
    const ScalarValue zero = ScalarValue::Imm(0);
    const auto combineInto = [&](SCInst* lo, SCInst* hi) {
        FinishReplacement(inst, CombineDwordsBefore(inst, lo, hi));
        return true;
    };
    if (divisor == 0) {
        SCInst* hi = seq.Select(kScalarSelectSigned, kCondLess, nHi, zero, ScalarValue::Imm(0x80000000u),
                                ScalarValue::Imm(0x7fffffffu));
        SCInst* lo = seq.Select(kScalarSelectSigned, kCondLess, nHi, zero, zero, ScalarValue::Imm(0xffffffffu));
        return combineInto(lo, hi);
    }
    if (divisor == 1) {
        SCInst* move = Last(inst, kScalarMove64);
        move->CopySrcFrom(0, 0, inst, *compiler);
        return Complete(inst, move);
    }
    if (divisor < 0 || !std::has_single_bit(static_cast<uint64_t>(divisor))) return false;
    SCInst* add = NewWithTemp(kScalarAdd64, OPERAND_SCALAR_TEMP, 8);
    add->SetSrcImmed64(0, static_cast<uint64_t>(divisor) - 1);
    add->CopySrcFrom(1, 0, inst, *compiler);
    InsertBefore(inst, add);
    const ScalarValue addLo{nullptr, GetFirstDst(add), 0, 4, 0}, addHi{nullptr, GetFirstDst(add), 4, 4, 0};
    SCInst* lo = seq.Select(kScalarSelectSigned, kCondLess, nHi, zero, addLo, nLo);
    SCInst* hi = seq.Select(kScalarSelectSigned, kCondLess, nHi, zero, addHi, nHi);
    SCInst* pair = NewWithTemp(kCombine, OPERAND_SCALAR_TEMP, 8);
    SetSrcFromInst(pair, 0, lo);
    SetSrcFromInst(pair, 1, hi);
    InsertBefore(inst, pair);
    SCInst* shift = Last(inst, kScalarAshr64);
    SetSrcFromInst(shift, 0, pair);
    shift->SetSrcImmed(1, static_cast<uint32_t>(std::countr_zero(static_cast<uint64_t>(divisor))));
    return Complete(inst, shift);
}

} // namespace sc
