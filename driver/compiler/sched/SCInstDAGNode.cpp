/*
 * Keeps an instruction's place in its block's dependence graph: the edges to and from other nodes,
 * the readiness test and the wide-combine ordering tests. A node hangs on its instruction's
 * pass-data slot, and its edges come from one arena. Adding or removing an edge touches only this
 * node's own list, so a caller that wants both directions makes the matching call on the other
 * node. The wide-combine tests walk edges both ways and mean something only once the block's edges
 * are in place.
 */
#include "SCInstDAGNode.h"

#include "IRContext.h"
#include "MachineSession.h"
#include "SCBlockDAGInfo.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "SCScheduleGroup.h"
#include "SCShaderInfo.h"
#include "SCTargetInfo.h"

namespace sc {

// The edge lists are built from arena_, which works because arena_ is declared ahead of them in
// the class.
SCInstDAGNode::SCInstDAGNode(MachineSession& compiler, SCInst* i, SCBlockDAGInfo* o)
    : owner(o), inst(i), issueLength(static_cast<uint32_t>(ir::Target(compiler).OpcodeAttr2(i->opcode))),
      arena_(o != nullptr ? o->graphArena : &ir::InstArena(compiler)), successors_(arena_), predecessors_(arena_) {
    // A second node built for the same instruction takes over this slot.
    inst->passData = this;
}

bool SCInstDAGNode::HasSuccessor(const SCInstDAGNode* node, SCDepType type) const {
    // Compares instructions, not node addresses, so another node of the same instruction matches
    // too.
    for (const SCDAGEdge* e : successors_)
        if (e->type == type && e->other->inst == node->inst) return true;
    return false;
}

void SCInstDAGNode::AddSuccessorEdge(SCInstDAGNode* node, SCDepType type, uint16_t latency) {
    successors_.PushBack(arena_->New<SCDAGEdge>(SCDAGEdge{node, type, 0, latency}));
}

void SCInstDAGNode::AddPredecessorEdge(SCInstDAGNode* node, SCDepType type, uint16_t latency) {
    predecessors_.PushBack(arena_->New<SCDAGEdge>(SCDAGEdge{node, type, 0, latency}));
}

void SCInstDAGNode::RemoveFirstData(ArenaVector<SCDAGEdge*>& edges, const SCInstDAGNode* node) {
    // Parallel data edges need one call each, and edges of other types to that node stay.
    for (uint32_t i = 0; i < edges.Size(); ++i)
        if (edges.At(i)->other == node && edges.At(i)->type == DataDep) {
            edges.RemoveAt(i);
            return;
        }
}

void SCInstDAGNode::RemoveSuccessorEdge(const SCInstDAGNode* node) { RemoveFirstData(successors_, node); }
void SCInstDAGNode::RemovePredecessorEdge(const SCInstDAGNode* node) { RemoveFirstData(predecessors_, node); }

bool SCInstDAGNode::AllPredecessorsScheduled() const {
    for (const SCDAGEdge* edge : predecessors_)
        if (!(edge->other->status & kScheduled)) return false;
    return true;
}

namespace {

constexpr uint32_t kOpCombine = 307;
constexpr uint32_t kWideBytes = 8;
// Shader-information flag that turns the wide-combine order off.
constexpr uint32_t kNoWideCombines = 0x8;

bool IsWideVector(const SCOperand* op) {
    return op != nullptr && op->kind == OPERAND_VECTOR_TEMP && op->size > kWideBytes;
}

} // namespace

bool SCInstDAGNode::IsWideCombine() const {
    if (inst->opcode != kOpCombine || inst->GetDstCount() != 1 || !IsWideVector(inst->GetDst(0))) return false;
    const SCShaderInfo* info = owner != nullptr ? owner->compiler->ShaderInfo() : nullptr;
    if (info != nullptr && (info->flagsWord & kNoWideCombines) != 0) return false;
    const SCInstDAGNode* first = nullptr;
    bool several = false;
    // Two edges to one reader do not make several; a second distinct reader must turn up. While
    // groups are active, a grouped reader counts only as the first member of its group.
    for (const SCDAGEdge* edge : successors_) {
        if (first == nullptr)
            first = edge->other;
        else if (edge->other != first)
            several = true;
        const SCScheduleGroup* group = edge->other->group;
        if (owner != nullptr && owner->groupsActive && group != nullptr && group->Member(0) != edge->other)
            return false;
    }
    if (!several) return false;
    // Edges of every type are looked at here, so even a pure ordering edge from an input to
    // another node rules the combine out.
    for (const SCDAGEdge* edge : predecessors_) {
        const SCInstDAGNode* pred = edge->other;
        for (uint32_t e = 0; e < pred->SuccessorCount(); ++e)
            if (pred->GetSuccessorEdge(e)->other != this) return false;
    }
    return true;
}

bool SCInstDAGNode::MustFollowWideCombine(const SCInstDAGNode& other) const {
    if (inst->opcode == kOpCombine || !other.IsWideCombine()) return false;
    // IsWideCombine has already checked that there is exactly one non-null destination, so it can
    // be read directly.
    const uint32_t combineDwords = other.inst->GetDst(0)->GetDwordCount();
    bool writesOtherSize = false;
    for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
        const SCOperand* dst = inst->GetDst(d);
        if (IsWideVector(dst) && dst->GetDwordCount() != combineDwords) writesOtherSize = true;
    }
    if (!writesOtherSize) return false;
    for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s)
        if (IsWideVector(inst->GetSrcOperand(s))) return true;
    return false;
}

} // namespace sc
