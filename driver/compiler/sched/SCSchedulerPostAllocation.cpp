// The scheduling pass after register allocation: each block is scheduled
// again on its physical registers, and rewritten only when the new order is
// estimated to run faster than the order it has.
#include "IRContext.h"
#include "MachineSession.h"
#include "SCBlock.h"
#include "SCBlockDAGInfo.h"
#include "SCCFG.h"
#include "SCHazardTracker.h"
#include "SCInst.h"
#include "SCInstDAGNode.h"
#include "SCRegisterStateTable.h"
#include "SCScheduleGroup.h"
#include "SCScheduler.h"
#include "SCTargetInfo.h"
#include "SCUseTables.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sc {

namespace {

constexpr uint32_t kListAll = 7;
constexpr uint32_t kPostAllocationWaves = 2;

// Relative-register moves and the instructions around them name registers
// by a run-time index: their block keeps its order.
bool KeepsItsOrder(const SCBlock& block) {
    for (const SCInst* inst = block.FirstInst(); inst != nullptr; inst = inst->NextInBlock())
        if ((inst->opcode >= 820 && inst->opcode <= 822) || inst->opcode == 390 || inst->opcode == 391) return true;
    return false;
}

} // namespace

// The member of the node's group that issues in its place: the group's
// first unscheduled member from its next-member index on. A member that
// still waits for a producer is not taken, so the order keeps every edge.
SCInstDAGNode* SCBlockDAGInfo::GroupReplaced(SCInstDAGNode* node) const {
    SCScheduleGroup* group = node->group;
    if (group == nullptr || !groupsActive) return node;
    for (uint32_t i = group->nextMember; i < group->members.Size(); ++i) {
        SCInstDAGNode* member = group->Member(i);
        if (member->status & SCInstDAGNode::kScheduled) continue;
        return member->AllPredecessorsScheduled() ? member : node;
    }
    return node;
}

// The last issued node's group goes on with its next member.
SCInstDAGNode* SCBlockDAGInfo::GroupContinuation() {
    if (lastScheduled == nullptr || lastScheduled->group == nullptr || !groupsActive) return nullptr;
    SCScheduleGroup* group = lastScheduled->group;
    for (uint32_t i = group->nextMember; i < group->members.Size(); ++i) {
        SCInstDAGNode* member = group->Member(i);
        if (member->status & SCInstDAGNode::kScheduled) continue;
        if (!member->AllPredecessorsScheduled()) return nullptr;
        group->nextMember = i;
        return member;
    }
    group->nextMember = group->members.Size();
    return nullptr;
}

SCInstDAGNode* SCBlockDAGInfo::PickPostAllocation() {
    if (SCInstDAGNode* member = GroupContinuation()) {
        RemoveFromReady(kListAll, member);
        return member;
    }
    SCInstDAGNode* head = readyHeads[kListAll];
    if (head == nullptr) return nullptr;
    SCInstDAGNode* best = GroupReplaced(head);
    int32_t bestCycle = EarliestIssueCycle(best);
    if (bestCycle > currentCycle) {
        // Nothing can go now at the head: the soonest ready instruction.
        for (SCInstDAGNode* n = head->readyNext; n != nullptr; n = n->readyNext) {
            SCInstDAGNode* candidate = GroupReplaced(n);
            const int32_t cycle = EarliestIssueCycle(candidate);
            if (cycle < bestCycle) {
                best = candidate;
                bestCycle = cycle;
            }
            if (cycle <= currentCycle) break;
        }
    }
    RemoveFromReady(kListAll, best);
    return best;
}

bool SCBlockDAGInfo::SchedulePostAllocation() {
    StartTry();
    record = 0;
    groupsActive = true;
    for (uint32_t i = 0; i < nodes.Size(); ++i)
        if (nodes[i]->group != nullptr) nodes[i]->group->nextMember = 0;
    const bool made = RunPriorityTry(&SCBlockDAGInfo::PickPostAllocation);
    groupsActive = false;
    return made;
}

void SCScheduler::RescheduleAfterAllocation() {
    rescheduled_ = 0;
    BuildUseTables(compiler_);
    const auto scalarLimit = static_cast<int32_t>(target_.MaxScalarRegisters());
    auto vectorLimit = static_cast<int32_t>(target_.MaxVectorRegisters());
    if (vectorOverride_ != 0 && static_cast<int32_t>(vectorOverride_) < vectorLimit)
        vectorLimit = static_cast<int32_t>(vectorOverride_);
    Arena& arena = ir::InstArena(compiler_);
    SCCFG& cfg = *compiler_.MachineCFG();
    const bool tightenRegions = ir::TestOption(compiler_, 120);
    // Shared by the blocks in turn, as in the first pass.
    auto* registers = arena.New<SCRegisterStateTable>(&arena);
    auto* hazards = arena.New<SCHazardTracker>(compiler_);
    for (SCBlock* block = cfg.FirstBlock(); block != nullptr; block = block->NextBlock()) {
        if (block->IsEmpty()) continue;
        TidyClauseMarkers(*block, tightenRegions);
        if (block->IsEmpty() || KeepsItsOrder(*block)) continue;
        auto* info = arena.New<SCBlockDAGInfo>(compiler_, block);
        info->registers = registers;
        info->hazards = hazards;
        info->BuildDAG();
        info->OrderConditionCodeUsers();
        info->FormNoteGroups();
        info->scalarLimit = scalarLimit;
        info->vectorLimit = vectorLimit;
        auto score = [&] {
            ScheduleStats stats;
            info->CollectScheduleStats(stats);
            return std::fabs(EstimateBlockCycles(stats, kPostAllocationWaves, scalarLimit, vectorLimit, false));
        };
        double kept = -1.0;
        if (info->ScheduleIdentical()) kept = score();
        if (info->SchedulePostAllocation() && kept >= 0.0 && kept > score()) {
            info->ApplyOutputOrder();
            ++rescheduled_;
        }
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) inst->passData = nullptr;
    }
    ClearUseTables(compiler_);
}

} // namespace sc
