// A kept subroutine called from several places gets a copy of its own for
// every call after the first: the back end's calling convention allocates
// each body as part of its one caller (SCCallConventions), so every value
// live across any of its calls stays out of its registers without saving
// any. A copy is the body's blocks with fresh values, its inner regions,
// its own function region and construct; the call jumps to the copy's
// entry. Calls inside a copied body become further call sites of their
// callees, which are copied in turn; a call of the body itself calls the
// copy, and a cycle of bodies calling each other is copied whole. A program
// that would need more than kMaxFunctions bodies is refused.
#include "core/Compiler.h"
#include "ir/CFRegion.h"
#include "ir/IRContext.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCCallCycles.h"
#include "ir/SCInst.h"
#include "ir/SCOpcodes.h"
#include "support/Arena.h"
#include "support/ArenaVector.h"
#include "support/PointerHashMap.h"

#include <optional>
#include <vector>

namespace sc {

namespace {

constexpr uint32_t kMaxFunctions = 64;
// The internal option that makes functions call through a stack.
constexpr uint32_t kOptionCallStack = 0;

FuncRegion* CopySubroutine(Compiler& c, FuncRegion* f) {
    SCCFG& cfg = *c.MachineCFG();
    Arena& scratch = ir::PassArena(c);
    ArenaVector<SCBlock*> sources(&scratch);
    for (SCBlock* b = f->header; b != nullptr; b = b->NextBlock()) {
        sources.PushBack(b);
        if (b == f->closing) break;
    }
    PointerHashMap blockMap(&scratch), valueMap(&scratch);
    for (SCBlock* source : sources) source->Clone(cfg.AppendNewBlock(), blockMap, valueMap);
    FuncRegion* copy = cfg.AddFunction(blockMap.Lookup<SCBlock>(f->header), blockMap.Lookup<SCBlock>(f->closing));
    copy->functionId = f->functionId;
    if (const SCControlFlowConstruct* from = f->construct) {
        SCControlFlowConstruct* to = cfg.NewControlFlowConstruct();
        for (uint32_t i = 0; i < from->FirstListSize(); ++i) to->AddEntryToFirstList(from->FirstListAt(i));
        for (uint32_t i = 0; i < from->SecondListSize(); ++i) to->AddEntryToSecondList(from->SecondListAt(i));
        to->returnAddress = from->returnAddress;
        to->hasReturnAddress = from->hasReturnAddress;
        to->kind = from->kind;
        copy->construct = to;
    }
    for (SCBlock* source : sources) {
        SCBlock* block = blockMap.Lookup<SCBlock>(source);
        // Successors in their order (a branch names its taken successor by
        // position), predecessors in theirs (a phi's sources follow them).
        for (uint32_t s = 0; s < source->SuccessorCount(); ++s)
            SCBlock::AddSuccessor(block, blockMap.Lookup<SCBlock>(source->Successor(s)));
    }
    for (SCBlock* source : sources) {
        SCBlock* block = blockMap.Lookup<SCBlock>(source);
        block->predecessors.Clear();
        for (uint32_t p = 0; p < source->PredecessorCount(); ++p)
            block->predecessors.PushBack(blockMap.Lookup<SCBlock>(source->Predecessor(p)));
        if (source->Idom() != nullptr && f->HoldsBlock(source->Idom()))
            SCBlock::SetIdom(blockMap.Lookup<SCBlock>(source->Idom()), block);
        block->RemapOperands(valueMap);
        CFRegion* region = source->region;
        if (region == f || region == nullptr) {
            block->region = copy;
        } else if (region->header == source) {
            CFRegion* clone = region->Clone(blockMap);
            if (clone != nullptr) {
                CFRegion* parent = region->parent == f ? nullptr : region->parent->FindClone(blockMap);
                clone->parent = parent != nullptr ? parent : copy;
            }
            block->region = clone != nullptr ? clone : copy;
        } else {
            CFRegion* found = region->FindClone(blockMap);
            block->region = found != nullptr ? found : copy;
        }
        // A call inside the body is a call site of its callee too; a call of
        // the body itself calls the copy.
        SCInst* last = block->LastInst();
        if (last != nullptr && last->opcode == SCOpCallBlock && last->GetSrcOperand(0) != nullptr &&
            last->GetSrcOperand(0)->Block() == f->header) {
            last->SetSrcBlock(0, copy->header);
            copy->callSites.PushBack(block);
            if (source->funcRegion == f) block->funcRegion = copy;
        } else if (source->funcRegion != nullptr) {
            block->funcRegion = source->funcRegion;
            source->funcRegion->callSites.PushBack(block);
        } else {
            for (FuncRegion* g = cfg.FirstFunction(); g != nullptr; g = cfg.NextFunction(g)) {
                if (g->mainMarker) continue;
                const uint32_t count = g->callSites.Size();
                for (uint32_t s = 0; s < count; ++s)
                    if (g->callSites.At(s) == source) g->callSites.PushBack(block);
            }
        }
    }
    return copy;
}

// A call site inside the callee's own cycle of calls: the function whose
// blocks hold it is reached from the callee.
bool InsideCycle(SCCFG& cfg, FuncRegion* callee, SCBlock* site) {
    for (FuncRegion* g = cfg.FirstFunction(); g != nullptr; g = cfg.NextFunction(g))
        if (!g->mainMarker && g->HoldsBlock(site)) return g == callee || cfg.CallsThrough(callee, g);
    return false;
}

void DropCallSite(FuncRegion* f, const SCBlock* site) {
    for (uint32_t s = 0; s < f->callSites.Size(); ++s)
        if (f->callSites.At(s) == site) {
            for (uint32_t t = s; t + 1 < f->callSites.Size(); ++t) f->callSites.At(t) = f->callSites.At(t + 1);
            f->callSites.PopBack();
            return;
        }
}

// A call from outside a cycle, and the cycle's body it calls.
struct OuterEntry {
    SCBlock* site;
    size_t member;
};

// The last call from outside the cycle of any of its bodies, taken out of
// its callee's list; no site when at most one is left.
OuterEntry TakeSecondOuterEntry(SCCFG& cfg, const std::vector<FuncRegion*>& cycle) {
    uint32_t outer = 0;
    for (FuncRegion* f : cycle)
        for (uint32_t s = 0; s < f->callSites.Size(); ++s) outer += InsideCycle(cfg, f, f->callSites.At(s)) ? 0 : 1;
    if (outer < 2) return {nullptr, 0};
    for (size_t m = cycle.size(); m-- > 0;) {
        FuncRegion* f = cycle[m];
        for (uint32_t s = f->callSites.Size(); s-- > 0;) {
            SCBlock* site = f->callSites.At(s);
            if (InsideCycle(cfg, f, site)) continue;
            DropCallSite(f, site);
            return {site, m};
        }
    }
    return {nullptr, 0};
}

// A copy of every body of the cycle, whose calls of one another call the
// copies: the copied cycle is entered from outside only where the caller
// enters it.
std::vector<FuncRegion*> CopyCycle(Compiler& c, const std::vector<FuncRegion*>& cycle) {
    std::vector<FuncRegion*> copies;
    for (FuncRegion* f : cycle) copies.push_back(CopySubroutine(c, f));
    for (FuncRegion* copy : copies)
        for (SCBlock* b = copy->header; b != nullptr; b = b->NextBlock()) {
            SCInst* last = b->LastInst();
            const SCOperand* target =
                last != nullptr && last->opcode == SCOpCallBlock ? last->GetSrcOperand(0) : nullptr;
            for (size_t m = 0; target != nullptr && m < cycle.size(); ++m) {
                if (target->Block() != cycle[m]->header || copies[m] == copy) continue;
                last->SetSrcBlock(0, copies[m]->header);
                if (b->funcRegion == cycle[m]) b->funcRegion = copies[m];
                DropCallSite(cycle[m], b);
                copies[m]->callSites.PushBack(b);
                break;
            }
            if (b == copy->closing) break;
        }
    return copies;
}

} // namespace

bool Compiler::IsRecursive(FuncRegion* f) {
    return !f->mainMarker && !f->callSites.Empty() && MachineCFG()->CallsThrough(f, f);
}

void Compiler::RefuseRecursionWithoutSaves(FuncRegion* f) {
    if (!TestOption(kOptionCallStack)) Refuse("recursive subroutine calls need a call stack");
}

// Calls inside a body's own cycle of calls stay calls of that body: they run
// on a call stack (internal option 0), which saves the caller's values
// around them. A cycle gets a copy of all its bodies for every call from
// outside it after the first, whichever body that call enters: the values
// live across an outer call are kept through the bodies it does not enter,
// which no caller's graph may hold.
void Compiler::CopySharedSubroutines() {
    SCCFG& cfg = *MachineCFG();
    for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f))
        if (IsRecursive(f)) RefuseRecursionWithoutSaves(f);
    // The cycles are numbered again after each copy: it adds bodies and
    // turns calls to them.
    std::optional<SCCallCycles> cycles;
    for (bool copied = true; copied;) {
        copied = false;
        for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f)) {
            if (f->mainMarker) continue;
            if (!cycles) cycles.emplace(cfg, ir::PassArena(*this));
            const std::vector<FuncRegion*> cycle = cycles->Members(f);
            for (OuterEntry entry = TakeSecondOuterEntry(cfg, cycle); entry.site != nullptr;
                 entry = TakeSecondOuterEntry(cfg, cycle)) {
                uint32_t functions = 0;
                for (FuncRegion* g = cfg.FirstFunction(); g != nullptr; g = cfg.NextFunction(g)) ++functions;
                if (functions + cycle.size() - 1 > kMaxFunctions) Refuse("subroutine calls from several places");
                SCInst* call = entry.site->LastInst();
                if (call == nullptr || call->opcode != SCOpCallBlock) Fail(kErrorGeneric, -1);
                FuncRegion* callee = cycle[entry.member];
                FuncRegion* copy = CopyCycle(*this, cycle)[entry.member];
                call->SetSrcBlock(0, copy->header);
                if (entry.site->funcRegion == callee) entry.site->funcRegion = copy;
                copy->callSites.PushBack(entry.site);
                copied = true;
                cycles.reset();
            }
        }
    }
}

} // namespace sc
