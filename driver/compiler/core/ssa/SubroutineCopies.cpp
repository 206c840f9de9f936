// A kept subroutine called from several places gets a copy of its own for
// every call after the first: the back end's calling convention allocates
// each body as part of its one caller (SCCallConventions), so every value
// live across any of its calls stays out of its registers without saving
// any. A copy is the body's blocks with fresh values, its inner regions,
// its own function region and construct; the call jumps to the copy's
// entry. Calls inside a copied body become further call sites of their
// callees, which are copied in turn. Recursion has no such copies (it needs
// a stack) and is refused, as is a program that would need more than
// kMaxFunctions bodies.
#include "core/Compiler.h"
#include "ir/CFRegion.h"
#include "ir/IRContext.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "support/Arena.h"
#include "support/ArenaVector.h"
#include "support/PointerHashMap.h"

namespace sc {

namespace {

constexpr uint32_t kOpCallBlock = 271;
constexpr uint32_t kMaxFunctions = 64;

// Whether `target` is reached from `from` through calls (from included).
bool Calls(SCCFG& cfg, FuncRegion* from, FuncRegion* target, uint32_t depth) {
    if (depth > kMaxFunctions) return true;
    for (FuncRegion* g = cfg.FirstFunction(); g != nullptr; g = cfg.NextFunction(g)) {
        if (g->mainMarker) continue;
        bool called = false;
        for (uint32_t s = 0; s < g->callSites.Size() && !called; ++s) called = from->HoldsBlock(g->callSites.At(s));
        if (called && (g == target || Calls(cfg, g, target, depth + 1))) return true;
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
        // A call inside the body is a call site of its callee too.
        if (source->funcRegion != nullptr) {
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

} // namespace

void Compiler::CopySharedSubroutines() {
    SCCFG& cfg = *MachineCFG();
    for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f))
        if (!f->mainMarker && !f->callSites.Empty() && Calls(cfg, f, f, 0)) Refuse("recursive subroutine calls");
    for (bool copied = true; copied;) {
        copied = false;
        for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f)) {
            if (f->mainMarker) continue;
            while (f->callSites.Size() > 1) {
                uint32_t functions = 0;
                for (FuncRegion* g = cfg.FirstFunction(); g != nullptr; g = cfg.NextFunction(g)) ++functions;
                if (functions > kMaxFunctions) Refuse("subroutine calls from several places");
                SCBlock* site = f->callSites.PopBack();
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
