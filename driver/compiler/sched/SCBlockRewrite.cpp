// The block rewrite after the first scheduling pass: combines, which only
// gather values into one wide register, wait until an instruction needs
// them, and are not left inside a marked memory clause when they can go
// before it.
#include "SCBlock.h"
#include "SCBlockDAGInfo.h"
#include "SCInst.h"
#include "SCInstDAGNode.h"
#include "SCInstInternal.h"

#include <unordered_set>
#include <utility>
#include <vector>

namespace sc {

namespace {

constexpr uint32_t kOpCombine = 307;
constexpr uint32_t kOpNote = 308;
constexpr uint32_t kClauseOpen = 8;
constexpr uint32_t kClauseClose = 9;

// The cast is static and picked by the opcode alone, so the opcode test has to come first; 0 means
// the instruction is no note.
uint32_t NoteKind(const SCInst& inst) {
    return inst.opcode == kOpNote ? static_cast<const SCInstInternalNote&>(inst).noteKind : 0;
}

} // namespace

// Works out the new order in `out` from a snapshot while the block's links stay as they are, and
// relinks the block at the end. The DAG edges must already exist, since they decide what a combine
// has to follow. `groupsActive` takes the caller's value for the duration and is put back before
// the return.
void SCBlockDAGInfo::RewriteBlock(bool groupsOn) {
    if (block->IsEmpty()) return;
    const bool savedGroups = groupsActive;
    groupsActive = groupsOn;
    std::vector<SCInst*> order;
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) order.push_back(inst);

    std::vector<SCInst*> out;
    std::vector<SCInstDAGNode*> deferredInOrder;
    std::unordered_set<const SCInstDAGNode*> deferred;
    std::unordered_set<const SCInstDAGNode*> placed;
    std::unordered_set<const SCInstDAGNode*> inRegion;
    // The index of the open clause's opening note in `out`, -1 outside one.
    std::ptrdiff_t regionOpen = -1;

    auto waiting = [&](const SCInstDAGNode* n) { return deferred.count(n) != 0 && placed.count(n) == 0; };
    auto place = [&](SCInstDAGNode* combine) {
        bool dependsOnRegion = false;
        for (uint32_t p = 0; p < combine->PredecessorCount() && !dependsOnRegion; ++p)
            dependsOnRegion = inRegion.count(combine->GetPredecessorEdge(p)->other) != 0;
        // A combine that reads nothing from the open clause goes just before the opening note.
        // With the note at index 3, the combine takes index 3 and the note moves to 4, so later
        // combines land behind this one and keep their order.
        if (regionOpen >= 0 && !dependsOnRegion) {
            out.insert(out.begin() + regionOpen, combine->inst);
            ++regionOpen;
        } else {
            out.push_back(combine->inst);
            // Joining the region keeps a combine that reads this one from being moved ahead of it.
            if (regionOpen >= 0) inRegion.insert(combine);
        }
        placed.insert(combine);
    };
    // The deferred combines a node depends on, each after its own.
    auto placeDeferredPredecessors = [&](SCInstDAGNode* node) {
        // Depth-first walk with an explicit stack; each entry remembers the next predecessor to
        // look at when it is resumed. `combine` and `next` refer into the vector, so nothing may
        // use them after a push or a pop, which is why `done` is copied first.
        std::vector<std::pair<SCInstDAGNode*, uint32_t>> stack;
        for (uint32_t p = 0; p < node->PredecessorCount(); ++p) {
            SCInstDAGNode* pred = node->GetPredecessorEdge(p)->other;
            if (waiting(pred)) stack.emplace_back(pred, 0);
            while (!stack.empty()) {
                auto& [combine, next] = stack.back();
                if (!waiting(combine)) {
                    stack.pop_back();
                    continue;
                }
                SCInstDAGNode* needed = nullptr;
                while (next < combine->PredecessorCount() && needed == nullptr) {
                    SCInstDAGNode* q = combine->GetPredecessorEdge(next++)->other;
                    if (waiting(q)) needed = q;
                }
                if (needed != nullptr) {
                    stack.emplace_back(needed, 0);
                    continue;
                }
                SCInstDAGNode* done = combine;
                stack.pop_back();
                place(done);
            }
        }
    };

    for (SCInst* inst : order) {
        SCInstDAGNode* node = NodeOf(inst);
        // Wide combines, and grouped ones while groups are on, keep their place like ordinary
        // instructions.
        if (node != nullptr && inst->opcode == kOpCombine && !node->IsWideCombine() &&
            !(groupsOn && node->group != nullptr)) {
            deferred.insert(node);
            deferredInOrder.push_back(node);
            continue;
        }
        if (node != nullptr) {
            // Runs before the instruction enters `out`, so the combines it depends on end up ahead
            // of it.
            placeDeferredPredecessors(node);
            placed.insert(node);
        }
        out.push_back(inst);
        const uint32_t note = NoteKind(*inst);
        if (note == kClauseOpen) {
            regionOpen = static_cast<std::ptrdiff_t>(out.size()) - 1;
            inRegion.clear();
        } else if (note == kClauseClose) {
            regionOpen = -1;
            inRegion.clear();
        } else if (regionOpen >= 0) {
            inRegion.insert(node);
        }
    }
    // Combines nothing in the block read go last, after what they read.
    regionOpen = -1;
    for (SCInstDAGNode* combine : deferredInOrder)
        if (waiting(combine)) {
            placeDeferredPredecessors(combine);
            place(combine);
        }

    // `out` holds the same instructions as `order`, each once, so unlinking by one list and
    // appending by the other loses none.
    for (SCInst* inst : order) block->Unlink(inst);
    for (SCInst* inst : out) block->Append(inst);
    for (SCInst* inst : order)
        if (SCInstDAGNode* node = NodeOf(inst)) {
            // Clears the marks of the earlier pass so that the nodes can be scheduled again; the
            // hazard tracker counts a predecessor's latency by `kScheduled`.
            node->status &= static_cast<uint8_t>(~(SCInstDAGNode::kScheduled | SCInstDAGNode::kInReadyList));
            node->readyPrev = node->readyNext = nullptr;
        }
    groupsActive = savedGroups;
}

} // namespace sc
