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

uint32_t ExchangePattern(int r) { return ((1u << r) << 10) | 31u; }

// Per exchange r (distance 1 << r): the lanes that combine on the way up,
// and on the way down the left lanes that take their partner's prefix and
// the right lanes that combine. Both halves of the wave follow them.
constexpr uint32_t kUpMask[kExchanges] = {0xaaaaaaaa, 0x88888888, 0x80808080, 0x80008000, 0x80000000};
constexpr uint32_t kLeftMask[kExchanges] = {0x55555555, 0x22222222, 0x08080808, 0x00800080, 0x00008000};

} // namespace

bool SCExpanderPostWaveCF::ExpandWaveScan32(SCInstBuffer& buffer, const WavePlan& plan, SCInst* inst) {
    MachineSession& c = *compiler;
    const SCRegTemplate running{OPERAND_KIND_41, -1, firstWaveRegister};
    const SCRegTemplate other{OPERAND_KIND_41, -1, firstWaveRegister + 1};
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

} // namespace sc
