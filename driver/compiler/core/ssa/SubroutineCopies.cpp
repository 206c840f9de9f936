// A kept subroutine called from several places gets a copy of its own for
// every call after the first: the back end's calling convention allocates
// each body as part of its one caller (SCCallConventions), so every value
// live across any of its calls stays out of its registers without saving
// any. A copy is the body's blocks with fresh values, its inner regions,
// its own function region and construct; the call jumps to the copy's
// entry. Calls inside a copied body become further call sites of their
// callees, which are copied in turn; a call of the body itself calls the
// copy. A program that would need more than kMaxFunctions bodies is
// refused.
#include "core/Compiler.h"
#include "ir/CFRegion.h"
#include "ir/IRContext.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "support/Arena.h"
#include "support/ArenaVector.h"
#include "support/PointerHashMap.h"

#include <algorithm>
#include <vector>

namespace sc {

namespace {

constexpr uint32_t kOpCallBlock = 271;
constexpr uint32_t kMaxFunctions = 64;
// The internal option that makes functions call through a stack.
constexpr uint32_t kOptionCallStack = 0;

// Whether `target` is called from `from`'s blocks, through any chain of
// calls.
bool Calls(SCCFG& cfg, FuncRegion* from, FuncRegion* target) {
    std::vector<FuncRegion*> pending{from}, seen;
    while (!pending.empty()) {
        FuncRegion* caller = pending.back();
        pending.pop_back();
        if (std::find(seen.begin(), seen.end(), caller) != seen.end()) continue;
        seen.push_back(caller);
        for (FuncRegion* g = cfg.FirstFunction(); g != nullptr; g = cfg.NextFunction(g)) {
            if (g->mainMarker) continue;
            bool called = false;
            for (uint32_t s = 0; s < g->callSites.Size() && !called; ++s)
                called = caller->HoldsBlock(g->callSites.At(s));
            if (called && g == target) return true;
            if (called) pending.push_back(g);
        }
    }
    return false;
}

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
        if (last != nullptr && last->opcode == kOpCallBlock && last->GetSrcOperand(0) != nullptr &&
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
        if (!g->mainMarker && g->HoldsBlock(site)) return g == callee || Calls(cfg, callee, g);
    return false;
}

// The last call site of `f` from outside its cycle, taken out of its list;
// null when at most one is left.
SCBlock* TakeSecondOuterSite(SCCFG& cfg, FuncRegion* f) {
    uint32_t outer = 0;
    for (uint32_t s = 0; s < f->callSites.Size(); ++s) outer += InsideCycle(cfg, f, f->callSites.At(s)) ? 0 : 1;
    if (outer < 2) return nullptr;
    for (uint32_t s = f->callSites.Size(); s-- > 0;) {
        SCBlock* site = f->callSites.At(s);
        if (InsideCycle(cfg, f, site)) continue;
        for (uint32_t t = s; t + 1 < f->callSites.Size(); ++t) f->callSites.At(t) = f->callSites.At(t + 1);
        f->callSites.PopBack();
        return site;
    }
    return nullptr;
}

} // namespace

bool Compiler::IsRecursive(FuncRegion* f) {
    return !f->mainMarker && !f->callSites.Empty() && Calls(*MachineCFG(), f, f);
}

void Compiler::RefuseRecursionWithoutSaves(FuncRegion* f) {
    if (!TestOption(kOptionCallStack)) Refuse("recursive subroutine calls need a call stack");
    // A body's saves keep its own values across its calls of itself; a
    // cycle through another body would need both bodies' saves at once.
    SCCFG& cfg = *MachineCFG();
    for (FuncRegion* g = cfg.FirstFunction(); g != nullptr; g = cfg.NextFunction(g))
        if (g != f && !g->mainMarker && !g->callSites.Empty() && Calls(cfg, f, g) && Calls(cfg, g, f))
            Refuse("mutually recursive subroutine calls");
}

// Calls inside a body's own cycle of calls stay calls of that body: they run
// on a call stack (internal option 0), which saves the caller's values
// around them.
void Compiler::CopySharedSubroutines() {
    SCCFG& cfg = *MachineCFG();
    for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f))
        if (IsRecursive(f)) RefuseRecursionWithoutSaves(f);
    for (bool copied = true; copied;) {
        copied = false;
        for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f)) {
            if (f->mainMarker) continue;
            while (SCBlock* site = TakeSecondOuterSite(cfg, f)) {
                uint32_t functions = 0;
                for (FuncRegion* g = cfg.FirstFunction(); g != nullptr; g = cfg.NextFunction(g)) ++functions;
                if (functions > kMaxFunctions) Refuse("subroutine calls from several places");
                SCInst* call = site->LastInst();
                if (call == nullptr || call->opcode != kOpCallBlock) Fail(kErrorGeneric, -1);
                FuncRegion* copy = CopySubroutine(*this, f);
                call->SetSrcBlock(0, copy->header);
                if (site->funcRegion == f) site->funcRegion = copy;
                copy->callSites.PushBack(site);
                copied = true;
            }
        }
    }
}

} // namespace sc
