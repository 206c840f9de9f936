// The class-list schedule: each ready instruction waits in the list of its
// class (exports, vector-memory stores, data-share stores, vector-memory
// loads, data-share loads, scalar loads, everything else); loads issue in
// bursts while the data they bring in stays under a limit.
#include "IRContext.h"
#include "SCBlockDAGInfo.h"
#include "SCInst.h"
#include "SCInstDAGNode.h"
#include "SCOperand.h"
#include "SCUseTables.h"

#include <algorithm>

namespace sc {

namespace {

constexpr uint32_t kListExports = 1;
constexpr uint32_t kListVmemStores = 2;
constexpr uint32_t kListShareStores = 3;
constexpr uint32_t kListVmemLoads = 4;
constexpr uint32_t kListShareLoads = 5;
constexpr uint32_t kListScalarLoads = 6;
constexpr uint32_t kListAll = 7;
// How far ahead in the block order the other work may lie before a burst
// starts anyway.
constexpr int32_t kFarAhead = 100;
// Normal burst rules apply only while both pressures stay more than 8 registers under their
// limits. With a vector limit of 100, a vector pressure of 91 still passes and 92 does not.
constexpr int32_t kRegisterMargin = 8;

// Walks the whole list, so the cost grows with the number of waiting nodes; an empty list gives 0.
uint32_t Count(const SCInstDAGNode* head) {
    uint32_t n = 0;
    for (; head != nullptr; head = head->readyNext) ++n;
    return n;
}

} // namespace

// Runs one complete try with mode 0 lists, which keep block order inside each class. The picker
// chooses between the heads of the lists, the loop issues the choice, and ReleaseSuccessors fills
// the lists again. An empty block succeeds at once. The result is false when some node never
// became ready, and the output is then incomplete.
bool SCBlockDAGInfo::ScheduleList(int32_t listRecord) {
    StartTry();
    record = listRecord;
    if (nodes.Size() == 0) return true;
    for (SCInstDAGNode* node : nodes) {
        if (node->PredecessorCount() == 0) InsertReady(node, 0, ReadyListClass(*node->inst));
    }
    // The list must not be empty, because RemoveFromReady reads the node's status. The number must
    // name the list that holds the node, or the head would not move on.
    auto take = [this](uint32_t l) {
        SCInstDAGNode* node = readyHeads[l];
        RemoveFromReady(l, node);
        return node;
    };
    auto clearBursts = [this] { list.vmemBurstLeft = list.ldsBurstLeft = list.smemBurstLeft = 0; };
    // Starts a burst of a load class with its head.
    auto start = [&](uint32_t l) {
        SCInstDAGNode* node = take(l);
        const int32_t burst = l == kListVmemLoads    ? list.vmemBurst
                              : l == kListShareLoads ? list.ldsBurst
                                                     : list.smemBurst;
        // The head is already gone here, so this counts only the loads that can follow it. With a
        // burst of 4 and 2 more loads waiting, min(3, 2) leaves 2; with 6 more waiting it leaves
        // 3.
        const int32_t further = static_cast<int32_t>(Count(readyHeads[l]));
        const int32_t left = burst >= 2 ? std::min(burst - 1, further) : burst - 1;
        // Clearing all three counts before setting one means that at most one load class has a
        // burst running.
        clearBursts();
        (l == kListVmemLoads    ? list.vmemBurstLeft
         : l == kListShareLoads ? list.ldsBurstLeft
                                : list.smemBurstLeft) = left;
        return node;
    };
    auto pick = [&]() -> SCInstDAGNode* {
        SCInstDAGNode** heads = readyHeads;
        // InsertReady keeps fixed-order instructions at the front of a list, so looking at the
        // head is enough to find one.
        if (heads[kListAll] && heads[kListAll]->inst->IsFixedOrderOpcode()) return take(kListAll);
        if (heads[kListExports]) return take(kListExports);
        // The live data is tested before the load is added, so the last load may pass the limit.
        // With a limit of 16 and 14 dwords live, a load of 4 still issues and brings the count to
        // 18; the next one waits until reads bring it below 16.
        if (heads[kListVmemLoads] && list.vmemLive < list.vmemLimit && list.vmemBurstLeft > 0) {
            --list.vmemBurstLeft;
            return take(kListVmemLoads);
        }
        if (heads[kListShareLoads] && list.ldsLive < list.ldsLimit && list.ldsBurstLeft > 0) {
            --list.ldsBurstLeft;
            return take(kListShareLoads);
        }
        if (heads[kListScalarLoads] && list.smemLive < list.smemLimit && list.smemBurstLeft > 0) {
            --list.smemBurstLeft;
            return take(kListScalarLoads);
        }
        // Stores issue without a pressure test and leave the burst counts alone, so a burst held
        // up by its limit can go on after them.
        if (heads[kListVmemStores]) return take(kListVmemStores);
        if (heads[kListShareStores]) return take(kListShareStores);
        // The iterative mode and user-set parameters switch the pressure test off; the live-data
        // limits and burst sizes then govern alone.
        const bool room =
            iterativeMode || list.userParameters ||
            (scalarPressure < scalarLimit - kRegisterMargin && vectorPressure < vectorLimit - kRegisterMargin);
        if (room) {
            const SCInstDAGNode* rest = heads[kListAll];
            const bool ldsCanRun = heads[kListShareLoads] && list.ldsLive < list.ldsLimit;
            const bool smemCanRun = heads[kListScalarLoads] && list.smemLive < list.smemLimit;
            // Compares block positions: with a load at position 20, the other work counts as far
            // ahead once its head stands at 120 or later. An empty list of other work gives false.
            auto farAhead = [rest](const SCInstDAGNode* head) {
                return rest != nullptr && rest->position >= head->position + kFarAhead;
            };
            // A burst starts here either because nothing else can run, or because enough loads
            // have gathered (or the other work is far ahead) and the gap since the last
            // vector-memory load has passed. The gap does not matter in the first case, since
            // waiting would gain nothing.
            if (heads[kListVmemLoads] && list.vmemLive < list.vmemLimit) {
                if ((!ldsCanRun && !smemCanRun && rest == nullptr) ||
                    ((Count(heads[kListVmemLoads]) >= static_cast<uint32_t>(list.vmemBurst) ||
                      farAhead(heads[kListVmemLoads])) &&
                     list.sinceVmemLoad >= list.vmemGap))
                    return start(kListVmemLoads);
            }
            if (heads[kListShareLoads] && list.ldsLive < list.ldsLimit) {
                if ((!smemCanRun && rest == nullptr) ||
                    Count(heads[kListShareLoads]) >= static_cast<uint32_t>(list.ldsBurst) ||
                    farAhead(heads[kListShareLoads]))
                    return start(kListShareLoads);
            }
            if (heads[kListScalarLoads]) {
                if (rest == nullptr || Count(heads[kListScalarLoads]) >= static_cast<uint32_t>(list.smemBurst) ||
                    farAhead(heads[kListScalarLoads]))
                    return start(kListScalarLoads);
            }
            // Other work ends a running burst, so the loads that remain must meet the start
            // conditions again.
            if (rest != nullptr) {
                clearBursts();
                return take(kListAll);
            }
        }
        // The earliest in block order among the lists that remain; a tie
        // favours the earlier list.
        clearBursts();
        // No class has number 0, so 0 can mean that nothing was found. This fallback ignores the
        // live-data limits and the register margin: something ready must issue, or the try would
        // stop with nodes left. Stores are missing from the search because a waiting store was
        // already taken above.
        uint32_t best = 0;
        for (uint32_t l : {kListExports, kListVmemLoads, kListShareLoads, kListScalarLoads, kListAll}) {
            if (heads[l] && (best == 0 || heads[l]->position < heads[best]->position)) best = l;
        }
        if (best == 0) return nullptr;
        if (best == kListVmemLoads || best == kListShareLoads || best == kListScalarLoads) return start(best);
        return take(best);
    };
    while (SCInstDAGNode* node = pick()) {
        if (node->status & SCInstDAGNode::kScheduled) continue;
        output->PushBack(node);
        lastScheduled = node;
        // Must be set before EarliestIssueCycle, which derives its commit argument from this flag,
        // and before ReleaseSuccessors, which asks whether all predecessors are scheduled.
        node->status |= SCInstDAGNode::kScheduled;
        const SCInst& inst = *node->inst;
        NotePressure(inst);
        // Counts the instructions issued since the last vector-memory load, for the gap test in
        // the picker. StartTry sets it to 0, so the first burst of a block has to wait for the gap
        // too, unless nothing else can run.
        list.sinceVmemLoad = inst.IsVectorMemory() && inst.IsLoad() ? 0 : list.sinceVmemLoad + 1;
        node->issueCycle = EarliestIssueCycle(node);
        currentCycle = node->issueCycle + static_cast<int32_t>(node->issueLength);
        ReleaseSuccessors(0);
    }
    return output->Size() == nodes.Size();
}

} // namespace sc
