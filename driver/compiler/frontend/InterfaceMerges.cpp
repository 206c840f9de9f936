/*
 * Walks the blocks once, giving each its function and making live instructions that read
 * loop-indexed interface registers depend on the stage's merge, which places those registers on
 * slots.
 */
#include "CFG.h"

#include "IRInst.h"
#include "RegisterTypeTable.h"
#include "VRegInfo.h"

namespace sc {

namespace {

// Registers of the stage's interface that a program addresses through an
// index.
bool IndexesInterface(const IRInst* inst) {
    // Operand 0 is the destination, so an indexed write alone does not count.
    for (int32_t i = 1; i <= inst->OperandCount(); ++i) {
        const Operand* operand = inst->GetOperand(i);
        const VRegInfo* reg = operand ? operand->vreg : nullptr;
        if (reg && (reg->Class() == RegisterClass::kLoopIndexedInputSet ||
                    reg->Class() == RegisterClass::kLoopIndexedOutputSet))
            return true;
    }
    return false;
}

} // namespace

void CFG::LinkInterfaceMerges() {
    Block* function = entryBlock_;
    const bool merges = stageMerge_ && (stageKind_ == 0 || stageKind_ == 1 || stageKind_ == 2);
    for (Block* block = FirstBlock(); block; block = NextBlock(block)) {
        // Blocks inherit the latest entry seen, so this relies on each function's blocks following
        // its entry in list order.
        if (block == entryBlock_ || block->IsSubrEntry()) function = block;
        block->SetFunction(function);
        if (!merges) continue;
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next)) {
            // The merge is skipped so that it never becomes its own source.
            if (inst == stageMerge_ || !(inst->Flags() & IRInst::kFlagLive) || !IndexesInterface(inst)) continue;
            inst->AppendSrcDef(stageMerge_, compiler_);
        }
    }
}

} // namespace sc
