// The wave-based strategies: a priority schedule that keeps at most a given
// number of vector-memory loads in flight, the search for the largest such
// number whose vector registers still fit, and the schedule with one load
// in flight. Fewer loads in flight hold fewer results in registers, which
// leaves room for more waves to hide the memory latency instead.
#include "IRContext.h"
#include "SCBlockDAGInfo.h"
#include "SCInst.h"
#include "SCInstDAGNode.h"
#include "SCOperand.h"
#include "SCScheduleGroup.h"
#include "SCScheduler.h"
#include "SCTargetInfo.h"

#include <algorithm>

namespace sc {

namespace {

constexpr uint32_t kListAll = 7;
constexpr uint32_t kOpVectorMove = 824;
constexpr uint32_t kOpCombine = 307;
constexpr uint16_t kFlagPairedMove = 0x400;
constexpr int32_t kVectorMemoryRoundTrip = 320;

bool FirstDstIsVector(const SCInst& inst) {
    if (inst.GetDstCount() == 0 || inst.GetDst(0) == nullptr) return false;
    const uint32_t kind = inst.GetDst(0)->kind;
    return kind == OPERAND_VECTOR_REG || kind == OPERAND_VECTOR_TEMP;
}

// A vector-memory access whose result comes back into vector registers.
bool ReturnsVectorData(const SCInst& inst) {
    return inst.IsVectorMemory() && (inst.IsLoad() || (inst.IsAtomic() && FirstDstIsVector(inst)));
}

bool IsImageLoad(const SCInst& inst) { return inst.IsImage() && inst.IsLoad(); }

bool FeedsVectorMemory(const SCInstDAGNode& node) {
    for (uint32_t e = 0; e < node.SuccessorCount(); ++e) {
        const SCDAGEdge* edge = node.GetSuccessorEdge(e);
        if (edge->type == DataDep && edge->other->inst->IsVectorMemory()) return true;
    }
    return false;
}

bool ReadsOperand(const SCInst& inst, const SCOperand* op) {
    for (uint32_t s = 0; s < inst.SrcSlotCount(); ++s) {
        const SCOperand* src = inst.GetSrcOperand(s);
        if (src == op || (src != nullptr && src->kind == op->kind && src->number == op->number)) return true;
    }
    return false;
}

} // namespace

// The reader of the carry the last vector ALU instruction wrote, so that
// the carry is consumed before another instruction overwrites it.
SCInstDAGNode* SCBlockDAGInfo::PickConsumerOfLast() {
    SCInstDAGNode* last = lastScheduled;
    if (last == nullptr || !last->inst->IsVectorAlu()) return nullptr;
    if (last->inst->opcode == kOpVectorMove && (last->inst->flags & kFlagPairedMove) != 0 && output->Size() >= 2) {
        SCInstDAGNode* before = (*output)[output->Size() - 2];
        if (before->inst->IsVectorAlu() && before->inst->GetCarryOutDstIndex() >= 0) last = before;
    }
    const int carry = last->inst->GetCarryOutDstIndex();
    if (carry < 0 || last->inst->GetDst(static_cast<uint32_t>(carry)) == nullptr) return nullptr;
    const SCOperand* r = last->inst->GetDst(static_cast<uint32_t>(carry));
    SCInstDAGNode* consumer = nullptr;
    for (uint32_t e = 0; e < last->SuccessorCount(); ++e) {
        const SCDAGEdge* edge = last->GetSuccessorEdge(e);
        if (edge->type != DataDep || edge->latency > static_cast<uint32_t>(vectorBaseLatency)) continue;
        if (!ReadsOperand(*edge->other->inst, r) || edge->other == consumer) continue;
        if (consumer != nullptr) return nullptr;
        consumer = edge->other;
    }
    if (consumer == nullptr || (consumer->status & SCInstDAGNode::kScheduled)) return nullptr;
    for (uint32_t p = 0; p < consumer->PredecessorCount(); ++p) {
        SCInstDAGNode* pred = consumer->GetPredecessorEdge(p)->other;
        if (pred->status & SCInstDAGNode::kScheduled) continue;
        const bool plainMove = pred->inst->opcode == kOpVectorMove && (pred->inst->flags & kFlagPairedMove) == 0;
        return plainMove && pred->AllPredecessorsScheduled() && (pred->status & SCInstDAGNode::kInReadyList) ? pred
                                                                                                             : nullptr;
    }
    if (consumer->group != nullptr && consumer->group->Member(0) != consumer) return nullptr;
    return (consumer->status & SCInstDAGNode::kInReadyList) ? consumer : nullptr;
}

SCInstDAGNode* SCBlockDAGInfo::PickLimited() {
    if (SCInstDAGNode* node = PickConsumerOfLast()) {
        RemoveFromReady(kListAll, node);
        return node;
    }
    if (SCInstDAGNode* node = PickChainFollow(true)) {
        RemoveFromReady(kListAll, node);
        return node;
    }
    const bool atLimit = inFlight->Size() >= static_cast<uint32_t>(std::max(inFlightLimit, 0));
    SCInstDAGNode* examined = nullptr;
    for (SCInstDAGNode* node = readyHeads[kListAll]; node != nullptr; node = node->readyNext) {
        examined = node;
        if (lastScheduled != nullptr && IsImageLoad(*lastScheduled->inst) && IsImageLoad(*node->inst) &&
            !SameImageResource(*lastScheduled->inst, *node->inst))
            continue;
        if (atLimit && ReturnsVectorData(*node->inst)) continue;
        if (atLimit && node->inst->opcode == kOpCombine && FeedsVectorMemory(*node)) continue;
        RemoveFromReady(kListAll, node);
        return node;
    }
    if (examined != nullptr) RemoveFromReady(kListAll, examined);
    return examined;
}

bool SCBlockDAGInfo::ScheduleLimited(int32_t limit) {
    StartTry();
    record = 11;
    Arena& arena = OwnArena();
    if (inFlight == nullptr) inFlight = arena.New<ArenaVector<SCInstDAGNode*>>(&arena);
    inFlight->Clear();
    inFlightLimit = limit;
    return RunPriorityTry(&SCBlockDAGInfo::PickLimited, &SCBlockDAGInfo::TrackInFlight);
}

void SCBlockDAGInfo::TrackInFlight(SCInstDAGNode* node) {
    const auto counterLimit = ir::Target(*compiler).WaitCounterLimit(0);
    if (node->inst->IsVectorMemory()) {
        // The counter holds so many accesses: the oldest must be back
        // before another one leaves.
        while (inFlight->Size() > 0 && inFlight->Size() >= counterLimit) {
            const SCInstDAGNode* oldest = (*inFlight)[0];
            inFlight->RemoveAt(0);
            if (oldest->inst->IsImageSample() || oldest->inst->IsLoad())
                currentCycle = std::max(currentCycle, oldest->issueCycle + kVectorMemoryRoundTrip);
        }
        inFlight->PushBack(node);
    }
    if (node->status & SCInstDAGNode::kReadsVectorMemory) {
        // Reading a load's result waits for it and for every access
        // issued before it.
        for (uint32_t p = 0; p < node->PredecessorCount(); ++p) {
            const SCDAGEdge* edge = node->GetPredecessorEdge(p);
            if (edge->type != DataDep || edge->latency != kVectorMemoryRoundTrip) continue;
            for (uint32_t j = 0; j < inFlight->Size(); ++j) {
                if ((*inFlight)[j] != edge->other) continue;
                for (uint32_t k = 0; k <= j; ++k) inFlight->RemoveAt(0);
                break;
            }
        }
    }
}

bool SCBlockDAGInfo::ScheduleIterative(const SCScheduler& scheduler) {
    int32_t returning = 0;
    for (const SCInstDAGNode* node : nodes)
        if (ReturnsVectorData(*node->inst)) ++returning;
    if (returning == 0) return false;
    const auto counterLimit = static_cast<int32_t>(ir::Target(*compiler).WaitCounterLimit(0));
    // The vector registers the try's peak needs against the limit: -1 under,
    // 0 exactly at it, 1 over.
    auto attempt = [&](int32_t limit) {
        if (!ScheduleLimited(limit)) return 1;
        const int32_t needed = scheduler.VectorRegisterBudget(peakVector, peakVector);
        return needed > vectorLimit ? 1 : needed == vectorLimit ? 0 : -1;
    };
    int32_t hi = std::min(returning, counterLimit);
    if (attempt(hi) <= 0) return true;
    if (hi <= 1) return false;
    if (attempt(1) > 0) {
        output->Clear();
        return false;
    }
    // The limit of 1 fits: find the largest that does.
    int32_t lo = 0;
    hi -= 1;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        const int32_t fit = attempt(mid + 1);
        if (fit > 0) {
            hi = mid - 1;
        } else if (fit == 0) {
            return true;
        } else {
            if (lo == mid && hi == mid + 1) return true;
            lo = mid;
        }
    }
    attempt(std::max(hi, 0) + 1);
    return true;
}

bool SCBlockDAGInfo::ScheduleIterativeMin() {
    for (const SCInstDAGNode* node : nodes)
        if (ReturnsVectorData(*node->inst)) return ScheduleLimited(1);
    return false;
}

} // namespace sc
