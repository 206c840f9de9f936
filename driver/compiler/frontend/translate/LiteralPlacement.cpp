/*
 * Emits the constants loaded in the graph's entry block, in block order, for the pixel stage
 * alone; other stages, or a null graph or entry, emit nothing here.
 */
#include "IRTranslator.h"

#include "frontend/Block.h"
#include "frontend/CFG.h"
#include "frontend/FrontEndSession.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "ir/MachineSession.h"

namespace sc {

void IRTranslator::EmitDeclaredLiterals() {
    CFG* graph = Compiler()->GetFrontEndCFG();
    Block* entry = graph ? graph->EntryBlock() : nullptr;
    if (Machine()->CurrentStage() != kStagePixel || !entry) return;
    IRInst* last = entry->LastInstruction();
    // The walk ends at the block's last instruction, so what that one's next link holds never
    // matters.
    for (IRInst* inst = entry->FirstInstruction(); inst;
         inst = inst == last ? nullptr : static_cast<IRInst*>(inst->next))
        if (inst->IsLinked() && inst->Opcode() == IrLoadConst) EmitLiteral(inst);
}

} // namespace sc
