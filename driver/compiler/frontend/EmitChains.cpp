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

#include <unordered_map>
#include <vector>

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

// The main program's live messages in list order.
std::vector<IRInst*> MainMessages(CFG* cfg) {
    std::vector<IRInst*> messages;
    for (Block* block = cfg->FirstBlock(); block && !block->IsSubrEntry(); block = cfg->NextBlock(block))
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next))
            if (IsLive(inst) && IsMessage(inst)) messages.push_back(inst);
    return messages;
}

// The cuts at the end of the chain, the last first: from `last`, each
// next one `earlier` of the one before, while it is a live cut outside
// every loop. `end` takes the link they end at (null when none).
template <class Earlier> std::vector<IRInst*> TrailingCuts(IRInst* last, Earlier earlier, IRInst** end) {
    std::vector<IRInst*> cuts;
    IRInst* at = last;
    while (IsLive(at) && at->Opcode() == kOpcodeCut && RunsOnce(at)) {
        cuts.push_back(at);
        at = earlier(at, cuts.size());
    }
    *end = at;
    return cuts;
}

// Drops the cuts, the last first, handing what read each the link the cut
// read (found in one walk over the program, and followed as readers move
// from one cut to an earlier one); stops at a cut that read no link while
// something reads it. Answers how many went.
size_t DropCuts(CFG* cfg, const std::vector<IRInst*>& cuts, FrontEndSession* compiler) {
    struct Reader {
        IRInst* inst;
        int32_t operand;
    };
    std::unordered_map<const IRInst*, size_t> place;
    for (size_t k = 0; k < cuts.size(); ++k) place.emplace(cuts[k], k);
    std::vector<std::vector<Reader>> readers(cuts.size());
    for (Block* block = cfg->FirstBlock(); block; block = cfg->NextBlock(block))
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next))
            for (int32_t i = 1; IsLive(inst) && i <= inst->OperandCount(); ++i)
                if (const auto found = place.find(inst->GetOperandDef(i)); found != place.end())
                    readers[found->second].push_back(Reader{inst, i});
    for (size_t k = 0; k < cuts.size(); ++k) {
        IRInst* cut = cuts[k];
        IRInst* link = cut->GetOperandDef(1);
        // A cut already gone reads nothing any more.
        const auto reads = [&](const Reader& r) {
            return IsLive(r.inst) && r.inst != cut && r.inst->GetOperandDef(r.operand) == cut;
        };
        bool read = false;
        for (const Reader& r : readers[k]) read = read || reads(r);
        if (read && !link) return k;
        const auto next = place.find(link);
        for (const Reader& r : readers[k]) {
            if (!reads(r)) continue;
            r.inst->ReplaceOperandValue(r.operand, link, cfg->KeepsUserLists(), compiler);
            if (next != place.end() && next->second > k) readers[next->second].push_back(r);
        }
        cut->Remove();
    }
    return cuts.size();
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
    std::vector<IRInst*> cuts;
    IRInst* end = nullptr;
    if (IRInst* final = FinalMemoryExport()) {
        IRInst* last = final->GetOperandDef(1);
        if (!last || last->GetBlock() == nullptr || InSubroutine(this, last->GetBlock())) return false;
        // On the way to the final export a cut's link is the one before it.
        cuts = TrailingCuts(
            last, [](IRInst* cut, size_t) { return cut->GetOperandDef(1); }, &end);
    } else {
        // Without one, the message before a cut in list order, when no loop
        // repeats it.
        const std::vector<IRInst*> messages = MainMessages(this);
        const auto before = [&](size_t taken) -> IRInst* {
            if (taken >= messages.size()) return nullptr;
            IRInst* message = messages[messages.size() - 1 - taken];
            return RunsOnce(message) ? message : nullptr;
        };
        cuts = TrailingCuts(
            before(0), [&](IRInst*, size_t taken) { return before(taken); }, &end);
    }
    const size_t dropped = DropCuts(this, cuts, compiler_);
    // Stopped short, the chain ends at the cut that stays.
    if (dropped < cuts.size()) end = cuts[dropped];
    bool changed = dropped > 0;
    if (IsLive(end) && end->Opcode() == IrEmitThenCut && RunsOnce(end)) {
        end->SetOpcodeInfo(IrEmit, compiler_);
        changed = true;
    }
    if (changed) CheckGraph();
    return changed;
}

} // namespace sc
