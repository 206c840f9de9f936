#pragma once
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class SCInst;
class SCInstDAGNode;

// Instructions the hardware runs best back to back: a clause of
// vector-memory loads or stores, of data-share loads, the computations that
// feed them, or a region between two notes. A strategy that starts a group
// issues its members one after the other, in member order.
class SCScheduleGroup {
public:
    enum Flags : uint8_t {
        kClosed = 0x01, // grows no further
        kLoadClause = 0x02,
        kStoreClause = 0x04,
        kMessageGroup = 0x10,
        kNoteRegion = 0x20,
        kShareLoadClause = 0x40,
    };

    explicit SCScheduleGroup(Arena* arena);
    // A group whose first member is the node; the node's group from now on.
    static SCScheduleGroup* CreateFor(SCInstDAGNode* node);

    // Groups are built walking the block backwards: a new member goes in
    // front. Its predecessors outside the group become the group's external
    // predecessors; it stops being one itself.
    void AddMember(SCInstDAGNode* node);
    void AddExternalPredecessor(SCInstDAGNode* node);
    SCInstDAGNode* Member(uint32_t index) const { return index < members.Size() ? members.At(index) : nullptr; }
    int32_t IndexOf(const SCInstDAGNode* node) const;
    // Whether the node may join: not when it feeds a member, directly or
    // through the instructions between it and the latest member.
    bool CanAdd(SCInstDAGNode* node) const;

    ArenaVector<SCInstDAGNode*> members;
    ArenaVector<SCInstDAGNode*> externalPredecessors;
    int32_t issueTotal = 0;
    uint32_t nextMember = 0;
    uint8_t flags = 0;
};

// Two image accesses through the same resource and sampler.
bool SameImageResource(const SCInst& a, const SCInst& b);

// Which memory an instruction touches and how, as the grouping compares it
// (0-2 vector memory reading no named memory, 3-9 named memories, 10 ordered
// or mixed, 11 and 12 the local data share, 13 none).
uint32_t MemoryClassCode(const SCInst& inst);

// What evaluating a node needs: the vector and scalar dwords of its sources,
// with the producers in the block that feed only it (which can be evaluated
// just before it), and of its destination.
struct RegisterFootprint {
    uint16_t vector = 0;
    uint16_t scalar = 0;
};
RegisterFootprint ComputeRegisterFootprint(const SCInstDAGNode& node);

// One source or candidate as the grouping orders them.
struct GroupCandidate {
    bool reusable; // its producer feeds only this node
    bool boundToNext; // its producer carries instruction flag 0x400
    RegisterFootprint footprint;
};
// Adjacent exchanges, one pass per record: non-reusable records first, then
// bound ones, then by vector and scalar footprint. Not a full sort: a pass
// carries a record at most one place forward.
bool GroupCandidatePrecedes(const GroupCandidate& a, const GroupCandidate& b);
void SortGroupCandidates(GroupCandidate* records, uint32_t count);
// The same order over items that carry a record (`recordOf` gives it).
template <class Item, class RecordOf> void SortGroupCandidates(Item* items, uint32_t count, RecordOf recordOf) {
    for (uint32_t k = 1; k < count; ++k) {
        for (uint32_t i = 0; i < k; ++i) {
            if (GroupCandidatePrecedes(recordOf(items[i + 1]), recordOf(items[i]))) {
                Item swapped = items[i];
                items[i] = items[i + 1];
                items[i + 1] = swapped;
            }
        }
    }
}

} // namespace sc
