#include "IRTranslator.h"

#include "frontend/Block.h"
#include "frontend/CFG.h"
#include "frontend/Durnok.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/OpcodeInfo.h"
#include "frontend/TranslationContext.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"

namespace sc {

namespace {

// Counter slots: blocks, if headers, loop headers, instructions.
constexpr int kCounterBlocks = 0;
constexpr int kCounterIfHeaders = 1;
constexpr int kCounterLoopHeaders = 2;
constexpr int kCounterInstructions = 3;

} // namespace

IRTranslator::IRTranslator(FrontEndSession* compiler) : compiler_(compiler) {}

void IRTranslator::ClearExports() {
    for (SCInstExport*& exp : colorExports_) exp = nullptr;
    for (SCInstExport*& exp : parameterExports_) exp = nullptr;
    for (SCInstExport*& exp : distanceExports_) exp = nullptr;
    distanceCopies_ = 0;
    positionExport_ = nullptr;
    miscExport_ = nullptr;
    depthExport_ = nullptr;
    madeCount_ = 0;
    bufferCount_ = 0;
    descriptorCount_ = 0;
}

MachineSession* IRTranslator::Machine() const { return static_cast<MachineSession*>(compiler_); }

void IRTranslator::Init(TranslationContext* context, uint32_t unitPosition, FrontEndSession* compiler) {
    MachineAssembler::Init(context, unitPosition, compiler);
    compiler_ = compiler;
    unitPosition_ = unitPosition;
    for (uint32_t& counter : counters_) counter = 0;
    current_ = nullptr;
    values_ = nullptr;
    merged_ = nullptr;
    constructs_ = nullptr;
    ClearExports();
    // Evaluations the pixel inputs left pending are settled before any
    // instruction is read.
    if (auto* hw = dynamic_cast<Durnok*>(compiler->HardwareObject())) hw->ResolvePendingEvaluations(compiler);
}

void IRTranslator::BeginTranslation() {
    for (uint32_t& counter : counters_) counter = 0;
    ClearExports();
    // The machine frame is entry, body and exit; the program goes into the
    // body.
    SCCFG* cfg = Machine()->MachineCFG();
    SCBlock* entry = cfg ? cfg->FirstBlock() : nullptr;
    current_ = entry ? entry->NextBlock() : nullptr;
    if (current_ == nullptr) compiler_->Fail(CompileSession::kErrorGeneric, -1);
    merged_ = nullptr;
    constructs_ = nullptr;
    copiesPlaced_ = false;
    inputDefinitions_ = nullptr;
    domainLocation_ = nullptr;
    computeIds_ = nullptr;
}

void IRTranslator::EndTranslation() {
    CheckMergedMembers();
    FinishExports();
}

void IRTranslator::TranslateBlock(Block* block) {
    ++counters_[kCounterBlocks];
    if (block->IsIfHeader()) ++counters_[kCounterIfHeaders];
    if (block->IsLoopHeader()) ++counters_[kCounterLoopHeaders];
    // What the joins merge is settled over the whole graph before its first
    // block is translated.
    if (!merged_) PrepareMergedValues();
    if (!inputDefinitions_) {
        DeclarePixelInputs();
        EmitDeclaredLiterals();
    }
    EnterFlowBlock(block);
    block->Translate(Context());
    LeaveFlowBlock(block);
}

void IRTranslator::TranslateInstructions(Block* block, bool) {
    IRInst* last = block->LastInstruction();
    for (IRInst* inst = block->FirstInstruction(); inst != nullptr;) {
        IRInst* next = inst == last ? nullptr : static_cast<IRInst*>(inst->next);
        if (inst->IsLinked()) {
            ++counters_[kCounterInstructions];
            // Shared literals have no translation of their own in the
            // table; the values that read them need one.
            handled_ = false;
            const int32_t opcode = inst->Opcode();
            if (opcode == IrLoadConst)
                EmitLiteral(inst);
            else if (opcode == IrProjection && MachineValueOf(inst))
                MarkHandled(); // the instruction it projects out of gave it its value
            else if (TranslateMergeOrDead(inst) || TranslateUndefined(inst)) {
            } else if (opcode == IrLoad)
                EmitVertexInput(inst);
            else if (opcode == IrLoadInterp)
                EmitPixelInput(inst);
            else if (opcode == IrMemInit)
                EmitMemoryDeclaration(inst);
            else if (opcode == IrCbLoad)
                EmitConstantLoad(inst);
            else if (opcode == IrLoadTemp)
                EmitPhysicalLoad(inst);
            else if (FoldsIntoElementLoad(inst))
                MarkHandled();
            else
                inst->Info()->Translate(inst, this, block, compiler_);
            // A definition the table passes over silently (an interpolation,
            // a select the branch phases made) would leave its readers
            // reading nothing. The export allocations are bookkeeping the
            // exports carry, and a register's entry value is refused where
            // something reads it.
            const bool allocation =
                opcode == IrAllocPos || opcode == IrAllocColor || opcode == IrAllocInterp || opcode == IrLoadTemp;
            if (!handled_ && inst->HasDestination() && !allocation) Unsupported(opcode);
        }
        inst = next;
    }
}

void IRTranslator::Unsupported(int32_t opcode) const { compiler_->RefuseConstruct(opcode); }

void IRTranslator::TranslateSyncBarrier(Block*, FrontEndSession*) { Unsupported(IrFence); }

void IRTranslator::EmitMove(IRInst* inst, Block* block, FrontEndSession* compiler) {
    TranslateInst(inst, block, compiler);
}

void IRTranslator::EmitIndexedMove(IRInst* inst, Block* block, FrontEndSession* compiler) {
    TranslateInst(inst, block, compiler);
}

void IRTranslator::EmitCompareKill(IRInst* inst, Block* block, FrontEndSession* compiler) {
    TranslateInst(inst, block, compiler);
}

void IRTranslator::TranslateBlockBody(Block* block) {
    TranslateInstructions(block, ((block->Flags() >> 14) & 1u) != 0);
}

void IRTranslator::TranslateJumpTableHeader(Block* block, FrontEndSession*) {
    IRInst* selector = block->Condition();
    Unsupported(selector ? selector->Opcode() : -1);
}

void IRTranslator::TranslateJumpTableFooter(Block* block, FrontEndSession*) { TranslateBlockBody(block); }

} // namespace sc
