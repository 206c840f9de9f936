// The swizzle family's reductions of values up to four bytes wide: five
// butterfly exchanges inside each half of the wave, then the two halves'
// totals joined.
//
//   m = value (identity where the lane was inactive); all lanes on
//   5x: m+1 = swizzle(m, xor 1, 2, 4, 8, 16); m = op(m+1, m)
//   integer: exec back; s31 = readlane(m, 31); s63 = readlane(m, 63);
//            dst = scalar op(s31, s63)
//   float:   s31 = readlane(m, 31); m = op(s31, m); [m = half(m)];
//            exec back; dst = readlane(m, 63)
#include "SCExpanderPostWaveCF.h"

#include "SCInst.h"
#include "SCInstBuilders.h"
#include "SCInstVectorAlu.h"
#include "SCLaneBuilders.h"
#include "SCTargetInfo.h"
#include "WaveOpTable.h"

namespace sc {

namespace {

constexpr uint32_t kReadLane = 923;
constexpr uint32_t kHalfLastLane = 31;
constexpr int kExchanges = 5;
constexpr uint32_t kHalfToSingle = 5;
constexpr uint32_t kSingleToHalf = 621;
constexpr uint32_t kMerge = 307;
constexpr uint32_t kScalarAdd64 = 331;
constexpr uint32_t kGreaterOrEqual = 4;
constexpr uint32_t kAdd = 545, kAddCarryOut = 537;
constexpr uint32_t kMulLow = 844, kMulHigh = 836;

// The operation kind of a wave instruction (0 minimum, 1 maximum, ...).
bool IsMaximum(const SCInst* inst) {
    if (const auto* r = dynamic_cast<const SCInstVectorWaveReduction*>(inst)) return r->waveOperation == 1;
    if (const auto* s = dynamic_cast<const SCInstVectorWaveScan*>(inst)) return s->waveOperation == 1;
    return false;
}

// Exchange r swaps lanes whose index differs in bit r: and-mask 31, or-mask
// 0, xor-mask 1 << r.
uint32_t ExchangePattern(int r) { return ((1u << r) << 10) | 31u; }

} // namespace

bool SCExpanderPostWaveCF::ExpandWaveReduction32(SCInstBuffer& buffer, const WavePlan& plan, SCInst* inst) {
    MachineSession& c = *compiler;
    const SCRegTemplate running{OPERAND_KIND_41, -1, FirstWaveRegister()};
    const SCRegTemplate swizzled{OPERAND_KIND_41, -1, FirstWaveRegister() + 1};
    const PreparedOperand prepared =
        PrepareWaveOperand(buffer, running, swizzled, inst, plan.identity, plan.conversion, false);
    const bool isFloat = plan.typeClass == kWaveFloat;
    auto combine = [&](SCInst* other, SCInst* value) {
        return buffer.Append(isFloat ? BuildOp2TmplIeee(c, plan.vectorOpcode, running, other, value, 1)
                                     : BuildOp2Tmpl(c, plan.vectorOpcode, running, other, value));
    };
    SCInst* value = prepared.low;
    for (int r = 0; r < kExchanges; ++r)
        value = combine(buffer.Append(BuildSwizzleTmpl(c, swizzled, value, ExchangePattern(r))), value);
    if (plan.scalarOpcode == kNoWaveOpcode) {
        // The lower half's total joins every lane of the upper half, whose
        // last lane then holds the whole wave's.
        value = combine(buffer.Append(BuildScalarOp2InstImm(c, kReadLane, 1, value, kHalfLastLane)), value);
        // A half-precision reduction ran in single precision.
        if (plan.conversion == kHalfToSingle) value = buffer.Append(BuildOp1Tmpl(c, kSingleToHalf, running, value));
        buffer.Append(BuildSetExec(c, 0, 0, prepared.save));
        buffer.Append(BuildReadLane63To(c, inst->GetDst(0), value));
        return true;
    }
    buffer.Append(BuildSetExec(c, 0, 0, prepared.save));
    SCInst* lower = buffer.Append(BuildScalarOp2InstImm(c, kReadLane, 1, value, kHalfLastLane));
    SCInst* upper = buffer.Append(BuildScalarOp2InstImm(c, kReadLane, 1, value, 63));
    buffer.Append(BuildOp2To(c, plan.scalarOpcode, inst->GetDst(0), lower, upper));
    return true;
}

// The lane-31 and lane-63 values of a two-dword running value as scalar
// pairs, after the lane mask is back.
SCExpanderPostWaveCF::HalfTotals SCExpanderPostWaveCF::ReadHalfTotals(SCInstBuffer& buffer, SCInst* low, SCInst* high) {
    MachineSession& c = *compiler;
    auto pair = [&](uint32_t lane) {
        SCInst* lo = buffer.Append(BuildScalarOp2InstImm(c, kReadLane, 1, low, lane));
        SCInst* hi = buffer.Append(BuildScalarOp2InstImm(c, kReadLane, 1, high, lane));
        return buffer.Append(BuildScalarOp2(c, kMerge, 2, lo, hi));
    };
    SCInst* lower = pair(kHalfLastLane);
    return {lower, pair(63)};
}

// Eight-byte and, or, xor: each dword on its own through the exchanges, the
// halves joined by the 64-bit scalar opcode.
bool SCExpanderPostWaveCF::ExpandWaveReductionBitwise64(SCInstBuffer& buffer, const WavePlan& plan, SCInst* inst) {
    MachineSession& c = *compiler;
    const int32_t m = FirstWaveRegister();
    const PreparedOperand prepared = PrepareWaveOperand(buffer, {OPERAND_KIND_41, -1, m}, {OPERAND_KIND_41, -1, m + 1},
                                                        inst, plan.identity, 0, true);
    SCInst* low = prepared.low;
    SCInst* high = prepared.high;
    for (int r = 0; r < kExchanges; ++r) {
        SCInst* swLow = buffer.Append(BuildSwizzleTmpl(c, {OPERAND_KIND_41, -1, m + 2}, low, ExchangePattern(r)));
        SCInst* swHigh = buffer.Append(BuildSwizzleTmpl(c, {OPERAND_KIND_41, -1, m + 3}, high, ExchangePattern(r)));
        low = buffer.Append(BuildOp2Tmpl(c, plan.vectorOpcode, {OPERAND_KIND_41, -1, m}, swLow, low));
        high = buffer.Append(BuildOp2Tmpl(c, plan.vectorOpcode, {OPERAND_KIND_41, -1, m + 1}, swHigh, high));
    }
    buffer.Append(BuildSetExec(c, 0, 0, prepared.save));
    const HalfTotals totals = ReadHalfTotals(buffer, low, high);
    buffer.Append(BuildOp2To(c, plan.scalarOpcode, inst->GetDst(0), totals.lower, totals.upper));
    return true;
}

// Eight-byte integer add: the low dwords with a carry out, the high dwords
// with it in, whatever add the table names; the halves joined by the 64-bit
// scalar add.
bool SCExpanderPostWaveCF::ExpandWaveReductionAdd64(SCInstBuffer& buffer, const WavePlan& plan, SCInst* inst) {
    MachineSession& c = *compiler;
    const int32_t m = FirstWaveRegister();
    const PreparedOperand prepared = PrepareWaveOperand(buffer, {OPERAND_KIND_41, -1, m}, {OPERAND_KIND_41, -1, m + 1},
                                                        inst, plan.identity, 0, true);
    SCInst* low = prepared.low;
    SCInst* high = prepared.high;
    for (int r = 0; r < kExchanges; ++r) {
        SCInst* swLow = buffer.Append(BuildSwizzleReg(c, m + 2, low, ExchangePattern(r)));
        SCInst* swHigh = buffer.Append(BuildSwizzleReg(c, m + 3, high, ExchangePattern(r)));
        low = buffer.Append(BuildAddCarryOutReg(c, m, 2, low, swLow));
        high = buffer.Append(BuildAddCarryInReg(c, m + 1, high, swHigh, low->GetDst(1)));
    }
    buffer.Append(BuildSetExec(c, 0, 0, prepared.save));
    const HalfTotals totals = ReadHalfTotals(buffer, low, high);
    buffer.Append(BuildOp2To(c, kScalarAdd64, inst->GetDst(0), totals.lower, totals.upper));
    return true;
}

// Eight-byte float add, minimum, maximum and multiply: the exchanges combine
// whole pairs with the IEEE rules; the lower half's total joins the upper
// half before lane 63 is read.
bool SCExpanderPostWaveCF::ExpandWaveReductionFloat64(SCInstBuffer& buffer, const WavePlan& plan, SCInst* inst) {
    MachineSession& c = *compiler;
    const int32_t m = FirstWaveRegister();
    const PreparedOperand prepared = PrepareWaveOperand(buffer, {OPERAND_KIND_41, -1, m}, {OPERAND_KIND_41, -1, m + 1},
                                                        inst, plan.identity, 0, true);
    SCInst* swLow = buffer.Append(BuildSwizzleReg(c, m + 2, prepared.low, ExchangePattern(0)));
    SCInst* swHigh = buffer.Append(BuildSwizzleReg(c, m + 3, prepared.high, ExchangePattern(0)));
    SCInst* partner = buffer.Append(BuildMergeReg(c, 0, m + 2, swLow, swHigh));
    SCInst* running = buffer.Append(BuildMergeReg(c, 0, m, prepared.low, prepared.high));
    running = buffer.EmitRegPairOp2Ieee(plan.vectorOpcode, m, running, partner, 1);
    for (int r = 1; r < kExchanges; ++r) {
        swLow = buffer.Append(
            BuildSwizzleRegRefInst(c, m + 2, SCOperandRef{running->GetDst(0), 0, 4}, swLow, ExchangePattern(r)));
        swHigh = buffer.Append(
            BuildSwizzleRegRefInst(c, m + 3, SCOperandRef{running->GetDst(0), 4, 4}, swHigh, ExchangePattern(r)));
        partner = buffer.Append(BuildMergeReg(c, 0, m + 2, swLow, swHigh));
        running = buffer.EmitRegPairOp2Ieee(plan.vectorOpcode, m, running, partner, 1);
    }
    SCInst* lowerLow = buffer.Append(BuildReadLaneRef(c, 1, SCOperandRef{running->GetDst(0), 0, 4}, kHalfLastLane));
    SCInst* lowerHigh = buffer.Append(BuildReadLaneRef(c, 1, SCOperandRef{running->GetDst(0), 4, 4}, kHalfLastLane));
    SCInst* lower = buffer.Append(BuildScalarOp2(c, kMerge, 2, lowerLow, lowerHigh));
    running = buffer.EmitRegPairOp2Ieee(plan.vectorOpcode, m, running, lower, 1);
    buffer.Append(BuildSetExec(c, 0, 0, prepared.save));
    SCInst* lastLow = buffer.Append(BuildReadLaneRef(c, 1, SCOperandRef{running->GetDst(0), 0, 4}, 63));
    SCInst* lastHigh = buffer.Append(BuildReadLaneRef(c, 1, SCOperandRef{running->GetDst(0), 4, 4}, 63));
    buffer.Append(BuildOp2To(c, kMerge, inst->GetDst(0), lastLow, lastHigh));
    return true;
}

// Eight-byte integer minimum and maximum: a 64-bit compare of the running
// and the partner's pair decides, per dword, which one the lane keeps.
bool SCExpanderPostWaveCF::ExpandWaveReductionMinMax64(SCInstBuffer& buffer, const WavePlan& plan, SCInst* inst) {
    MachineSession& c = *compiler;
    const int32_t m = FirstWaveRegister();
    const PreparedOperand prepared = PrepareWaveOperand(buffer, {OPERAND_KIND_41, -1, m}, {OPERAND_KIND_41, -1, m + 1},
                                                        inst, plan.identity, 0, true);
    const bool maximum = IsMaximum(inst);
    SCInst* low = prepared.low;
    SCInst* high = prepared.high;
    // The lane takes the other pair where its own is greater or equal (a
    // minimum), or where it is less (a maximum).
    auto keep = [&](SCInst* otherLow, SCInst* otherHigh) {
        SCInst* own = buffer.Append(BuildMergeReg(c, 0, m, low, high));
        SCInst* other = buffer.Append(BuildMergeReg(c, 0, m + 2, otherLow, otherHigh));
        SCInst* ge = buffer.Append(BuildScalarOp2Cond(c, plan.vectorOpcode, 2, own, other, kGreaterOrEqual));
        SCInst* takeLow = maximum ? low : otherLow;
        SCInst* keepLow = maximum ? otherLow : low;
        SCInst* takeHigh = maximum ? high : otherHigh;
        SCInst* keepHigh = maximum ? otherHigh : high;
        low = buffer.EmitCndmaskReg(0, m, SCSlotInst{0, keepLow}, SCSlotInst{1, takeLow}, SCSlotInst{2, ge});
        high = buffer.EmitCndmaskReg(0, m + 1, SCSlotInst{0, keepHigh}, SCSlotInst{1, takeHigh}, SCSlotInst{2, ge});
    };
    for (int r = 0; r < kExchanges; ++r) {
        SCInst* swLow = buffer.Append(BuildSwizzleReg(c, m + 2, low, ExchangePattern(r)));
        SCInst* swHigh = buffer.Append(BuildSwizzleReg(c, m + 3, high, ExchangePattern(r)));
        keep(swLow, swHigh);
    }
    SCInst* lowerLow = buffer.Append(BuildScalarOp2InstImm(c, kReadLane, 1, low, kHalfLastLane));
    SCInst* lowerHigh = buffer.Append(BuildScalarOp2InstImm(c, kReadLane, 1, high, kHalfLastLane));
    SCInst* broadcastLow = buffer.Append(BuildMoveReg(c, m + 2, lowerLow));
    SCInst* broadcastHigh = buffer.Append(BuildMoveReg(c, m + 3, lowerHigh));
    keep(broadcastLow, broadcastHigh);
    buffer.Append(BuildSetExec(c, 0, 0, prepared.save));
    SCInst* lastLow = buffer.Append(BuildScalarOp2InstImm(c, kReadLane, 1, low, 63));
    SCInst* lastHigh = buffer.Append(BuildScalarOp2InstImm(c, kReadLane, 1, high, 63));
    buffer.Append(BuildOp2To(c, kMerge, inst->GetDst(0), lastLow, lastHigh));
    return true;
}

// Eight-byte integer multiply: the low 64 bits of each product from the
// 32-bit halves, high = hi(L * SL) + H * SL + L * SH, low = lo(L * SL).
bool SCExpanderPostWaveCF::ExpandWaveReductionMul64(SCInstBuffer& buffer, const WavePlan& plan, SCInst* inst) {
    (void)plan;
    MachineSession& c = *compiler;
    const int32_t m = FirstWaveRegister();
    const PreparedOperand prepared =
        PrepareWaveOperand(buffer, {OPERAND_KIND_41, -1, m}, {OPERAND_KIND_41, -1, m + 1}, inst, 1, 0, true);
    const uint32_t add = target->IsOpcodeNative(kAdd, false) ? kAdd : kAddCarryOut;
    SCInst* low = prepared.low;
    SCInst* high = prepared.high;
    auto multiply = [&](SCInst* otherLow, SCInst* otherHigh) {
        SCInst* cross = buffer.EmitRegOp2(kMulLow, m + 5, high, otherLow);
        SCInst* cross2 = buffer.EmitRegOp2(kMulLow, m + 4, low, otherHigh);
        SCInst* crossSum = buffer.EmitRegOp2(add, m + 5, cross, cross2);
        SCInst* carried = buffer.EmitRegOp2(kMulHigh, m + 4, low, otherLow);
        SCInst* newHigh = buffer.EmitRegOp2(add, m + 1, crossSum, carried);
        low = buffer.EmitRegOp2(kMulLow, m, low, otherLow);
        high = newHigh;
    };
    for (int r = 0; r < kExchanges; ++r) {
        SCInst* swLow = buffer.Append(BuildSwizzleReg(c, m + 2, low, ExchangePattern(r)));
        SCInst* swHigh = buffer.Append(BuildSwizzleReg(c, m + 3, high, ExchangePattern(r)));
        multiply(swLow, swHigh);
    }
    SCInst* lowerLow = buffer.Append(BuildScalarOp2InstImm(c, kReadLane, 1, low, kHalfLastLane));
    SCInst* lowerHigh = buffer.Append(BuildScalarOp2InstImm(c, kReadLane, 1, high, kHalfLastLane));
    multiply(lowerLow, lowerHigh);
    buffer.Append(BuildSetExec(c, 0, 0, prepared.save));
    SCInst* lastLow = buffer.Append(BuildScalarOp2InstImm(c, kReadLane, 1, low, 63));
    SCInst* lastHigh = buffer.Append(BuildScalarOp2InstImm(c, kReadLane, 1, high, 63));
    buffer.Append(BuildOp2To(c, kMerge, inst->GetDst(0), lastLow, lastHigh));
    return true;
}

} // namespace sc
