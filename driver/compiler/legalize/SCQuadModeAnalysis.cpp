#include "SCQuadModeAnalysis.h"

#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCOperand.h"

#include <vector>

namespace sc {

bool SCQuadModeAnalysis::EnteredInWholeQuads(const SCBlock* block) const {
    const auto it = blocks_.find(block);
    return it != blocks_.end() && it->second.entered;
}

bool SCQuadModeAnalysis::LeftInWholeQuads(const SCBlock* block) const {
    const auto it = blocks_.find(block);
    return it != blocks_.end() && it->second.left;
}

void SCQuadModeAnalysis::Run() {
    MarkInstructions();
    MarkBlocks();
}

// The seeds, then the definers of every temporary a marked instruction
// reads: a helper lane must hold the value its neighbour's derivative takes.
void SCQuadModeAnalysis::MarkInstructions() {
    std::vector<const SCInst*> work;
    for (SCBlock* b = cfg_.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            if (inst->NeedsWholeQuadMode() && needed_.insert(inst).second) work.push_back(inst);
    while (!work.empty()) {
        const SCInst* inst = work.back();
        work.pop_back();
        for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
            const SCOperand* op = inst->GetSrcOperand(s);
            if (op == nullptr || !SCOperand::IsTempKind(op->kind)) continue;
            const SCInst* def = op->Definer();
            if (def != nullptr && def->block != nullptr && needed_.insert(def).second) work.push_back(def);
        }
    }
}

// From every block that needs whole quads back through its predecessors:
// each block reached leaves in whole-quad mode and so is entered in it.
void SCQuadModeAnalysis::MarkBlocks() {
    std::vector<const SCBlock*> work;
    for (SCBlock* b = cfg_.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        BlockMarks& marks = blocks_[b];
        for (SCInst* inst = b->FirstInst(); inst != nullptr && !marks.entered; inst = inst->NextInBlock())
            marks.entered = needed_.count(inst) != 0;
        if (marks.entered) work.push_back(b);
    }
    while (!work.empty()) {
        const SCBlock* b = work.back();
        work.pop_back();
        for (uint32_t i = 0; i < b->PredecessorCount(); ++i) {
            const SCBlock* p = b->Predecessor(i);
            BlockMarks& marks = blocks_[p];
            if (marks.left) continue;
            marks.left = true;
            if (!marks.entered) {
                marks.entered = true;
                work.push_back(p);
            }
        }
    }
}

} // namespace sc
