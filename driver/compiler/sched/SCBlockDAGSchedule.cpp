// Schedule strategies over a block's DAG: the block order as it came, and a
// list schedule that issues the ready instruction of the highest priority.
// Every order keeps each edge's producer before its consumer.
#include "IRContext.h"
#include "SCBlock.h"
#include "SCBlockDAGInfo.h"
#include "SCInst.h"
#include "SCInstInternal.h"
#include "SCHazardTracker.h"
#include "SCInstDAGNode.h"
#include "SCOperand.h"
#include "SCScheduleGroup.h"

#include <algorithm>
#include <vector>

namespace sc {

namespace {

constexpr uint32_t kListAll = 7;
constexpr uint32_t kOpFence = 279;
constexpr uint32_t kOpKillPair0 = 299;
constexpr uint32_t kOpKillPair1 = 300;

// The position matters: the same opcode further down the block gets no precedence.
bool IsLeadingFence(const SCInstDAGNode& node) { return node.inst->opcode == kOpFence && node.position == 0; }
bool IsKillPair(const SCInst& inst) { return inst.opcode == kOpKillPair0 || inst.opcode == kOpKillPair1; }
bool IsVectorLoad(const SCInst& inst) { return inst.IsLoad() && inst.IsVectorInst(); }
bool IsScalarLoad(const SCInst& inst) { return inst.IsLoad() && !inst.IsVectorInst(); }

// 0 not a load, 1 a vector load, 2 a scalar load.
int LoadKind(const SCInst& inst) { return IsVectorLoad(inst) ? 1 : IsScalarLoad(inst) ? 2 : 0; }

// Tells an atomic that returns its old value to vector registers from one that only writes memory.
bool FirstDestinationIsVector(const SCInst& inst) {
    if (inst.GetDstCount() == 0 || inst.GetDst(0) == nullptr) return false;
    const uint32_t kind = inst.GetDst(0)->kind;
    return kind == OPERAND_VECTOR_REG || kind == OPERAND_VECTOR_TEMP;
}

// Whether the new node goes before the list node in priority order.
bool GoesBefore(const SCInstDAGNode& n, const SCInstDAGNode& l, uint32_t list) {
    // The tests run from the strongest rule to the weakest: leading fence, wide-combine order,
    // urgency, height, kill pairs, and last block order and load kind. A rule added higher up
    // overrides all those below it.
    if (IsLeadingFence(n) != IsLeadingFence(l)) return IsLeadingFence(n);
    if (n.MustFollowWideCombine(l)) return false;
    if (l.MustFollowWideCombine(n)) return true;
    if (n.urgency != l.urgency) return n.urgency > l.urgency;
    if (n.height != l.height) return n.height > l.height;
    if (IsKillPair(*n.inst) != IsKillPair(*l.inst)) return IsKillPair(*n.inst);
    // In the common list, block order decides only between nodes of the same load kind. Otherwise
    // loads go before other work and vector loads before scalar ones: a scalar load at position 9
    // passes an addition at position 3 of equal urgency and height.
    if (l.position >= n.position && (list != kListAll || LoadKind(*n.inst) == LoadKind(*l.inst))) return true;
    if (LoadKind(*n.inst) != 0 && LoadKind(*l.inst) == 0) return true;
    return LoadKind(*n.inst) == 1 && LoadKind(*l.inst) == 2;
}

// Where a node stands among nodes that are ready at the same cycle: a group
// member at its group's start, so a group stays where it began.
int32_t CycleOrderKey(const SCInstDAGNode& node) {
    const SCScheduleGroup* group = node.group;
    return group != nullptr && group->members.Size() > 0 ? group->Member(0)->position : node.position;
}

// Mode 0 sorts by block position, mode 1 by priority, and mode 2 by the cycle a node can issue.
bool InsertsBefore(const SCInstDAGNode& n, const SCInstDAGNode& l, uint32_t mode, uint32_t list) {
    if (mode == 0) return l.position >= n.position;
    if (mode == 1) return GoesBefore(n, l, list);
    if (l.readyCycle != n.readyCycle) return l.readyCycle > n.readyCycle;
    // Only the list node is judged by its group's start. A member at position 9 whose group starts
    // at 5 stays ahead of a new node at position 7.
    return CycleOrderKey(l) > n.position;
}

} // namespace

// Gives the number of the list a node waits in under mode 0. An atomic that returns data is sorted
// with the loads, since its result occupies registers in the same way; this test must therefore
// precede the store test, which takes the remaining atomics.
uint32_t SCBlockDAGInfo::ReadyListClass(const SCInst& inst) {
    if (inst.IsVectorInst()) {
        const bool returns = inst.IsAtomic() && FirstDestinationIsVector(inst);
        if (inst.IsLoad() || returns) return inst.IsDataShare() ? 5 : inst.IsMemory() ? 4 : 7;
        if (inst.IsStore() || inst.IsAtomic()) return inst.IsDataShare() ? 3 : 2;
        if (inst.IsExport()) return 1;
    }
    if (inst.IsLoad() && inst.IsScalarInst()) return 6;
    if (IsKillPair(inst)) return 1;
    return 7;
}

// Inserts by walking from the head, so a list stays sorted only if it is filled with one mode
// throughout a try. The node must not be in a list already, as its links are overwritten.
void SCBlockDAGInfo::InsertReady(SCInstDAGNode* node, uint32_t mode, uint32_t list) {
    if (mode == 2) node->readyCycle = EarliestIssueCycle(node);
    SCInstDAGNode* prev = nullptr;
    SCInstDAGNode* at = readyHeads[list];
    const bool fixed = node->inst->IsFixedOrderOpcode();
    for (; at != nullptr; prev = at, at = at->readyNext) {
        // Time may have passed since this node was inserted. At cycle 50, nodes noted for 30 and
        // 45 both become 50, so they tie and block order decides between them.
        if (mode == 2) at->readyCycle = std::max(at->readyCycle, currentCycle);
        const bool atFixed = at->inst->IsFixedOrderOpcode();
        // Fixed-order instructions lead, among themselves by position.
        if (fixed != atFixed) {
            if (fixed) break;
            continue;
        }
        if (fixed) {
            if (at->position > node->position) break;
            continue;
        }
        if (InsertsBefore(*node, *at, mode, list)) break;
    }
    node->readyPrev = prev;
    node->readyNext = at;
    if (prev != nullptr)
        prev->readyNext = node;
    else
        readyHeads[list] = node;
    if (at != nullptr) at->readyPrev = node;
    node->status |= SCInstDAGNode::kInReadyList;
}

// Does nothing for a node that is in no list. The caller must name the right list, because a first
// node can only be unhooked through its own list's head.
void SCBlockDAGInfo::RemoveFromReady(uint32_t list, SCInstDAGNode* node) {
    if (!(node->status & SCInstDAGNode::kInReadyList)) return;
    if (node->readyPrev != nullptr)
        node->readyPrev->readyNext = node->readyNext;
    else if (readyHeads[list] == node)
        readyHeads[list] = node->readyNext;
    if (node->readyNext != nullptr) node->readyNext->readyPrev = node->readyPrev;
    node->readyPrev = node->readyNext = nullptr;
    node->status &= static_cast<uint8_t>(~SCInstDAGNode::kInReadyList);
}

int32_t SCBlockDAGInfo::EarliestIssueCycle(SCInstDAGNode* node) {
    // The scheduled flag separates a real issue from a mere question. The issue loops set it
    // before calling, while InsertReady asks about a node that is still waiting.
    const bool commit = (node->status & SCInstDAGNode::kScheduled) != 0;
    const auto now = static_cast<uint32_t>(std::max(currentCycle, 0));
    return static_cast<int32_t>(hazards->EarliestIssueCycle(*node, now, commit));
}

// Looks only at the successors of lastScheduled, so it must run after each issue, before the next
// one replaces that node.
bool SCBlockDAGInfo::ReleaseSuccessors(uint32_t mode) {
    if (mode == 2) return ReleaseInCycleOrder();
    if (mode == 1 && groupsActive) return ReleaseWithGroups();
    bool inserted = false;
    for (uint32_t e = 0; e < lastScheduled->SuccessorCount(); ++e) {
        SCInstDAGNode* successor = lastScheduled->GetSuccessorEdge(e)->other;
        // Two edges may lead to the same successor; the flag keeps it from being inserted twice.
        if (successor->status & (SCInstDAGNode::kInReadyList | SCInstDAGNode::kScheduled)) continue;
        // A successor that still waits for another producer is skipped now and met again when that
        // producer issues.
        if (!successor->AllPredecessorsScheduled()) continue;
        InsertReady(successor, mode, mode == 0 ? ReadyListClass(*successor->inst) : kListAll);
        inserted = true;
    }
    return inserted;
}

// Issues the nodes in their existing order without ready lists, yet with the same pressure and
// cycle bookkeeping, so its peaks and final cycle can be compared with those of the other
// strategies.
bool SCBlockDAGInfo::ScheduleIdentical() {
    StartTry();
    for (SCInstDAGNode* node : nodes) {
        NotePressure(*node->inst);
        node->status |= SCInstDAGNode::kScheduled;
        node->issueCycle = EarliestIssueCycle(node);
        currentCycle = node->issueCycle + static_cast<int32_t>(node->issueLength);
        output->PushBack(node);
        lastScheduled = node;
    }
    return true;
}

// Puts back everything a previous try changed, so that tries do not influence each other. The
// output list and the hazard tracker are created on first use and then reused, which means a new
// try overwrites the order of the last one. The record is zeroed too, so strategies set their own
// number after this call.
void SCBlockDAGInfo::StartTry() {
    Arena& arena = OwnArena();
    if (output == nullptr) output = arena.New<ArenaVector<SCInstDAGNode*>>(&arena);
    output->Clear();
    currentCycle = 0;
    lastScheduled = nullptr;
    for (SCInstDAGNode*& head : readyHeads) head = nullptr;
    if (hazards == nullptr) hazards = arena.New<SCHazardTracker>(*compiler);
    hazards->Reset();
    list.vmemBurstLeft = list.ldsBurstLeft = list.smemBurstLeft = 0;
    list.vmemLive = list.ldsLive = list.smemLive = 0;
    list.sinceVmemLoad = 0;
    for (SCInstDAGNode* node : nodes) {
        // Clears only these two bits; the other status bits describe the graph and must survive
        // from try to try.
        node->status &= static_cast<uint8_t>(~(SCInstDAGNode::kScheduled | SCInstDAGNode::kInReadyList));
        node->readyPrev = node->readyNext = nullptr;
        node->urgency = 0;
        if (node->group != nullptr) node->group->nextMember = 0;
    }
    record = 0;
    BeginTry();
}

bool SCBlockDAGInfo::ScheduleLatency1() {
    StartTry();
    record = 2;
    return RunPriorityTry(&SCBlockDAGInfo::PickLatency1);
}

// Expects StartTry to have run. The strategies differ only in the picker and the optional step
// after an issue; seeding, ordering by priority and releasing are shared.
bool SCBlockDAGInfo::RunPriorityTry(SCInstDAGNode* (SCBlockDAGInfo::*pick)(),
                                    void (SCBlockDAGInfo::*afterIssue)(SCInstDAGNode*)) {
    if (nodes.Size() == 0) return true;
    // Heights must be known before the first insertion, because GoesBefore compares them.
    ComputeHeights();
    // A node of a started group seeds its group's next member; a group
    // that still waits for something outside it is not seeded yet.
    for (SCInstDAGNode* node : nodes) {
        if (node->PredecessorCount() != 0 || !GroupMayStart(node)) continue;
        SCInstDAGNode* seed = GroupReplaced(node);
        // Several nodes of one group can lead to the same seed, which may be inserted only once.
        if (!(seed->status & SCInstDAGNode::kInReadyList)) InsertReady(seed, 1, kListAll);
    }
    return IssueUntilDone(pick, afterIssue, 1);
}

// The picker has to take its node out of the ready list, or the loop would meet it again. It ends
// the loop by returning null.
bool SCBlockDAGInfo::IssueUntilDone(SCInstDAGNode* (SCBlockDAGInfo::*pick)(),
                                    void (SCBlockDAGInfo::*afterIssue)(SCInstDAGNode*), uint32_t releaseMode) {
    while (SCInstDAGNode* node = (this->*pick)()) {
        if (node->status & SCInstDAGNode::kScheduled) continue;
        output->PushBack(node);
        lastScheduled = node;
        node->status |= SCInstDAGNode::kScheduled;
        NotePressure(*node->inst);
        node->issueCycle = EarliestIssueCycle(node);
        currentCycle = node->issueCycle + static_cast<int32_t>(node->issueLength);
        // Runs before the successors are released and may move currentCycle forward, as
        // TrackInFlight does when it waits for an old access; the next issue then starts from the
        // later cycle.
        if (afterIssue != nullptr) (this->*afterIssue)(node);
        ReleaseSuccessors(releaseMode);
    }
    // A node left out would mean an edge that closes a cycle.
    return output->Size() == nodes.Size();
}

// The peaks are taken after the instruction's net change, so registers it frees make room for its
// own results.
void SCBlockDAGInfo::NotePressure(const SCInst& inst) {
    UpdateRegisterPressure(scalarPressure, vectorPressure, inst);
    peakScalar = std::max(peakScalar, scalarPressure);
    peakVector = std::max(peakVector, vectorPressure);
}

namespace {

constexpr uint32_t kOpNote = 308;
constexpr uint32_t kNoteClauseOpen = 8;
constexpr uint32_t kNoteClauseClose = 9;

} // namespace

// Encloses runs of adjacent image loads between an opening and a closing note. It reads the
// block's own instruction order, and the output list does not contain the notes, so
// ApplyOutputOrder has to come first.
void SCBlockDAGInfo::InsertClauseMarkers(bool groupMode) {
    std::vector<SCInst*> run;
    auto note = [&](uint32_t kind, SCInst* at, bool before) {
        auto* marker = static_cast<SCInstInternalNote*>(SCInst::Create(*compiler, kOpNote));
        marker->noteKind = kind;
        if (before)
            SCBlock::InsertBefore(block, at, marker);
        else
            SCBlock::InsertAfter(block, at, marker);
        auto* node = graphArena->New<SCInstDAGNode>(*compiler, marker, this);
        marker->passData = node;
    };
    auto close = [&] {
        // Makes closing harmless when no run is open, so the walk can call it at any instruction
        // that is not an image load.
        if (run.empty()) return;
        note(kNoteClauseOpen, run.front(), true);
        note(kNoteClauseClose, run.back(), false);
        run.clear();
    };
    for (SCInst* inst = block->FirstInst(); inst != nullptr;) {
        SCInst* next = inst->NextInBlock();
        if (!(inst->IsImage() && inst->IsLoad())) {
            close();
            inst = next;
            continue;
        }
        bool joins = false;
        if (!run.empty()) {
            if (groupMode) {
                const SCInstDAGNode* last = NodeOf(run.back());
                const SCInstDAGNode* self = NodeOf(inst);
                // In group mode both loads need the same group; two loads without a group do not
                // join.
                joins = last && self && last->group != nullptr && last->group == self->group;
            } else {
                // Matching any one load of the run is enough to join it.
                for (size_t i = run.size(); i-- > 0 && !joins;) joins = SameImageResource(*run[i], *inst);
            }
        }
        // Two loads of one resource followed by a load of another give open, load, load, close,
        // open, load, close: a run of one gets its notes as well.
        if (!joins) close();
        run.push_back(inst);
        inst = next;
    }
    // Closes a run that reaches the end of the block.
    close();
}

void SCBlockDAGInfo::ApplyOutputOrder() {
    // An incomplete try must not be applied, as its missing nodes would end up ahead of the
    // producers they wait for.
    if (output == nullptr || output->Size() != nodes.Size()) return;
    // Unlinking all nodes before appending any keeps the new order independent of the old one.
    // Instructions that are not in the output stay linked and end up ahead of the appended ones.
    for (SCInstDAGNode* node : *output) block->Unlink(node->inst);
    for (SCInstDAGNode* node : *output) block->Append(node->inst);
}

} // namespace sc
