#include "SCInstDAGNode.h"

#include "IRContext.h"
#include "SCInst.h"
#include "SCTargetInfo.h"

namespace sc {

SCInstDAGNode::SCInstDAGNode(MachineSession& compiler, SCInst* i, SCBlockDAGInfo* o)
    : owner(o), inst(i), issueLength(static_cast<uint32_t>(ir::Target(compiler).OpcodeAttr2(i->opcode))),
      arena_(&ir::InstArena(compiler)), successors_(arena_), predecessors_(arena_) {
    inst->passData = this;
}

bool SCInstDAGNode::HasSuccessor(const SCInstDAGNode* node, SCDepType type) const {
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

} // namespace sc
