/*
 * Finds the instructions whose results can differ between the lanes of a wave, by spreading marks
 * from known sources until no new mark appears. Run builds dominance, direct control dependence
 * and its closure in that order, as each step reads the one before, then seeds a worklist with the
 * sources. A marked result reaches its readers through the use map; a marked lane-mask branch also
 * reaches phis at joins and the branches of dependent blocks. Queries such as IsVarying read this
 * shared state, so their answers are settled only once Run has finished.
 */
#include "SCLaneVarianceAnalysis.h"

#include "CFRegion.h"
#include "DominatorBase.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCDominanceInfo.h"
#include "SCInst.h"
#include "SCInstHsaMem.h"
#include "SCInstPredicate.h"
#include "SCInstVectorAlu.h"
#include "SCOpcodes.h"
#include "SCOperand.h"
#include "SCOperandUseMap.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kOpPhi = 311;
constexpr uint32_t kOpReceiveLane = 924;
constexpr uint32_t kOpBarrier = 344;

bool IsLaneMaskBranch(uint32_t opcode) { return opcode == 283 || opcode == 284 || opcode == 375; }

// Variance travels only through results of these kinds. An instruction with no such destination is
// never marked, lane-mask branches excepted, so a chain of marks stops at it.
bool IsTrackedKind(uint32_t kind) {
    switch (kind) {
    case OPERAND_VECTOR_REG:
    case OPERAND_EXEC:
    case OPERAND_VCC:
    case OPERAND_VECTOR_TEMP:
    case OPERAND_LANE_MASK_TEMP:
    case 24:
    case OPERAND_KIND_29: return true;
    default: return false;
    }
}

// Per-lane values whatever the sources: the lane's position in the wave and
// in its group, the inputs the hardware loads per lane, and the lane-index
// bit counts.
bool IsPerLaneOpcode(uint32_t opcode) {
    switch (opcode) {
    case 266:
    case SCOpCallBlock:
    case 295:
    case 297:
    case 304:
    case 320:
    case 791:
    case 792:
    case 793: return true;
    default: return false;
    }
}

bool IsMove(uint32_t opcode) { return opcode == 447 || opcode == 448 || opcode == 63; }

bool SelfOrAncestor(const CFRegion* candidate, const CFRegion* region) {
    for (const CFRegion* r = region; r != nullptr; r = r->parent)
        if (r == candidate) return true;
    return false;
}

const CFRegion* NearestWhileLoop(const CFRegion* region) {
    for (const CFRegion* r = region; r != nullptr; r = r->parent)
        if (r->IsWhileLoop()) return r;
    return nullptr;
}

} // namespace

// A region that is not an if-with-break is returned as it stands, loop or not. For an
// if-with-break the search starts at its parent, and the result is null when no while loop
// encloses it.
CFRegion* EnclosingLoopRegion(const SCBlock* block) {
    CFRegion* region = block->region;
    if (region == nullptr || !region->IsIfWithBreak()) return region;
    return const_cast<CFRegion*>(NearestWhileLoop(region->parent));
}

// False is the cautious answer, since PropagateControl then goes on to mark the dependent branch;
// missing regions and closing blocks therefore give false.
bool ReconvergesWithin(const CFRegion* region, const CFRegion* outer) {
    if (region == nullptr || outer == nullptr) return false;
    if (region->IsSESE()) return region->closing != nullptr && SelfOrAncestor(outer, region->closing->region);
    if (!region->IsIfWithBreak() || region->header == nullptr) return false;
    // A break leaves through the loop's end as well as the region's own, so both closing blocks
    // must lie inside the outer region.
    const CFRegion* loop = NearestWhileLoop(region->header->region);
    return region->closing != nullptr && SelfOrAncestor(outer, region->closing->region) && loop != nullptr &&
           loop->closing != nullptr && SelfOrAncestor(outer, loop->closing->region);
}

