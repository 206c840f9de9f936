/*
 * Default bodies for the translator interface: `Init` keeps the stage's context, and a static if
 * translates its header's instructions before emitting the branch, whose record goes into that
 * context.
 */
#include "MachineAssembler.h"

#include "Block.h"
#include "CFG.h"
#include "IRInst.h"
#include "TranslationContext.h"

namespace sc {

void MachineAssembler::Init(TranslationContext* context, uint32_t, FrontEndSession*) { context_ = context; }

void* MachineAssembler::EmitStaticBranch(bool, uint32_t, int32_t) { return nullptr; }

void MachineAssembler::TranslateStaticIfHeader(Block* header, FrontEndSession*) {
    constexpr uint32_t kRelationNonZero = 1;
    IRInst* condition = header->Condition();
    bool invert = !condition || condition->KindData(0) != kRelationNonZero;
    uint32_t reg = 0;
    if (condition) {
        // Before values are numbered the condition reads its register
        // directly.
        IRInst* value = condition->GetOperandDef(1);
        reg =
            value ? header->Cfg()->ValueRegisterNumber(value) : static_cast<uint32_t>(condition->GetOperand(1)->regNum);
    }
    TranslateInstructions(header, (header->Flags() >> 14) & 1u);
    void* record = EmitStaticBranch(invert, reg, 0);
    // A null record, as the default `EmitStaticBranch` returns, is pushed too, so the list gains
    // one entry for each static if translated here with a context.
    if (context_) context_->StaticBranches().PushBack(record);
}

} // namespace sc
