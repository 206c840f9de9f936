/*
 * Lowers vector register pressure by cloning instructions close to where too many units are live.
 * Run takes one function at a time: it computes liveness, maps each unit to its defining
 * instruction, and walks the blocks from bottom to top while keeping the set of live units
 * current. Where that set exceeds the limit, TryRematerialise picks the definitions worth cloning,
 * and Rematerialise inserts the clones and updates the set. The clones are noted in a symbol table
 * shared by all functions, and SSA is rebuilt once at the end. liveness_ and symbols_ are valid
 * only during Run.
 */
#include "SCAggressiveRemat.h"

#include "ir/CFRegion.h"
#include "ir/IRContext.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCOperand.h"
#include "ir/SCTargetInfo.h"
#include "regalloc/HybridBitSet.h"
#include "ssa/SCLiveness.h"

namespace sc {

namespace {

constexpr uint32_t kMargin = 4;
constexpr uint32_t kFlagNoRematA = 0x4;
constexpr uint32_t kFlagNoRematB = 0x4000;

} // namespace

SCAggressiveRemat::SCAggressiveRemat(MachineSession& compiler) : compiler_(compiler) {}

// Walks the results or the sources, as the flag says, one register unit at a time. Invalid ranges
// and units outside the set's universe are skipped.
void SCAggressiveRemat::Add(HybridBitSet& live, const SCInst* inst, bool destinations) const {
    const uint32_t n = destinations ? inst->GetDstCount() : SCLiveness::LiveSrcCount(inst);
    for (uint32_t i = 0; i < n; ++i) {
        const SCLiveness::Range r = destinations ? liveness_->DstRange(inst, i) : liveness_->SrcRange(inst, i);
        for (uint32_t u = 0; r.valid && u < r.count; ++u)
            if (r.first + u < live.Universe()) live.Insert(r.first + u);
    }
}

void SCAggressiveRemat::Remove(HybridBitSet& live, const SCInst* inst, bool destinations) const {
    const uint32_t n = destinations ? inst->GetDstCount() : SCLiveness::LiveSrcCount(inst);
    for (uint32_t i = 0; i < n; ++i) {
        const SCLiveness::Range r = destinations ? liveness_->DstRange(inst, i) : liveness_->SrcRange(inst, i);
        for (uint32_t u = 0; r.valid && u < r.count; ++u)
            if (r.first + u < live.Universe()) live.Remove(r.first + u);
    }
}

void SCAggressiveRemat::BuildDefinitionMap() {
    // Unit numbers belong to the liveness of one function, so entries left from the previous one
    // would lead to the wrong instructions.
    definitions_.clear();
    for (SCBlock* block : liveness_->order) {
        if (block == nullptr) continue;
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            if (!inst->IsLinked()) continue;
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
                const SCLiveness::Range r = liveness_->DstRange(inst, d);
                // The first definition found wins.
                for (uint32_t u = 0; r.valid && u < r.count; ++u)
                    definitions_.emplace(r.first + u, Definition{inst, d, u});
            }
        }
    }
}

bool SCAggressiveRemat::Qualifies(const SCInst* inst) const {
    if (SCInst::IsHeaderPseudo(inst->opcode) || inst->IsBranchOrEnd() || inst->IsPhi()) return false;
    // Memory, atomics and anything with an effect beyond its result stay
    // where they are.
    if (inst->IsMemory() || inst->IsStore() || inst->IsAtomic()) return false;
    if ((inst->flags & (kFlagNoRematA | kFlagNoRematB)) != 0) return false;
    for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
        const SCOperand* op = inst->GetDst(d);
        // Only values the builder can rename: vector temporaries.
        if (op != nullptr && op->kind != OPERAND_VECTOR_TEMP) return false;
    }
    return true;
}

void SCAggressiveRemat::Rematerialise(SCInst* inst, SCBlock* block, SCInst* at, HybridBitSet& live) {
    SCInst* copy = inst->CloneWithOperands(ir::InstArena(compiler_), compiler_);
    for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
        if (inst->GetDst(d) == nullptr || inst->GetDst(d)->kind != OPERAND_VECTOR_TEMP) continue;
        // Original and clone are entered as two definitions of the same result, so that the
        // rebuild in Run can sort out which uses belong to which.
        symbols_->AddDefinition(inst, d);
        symbols_->AddDefinition(copy, d);
    }
    // From here the set describes the point just above the clone, where its results are no longer
    // needed but its sources are. Removing comes first so that a unit in both groups stays live.
    Remove(live, inst, true);
    Add(live, inst, false);
    if (at != nullptr)
        SCBlock::InsertAfter(block, at, copy);
    else
        block->InsertAfterHeaderPseudos(copy);
    ir::CurrentCFG(compiler_)->FindOrAddInstById(copy);
}

