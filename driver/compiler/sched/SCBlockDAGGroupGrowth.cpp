// Growth of schedule groups: a memory clause takes in the address and data
// computations that feed it when their results arrive in time, so a group
// strategy issues them with the clause instead of leaving the clause waiting
// for producers scheduled elsewhere. A group issues in one run, so whatever
// joins keeps it closed under the block's dependences.
#include "SCBlockDAGInfo.h"
#include "IRContext.h"
#include "SCInst.h"
#include "SCInstDAGNode.h"
#include "SCOperand.h"
#include "SCScheduleGroup.h"

#include <algorithm>
#include <vector>

namespace sc {

namespace {

// Decides which producers enter a schedule group and adds them, working backwards from a member.
// GrowGroup follows data edges with a work stack: a producer whose result is ready in time goes on
// that stack, a slower one waits on growthStack, which the whole DAG shares. After a join
// JoinPendingToGroups runs, because a longer group may now cover the latency of a waiting
// producer. NoteSlowProducer fills the same waiting list from outside a growth. Both ways in pass
// CanJoinGroup, whose walks rely on producers standing before their readers in the block. Heights
// must be computed before growing starts.
constexpr uint32_t kOpCombineFree = 306;
constexpr uint32_t kOpCombine = 307;
constexpr uint32_t kOpPhi = 311;
constexpr uint32_t kOpScalarLoad = 426;
constexpr uint16_t kFlagBindsNext = 0x400;
// A producer whose critical path is this much longer than the clause's
// belongs to other work.
constexpr int32_t kHeightReach = 320;
constexpr uint32_t kMaxCandidates = 32;

bool BindsNext(const SCInstDAGNode& node) { return (node.inst->flags & kFlagBindsNext) != 0; }

bool IsMemoryClause(const SCScheduleGroup& group) {
    return (group.flags & (SCScheduleGroup::kLoadClause | SCScheduleGroup::kStoreClause)) != 0;
}

bool IsRegisterKind(uint32_t kind) {
    return kind == OPERAND_VECTOR_REG || kind == OPERAND_VECTOR_TEMP || kind == OPERAND_SCALAR_REG || kind == 7 ||
           kind == OPERAND_SCALAR_TEMP || kind == OPERAND_LANE_MASK_TEMP;
}

// What may grow into a group: ALU work, combines and scalar loads.
bool IsGrowable(const SCInst& inst) {
    return inst.IsAlu() || inst.opcode == kOpCombine || inst.opcode == kOpScalarLoad;
}

// Walks backwards from `start` over predecessors and answers whether a node
// `isTarget` accepts is met; nodes before `floor` are not expanded, and a
// node of a group other than `group` stands for that group's outside
// predecessors, since that group issues only after all of them.
template <class IsTarget>
bool WalkBack(SCInstDAGNode* start, const SCScheduleGroup& group, uint32_t stamp, int32_t floor, IsTarget isTarget) {
    // One stamp may serve several walks with the same target and floor: a node already marked was
    // searched without success, so skipping it loses nothing and each node is expanded at most
    // once.
    std::vector<SCInstDAGNode*> work{start};
    while (!work.empty()) {
        SCInstDAGNode* node = work.back();
        work.pop_back();
        if (node->mark == stamp) continue;
        node->mark = stamp;
        // The target test comes before the floor test, so a target is recognised wherever it
        // stands; the floor only stops the walk from going on to predecessors.
        if (isTarget(node)) return true;
        if (node->position < floor || node->group == &group) continue;
        if (node->group != nullptr) {
            // Marking the members together keeps the foreign group's outside predecessors from
            // being pushed again when another of its members is met.
            for (SCInstDAGNode* member : node->group->members) member->mark = stamp;
            for (SCInstDAGNode* outside : node->group->externalPredecessors) work.push_back(outside);
            continue;
        }
        for (uint32_t e = 0; e < node->PredecessorCount(); ++e) work.push_back(node->GetPredecessorEdge(e)->other);
    }
    return false;
}

} // namespace

// Answers whether `start` depends on this node, directly or through others. This node's own
// position is the floor, since nothing earlier in the block can depend on it: with this node at
// 12, a node at 9 is not expanded.
bool SCInstDAGNode::ReachesThroughGroup(SCInstDAGNode* start, const SCScheduleGroup& group, uint32_t stamp) const {
    return WalkBack(start, group, stamp, position, [this](const SCInstDAGNode* n) { return n == this; });
}

// Tells whether this node can enter the group without forcing an outside node into the middle of
// the run. A node that reads a member directly is refused at once; the two searches then cover the
// indirect paths, one in each direction.
bool SCInstDAGNode::CanJoinGroup(const SCScheduleGroup& group) const {
    if (group.flags & SCScheduleGroup::kClosed) return false;
    for (uint32_t e = 0; e < PredecessorCount(); ++e)
        if (GetPredecessorEdge(e)->other->group == &group) return false;
    // Feeding a member through an outside node would put that node inside
    // the group's run.
    const uint32_t stamp = owner->NewMark();
    // In the chain this -> X -> member, X is an outside predecessor that leads back to this node,
    // and X would have to issue between two members. This node itself is skipped, because feeding
    // a member directly is the normal case.
    for (SCInstDAGNode* outside : group.externalPredecessors) {
        if (outside != this && ReachesThroughGroup(outside, group, stamp)) return false;
    }
    // Reading a member through an outside node likewise.
    const int32_t first = group.members.Size() > 0 ? group.members.At(0)->position : 0;
    // The second search needs its own stamp: nodes marked by the first were tested for a different
    // target and would be skipped here unseen.
    const uint32_t memberStamp = owner->NewMark();
    for (uint32_t e = 0; e < PredecessorCount(); ++e) {
        if (WalkBack(GetPredecessorEdge(e)->other, group, memberStamp, first,
                     [&group](const SCInstDAGNode* n) { return n->group == &group; }))
            return false;
    }
    return true;
}

// Adds up what issues in the group ahead of `member`, which is the time a producer placed before
// the group has to deliver. Lengths 1, 1 and 4 ahead of it give 6; the first member gets 0, and a
// node outside the group gets the full sum.
uint32_t SCBlockDAGInfo::IssueLengthBefore(const SCScheduleGroup& group, const SCInstDAGNode* member) {
    uint32_t sum = 0;
    for (const SCInstDAGNode* m : group.members) {
        if (m == member) break;
        sum += m->issueLength;
    }
    return sum;
}

// Extends the group of `start` depth first through its data producers until the stack runs empty
// or the group closes. `bound` is a block position that restrains every group except load clauses.
void SCBlockDAGInfo::GrowGroup(SCInstDAGNode* start, int32_t bound) {
    SCScheduleGroup* group = start->group;
    if (group == nullptr) return;
    if (growthStack == nullptr) growthStack = OwnArena().New<ArenaVector<SCInstDAGNode*>>(&OwnArena());
    const bool loadClause = (group->flags & SCScheduleGroup::kLoadClause) != 0;
    std::vector<SCInstDAGNode*> work{start};
    while (!work.empty()) {
        SCInstDAGNode* node = work.back();
        work.pop_back();
        const bool closed = (group->flags & SCScheduleGroup::kClosed) != 0;
        // This returns instead of skipping, so closing the group also discards whatever is still
        // stacked.
        if (closed && !BindsNext(*node)) return;
        if (node->group == nullptr) {
            const SCInstDAGNode* latest = group->members.At(group->members.Size() - 1);
            // With the latest member at height 50, a producer at 370 or more stays out and one at
            // 369 may go on.
            if (node->height >= latest->height + kHeightReach) continue;
            bool elsewhere = false;
            // A successor in another group rules the node out, since that group would then have to
            // wait until this run had reached the node.
            for (uint32_t e = 0; e < node->SuccessorCount() && !elsewhere; ++e) {
                const SCScheduleGroup* other = node->GetSuccessorEdge(e)->other->group;
                elsewhere = other != nullptr && other != group;
            }
            if (elsewhere || !node->CanJoinGroup(*group)) continue;
            group->AddMember(node);
            // The new member adds issue length and may be the last reader a waiting producer
            // lacked. This call can also place nodes that are still on `work`: when popped, those
            // now in this group are expanded and those in another are passed over.
            JoinPendingToGroups();
        } else if (node->group != group) {
            continue;
        }
        // A lone store at position 10 whose next load stands at 14 is given bound 14, so it is not
        // expanded and its producers are left to others. A bound of 0 holds back no node at
        // position 0 or later.
        if (!loadClause && node->position < bound && !BindsNext(*node)) continue;
        if (closed || node->inst->opcode == kOpPhi || node->inst->opcode == kOpCombineFree) continue;
        struct Candidate {
            GroupCandidate record;
            SCInstDAGNode* producer;
        };
        Candidate candidates[kMaxCandidates];
        uint32_t count = 0;
        const bool readsMemory = (node->status & SCInstDAGNode::kReadsVectorMemory) != 0;
        // At most 32 candidates are taken per node; producers sent to the waiting list use up no
        // place.
        for (uint32_t e = 0; e < node->PredecessorCount() && count < kMaxCandidates; ++e) {
            const SCDAGEdge* edge = node->GetPredecessorEdge(e);
            SCInstDAGNode* producer = edge->other;
            if (edge->type != DataDep || producer->group != nullptr || !IsGrowable(*producer->inst)) continue;
            if (!loadClause && producer->position < bound && !BindsNext(*producer)) continue;
            if (readsMemory && !BindsNext(*producer)) continue;
            // A producer that others read too stays with them, except a
            // combine for a load whose other readers come later anyway.
            const bool combineForLoad =
                producer->inst->opcode == kOpCombine && node->inst->IsVectorMemory() && node->inst->IsLoad();
            bool suitable = true;
            // Branch edges and readers inside the group do not count. With `node` at height 40,
            // another reader of a combine at 35 is late enough and one at 40 is not; a reader in a
            // group needs every member of that group below 40.
            for (uint32_t s = 0; s < producer->SuccessorCount() && suitable; ++s) {
                const SCDAGEdge* out = producer->GetSuccessorEdge(s);
                const SCInstDAGNode* reader = out->other;
                if (out->type == BranchDep || reader->group == group) continue;
                bool later = reader->height < node->height;
                if (reader->group != nullptr) {
                    later = true;
                    for (const SCInstDAGNode* m : reader->group->members) later = later && m->height < node->height;
                }
                suitable = combineForLoad && later;
            }
            if (!suitable) continue;
            // What remains of the latency when the producer issues directly ahead of its reader.
            // Latency 5 and issue length 1 leave 4, so the producer has to wait; latency 1 leaves
            // 0 and makes it a candidate. The signed casts let an issue length above the latency
            // give a negative value.
            int32_t slack = static_cast<int32_t>(edge->latency) - static_cast<int32_t>(producer->issueLength);
            if ((producer->inst->IsVectorAlu() && IsLocalDataShare(*node->inst)) ||
                (producer->inst->opcode == kOpCombine && node->inst->IsVectorMemory() && node->inst->IsLoad()))
                slack = 0;
            if (slack >= 1) {
                // A producer can be listed more than once; JoinPendingToGroups removes the spare
                // entries when it meets them after the producer has a group.
                growthStack->PushBack(producer);
                continue;
            }
            const SCOperand* read = producer->firstDst;
            // Bytes round up to dwords, so 6 bytes count as (6 + 3) / 4 = 2.
            const uint16_t dwords = read != nullptr ? static_cast<uint16_t>((read->size + 3) / 4) : 0;
            const bool vector = read != nullptr && SCOperand::IsVectorSideKind(read->kind);
            Candidate& c = candidates[count++];
            c.producer = producer;
            c.record.reusable = true;
            c.record.boundToNext = BindsNext(*producer);
            c.record.footprint.vector = std::max<uint16_t>(producer->footprintVector, vector ? dwords : 0);
            c.record.footprint.scalar = std::max<uint16_t>(producer->footprintScalar, vector ? 0 : dwords);
        }
        SortGroupCandidates(candidates, count, [](Candidate& c) -> GroupCandidate& { return c.record; });
        // Pushing from last to first makes the first candidate in sorted order the next one
        // popped, and its own producers are explored before the second candidate. Each is tested
        // again when popped, because joins in between can change the answer.
        for (uint32_t i = count; i-- > 0;) {
            if (candidates[i].producer->group == nullptr && !(group->flags & SCScheduleGroup::kClosed))
                work.push_back(candidates[i].producer);
        }
        // From here on CanJoinGroup refuses every node for this group, so waiting producers cannot
        // enter it either, and NoteSlowProducer passes it by.
        if (readsMemory) group->flags |= SCScheduleGroup::kClosed;
    }
}

// Goes once through the waiting producers and moves each into the one group that holds all its
// data readers, provided the members ahead of them cover its latency. An entry passed over is
// tried again at the next call, even if a later join in this pass would have made it fit. After a
// removal the index stays, as another entry has taken that place.
void SCBlockDAGInfo::JoinPendingToGroups() {
    if (growthStack == nullptr) return;
    for (uint32_t i = 0; i < growthStack->Size();) {
        SCInstDAGNode* node = growthStack->At(i);
        if (node->group != nullptr) {
            growthStack->RemoveAt(i);
            continue;
        }
        SCScheduleGroup* target = nullptr;
        bool pending = false;
        bool drop = false;
        uint32_t readers = 0;
        // A reader without a group keeps the producer waiting, because it may still be grouped.
        // Readers in two different groups take the producer off the list, as no single group holds
        // them all.
        for (uint32_t e = 0; e < node->SuccessorCount() && !pending && !drop; ++e) {
            const SCDAGEdge* edge = node->GetSuccessorEdge(e);
            if (edge->type != DataDep) continue;
            ++readers;
            SCScheduleGroup* group = edge->other->group;
            if (group == nullptr)
                pending = true;
            else if (target != nullptr && group != target)
                drop = true;
            else
                target = group;
        }
        if (drop) {
            growthStack->RemoveAt(i);
            continue;
        }
        if (pending || readers == 0) {
            ++i;
            continue;
        }
        // Every reader must find the value there: the members issued
        // before it cover the latency. A scalar load whose result a member
        // after the reader needs ends what counts.
        bool covered = true;
        for (uint32_t e = 0; e < node->SuccessorCount() && covered; ++e) {
            const SCDAGEdge* edge = node->GetSuccessorEdge(e);
            if (edge->type != DataDep) continue;
            const SCInstDAGNode* reader = edge->other;
            const int32_t readerAt = target->IndexOf(reader);
            uint32_t sum = 0;
            // With latency 4 and lengths 1, 1 and 2 ahead of the reader the sum is 4 and the edge
            // is covered; without the last of them it is 2 and the producer goes on waiting.
            for (int32_t m = 0; m < readerAt; ++m) {
                const SCInstDAGNode* member = target->members.At(static_cast<uint32_t>(m));
                bool feedsLater = false;
                if (member->inst->IsMemory() && member->inst->IsScalarInst() && member->inst->IsLoad()) {
                    for (uint32_t s = 0; s < member->SuccessorCount() && !feedsLater; ++s) {
                        const SCDAGEdge* out = member->GetSuccessorEdge(s);
                        feedsLater = out->type == DataDep && target->IndexOf(out->other) > readerAt;
                    }
                }
                if (feedsLater) break;
                sum += member->issueLength;
            }
            covered = sum >= edge->latency;
        }
        if (covered && node->CanJoinGroup(*target)) {
            target->AddMember(node);
            growthStack->RemoveAt(i);
            continue;
        }
        ++i;
    }
}

// Lists a producer that feeds an open group whose members ahead of the reader issue for less than
// its latency. It must be growable and write one register result, or two if the second is a lane
// mask. The block has to be walked backwards, so that the readers already have their groups.
void SCBlockDAGInfo::NoteSlowProducer(SCInstDAGNode* node, int32_t pendingBound) {
    const SCInst& inst = *node->inst;
    if (!IsGrowable(inst) || inst.GetDstCount() == 0 || node->firstDst == nullptr) return;
    if (!IsRegisterKind(node->firstDst->kind)) return;
    const bool carryOut =
        inst.GetDstCount() == 2 && inst.GetDst(1) != nullptr && SCOperand::IsLaneMaskLikeKind(inst.GetDst(1)->kind);
    if (inst.GetDstCount() != 1 && !carryOut) return;
    if (growthStack == nullptr) growthStack = OwnArena().New<ArenaVector<SCInstDAGNode*>>(&OwnArena());
    for (uint32_t e = 0; e < node->SuccessorCount(); ++e) {
        const SCDAGEdge* edge = node->GetSuccessorEdge(e);
        if (edge->type != DataDep) continue;
        const SCInstDAGNode* reader = edge->other;
        const SCScheduleGroup* group = reader->group;
        if (group == nullptr || (group->flags & SCScheduleGroup::kClosed)) continue;
        // The caller starts with the largest int32 as `pendingBound`, which no position exceeds.
        // Once it is 0, a reader further on in the block counts only in a load or store clause, or
        // when it carries the binding flag.
        if (reader->position > pendingBound && !IsMemoryClause(*group) && !BindsNext(*reader)) continue;
        if (edge->latency <= 1 || inst.opcode == kOpCombine) continue;
        // Latency 8 with 3 issued ahead of the reader is listed; with 8 ahead there is nothing to
        // wait for. One such reader is enough, and returning keeps this call from listing the node
        // twice.
        if (IssueLengthBefore(*group, reader) < edge->latency) {
            growthStack->PushBack(node);
            return;
        }
    }
}

} // namespace sc
