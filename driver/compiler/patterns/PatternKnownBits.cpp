#include "PatternKnownBits.h"

#include "SCInst.h"
#include "SCOperand.h"

namespace sc {
namespace patterns {

namespace {

// Chains of computations are followed this far: a long one is left unknown
// rather than walked on the stack.
constexpr int kDepth = 16;

bool KnownZero(const SCOperand* operand, int bits, int depth);
bool FitsSignedIn(const SCOperand* operand, int bits, int depth);

bool ImmediateIn(const SCInst& inst, uint32_t slot, uint32_t& value) {
    const SCOperand* op = inst.GetSrcOperand(slot);
    if (op == nullptr || !op->IsImmediate()) return false;
    value = static_cast<uint32_t>(op->payload);
    return true;
}

bool ResultKnownZero(const SCInst& inst, int bits, int depth) {
    if (bits >= 32) return true;
    if (depth >= kDepth) return false;
    const auto src = [&](uint32_t slot, int from) { return KnownZero(inst.GetSrcOperand(slot), from, depth + 1); };
    uint32_t k = 0;
    switch (inst.opcode) {
    case 120: return bits > 15;
    case 123: return bits >= 8;
    case 598:
    case 599:
    case 601:
    case 602:
    case 604:
    case 605:
    case 607:
    case 608: return true;
    case 338:
    case 553: return src(0, bits) || src(1, bits);
    case 341:
    case 559:
        if (ImmediateIn(inst, 1, k) && static_cast<int>(k) >= bits + 1) return src(0, bits - 1 + static_cast<int>(k));
        return src(0, bits);
    case 447:
    case 824: return src(0, bits);
    // A logical shift right by k clears the top k bits.
    case 433:
    case 748:
        if (!ImmediateIn(inst, 1, k)) return src(0, bits);
        return bits >= 32 - static_cast<int>(k & 31) || src(0, bits - 1 + static_cast<int>(k & 31));
    case 435:
    case 436:
    case 439:
    case 440:
    case 467:
    case 505:
    case 609:
    case 787:
    case 790:
    case 810:
    case 813:
    case 851:
    case 998: return src(0, bits) && src(1, bits);
    case 329:
    case 545: return src(0, bits - 1) && src(1, bits - 1);
    case 556:
        if (ImmediateIn(inst, 0, k) && static_cast<int>(k) >= bits + 1) return src(1, bits - 1 + static_cast<int>(k));
        return src(1, bits);
    case 571: return ImmediateIn(inst, 2, k) && static_cast<int>(k) >= bits + 1 && src(0, bits);
    case 572: return (ImmediateIn(inst, 2, k) && static_cast<int>(k) <= bits) || src(0, bits);
    case 745: return ImmediateIn(inst, 0, k) && src(1, bits + static_cast<int>(k & 31));
    default: return false;
    }
}

bool KnownZero(const SCOperand* operand, int bits, int depth) {
    if (operand == nullptr) return false;
    if (bits < 0) bits = 0;
    if (operand->IsImmediate()) return bits >= 32 || (static_cast<uint32_t>(operand->payload) >> bits) == 0;
    if (bits >= 32) return true;
    const SCInst* definer = operand->Definer();
    return definer != nullptr && ResultKnownZero(*definer, bits, depth);
}

// The 32-bit value equals its sign extension from `bits` bits; for no bits,
// it is 0.
bool ValueFitsSigned(uint32_t value, int bits) {
    if (bits >= 32) return true;
    if (bits <= 0) return value == 0;
    const uint32_t high = value >> (bits - 1);
    return high == 0 || high == (0xffffffffu >> (bits - 1));
}

bool ResultFitsSignedIn(const SCInst& inst, int bits, int depth) {
    if (bits >= 32) return true;
    if (depth >= kDepth) return false;
    const auto fits = [&](uint32_t slot, int in) { return FitsSignedIn(inst.GetSrcOperand(slot), in, depth + 1); };
    const auto fitsUnsigned = [&](uint32_t slot, int in) { return KnownZero(inst.GetSrcOperand(slot), in, depth + 1); };
    uint32_t k = 0;
    switch (inst.opcode) {
    // Sign-extending loads of halves and bytes, zero-extending ones.
    case 116: return bits > 15;
    case 117: return bits >= 8;
    case 120: return bits > 16;
    case 123: return bits > 8;
    case 598:
    case 599:
    case 601:
    case 602:
    case 604:
    case 605:
    case 607:
    case 608: return true;
    case 329:
    case 545: return fits(0, bits - 1) && fits(1, bits - 1);
    // An AND keeps the other source's high bits where one source is negative:
    // both must fit, or one must be a non-negative value of bits - 1 bits.
    case 338:
    case 553: return (fits(0, bits) && fits(1, bits)) || fitsUnsigned(0, bits - 1) || fitsUnsigned(1, bits - 1);
    case 435:
    case 439:
    case 467:
    case 505:
    case 609:
    case 787:
    case 810:
    case 851:
    case 998: return fits(0, bits) && fits(1, bits);
    case 436:
    case 440:
    case 790:
    case 813: return fitsUnsigned(0, bits - 1) && fitsUnsigned(1, bits - 1);
    case 447:
    case 824: return fits(0, bits);
    // Shifts read the low five bits of their amount.
    case 341:
    case 559: return fits(0, ImmediateIn(inst, 1, k) ? bits + static_cast<int>(k & 31) : bits);
    case 433:
    case 748: return fitsUnsigned(0, bits - 1 + (ImmediateIn(inst, 1, k) ? static_cast<int>(k & 31) : 0));
    case 556: return fits(1, ImmediateIn(inst, 0, k) ? bits + static_cast<int>(k & 31) : bits);
    case 745: return fitsUnsigned(1, bits - 1 + (ImmediateIn(inst, 0, k) ? static_cast<int>(k & 31) : 0));
    // A signed field of at most `bits` bits fits. A wider one is the source
    // shifted right arithmetically only while it ends inside the dword: past
    // bit 31 the field reads zeros above the source, and a negative source
    // comes out as a large positive value.
    case 571: {
        if (ImmediateIn(inst, 2, k) && k <= static_cast<uint32_t>(bits)) return true;
        uint32_t offset = 0;
        return ImmediateIn(inst, 1, offset) && ImmediateIn(inst, 2, k) && (offset & 31) + (k & 31) <= 32 &&
               fits(0, bits);
    }
    case 572:
        if (ImmediateIn(inst, 2, k) && bits >= 1 && k <= static_cast<uint32_t>(bits - 1)) return true;
        return fitsUnsigned(0, bits - 1);
    default: return false;
    }
}

bool FitsSignedIn(const SCOperand* operand, int bits, int depth) {
    if (operand == nullptr) return false;
    if (operand->IsImmediate()) return ValueFitsSigned(static_cast<uint32_t>(operand->payload), bits);
    if (bits >= 32) return true;
    const SCInst* definer = operand->Definer();
    return definer != nullptr && ResultFitsSignedIn(*definer, bits, depth);
}

} // namespace

bool ResultFitsSigned(const SCInst& inst, int bits) { return ResultFitsSignedIn(inst, bits, 0); }

bool FitsSigned(const SCOperand* operand, int bits) { return FitsSignedIn(operand, bits, 0); }

bool FitsUnsigned(const SCOperand* operand, int bits) { return KnownZero(operand, bits, 0); }

bool ResultBitsKnownZeroFrom(const SCInst& inst, int bits) { return ResultKnownZero(inst, bits, 0); }

bool BitsKnownZeroFrom(const SCOperand* operand, int bits) { return KnownZero(operand, bits, 0); }

} // namespace patterns
} // namespace sc
