// The group strategy: instructions issue in the order their inputs arrive,
// and a schedule group, once started, issues member after member, so the
// memory clauses formed with the graph reach the hardware unbroken.
#include "SCBlockDAGInfo.h"
#include "SCInst.h"
#include "SCInstDAGNode.h"
#include "SCScheduleGroup.h"

#include <algorithm>
#include <vector>

namespace sc {

namespace {

constexpr uint32_t kListAll = 7;

bool HasPredecessorIn(const SCInstDAGNode& node, const SCScheduleGroup* group) {
    for (uint32_t p = 0; p < node.PredecessorCount(); ++p)
        if (node.GetPredecessorEdge(p)->other->group == group) return true;
    return false;
}

// The member a started group goes on with: its first one not issued. A
// pick that issues a member out of turn (the reader of the last result, a
// chain step) leaves the members before it still to come, so the index
// never jumps past them.
uint32_t FirstUnscheduledMember(const SCScheduleGroup& group) {
    uint32_t i = 0;
    while (i < group.members.Size() && (group.members.At(i)->status & SCInstDAGNode::kScheduled)) ++i;
    return i;
}

} // namespace

bool SCBlockDAGInfo::GroupMayStart(const SCInstDAGNode* node) const {
    const SCScheduleGroup* group = node->group;
    if (group == nullptr || !groupsActive || group->nextMember != 0) return true;
    if (group->Member(0)->status & SCInstDAGNode::kScheduled) return true;
    for (const SCInstDAGNode* pred : group->externalPredecessors)
        if (!(pred->status & SCInstDAGNode::kScheduled)) return false;
    return true;
}

bool SCBlockDAGInfo::ScheduleGroup() {
    StartTry();
    record = 1;
    if (nodes.Size() == 0) return true;
    if (!groupStrategyAllowed) return false;
    ComputeHeights();
    groupsActive = true;
    for (SCInstDAGNode* node : nodes)
        if (node->PredecessorCount() == 0 && GroupMayStart(node)) InsertReady(node, 1, kListAll);
    const bool made = IssueUntilDone(&SCBlockDAGInfo::PickGroup, nullptr, 2);
    groupsActive = false;
    return made;
}

SCInstDAGNode* SCBlockDAGInfo::PickGroup() {
    if (SCInstDAGNode* member = GroupContinuation()) {
        RemoveFromReady(kListAll, member);
        return member;
    }
    for (SCInstDAGNode* node = readyHeads[kListAll]; node != nullptr; node = node->readyNext) {
        node->readyCycle = std::max(node->readyCycle, currentCycle);
        if (!GroupMayStart(node)) continue;
        SCInstDAGNode* choice = GroupReplaced(node);
        RemoveFromReady(kListAll, choice);
        return choice;
    }
    return nullptr;
}

void SCBlockDAGInfo::RefreshCycleOrder() {
    SCInstDAGNode* node = readyHeads[kListAll];
    if (node == nullptr) return;
    const int32_t headCycle = node->readyCycle;
    for (; node != nullptr && node->readyCycle <= headCycle; node = node->readyNext)
        node->readyCycle = std::max(node->readyCycle, currentCycle);
    // The nodes behind the leading ones, up to the last that is ready by
    // now, take their places again by the cycles they are ready at.
    SCInstDAGNode* lastPassed = nullptr;
    for (SCInstDAGNode* n = node; n != nullptr; n = n->readyNext)
        if (n->readyCycle <= currentCycle) lastPassed = n;
    if (lastPassed == nullptr) return;
    std::vector<SCInstDAGNode*> moved;
    for (SCInstDAGNode* n = node;; n = n->readyNext) {
        moved.push_back(n);
        if (n == lastPassed) break;
    }
    for (SCInstDAGNode* n : moved) RemoveFromReady(kListAll, n);
    for (SCInstDAGNode* n : moved) InsertReady(n, 2, kListAll);
}

bool SCBlockDAGInfo::ReleaseInCycleOrder() {
    if (SCScheduleGroup* group = lastScheduled->group) {
        if (group->IndexOf(lastScheduled) >= 0) group->nextMember = FirstUnscheduledMember(*group);
    }
    RefreshCycleOrder();
    bool inserted = false;
    auto insert = [&](SCInstDAGNode* node) {
        InsertReady(node, 2, kListAll);
        inserted = true;
    };
    for (uint32_t e = 0; e < lastScheduled->SuccessorCount(); ++e) {
        SCInstDAGNode* successor = lastScheduled->GetSuccessorEdge(e)->other;
        if (successor->status & SCInstDAGNode::kScheduled) continue;
        SCScheduleGroup* group = successor->group;
        if (group != nullptr && !(group->Member(0)->status & SCInstDAGNode::kScheduled)) {
            // A group starts with every member that waits for nothing inside it.
            if (!GroupMayStart(successor)) continue;
            for (SCInstDAGNode* member : group->members)
                if (!(member->status & (SCInstDAGNode::kScheduled | SCInstDAGNode::kInReadyList)) &&
                    !HasPredecessorIn(*member, group) && member->AllPredecessorsScheduled())
                    insert(member);
            continue;
        }
        if (successor->status & SCInstDAGNode::kInReadyList) continue;
        if (successor->AllPredecessorsScheduled()) insert(successor);
    }
    return inserted;
}

bool SCBlockDAGInfo::ReleaseWithGroups() {
    bool inserted = false;
    auto insert = [&](SCInstDAGNode* node, uint32_t mode) {
        if (node->status & (SCInstDAGNode::kScheduled | SCInstDAGNode::kInReadyList)) return;
        // A member still waiting for a producer is released with it.
        if (!node->AllPredecessorsScheduled()) return;
        InsertReady(node, mode, kListAll);
        inserted = true;
    };
    if (SCScheduleGroup* group = lastScheduled->group) {
        if (group->IndexOf(lastScheduled) >= 0) {
            group->nextMember = FirstUnscheduledMember(*group);
            if (SCInstDAGNode* next = group->Member(group->nextMember)) insert(next, 2);
        }
    }
    for (uint32_t e = 0; e < lastScheduled->SuccessorCount(); ++e) {
        SCInstDAGNode* successor = lastScheduled->GetSuccessorEdge(e)->other;
        SCScheduleGroup* group = successor->group;
        if (group != nullptr && !(group->Member(0)->status & SCInstDAGNode::kScheduled)) {
            if (GroupMayStart(successor)) insert(GroupReplaced(successor), 1);
            continue;
        }
        insert(successor, 1);
    }
    return inserted;
}

namespace {

bool FollowUpConflicts(const SCInst& last, const SCInst& next) {
    if (!last.IsLoad() || !next.IsLoad()) return false;
    if (last.IsImage() && next.IsImage()) return !SameImageResource(last, next);
    return SCBlockDAGInfo::IsLocalDataShare(last) && SCBlockDAGInfo::IsLocalDataShare(next);
}

} // namespace

SCInstDAGNode* SCBlockDAGInfo::PairWithLastLoad(SCInstDAGNode* choice) {
    if (!groupsActive || lastScheduled == nullptr || choice == nullptr) return choice;
    if (!FollowUpConflicts(*lastScheduled->inst, *choice->inst)) return choice;
    SCInstDAGNode* head = readyHeads[kListAll];
    if (head == nullptr) return choice;
    const int32_t by = EarliestIssueCycle(choice);
    for (SCInstDAGNode* n = head->readyNext; n != nullptr; n = n->readyNext) {
        SCInstDAGNode* candidate = GroupReplaced(n);
        if (candidate == choice || (candidate->status & SCInstDAGNode::kScheduled)) continue;
        if (EarliestIssueCycle(candidate) > by || FollowUpConflicts(*lastScheduled->inst, *candidate->inst)) continue;
        return candidate;
    }
    return choice;
}

} // namespace sc
