// Schedule groups of a block: the hardware runs vector-memory loads (or
// stores, or local data-share loads) of one kind back to back as a clause,
// so the DAG binds such accesses into groups that a strategy issues in one
// run; after allocation, the notes that mark regions bind what lies between
// them.
#include "SCBlock.h"
#include "SCBlockDAGInfo.h"
#include "SCInst.h"
#include "SCInstInternal.h"
#include "SCInstDAGNode.h"
#include "SCOperand.h"
#include "SCScheduleGroup.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace sc {

namespace {

// Binds the instructions of a block into groups that are later issued as one run. FormMemoryGroups
// goes from the last instruction to the first: an ungrouped vector-memory access or data-share
// load opens a group, collects similar earlier accesses from candidate lists, and GrowGroup then
// adds their producers. Instructions that open no group are offered to NoteSlowProducer, by which
// time their readers have been handled. Heights and memory classes come first, because they decide
// which accesses fit together. FormNoteGroups is a separate pass that ties together what stands
// between two paired notes.
constexpr uint32_t kOpNote = 308;
constexpr uint32_t kOpKillPair0 = 299;
constexpr uint32_t kOpKillPair1 = 300;
constexpr uint32_t kClauseDwords = 24;
constexpr uint32_t kMemoryClauseMembers = 8;
constexpr uint32_t kShareClauseMembers = 4;
// Accesses whose critical paths differ by this much or more stay apart.
constexpr int32_t kHeightWindow = 9;

uint32_t DestinationDwords(const SCInst& inst) {
    return inst.GetDstCount() > 0 && inst.GetDst(0) ? inst.GetDst(0)->GetDwordCount() : 0;
}

bool InClasses(uint32_t code, std::initializer_list<uint32_t> classes) {
    return std::find(classes.begin(), classes.end(), code) != classes.end();
}

} // namespace

// Gives each node the longest latency path from it to the end of the block, and at least the base
// latency for a vector or scalar instruction. Growth and clause forming compare these values, so
// they must be current before either runs.
void SCBlockDAGInfo::ComputeHeights() {
    int32_t greatest = 0;
    // Block order is a topological order: successors come later.
    for (uint32_t i = nodes.Size(); i-- > 0;) {
        SCInstDAGNode* node = nodes.At(i);
        int32_t height = node->inst->IsVectorInst() ? vectorBaseLatency : scalarBaseLatency;
        for (uint32_t e = 0; e < node->SuccessorCount(); ++e) {
            const SCDAGEdge* edge = node->GetSuccessorEdge(e);
            // An edge with flag bit 0 set counts a quarter more in whole numbers: 8 becomes 10,
            // and 5 becomes 25 / 4 = 6.
            const int32_t latency = (edge->flags & 1) ? edge->latency * 5 / 4 : edge->latency;
            height = std::max(height, latency + edge->other->height);
        }
        node->height = height;
        greatest = std::max(greatest, height);
    }
    // This waits until all heights stand, so the raised value does not flow into the predecessors;
    // set in the first loop, it would lengthen their paths as well.
    for (SCInstDAGNode* node : nodes) {
        if (node->inst->IsFixedOrderOpcode()) node->height = greatest;
    }
}

// Answers whether an earlier access can share a clause with the members, which requires that none
// of them depends on it, even through others. Walking back from the latest member, each member or
// marked instruction marks its predecessors, which the walk meets further on. In candidate -> add
// -> load, the load marks the add, and the add then finds the candidate among its predecessors and
// refuses it.
bool SCScheduleGroup::CanAdd(SCInstDAGNode* node) const {
    if (members.Size() == 0) return true;
    SCBlockDAGInfo* info = node->owner;
    const uint32_t mark = info->NewMark();
    const SCInstDAGNode* latest = members.At(members.Size() - 1);
    for (SCInst* inst = latest->inst; inst != nullptr && inst != node->inst; inst = inst->PrevInBlock()) {
        SCInstDAGNode* current = SCBlockDAGInfo::NodeOf(inst);
        // An instruction that is neither a member nor marked feeds no member, so its predecessors
        // do not matter.
        if (current == nullptr || (current->group != this && current->mark != mark)) continue;
        for (uint32_t e = 0; e < current->PredecessorCount(); ++e) {
            SCInstDAGNode* pred = current->GetPredecessorEdge(e)->other;
            if (pred == node) return false;
            pred->mark = mark;
        }
    }
    return node->mark != mark;
}