SCLaneVarianceAnalysis::SCLaneVarianceAnalysis(MachineSession& compiler, SCOperandUseMap* uses,
                                               const SCInstPredicate* predicate)
    : compiler_(compiler), cfg_(*ir::CurrentCFG(compiler)), uses_(uses), predicate_(predicate),
      dependents_(&ir::PassArena(compiler), true), closure_(16, std::hash<uint64_t>(), std::equal_to<uint64_t>(),
                                                            ArenaAllocator<uint64_t>(&ir::PassArena(compiler))),
      marked_(&ir::PassArena(compiler), true), varyingControl_(&ir::PassArena(compiler), true),
      joinsReached_(&ir::PassArena(compiler), true) {
    closure_.max_load_factor(1.0f);
}

bool SCLaneVarianceAnalysis::IsLaneVarianceSource(MachineSession& compiler, const SCInst& inst) {
    if (inst.GetDstCount() > 0 && inst.GetDst(0) != nullptr && SCOperand::IsLaneMaskLikeKind(inst.GetDst(0)->kind)) {
        const SCOperand* src0 = inst.SrcSlotCount() > 0 ? inst.GetSrcOperand(0) : nullptr;
        if (IsMove(inst.opcode) && src0 != nullptr && src0->IsImmediate()) {
            const bool wide = ir::Target(compiler).GetRegKindSize(OPERAND_LANE_MASK_TEMP) == 8;
            // A constant mask is uniform only when every lane has the same bit. With 4-byte masks
            // 0xFFFFFFFF is all lanes and 0x5 varies; with 8-byte masks 0xFFFFFFFF varies, because
            // the upper 32 lanes are off.
            const uint64_t bits = wide ? src0->payload : (src0->payload & 0xFFFFFFFFull);
            const uint64_t all = wide ? ~0ull : 0xFFFFFFFFull;
            return bits != 0 && bits != all;
        }
        // A scalar instruction that builds a mask from ordinary scalar data can set any pattern of
        // bits, so it is a source. One that reads only masks is not: it becomes varying later, if
        // one of those masks is marked.
        if (inst.IsScalarInst()) {
            for (uint32_t s = 0; s < inst.SrcSlotCount(); ++s) {
                const SCOperand* op = inst.GetSrcOperand(s);
                if (op != nullptr && !SCOperand::IsLaneMaskLikeKind(op->kind)) return true;
            }
            return false;
        }
    }
    if (IsPerLaneOpcode(inst.opcode) || inst.IsInterp() || inst.IsAtomic()) return true;
    // A scratch access reaches each lane's own memory.
    if (inst.IsBufferMemory()) return static_cast<const SCInstMemBuf&>(inst).scratchAccess != 0;
    return false;
}

bool SCLaneVarianceAnalysis::IsMemoryBarrier(const SCInst& inst) {
    return inst.opcode == kOpBarrier || inst.IsGlobalWaveSync();
}

uint64_t SCLaneVarianceAnalysis::PairKey(const SCBlock* controlling, const SCBlock* dependent) {
    // The order of the pair matters: controlling block 3 with dependent 7 gives
    // 0x0000000300000007, a different key from 7 controlling 3.
    return (static_cast<uint64_t>(controlling->id) << 32) | dependent->id;
}

ArenaVector<SCBlock*>& SCLaneVarianceAnalysis::DependentsOf(const SCBlock* block) {
    // Indexing comes before the null test, so a slot that was never written has to read as null.
    ArenaVector<SCBlock*>*& list = dependents_[block->id];
    if (list == nullptr)
        list = ir::NewInArena<ArenaVector<SCBlock*>>(ir::PassArena(compiler_), &ir::PassArena(compiler_));
    return *list;
}

void SCLaneVarianceAnalysis::BuildDominance() {
    // BuildControlDependence climbs the Ipdom links, so those left from an earlier build are
    // cleared before the new tree is computed.
    for (SCBlock* b = cfg_.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        b->Ipdom() = nullptr;
        b->PdomFirstChild() = nullptr;
        b->PdomNextSibling() = nullptr;
    }
    Arena& arena = ir::PassArena(compiler_);
    cfg_.BuildDominators();
    frontiers_ = cfg_.ComputeDominanceFrontiers();
    ir::NewInArena<SCPostDominator>(arena, cfg_)->Compute(false);
}

