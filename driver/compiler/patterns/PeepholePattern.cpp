/*
 * Builds a rewrite's source and target graphs in the index's arena and derives its static gain
 * from them. A graph's Init call must come before the create and set calls for that graph, because
 * those write through the vector made there. New pattern instructions draw their ids from the
 * counter that the index shares among patterns, and carry a descriptor in passData that the
 * matching and replacing code reads back.
 */
#include "PeepholePattern.h"

#include "PeepholePatternIndex.h"
#include "SCInst.h"
#include "SCInstPatternDescData.h"

namespace sc {

// Both ends start equal to the beginnings, an empty range; the index's Add moves them once the
// subclass constructor has taken its ids.
PeepholePattern::PeepholePattern(PeepholePatternIndex& index, int32_t number)
    : number_(number), firstDescriptorId_(index.NextDescriptorId()), endDescriptorId_(index.NextDescriptorId()),
      firstInstructionId_(index.NextInstructionId()), endInstructionId_(index.NextInstructionId()), index_(index) {}

void PeepholePattern::InitSourceInsts(int32_t count) {
    sourceCount_ = count;
    sources_ = index_.PatternArena().New<ArenaVector<SCInst*>>(&index_.PatternArena(), true);
}

void PeepholePattern::InitTargetInsts(int32_t count) {
    targetCount_ = count;
    targets_ = index_.PatternArena().New<ArenaVector<SCInst*>>(&index_.PatternArena(), true);
}

SCInst* PeepholePattern::CreatePatternInst(uint32_t opcode) {
    Arena& arena = index_.PatternArena();
    SCInst* inst =
        SCInst::CreateWithId(arena, index_.Session(), opcode, static_cast<int32_t>(index_.TakeInstructionId()));
    if (inst != nullptr) inst->passData = arena.New<SCInstPatternDescData>();
    return inst;
}

SCInst* PeepholePattern::CreateSourceInst(int32_t i, uint32_t opcode) {
    SCInst* inst = CreatePatternInst(opcode);
    SetSourceInst(i, inst);
    // With a count of 3, creating index 2 sets the root. Putting an instruction there through
    // SetSourceInst leaves root_ as it was.
    if (i + 1 == sourceCount_) root_ = inst;
    return inst;
}

SCInst* PeepholePattern::CreateTargetInst(int32_t i, uint32_t opcode, int32_t sourceCount) {
    SCInst* inst = CreatePatternInst(opcode);
    if (inst != nullptr) {
        Arena& arena = index_.PatternArena();
        SCInstPatternDescData* desc = SCInstPatternDescData::Of(*inst);
        desc->sourceInstMap = arena.New<ArenaVector<SCInst*>>(&arena, true);
        desc->operandIndexMap = arena.New<ArenaVector<int32_t>>(&arena, true);
        // Writing the last entry first gives both maps their length. An entry left null tells the
        // replacer to wire that source by its descriptor and not from a matched instruction's
        // slot.
        if (sourceCount > 0) {
            (*desc->sourceInstMap)[static_cast<uint32_t>(sourceCount - 1)] = nullptr;
            (*desc->operandIndexMap)[static_cast<uint32_t>(sourceCount - 1)] = 0;
        }
    }
    SetTargetInst(i, inst);
    return inst;
}

void PeepholePattern::SetSourceInst(int32_t i, SCInst* inst) { (*sources_)[static_cast<uint32_t>(i)] = inst; }

void PeepholePattern::SetTargetInst(int32_t i, SCInst* inst) { (*targets_)[static_cast<uint32_t>(i)] = inst; }

int32_t PeepholePattern::ComputePriority(MachineSession& compiler) const {
    int32_t gain = 0;
    // Empty entries cost nothing. Sources of cost 4 and 2 against one target of cost 3 give a gain
    // of 3; a negative result means the targets cost more.
    for (int32_t i = 0; i < sourceCount_; ++i) {
        if (SCInst* inst = SourceInst(i)) gain += inst->GetCost(compiler);
    }
    for (int32_t i = 0; i < targetCount_; ++i) {
        if (SCInst* inst = TargetInst(i)) gain -= inst->GetCost(compiler);
    }
    return gain;
}

} // namespace sc
