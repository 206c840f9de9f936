// The swizzle family's scans of values up to four bytes wide: an up-sweep
// that leaves partial totals at the right-hand lane of ever larger groups,
// the lower half's total handed to the upper half, then a down-sweep that
// hands each group's prefix back down; every lane ends with the combination
// of the lanes below it (the inclusive form adds its own value last).
//
//   m = value (identity where inactive); all lanes on
//   d = 1..16: m+1 = op(swizzle(m, d), m); m = up(d) ? m+1 : m
//   m = lane 63 ? readlane(m, 31) : m; m = lane 31 ? identity : m
//   d = 16..1: s = swizzle(m, d); m = left(d) ? s : m;
//              m+1 = op(s, m); m = right(d) ? m+1 : m
//   exec back; dst = inclusive ? op(widened value, m) : m
#include "SCExpanderPostWaveCF.h"

#include "SCInst.h"
#include "SCInstBuilders.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"
#include "SCLaneBuilders.h"
#include "SCTargetInfo.h"
#include "WaveOpTable.h"

namespace sc {

namespace {

constexpr uint32_t kReadLane = 923;
constexpr uint32_t kMove = 824;
constexpr uint32_t kScalarMove = 447;
constexpr uint32_t kMerge = 307;
constexpr uint32_t kSingleToHalf = 621;
constexpr uint32_t kHalfToSingle = 5;
constexpr int kExchanges = 5;
constexpr uint32_t kGreaterOrEqual = 4;
constexpr uint32_t kAnd64 = 339, kAndNot64 = 335;
constexpr uint32_t kAdd = 545, kAddCarryOut = 537;
constexpr uint32_t kMulLow = 844, kMulHigh = 836;

bool IsWaveMaximum(const SCInst* inst) {
    const auto* scan = dynamic_cast<const SCInstVectorWaveScan*>(inst);
    return scan != nullptr && scan->waveOperation == 1;
}

uint32_t ExchangePattern(int r) { return ((1u << r) << 10) | 31u; }

// Per exchange r (distance 1 << r): the lanes that combine on the way up,
// and on the way down the left lanes that take their partner's prefix and
// the right lanes that combine. Both halves of the wave follow them.
constexpr uint32_t kUpMask[kExchanges] = {0xaaaaaaaa, 0x88888888, 0x80808080, 0x80008000, 0x80000000};
constexpr uint32_t kLeftMask[kExchanges] = {0x55555555, 0x22222222, 0x08080808, 0x00800080, 0x00008000};

} // namespace

bool SCExpanderPostWaveCF::ExpandWaveScan32(SCInstBuffer& buffer, const WavePlan& plan, SCInst* inst) {
    MachineSession& c = *compiler;
    const SCRegTemplate running{OPERAND_KIND_41, -1, FirstWaveRegister()};
    const SCRegTemplate other{OPERAND_KIND_41, -1, FirstWaveRegister() + 1};
    const PreparedOperand prepared =
        PrepareWaveOperand(buffer, running, other, inst, plan.identity, plan.conversion, false);
    const bool isFloat = plan.typeClass == kWaveFloat;
    auto combine = [&](SCInst* a, SCInst* b) {
        return buffer.Append(isFloat ? BuildOp2TmplIeee(c, plan.vectorOpcode, other, a, b, 1)
                                     : BuildOp2Tmpl(c, plan.vectorOpcode, other, a, b));
    };
    // A two-dword lane mask from the two halves' patterns.
    auto mask = [&](uint32_t low, uint32_t high) {
        SCInst* lo = buffer.Append(BuildScalarOp1Imm(c, kScalarMove, 1, low));
        SCInst* hi = low == high ? lo : buffer.Append(BuildScalarOp1Imm(c, kScalarMove, 1, high));
        return buffer.Append(BuildScalarOp2(c, kMerge, 2, lo, hi));
    };
    auto select = [&](SCInst* keep, SCInst* take, SCInst* lanes) {
        return buffer.EmitCndmaskTmpl(0, running, SCSlotInst{0, keep}, SCSlotInst{1, take}, SCSlotInst{2, lanes});
    };

    SCInst* value = prepared.low;
    for (int r = 0; r < kExchanges; ++r) {
        SCInst* sum = combine(buffer.Append(BuildSwizzleTmpl(c, other, value, ExchangePattern(r))), value);
        value = select(value, sum, mask(kUpMask[r], kUpMask[r]));
    }

    // Lane 63 takes the lower half's total; lane 31, the top of the lower
    // half, starts from the identity.
    SCInst* lower = buffer.Append(BuildScalarOp2InstImm(c, kReadLane, 1, value, 31));
    SCInst* broadcast = buffer.Append(BuildOp1Tmpl(c, kMove, other, lower));
    value = select(value, broadcast, mask(0, 0x80000000));
    const uint32_t identity = static_cast<uint32_t>(plan.identity);
    SCInst* lane31 = mask(0x80000000, 0);
    if (target->IsInlineConstant32(identity)) {
        value = buffer.EmitCndmaskTmplImm(0, running, SCSlotInst{0, value}, SCSlotInst{2, lane31},
                                          SCSlotImm::Of(1, identity));
    } else {
        value = select(value, buffer.Append(BuildMoveImmTmpl(c, other, identity)), lane31);
    }

    for (int r = kExchanges - 1; r >= 0; --r) {
        SCInst* partner = buffer.Append(BuildSwizzleTmpl(c, other, value, ExchangePattern(r)));
        SCInst* left = select(value, partner, mask(kLeftMask[r], kLeftMask[r]));
        SCInst* sum = combine(partner, left);
        value = select(left, sum, mask(kUpMask[r], kUpMask[r]));
    }
    buffer.Append(BuildSetExec(c, 0, 0, prepared.save));

    const auto* scan = static_cast<const SCInstVectorWaveScan*>(inst);
    SCOperand* dst = inst->GetDst(0);
    if (scan->inclusive) {
        // The lane's own value joins in the form the sweeps combined: a
        // narrow or half value as it was widened, never its raw register.
        SCInst* own = WidenWaveOperand(buffer, other, inst, plan.conversion);
        if (plan.conversion == kHalfToSingle) {
            value = combine(own, value);
        } else {
            SCInst* last = buffer.Append(BuildOp2To(c, plan.vectorOpcode, dst, own, value));
            if (SCInstVectorAlu* alu = last->AsVectorAlu(); alu != nullptr && isFloat) alu->ieeeMode = 1;
            return true;
        }
    }
    // The prefix was formed in single precision for a half: narrowed last.
    buffer.Append(BuildOp1To(c, plan.conversion == kHalfToSingle ? kSingleToHalf : kMove, dst, value));
    return true;
}

// Eight-byte scans: the sweeps of the four-byte scan on both dwords, the
// running dwords in m and m+1 and each exchange's combination beside them
// (m+2 and m+3; the multiply's in m+4 and m+5). The add's high dwords take
// the low dwords' carries, the float operations combine whole pairs, and
// the minimum and maximum let a 64-bit compare narrow each select's lanes.
bool SCExpanderPostWaveCF::ExpandWaveScan64(SCInstBuffer& buffer, const WavePlan& plan, SCInst* inst) {
    MachineSession& c = *compiler;
    const int32_t m = FirstWaveRegister();
    const WaveRoutine routine = plan.routine;
    const bool minMax = routine == WaveRoutine::ScanMinMax64;
    const bool maximum = minMax && IsWaveMaximum(inst);
    const PreparedOperand prepared = PrepareWaveOperand(buffer, {OPERAND_KIND_41, -1, m}, {OPERAND_KIND_41, -1, m + 1},
                                                        inst, plan.identity, 0, true);
    struct Pair {
        SCOperandRef low;
        SCOperandRef high;
    };
    auto of = [](SCInst* a, SCInst* b) {
        return Pair{SCOperandRef::FromInst(a, 0, 4), SCOperandRef::FromInst(b, 0, 4)};
    };
    const uint32_t add = target->IsOpcodeNative(kAdd, false) ? kAdd : kAddCarryOut;
    // The combination of two values given as dword pairs of instructions.
    auto combine = [&](SCInst* aLow, SCInst* aHigh, SCInst* bLow, SCInst* bHigh) -> Pair {
        switch (routine) {
        case WaveRoutine::ScanAdd64: {
            SCInst* sumLow = buffer.Append(BuildAddCarryOutReg(c, m + 2, 2, aLow, bLow));
            return of(sumLow, buffer.Append(BuildAddCarryInReg(c, m + 3, aHigh, bHigh, sumLow->GetDst(1))));
        }
        case WaveRoutine::ScanFloat64: {
            SCInst* first = buffer.Append(BuildMergeReg(c, 0, m + 2, aLow, aHigh));
            SCInst* second = buffer.Append(BuildMergeReg(c, 0, m, bLow, bHigh));
            SCInst* pair = buffer.EmitRegPairOp2Ieee(plan.vectorOpcode, m + 2, second, first, 1);
            return Pair{SCOperandRef::FromInst(pair, 0, 4), SCOperandRef::FromInst(pair, 4, 4)};
        }
        case WaveRoutine::ScanMul64: {
            // b is the running value (L, H), a the other factor (AL, AH).
            SCInst* cross = buffer.EmitRegOp2(kMulLow, m + 5, bHigh, aLow);
            SCInst* cross2 = buffer.EmitRegOp2(kMulLow, m + 4, bLow, aHigh);
            SCInst* crossSum = buffer.EmitRegOp2(add, m + 5, cross, cross2);
            SCInst* carried = buffer.EmitRegOp2(kMulHigh, m + 4, bLow, aLow);
            SCInst* newHigh = buffer.EmitRegOp2(add, m + 4, crossSum, carried);
            return of(buffer.EmitRegOp2(kMulLow, m + 5, bLow, aLow), newHigh);
        }
        default:
            return of(buffer.EmitRegOp2(plan.vectorOpcode, m + 2, aLow, bLow),
                      buffer.EmitRegOp2(plan.vectorOpcode, m + 3, aHigh, bHigh));
        }
    };
    auto mask = [&](uint32_t lowHalf, uint32_t highHalf) {
        SCInst* lo = buffer.Append(BuildScalarOp1Imm(c, kScalarMove, 1, lowHalf));
        SCInst* hi = lowHalf == highHalf ? lo : buffer.Append(BuildScalarOp1Imm(c, kScalarMove, 1, highHalf));
        return buffer.Append(BuildScalarOp2(c, kMerge, 2, lo, hi));
    };
    struct Value {
        SCInst* low;
        SCInst* high;
    };
    auto select = [&](Value keep, Pair take, SCInst* lanes) {
        SCInst* low = buffer.Append(
            BuildCndmaskRegInstRefInst(c, m, SCSlotInst{0, keep.low}, SCSlotRef{1, take.low}, SCSlotInst{2, lanes}));
        SCInst* high = buffer.Append(BuildCndmaskRegInstRefInst(c, m + 1, SCSlotInst{0, keep.high},
                                                                SCSlotRef{1, take.high}, SCSlotInst{2, lanes}));
        return Value{low, high};
    };
    // The minimum (maximum) takes the partner where the lane's own value is
    // greater or equal (less): the exchange's lanes narrowed by a compare.
    auto narrowed = [&](Value own, Value other, SCInst* lanes) {
        SCInst* ownPair = buffer.Append(BuildMergeReg(c, 0, m, own.low, own.high));
        SCInst* otherPair = buffer.Append(BuildMergeReg(c, 0, m + 2, other.low, other.high));
        SCInst* ge = buffer.Append(BuildScalarOp2Cond(c, plan.vectorOpcode, 2, ownPair, otherPair, kGreaterOrEqual));
        return buffer.Append(BuildMaskOp2(c, maximum ? kAndNot64 : kAnd64, 0, lanes, ge));
    };
    auto swizzle = [&](Value value, int r) {
        return Value{buffer.Append(BuildSwizzleReg(c, m + 2, value.low, ExchangePattern(r))),
                     buffer.Append(BuildSwizzleReg(c, m + 3, value.high, ExchangePattern(r)))};
    };
    // Up and down: the lanes of `lanes` take the combination with their
    // partner (the partner itself for a minimum or maximum).
    auto step = [&](Value own, Value partner, SCInst* lanes) {
        if (minMax) return select(own, of(partner.low, partner.high), narrowed(own, partner, lanes));
        return select(own, combine(partner.low, partner.high, own.low, own.high), lanes);
    };

    Value value{prepared.low, prepared.high};
    for (int r = 0; r < kExchanges; ++r) value = step(value, swizzle(value, r), mask(kUpMask[r], kUpMask[r]));
    SCInst* lowerLow = buffer.Append(BuildScalarOp2InstImm(c, kReadLane, 1, value.low, 31));
    SCInst* lowerHigh = buffer.Append(BuildScalarOp2InstImm(c, kReadLane, 1, value.high, 31));
    SCInst* broadcastLow = buffer.Append(BuildMoveReg(c, m + 2, lowerLow));
    SCInst* broadcastHigh = buffer.Append(BuildMoveReg(c, m + 3, lowerHigh));
    value = select(value, of(broadcastLow, broadcastHigh), mask(0, 0x80000000));
    SCInst* identityLow = buffer.Append(BuildMoveRegImm(c, m + 2, static_cast<uint32_t>(plan.identity)));
    SCInst* identityHigh = buffer.Append(BuildMoveRegImm(c, m + 3, static_cast<uint32_t>(plan.identity >> 32)));
    value = select(value, of(identityLow, identityHigh), mask(0x80000000, 0));
    for (int r = kExchanges - 1; r >= 0; --r) {
        const Value partner = swizzle(value, r);
        const Value left = select(value, of(partner.low, partner.high), mask(kLeftMask[r], kLeftMask[r]));
        value = step(left, partner, mask(kUpMask[r], kUpMask[r]));
    }
    buffer.Append(BuildSetExec(c, 0, 0, prepared.save));
    const auto* scan = static_cast<const SCInstVectorWaveScan*>(inst);
    if (scan->inclusive) {
        // The lane's own pair joins last, dword by dword.
        SCInst* ownLow = buffer.Append(BuildMoveReg(c, m + 2, value.low));
        ownLow->SetSrcOperandSub(0, inst->GetSrcOperand(0), inst->SrcSubLoc(0), 4, c, 0);
        SCInst* ownHigh = buffer.Append(BuildMoveReg(c, m + 3, value.high));
        ownHigh->SetSrcOperandSub(0, inst->GetSrcOperand(0), inst->SrcSubLoc(0) + 4, 4, c, 0);
        if (minMax) {
            SCInst* lanes = narrowed(value, Value{ownLow, ownHigh}, mask(~0u, ~0u));
            value = select(value, of(ownLow, ownHigh), lanes);
        } else {
            const Pair sum = combine(ownLow, ownHigh, value.low, value.high);
            value =
                Value{buffer.Append(BuildMoveReg(c, m, value.low)), buffer.Append(BuildMoveReg(c, m + 1, value.high))};
            value.low->SetSrcOperandSub(0, sum.low.operand, sum.low.subLoc, 4, c, 0);
            value.high->SetSrcOperandSub(0, sum.high.operand, sum.high.subLoc, 4, c, 0);
        }
    }
    buffer.Append(BuildOp2To(c, kMerge, inst->GetDst(0), value.low, value.high));
    return true;
}

} // namespace sc