// A block depends on a branch when one successor of the branch's block
// leads to it and another may avoid it: the blocks from that successor up
// the post-dominator tree to the branch block's own post-dominator.
void SCLaneVarianceAnalysis::BuildControlDependence() {
    Arena& arena = ir::PassArena(compiler_);
    auto* postDominance = arena.New<SCDominanceInfo>(&arena, &cfg_, true);
    postDominance->Build();
    for (SCBlock* a = cfg_.FirstBlock(); a != nullptr; a = a->NextBlock())
        for (uint32_t i = 0; i < a->SuccessorCount(); ++i) {
            SCBlock* b = a->Successor(i);
            // A successor that post-dominates the block is reached whichever way the branch goes,
            // so that edge creates no dependence.
            if (postDominance->Dominates(b, a)) continue;
            // In a diamond where A leads to B and C and both lead to D, the walks add B and C and
            // stop at D. A block can enter its own list: if latch L leads to header H and exit X,
            // and H leads to L, the walk from H adds H and L, then stops at X.
            for (SCBlock* walk = b; walk != nullptr && walk != a->Ipdom(); walk = walk->Ipdom())
                DependentsOf(a).PushBack(walk);
        }
}

void SCLaneVarianceAnalysis::CloseControlDependence() {
    Arena& arena = ir::PassArena(compiler_);
    // The direct lists give way to the closure: each block then lists every
    // block that depends on it at any distance, once.
    ArenaVector<ArenaVector<SCBlock*>*> closed(&arena, true);
    ArenaVector<SCBlock*> stack(&arena);
    for (SCBlock* x = cfg_.FirstBlock(); x != nullptr; x = x->NextBlock()) {
        stack.PushBack(x);
        while (!stack.Empty()) {
            SCBlock* y = stack.PopBack();
            ArenaVector<SCBlock*>* direct = y->id < dependents_.Size() ? dependents_.At(y->id) : nullptr;
            if (direct == nullptr) continue;
            for (uint32_t i = 0; i < direct->Size(); ++i) {
                SCBlock* d = direct->At(i);
                // The insertion doubles as the visited test. Blocks of a loop can depend on each
                // other, and without it the stack would never empty; it also drops repeats left in
                // the direct lists. If A controls B and B controls C, A ends up with both.
                if (!closure_.insert(PairKey(x, d)).second) continue;
                ArenaVector<SCBlock*>*& list = closed[x->id];
                if (list == nullptr) list = ir::NewInArena<ArenaVector<SCBlock*>>(arena, &arena);
                list->PushBack(d);
                stack.PushBack(d);
            }
        }
    }
    dependents_.Clear();
    for (uint32_t i = 0; i < closed.Size(); ++i) dependents_[i] = closed.At(i);
}

// The branch block itself does not count as a predecessor unless it depends on itself. For A
// leading to B and D, with B leading to D, the join D qualifies through B.
bool SCLaneVarianceAnalysis::PredecessorDependsOn(const SCBlock* block, const SCBlock* branchBlock) const {
    for (uint32_t i = 0; i < block->PredecessorCount(); ++i)
        if (closure_.count(PairKey(branchBlock, block->Predecessor(i))) != 0) return true;
    return false;
}

// The joins a varying branch reaches: blocks of the dominance frontiers
// from its successors on, entered from a block that depends on the branch.
// Their phis choose by the lanes' paths.
void SCLaneVarianceAnalysis::MarkJoinPhis(SCBlock* branchBlock, Worklist& worklist) {
    Arena& arena = ir::PassArena(compiler_);
    ArenaVector<SCBlock*> local(&arena);
    for (uint32_t i = 0; i < branchBlock->SuccessorCount(); ++i) local.PushBack(branchBlock->Successor(i));
    while (!local.Empty()) {
        SCBlock* s = local.PopBack();
        ArenaVector<SCBlock*>* frontier = s->id < frontiers_->Size() ? frontiers_->At(s->id) : nullptr;
        if (frontier == nullptr) continue;
        for (uint32_t i = 0; i < frontier->Size(); ++i) {
            SCBlock* join = frontier->At(i);
            // joinsReached_ is shared by all branches, so a join is expanded once in the whole
            // run. IsVarying reads it too, to answer for phis in these blocks.
            if ((join->id < joinsReached_.Size() && joinsReached_.At(join->id) != 0) ||
                !PredecessorDependsOn(join, branchBlock))
                continue;
            local.PushBack(join);
            joinsReached_[join->id] = 1;
            for (SCInst* inst = join->FirstInst(); inst != nullptr && inst->opcode == kOpPhi;
                 inst = inst->NextInBlock())
                MarkAndPush(inst, worklist);
        }
    }
}

