// The scalar 64-bit divisions by a constant that need no division: by 0
// (all ones, as the unsigned division defines it), by 1 (the dividend) and,
// unsigned, by a power of two (a shift). Other divisors are declined, for
// the general 64-bit division to take.
#include "SCExpander.h"
#include "SCInst.h"

#include <bit>

namespace sc {

namespace {

constexpr uint32_t kMove64 = 448, kShr64 = 434;

} // namespace

bool SCExpander::ExpandUDiv64ByConstant(SCInst* inst, uint64_t divisor) {
    if (divisor == 0) {
        SCInst* all = Last(inst, kMove64);
        all->SetSrcImmed64(0, ~0ull);
        return Complete(inst, all);
    }
    if (!std::has_single_bit(divisor)) return false;
    if (divisor == 1) {
        SCInst* move = Last(inst, kMove64);
        move->CopySrcFrom(0, 0, inst, *compiler);
        return Complete(inst, move);
    }
    SCInst* shift = Last(inst, kShr64);
    shift->CopySrcFrom(0, 0, inst, *compiler);
    shift->SetSrcImmed(1, static_cast<uint32_t>(std::countr_zero(divisor)));
    return Complete(inst, shift);
}

bool SCExpander::ExpandSDiv64ByConstant(SCInst* inst, int64_t divisor) {
    if (divisor != 1) return false;
    SCInst* move = Last(inst, kMove64);
    move->CopySrcFrom(0, 0, inst, *compiler);
    return Complete(inst, move);
}

} // namespace sc