// Walking backwards, the note that ends a region is met first. An odd kind from 3 to 11 opens a
// group and the even kind one below closes it, as 7 and 6 do; both notes become members. Regions
// do not nest: another odd note inside simply joins. If the partner is not met, the group runs on
// to the start of the block.
void SCBlockDAGInfo::FormNoteGroups() {
    SCScheduleGroup* open = nullptr;
    uint32_t closingKind = 0;
    for (SCInst* inst = block->LastInst(); inst != nullptr; inst = inst->PrevInBlock()) {
        SCInstDAGNode* node = NodeOf(inst);
        if (node == nullptr || node->group != nullptr) continue;
        const auto* note = inst->opcode == kOpNote ? dynamic_cast<const SCInstInternalNote*>(inst) : nullptr;
        const uint32_t kind = note ? note->noteKind : 0;
        if (open != nullptr) {
            open->AddMember(node);
            if (note && kind == closingKind) open = nullptr;
            continue;
        }
        if (note && kind % 2 == 1 && kind >= 3 && kind <= 11) {
            open = SCScheduleGroup::CreateFor(node);
            open->flags |= SCScheduleGroup::kNoteRegion;
            closingKind = kind - 1;
        }
    }
}

void SCBlockDAGInfo::FormMemoryGroups() {
    ComputeHeights();
    // Footprints and classes are stored on the nodes here, before any group forms, because the
    // candidate lists and GrowGroup read them from there.
    for (SCInstDAGNode* node : nodes) {
        const RegisterFootprint footprint = ComputeRegisterFootprint(*node);
        node->footprintVector = footprint.vector;
        node->footprintScalar = footprint.scalar;
        node->memoryClass = static_cast<uint8_t>(MemoryClassCode(*node->inst));
        node->mark = 0;
    }
    // The candidates of each kind of clause, in block order.
    std::vector<SCInstDAGNode*> lists[5];
    bool listed = false;
    // Chooses the list to search for a class. Stores of classes 0 to 2 get none, so they open a
    // group but collect no partners and are not grown.
    auto list = [&](uint32_t code, bool store) -> std::vector<SCInstDAGNode*>* {
        if (InClasses(code, {3, 4})) return &lists[0];
        if (InClasses(code, {5, 6, 7})) return &lists[1];
        if (code == 8) return &lists[4];
        if (!store && code <= 2) return &lists[2];
        return nullptr;
    };
    // A clause of several members grows from each, the latest first.
    auto growFromEach = [&](SCScheduleGroup* group) {
        // GrowGroup adds to the group's own member list, so the loop runs over a copy of the
        // members as they stood before.
        std::vector<SCInstDAGNode*> members(group->members.Data(), group->members.Data() + group->members.Size());
        for (size_t i = members.size(); i-- > 0;) GrowGroup(members[i], 0);
    };
    // One similar member is enough, so heights can chain: 20, 28 and 36 may share a clause
    // although the ends are 16 apart. A difference of 8 is close, 9 is not.
    auto heightsClose = [](const SCScheduleGroup* group, const SCInstDAGNode* candidate, bool sameResource) {
        for (const SCInstDAGNode* member : group->members) {
            const bool similar = sameResource ? SameImageResource(*member->inst, *candidate->inst)
                                              : member->inst->opcode == candidate->inst->opcode;
            if (similar && std::abs(member->height - candidate->height) < kHeightWindow) return true;
        }
        return false;
    };
    std::vector<SCScheduleGroup*> groups;
    // Producers left waiting by an earlier run would otherwise be tried against the groups formed
    // now.
    if (growthStack != nullptr) growthStack->Clear();
    // Producers at or before the next load clause are that clause's to take
    // in, once one has been found after them.
    int32_t pendingBound = INT32_MAX;
    // Looks past `start` for the next vector-memory load outside the group. Its position becomes
    // the bound, but only for a group of one; a larger group grows with 0. Finding such a load
    // also sets `pendingBound` to 0 for the rest of the walk, which narrows what NoteSlowProducer
    // accepts.
    auto growClause = [&](SCScheduleGroup* group, SCInstDAGNode* start) {
        int32_t bound = 0;
        for (SCInst* next = start->inst->NextInBlock(); next != nullptr; next = next->NextInBlock()) {
            const SCInstDAGNode* n = NodeOf(next);
            if (n == nullptr || n->group == group || !next->IsVectorMemory() || !next->IsLoad() || next->IsStore())
                continue;
            bound = n->position;
            pendingBound = 0;
            break;
        }
        if (group->members.Size() == 1) {
            GrowGroup(start, bound);
            return;
        }
        growFromEach(group);
    };
    // In this direction readers are met before their producers, so a producer already taken into a
    // group is skipped when its turn comes.
    for (SCInst* inst = block->LastInst(); inst != nullptr; inst = inst->PrevInBlock()) {
        SCInstDAGNode* node = NodeOf(inst);
        if (node == nullptr || node->group != nullptr) continue;
        const bool shareAccess = inst->IsDataShare();
        // The lists are filled once, at the first such access, so a block without any skips the
        // work. A node can stand in several: one of class 8 is also in the list searched for
        // stores of class 3, where meeting it ends the run.
        if ((inst->IsVectorMemory() || shareAccess) && !listed) {
            listed = true;
            for (SCInstDAGNode* n : nodes) {
                const uint32_t c = n->memoryClass;
                if (InClasses(c, {3, 4, 8, 9, 10})) lists[0].push_back(n);
                if (InClasses(c, {5, 6, 7, 8, 9, 10})) lists[1].push_back(n);
                if (InClasses(c, {0, 1, 2, 10})) lists[2].push_back(n);
                if (InClasses(c, {8, 10, 11, 12})) lists[3].push_back(n);
                if (InClasses(c, {8, 9, 10, 12}) || (c == 11 && (n->inst->IsStore() || n->inst->IsAtomic())))
                    lists[4].push_back(n);
            }
        }
        const uint32_t code = node->memoryClass;
        if (inst->IsVectorMemory() && inst->IsLoad() && !inst->IsStore()) {
            SCScheduleGroup* group = SCScheduleGroup::CreateFor(node);
            group->flags |= SCScheduleGroup::kLoadClause;
            groups.push_back(group);
            // A load of a class above 8 collects no partners; its group stays at one member and is
            // undone at the end.
            std::vector<SCInstDAGNode*>* candidates = code <= 8 ? list(code, false) : nullptr;
            if (candidates == nullptr) continue;
            auto at = std::find(candidates->begin(), candidates->end(), node);
            if (at == candidates->end()) continue;
            // Walk back from the first load's place; after each join look
            // again at what was passed over.
            size_t place = static_cast<size_t>(at - candidates->begin());
            candidates->erase(at);
            uint32_t total = DestinationDwords(*inst);
            size_t i = place;
            // The dword limit is tested before a join, so the last load can overshoot it: at 20
            // dwords one of 8 still joins and makes 28. Six loads of 4 dwords end the search by
            // size, eight of 1 by count.
            while (i > 0 && total < kClauseDwords && group->members.Size() < kMemoryClauseMembers) {
                SCInstDAGNode* candidate = (*candidates)[--i];
                // Other classes are stepped over, while a store or atomic of the same class ends
                // the search, so loads from before it do not join those after it.
                if (candidate->group != nullptr || candidate->memoryClass != code) continue;
                if (candidate->inst->IsStore() || candidate->inst->IsAtomic()) break;
                if (!heightsClose(group, candidate, code == 0 || code == 5)) continue;
                if (!group->CanAdd(candidate)) break;
                group->AddMember(candidate);
                total += DestinationDwords(*candidate->inst);
                candidates->erase(candidates->begin() + static_cast<std::ptrdiff_t>(i));
                // One entry below `place` is gone, so the starting point moves down by one and the
                // search begins again. Take a load at height 30 with 40 and then 35 before it: 40
                // is passed over, 35 joins, and on the second look 40 is within 5 of the new
                // member and joins too.
                i = --place;
            }
            growClause(group, node);
        } else if (inst->IsVectorMemory() && inst->IsStore()) {
            SCScheduleGroup* group = SCScheduleGroup::CreateFor(node);
            group->flags |= SCScheduleGroup::kStoreClause;
            groups.push_back(group);
            std::vector<SCInstDAGNode*>* candidates = list(code, true);
            if (candidates == nullptr) continue;
            auto at = std::find(candidates->begin(), candidates->end(), node);
            if (at == candidates->end()) continue;
            size_t i = static_cast<size_t>(at - candidates->begin());
            candidates->erase(at);
            // One mark serves the whole run of stores, so combines passed for an earlier candidate
            // still count when the next one is tested.
            const uint32_t mark = NewMark();
            // Unlike the load search this one stops at the first candidate that does not match,
            // and it has no dword limit.
            while (i > 0 && group->members.Size() < kMemoryClauseMembers) {
                SCInstDAGNode* candidate = (*candidates)[--i];
                if (candidate->group != nullptr || !candidate->inst->IsStore() || candidate->memoryClass != code ||
                    candidate->inst->opcode != inst->opcode)
                    break;
                // Only combines that feed no other passed combine may lie
                // between the stores.
                bool between = true;
                // Each check covers the stretch from member 0 back to the candidate. Only passed
                // combines mark their producers, so a combine that feeds just the stores may stand
                // between them, while an instruction with another opcode ends the run.
                for (SCInst* x = group->members.At(0)->inst->PrevInBlock(); x != nullptr && x != candidate->inst;
                     x = x->PrevInBlock()) {
                    SCInstDAGNode* xn = NodeOf(x);
                    if (x->opcode != 307 || xn == nullptr || xn->mark == mark) {
                        between = false;
                        break;
                    }
                    for (uint32_t e = 0; e < xn->PredecessorCount(); ++e) xn->GetPredecessorEdge(e)->other->mark = mark;
                }
                if (!between) break;
                group->AddMember(candidate);
                candidates->erase(candidates->begin() + static_cast<std::ptrdiff_t>(i));
            }
            growClause(group, node);
        } else if (inst->opcode == kOpKillPair0 || inst->opcode == kOpKillPair1) {
            // These opcodes look for no partners, so only producers can bring the group above one
            // member.
            SCScheduleGroup* group = SCScheduleGroup::CreateFor(node);
            group->flags |= SCScheduleGroup::kMessageGroup;
            groups.push_back(group);
            GrowGroup(node, 0);
        } else if (shareAccess && inst->IsLoad() && !inst->IsStore()) {
            SCScheduleGroup* group = SCScheduleGroup::CreateFor(node);
            group->flags |= SCScheduleGroup::kShareLoadClause;
            groups.push_back(group);
            std::vector<SCInstDAGNode*>& candidates = lists[3];
            auto at = std::find(candidates.begin(), candidates.end(), node);
            if (at == candidates.end()) continue;
            size_t place = static_cast<size_t>(at - candidates.begin());
            candidates.erase(at);
            uint32_t total = DestinationDwords(*inst);
            size_t i = place;
            // The search works as for vector-memory loads, but stops at four members and compares
            // opcodes, not image resources.
            while (i > 0 && total < kClauseDwords && group->members.Size() < kShareClauseMembers) {
                SCInstDAGNode* candidate = candidates[--i];
                if (candidate->group != nullptr || candidate->memoryClass != 11) continue;
                if (candidate->inst->IsStore() || candidate->inst->IsAtomic()) break;
                if (!heightsClose(group, candidate, false)) continue;
                if (!group->CanAdd(candidate)) break;
                group->AddMember(candidate);
                total += DestinationDwords(*candidate->inst);
                candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(i));
                i = --place;
            }
            // Share loads grow without a look at later loads, so `pendingBound` stays as it was.
            growFromEach(group);
        } else if (groupStrategyAllowed) {
            NoteSlowProducer(node, pendingBound);
        }
    }
    // A group of one binds nothing.
    for (SCScheduleGroup* group : groups) {
        // Clearing the pointer makes the node ungrouped again, so GroupMayStart no longer holds it
        // to a group's outside predecessors.
        if (group->members.Size() == 1) group->members.At(0)->group = nullptr;
    }
    // The stamps of this pass's searches are wiped, so whoever uses the marks next finds 0.
    for (SCInstDAGNode* node : nodes) node->mark = 0;
}

} // namespace sc