bool SCLaneVarianceAnalysis::IsMarked(const SCInst* inst) const {
    const auto id = static_cast<uint32_t>(inst->id);
    // Instruction 130 is bit 2 of word 2. An id past the end of the vector counts as unmarked.
    return id / 64 < marked_.Size() && ((marked_.At(id / 64) >> (id % 64)) & 1u) != 0;
}

void SCLaneVarianceAnalysis::Mark(const SCInst* inst) {
    const auto id = static_cast<uint32_t>(inst->id);
    // Room for the instructions still to come, not just this one.
    if (id / 64 >= marked_.Size()) {
        const uint32_t bound = ir::InstIdBound(compiler_);
        const uint32_t want = bound / 2 * 3 > id ? bound / 2 * 3 : id + 1;
        // Writing the last word sets the new size. The wanted count exceeds id, so this word lies
        // beyond the old end and no mark is lost. A bound of 1000 asks for 1500 bits, which takes
        // 24 words.
        marked_[(want + 63) / 64 - 1] = 0;
    }
    marked_[id / 64] |= 1ull << (id % 64);
}

void SCLaneVarianceAnalysis::MarkAndPush(SCInst* inst, Worklist& worklist) {
    // An instruction is queued only when it is first marked, which bounds the work of the main
    // loop.
    if (IsMarked(inst) || !IsTracked(inst)) return;
    Mark(inst);
    worklist.PushBack(inst);
}

bool SCLaneVarianceAnalysis::IsTracked(const SCInst* inst) const {
    // The predicate comes first, so an instruction it selects stays unmarked even when it is a
    // lane-mask branch or a variance source.
    if (predicate_ != nullptr && predicate_->Test(inst)) return false;
    if (IsLaneMaskBranch(inst->opcode)) return true;
    for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
        const SCOperand* op = inst->GetDst(d);
        if (op != nullptr && IsTrackedKind(op->kind)) return true;
    }
    return false;
}

bool SCLaneVarianceAnalysis::IsOperandUnmarked(const SCOperand* op) const {
    // Operands without a defining instruction count as uniform. During Run the answer reflects
    // only the marks made so far; a reader is asked about again when another of its sources is
    // taken from the worklist.
    if (op == nullptr || SCOperand::IsNonRegisterKind(op->kind)) return true;
    const SCInst* def = op->Definer();
    return def == nullptr || !IsMarked(def);
}

bool SCLaneVarianceAnalysis::IsUnderVaryingControl(const SCBlock* block) const {
    return block->id < varyingControl_.Size() && varyingControl_.At(block->id) != 0;
}

bool SCLaneVarianceAnalysis::IsVarying(const SCInst* inst) const {
    if (IsMarked(inst)) return true;
    if (!IsTracked(inst)) return false;
    if (IsLaneVarianceSource(compiler_, *inst)) return true;
    if (inst->opcode == kOpPhi && inst->block != nullptr && inst->block->id < joinsReached_.Size() &&
        joinsReached_.At(inst->block->id) != 0)
        return true;
    // A lane read without its own predicate at a uniform index or of a
    // uniform value: the lanes differ only where the mask picks between the
    // read and a value kept per lane.
    if (inst->opcode == kOpReceiveLane && inst->SrcSlotCount() > 3 &&
        static_cast<const SCInstVectorOp3ReceiveLane*>(inst)->receiveLaneMode != 0 &&
        (IsOperandUnmarked(inst->GetSrcOperand(0)) || IsOperandUnmarked(inst->GetSrcOperand(1)))) {
        const SCOperand* mask = inst->GetSrcOperand(3);
        // With a constant zero mask the kept value in source 2 does not matter. Otherwise both it
        // and the mask must be unmarked for the result to be uniform. If sources 0 and 1 are both
        // marked, this case is passed over and the loop below answers true.
        const bool noMask = mask != nullptr && mask->IsImmediate() && mask->payload == 0;
        return !(noMask || (IsOperandUnmarked(inst->GetSrcOperand(2)) && IsOperandUnmarked(mask)));
    }
    for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s)
        if (!IsOperandUnmarked(inst->GetSrcOperand(s))) return true;
    return false;
}

