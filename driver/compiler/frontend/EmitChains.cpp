// A geometry stage's stream operations form one chain through the ring
// handle. A cut right before the end of the chain ends a strip the end of the
// program ends anyway: it goes, and an emit-then-cut there becomes an emit.
// One inside a loop ends every iteration's strip and stays.
//
// The chain ends at the final memory export where the graph has one (it
// reads the last link through its first source). The graphs the geometry
// expansion makes have none: their chain ends with the program, where the
// translation sends the wave's done message, and their messages read the
// link before them without being links themselves. There the end of the
// chain is the program's last message: one no other message follows in the
// main program and no loop can repeat.
#include "CFG.h"

#include "Block.h"
#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "VRegInfo.h"

namespace sc {

namespace {

constexpr int32_t kGeometryStageKind = 2;
constexpr int32_t kTypeMem = 48;
constexpr int32_t kOpcodeCut = 241;

bool IsLive(const IRInst* inst) { return inst && (inst->Flags() & IRInst::kFlagLive) != 0; }

// A link inside a loop ends every iteration's strip, not only the last one's:
// only a link outside every loop may give up its cut.
bool RunsOnce(const IRInst* inst) { return inst->GetBlock() && inst->GetBlock()->LoopDepth() == 0; }

bool IsMessage(const IRInst* inst) {
    const int32_t opcode = inst->Opcode();
    return opcode == IrEmit || opcode == IrEmitThenCut || opcode == kOpcodeCut;
}

// Subroutines follow the main program in the block list.
bool InSubroutine(CFG* cfg, const Block* block) {
    for (Block* at = cfg->FirstBlock(); at; at = cfg->NextBlock(at)) {
        if (at->IsSubrEntry()) return true;
        if (at == block) return false;
    }
    return false;
}

// The chain's last message of the main program, when nothing can follow it:
// no later message in list order and no enclosing loop.
IRInst* LastMessage(CFG* cfg) {
    IRInst* last = nullptr;
    for (Block* block = cfg->FirstBlock(); block && !block->IsSubrEntry(); block = cfg->NextBlock(block))
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next))
            if (IsLive(inst) && IsMessage(inst)) last = inst;
    if (!last || !RunsOnce(last)) return nullptr;
    return last;
}

// The message before `message` in list order, on the way to it.
IRInst* MessageBefore(CFG* cfg, IRInst* message) {
    IRInst* before = nullptr;
    for (Block* block = cfg->FirstBlock(); block; block = cfg->NextBlock(block))
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next)) {
            if (inst == message) return before && RunsOnce(before) ? before : nullptr;
            if (IsLive(inst) && IsMessage(inst)) before = inst;
        }
    return nullptr;
}

// What reads a cut that goes reads the link the cut read; false (the cut
// stays) when something reads a cut that read none.
bool ForwardReaders(CFG* cfg, IRInst* cut, FrontEndSession* compiler) {
    IRInst* link = cut->GetOperandDef(1);
    for (Block* block = cfg->FirstBlock(); block; block = cfg->NextBlock(block))
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next))
            for (int32_t i = 1; IsLive(inst) && inst != cut && i <= inst->OperandCount(); ++i) {
                if (inst->GetOperandDef(i) != cut) continue;
                if (!link) return false;
                inst->ReplaceOperandValue(i, link, cfg->KeepsUserLists(), compiler);
            }
    return true;
}

} // namespace

IRInst* CFG::FinalMemoryExport() {
    for (Block* block = FirstBlock(); block; block = NextBlock(block))
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next))
            if (IsLive(inst) && inst->Opcode() == IrExportFloat && inst->HasDestination() &&
                inst->GetOperand(0)->regType == kTypeMem && IsMarked(inst))
                return inst;
    return nullptr;
}

bool CFG::OptimizeEmitChains() {
    if (stageKind_ != kGeometryStageKind) return false;
    IRInst* last = nullptr;
    bool toFinal = false;
    if (IRInst* final = FinalMemoryExport()) {
        last = final->GetOperandDef(1);
        if (!last || last->GetBlock() == nullptr || InSubroutine(this, last->GetBlock())) return false;
        toFinal = true;
    } else {
        last = LastMessage(this);
    }
    // The link before a cut: the one it reads on the way to the final export,
    // else the message before it.
    const auto earlierLink = [&](IRInst* cut) { return toFinal ? cut->GetOperandDef(1) : MessageBefore(this, cut); };
    bool changed = false;
    while (IsLive(last) && last->Opcode() == kOpcodeCut && RunsOnce(last)) {
        IRInst* earlier = earlierLink(last);
        if (!ForwardReaders(this, last, compiler_)) break;
        last->Remove();
        last = earlier;
        changed = true;
    }
    if (IsLive(last) && last->Opcode() == IrEmitThenCut && RunsOnce(last)) {
        last->SetOpcodeInfo(IrEmit, compiler_);
        changed = true;
    }
    if (changed) CheckGraph();
    return changed;
}

} // namespace sc
