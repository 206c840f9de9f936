/*
 * Assembles the operands of pattern graphs, recording on pattern descriptors how each one is to be
 * matched or filled. Operand identity carries the meaning: what Value or SourceResult returns can
 * be handed to Read, so that several slots share one operand. RootResult's return value goes to
 * TakeOver, so the source root has to be built before the target that replaces its result.
 */
#include "PatternGraphBuilders.h"

#include "PeepholePatternIndex.h"
#include "SCInst.h"
#include "SCInstPatternDescData.h"
#include "SCOperand.h"
#include "SCOpndPatternDescData.h"

namespace sc {
namespace patterns {

void SetOpcodeList(PeepholePatternIndex& index, SCInst& inst, std::initializer_list<uint32_t> opcodes) {
    SCInstPatternDescData::Of(inst)->SetOpcodeList(index.PatternArena(), opcodes);
}

SCOperand* Value(PeepholePatternIndex& index, SCInst& inst, uint32_t slot) {
    SCOperand* op = index.AddSrcOperand(inst, slot, OPERAND_NONE);
    SCOpndPatternDescData::Of(*op)->flags |= SCOpndPatternDescData::kBoundById;
    return op;
}

// Adds no operand: the slot gets the existing one, so flags already set on its descriptor apply
// here too.
void Read(SCInst& inst, uint32_t slot, SCOperand* value) { inst.SetSrcOperand(slot, value); }

void Immediate(PeepholePatternIndex& index, SCInst& inst, uint32_t slot, uint64_t value) {
    index.AddSrcOperand(inst, slot, OPERAND_IMMEDIATE);
    SCOpndPatternDescData* desc = index.GetSrcOperandDesc(inst, slot);
    desc->flags |= SCOpndPatternDescData::kImmediateValue;
    desc->SetValue(value);
    // The value is kept twice, in the descriptor and as the operand's own payload.
    inst.GetSrcOperand(slot)->payload = value;
}

void LaneMaskImmediate(PeepholePatternIndex& index, SCInst& inst, uint32_t slot, bool allOnes) {
    index.AddSrcOperand(inst, slot, OPERAND_IMMEDIATE);
    SCOpndPatternDescData* desc = index.GetSrcOperandDesc(inst, slot);
    desc->flags |= SCOpndPatternDescData::kImmediateValue;
    // Unlike Immediate, this sets only the descriptor, to 1 for all ones or 0 for zero, and leaves
    // the payload alone.
    desc->SetValue(allOnes);
}

SCOperand* SourceResult(PeepholePatternIndex& index, SCInst& inst, uint32_t kind, int size, uint32_t innerUses) {
    SCOperand* result = index.AddDstOperand(inst, 0, kind, size, innerUses);
    SCOpndPatternDescData::Of(*result)->flags |= SCOpndPatternDescData::kSourceResult;
    return result;
}

SCOperand* RootResult(PeepholePatternIndex& index, SCInst& root, uint32_t kind, int size) {
    SCInstPatternDescData::Of(root)->exact = true;
    SCOperand* result = index.AddDstOperand(root, 0, kind, size, 1);
    SCOpndPatternDescData::Of(*result)->flags |= SCOpndPatternDescData::kResultTakenOver;
    return result;
}

void TakeOver(PeepholePatternIndex& index, SCInst& target, SCOperand* result) {
    SCOpndPatternDescData* takes =
        SCOpndPatternDescData::Of(*index.AddDstOperand(target, 0, OPERAND_VECTOR_TEMP, 4, 0));
    takes->flags |= SCOpndPatternDescData::kBoundById;
    takes->link = result;
}

// Both maps are indexed by the target's slot: Feed(index, t, 1, s, 0) makes slot 1 of t read what
// s read in slot 0.
void Feed(PeepholePatternIndex& index, SCInst& target, uint32_t i, SCInst* from, int32_t slot) {
    index.AddSrcOperand(target, i, OPERAND_NONE);
    SCInstPatternDescData* desc = SCInstPatternDescData::Of(target);
    (*desc->sourceInstMap)[i] = from;
    (*desc->operandIndexMap)[i] = slot;
}

} // namespace patterns
} // namespace sc