// A branch on a varying mask: its joins' phis vary, and so does the branch
// closing every block that depends on it, unless the block's own paths meet
// again within the loop the branch runs in.
void SCLaneVarianceAnalysis::PropagateControl(SCInst* branch, Worklist& worklist,
                                              const ArenaVector<uint8_t>& excluded) {
    SCBlock* b = branch->block;
    if (b == nullptr) return;
    // Joins are handled before the dependents are looked up, and blocks with barriers are not
    // exempt from this step.
    MarkJoinPhis(b, worklist);
    ArenaVector<SCBlock*>* list = b->id < dependents_.Size() ? dependents_.At(b->id) : nullptr;
    if (list == nullptr) return;
    const bool structured = cfg_.flagWord.test(0);
    for (uint32_t i = 0; i < list->Size(); ++i) {
        SCBlock* d = list->At(i);
        // A block holding a memory barrier is passed over entirely: it is not recorded as under
        // varying control, and its closing branch is not marked from here.
        if (d->id < excluded.Size() && excluded.At(d->id) != 0) continue;
        // This is recorded before the region test below, so IsUnderVaryingControl can be true for
        // a block whose own branch stays unmarked.
        varyingControl_[d->id] = 1;
        SCInst* last = d->LastInst();
        if (last == nullptr || !last->IsBranch() || d == b) continue;
        if (structured && ReconvergesWithin(d->region, EnclosingLoopRegion(b))) continue;
        MarkAndPush(last, worklist);
    }
}

void SCLaneVarianceAnalysis::Run() {
    BuildDominance();
    BuildControlDependence();
    CloseControlDependence();
    Arena& arena = ir::PassArena(compiler_);
    const uint32_t bound = ir::InstIdBound(compiler_);
    marked_.Clear();
    // Touching the last word sizes the bitmap for all present ids: a bound of 130 needs three
    // words, so index 2 is written. The per-block arrays below are sized the same way.
    if (bound > 0) marked_[(bound + 63) / 64 - 1] = 0;
    const auto blocks = static_cast<uint32_t>(cfg_.blockCount);
    ArenaVector<uint8_t> excluded(&arena, true);
    if (blocks > 0) {
        varyingControl_[blocks - 1] = 0;
        joinsReached_[blocks - 1] = 0;
        excluded[blocks - 1] = 0;
    }
    Worklist worklist(&arena);
    for (SCBlock* b = cfg_.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            if (IsLaneVarianceSource(compiler_, *inst)) MarkAndPush(inst, worklist);
            // The exclusions must be complete for all blocks before propagation starts, because a
            // branch can control blocks that come later in the list.
            if (IsMemoryBarrier(*inst)) excluded[b->id] = 1;
        }
    while (!worklist.Empty()) {
        SCInst* inst = worklist.PopBack();
        for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
            const SCOperand* op = inst->GetDst(d);
            if (op == nullptr || !IsTrackedKind(op->kind)) continue;
            for (auto [it, end] = uses_->EqualRange(op); it != end; ++it) {
                SCInst* reader = it->second.inst;
                if (IsVarying(reader)) MarkAndPush(reader, worklist);
            }
        }
        // This does not depend on the destinations: a branch that writes no tracked operand still
        // spreads variance through control.
        if (IsLaneMaskBranch(inst->opcode)) PropagateControl(inst, worklist, excluded);
    }
}

} // namespace sc