bool SCAggressiveRemat::TryRematerialise(SCBlock* block, SCInst* at, HybridBitSet& live, uint32_t limit) {
    if (live.Count() <= limit) return false;
    bool changed = false;
    const SCInst* previous = nullptr;
    HybridBitSet::Cursor cursor{};
    // Stops as soon as pressure is back at the limit. Each clone brings the count down, because
    // the gain test below demands at least one unit.
    for (int32_t u = live.NextMember(cursor); u >= 0 && live.Count() > limit; u = live.NextMember(cursor)) {
        auto found = definitions_.find(static_cast<uint32_t>(u));
        if (found == definitions_.end() || found->second.inst == previous) continue;
        SCInst* def = found->second.inst;
        // Neighbouring units of a wide result share one definition, and remembering it avoids
        // judging it again for each unit.
        previous = def;
        if (!Qualifies(def) || def == at) continue;
        // What making it again frees: its live results, less the sources
        // that would have to live longer for it.
        int32_t freed = 0, added = 0;
        for (uint32_t d = 0; d < def->GetDstCount(); ++d) {
            const SCLiveness::Range r = liveness_->DstRange(def, d);
            for (uint32_t k = 0; r.valid && k < r.count; ++k)
                if (r.first + k < live.Universe() && live.Test(r.first + k)) ++freed;
        }
        for (uint32_t s = 0; s < SCLiveness::LiveSrcCount(def); ++s) {
            const SCLiveness::Range r = liveness_->SrcRange(def, s);
            for (uint32_t k = 0; r.valid && k < r.count; ++k)
                if (r.first + k < live.Universe() && !live.Test(r.first + k)) ++added;
        }
        // With two live result units and one source unit not yet live, 2 - 1 = 1 and the clone is
        // made; with one of each the gain is 0 and the definition is skipped.
        if (freed - added < 1) continue;
        Rematerialise(def, block, at, live);
        changed = true;
    }
    return changed;
}

bool SCAggressiveRemat::ProcessBlock(SCBlock* block, uint32_t limit) {
    Arena& arena = ir::PassArena(compiler_);
    HybridBitSet live(liveness_->Universe(), &arena);
    if (SCLiveness::BlockLiveSets* sets = liveness_->GetBlockSets(block)) live.UnionWith(*sets->liveOut);
    // The sources the single successor's phis read along this edge.
    if (block->SuccessorCount() == 1 && block->Successor(0) != nullptr) {
        // PhiSourceRange is given the phi's position in the successor, so every phi has to be
        // counted, in order.
        uint32_t ordinal = 0;
        for (SCInst* phi = block->Successor(0)->FirstInst(); phi != nullptr && phi->IsPhi(); phi = phi->NextInBlock()) {
            const SCLiveness::Range r = liveness_->PhiSourceRange(block, ordinal++);
            for (uint32_t u = 0; r.valid && u < r.count; ++u)
                if (r.first + u < live.Universe()) live.Insert(r.first + u);
        }
    }
    bool changed = false;
    for (SCInst* inst = block->LastInst(); inst != nullptr;) {
        SCInst* before = inst->PrevInBlock();
        // The set holds what is live just after inst, which is where a clone would go. Branches
        // and ends are passed over, since a clone must not follow them.
        if (!inst->IsBranchOrEnd() && TryRematerialise(block, inst, live, limit)) changed = true;
        if (SCInst::IsHeaderPseudo(inst->opcode)) break;
        if (inst->IsLinked()) {
            Remove(live, inst, true);
            Add(live, inst, false);
        }
        inst = before;
    }
    // The top of the block has no instruction to insert after; null makes the clones go in behind
    // the header pseudos.
    if (TryRematerialise(block, nullptr, live, limit)) changed = true;
    return changed;
}

bool SCAggressiveRemat::Run() {
    SCCFG& cfg = *ir::CurrentCFG(compiler_);
    Arena& arena = ir::PassArena(compiler_);
    // The table's maps hold heap memory only its destructor gives back, so it
    // lives on the stack for the run rather than in the arena.
    SCSymbolTable symbols(compiler_);
    symbols_ = &symbols;
    const SCTargetInfo* target = compiler_.TargetInfo();
    const uint32_t registers = target ? target->MaxVectorRegisters() : 256;
    // With 256 registers the limit is 252 units. The comparison keeps the unsigned subtraction
    // from wrapping, so 4 registers or fewer give 0.
    const uint32_t limit = registers > kMargin ? registers - kMargin : 0;
    bool changed = false;
    for (FuncRegion* func = cfg.FirstFunction(); func != nullptr; func = cfg.NextFunction(func)) {
        liveness_ = new (arena.AllocObject(sizeof(SCLiveness))) SCLiveness(func->header, SCLiveness::kVector, &arena);
        liveness_->sizeForAllUnits = true;
        uint32_t maxId = 0;
        liveness_->Compute(maxId);
        liveness_->trackAll = true;
        BuildDefinitionMap();
        // Successors before their predecessors: the walk goes up the
        // function as it goes up each block.
        for (uint32_t i = 0; i < liveness_->order.Size(); ++i)
            if (SCBlock* block = liveness_->order.At(i); block != nullptr && ProcessBlock(block, limit)) changed = true;
        // The liveness keeps standard containers: end their life before the
        // arena forgets the object.
        liveness_->~SCLiveness();
        liveness_ = nullptr;
    }
    // Has to happen while the local symbol table is still alive, and is needed only if some value
    // now has two definitions.
    if (changed) SCSSABuilder(cfg, *symbols_).Build();
    symbols_ = nullptr;
    return changed;
}

} // namespace sc
