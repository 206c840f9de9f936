#include "SCLoopInvariant.h"

#include "CFRegion.h"
#include "HybridBitSet.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstHsaMem.h"
#include "SCLiveness.h"
#include "SCOperand.h"
#include "SCPinned.h"
#include "SCTargetInfo.h"
#include "support/Arena.h"

#include <algorithm>

namespace sc {

namespace {

constexpr uint32_t kOpPhi = 311;
constexpr uint32_t kOpBarrier = 344;
constexpr uint32_t kOptionScalarLoadHoist = 51;
constexpr uint32_t kOptionAggressiveHoist = 135;
// Below this many waves per SIMD a move may not raise the peak pressure.
constexpr uint32_t kOccupancyFloor = 5;

bool IsRegisterSource(uint32_t kind) {
    return kind != OPERAND_IMMEDIATE && kind != OPERAND_BLOCK_LABEL && kind != OPERAND_CF_CONSTRUCT &&
           kind != OPERAND_VALUE_REF && kind != OPERAND_KIND_42 && kind != OPERAND_UNDEFINED;
}

// A block runs inside a loop when the loop is on its region chain, except
// the loop's exit block, which carries the loop as its region.
const CFRegion* InnermostLoop(const SCBlock* block) {
    for (const CFRegion* r = block->region; r != nullptr; r = r->parent)
        if (r->IsWhileLoop() && r->closing != block) return r;
    return nullptr;
}

bool IsLocalDataShare(const SCInst* inst) {
    const auto* ds = dynamic_cast<const SCInstDataShare*>(inst);
    return ds != nullptr && ds->gds == 0;
}

bool IsScalarMemoryLoad(const SCInst* inst) { return inst->IsScalarInst() && inst->IsMemory() && inst->IsLoad(); }

// A vector instruction whose result depends on which lanes run (a cross-lane
// move, a result in a scalar register, a scan or reduction) computes
// something else under the wider lane mask of a block outside the loop.
bool ReadsOtherLanes(const SCInst* inst) {
    if (inst->IsDPP() || inst->IsWaveScan() || inst->IsWaveReduction()) return true;
    for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
        if (!SCOperand::IsVectorSideKind(inst->GetDstKind(d))) return true;
    return false;
}

uint32_t ByteMask(const SCInst* inst, uint32_t slot) {
    const uint32_t size = std::min<uint32_t>(inst->SrcSlotSize(slot), 32);
    const uint32_t offset = inst->SrcSubLoc(slot);
    const uint32_t bits = size >= 32 ? ~0u : (1u << size) - 1u;
    return offset >= 32 ? 0u : bits << offset;
}

} // namespace

SCLoopInvariant::SCLoopInvariant(MachineSession& compiler)
    : compiler_(compiler), cfg_(*ir::CurrentCFG(compiler)), arena_(ir::PassArena(compiler)), useMap_(compiler),
      depthCache_(ArenaAllocator<std::pair<const SCBlock* const, int32_t>>(&arena_)),
      regionPressure_(ArenaAllocator<std::pair<const uint32_t, uint32_t>>(&arena_)),
      writingLoops_(ArenaAllocator<const CFRegion*>(&arena_)),
      dataShareStoreLoops_(ArenaAllocator<const CFRegion*>(&arena_)),
      feedsMemory_(ArenaAllocator<const SCInst*>(&arena_)), useCount_(&arena_, OPERAND_VECTOR_TEMP) {
    depthCache_.max_load_factor(1.0f);
    regionPressure_.max_load_factor(1.0f);
}

int32_t SCLoopInvariant::DepthOf(const SCBlock* block) {
    auto it = depthCache_.find(block);
    if (it != depthCache_.end()) return it->second;
    const CFRegion* loop = InnermostLoop(block);
    const int32_t depth = loop != nullptr ? loop->LoopDepth() : 0;
    depthCache_.emplace(block, depth);
    return depth;
}

uint32_t SCLoopInvariant::GetRegionPressure(const CFRegion* region) const {
    if (region == nullptr) return funcMaxPressure_;
    auto it = regionPressure_.find(region->header->id);
    return it != regionPressure_.end() ? it->second : 0;
}

void SCLoopInvariant::RecordRegionPressure(const CFRegion* region, uint32_t pressure) {
    for (const CFRegion* r = region; r != nullptr; r = r->parent) {
        uint32_t& value = regionPressure_[r->header->id];
        value = std::max(value, pressure);
    }
}

bool SCLoopInvariant::Run() {
    aggressive_ = ir::TestOption(compiler_, kOptionAggressiveHoist);
    // The walk follows immediate dominators: compute them afresh.
    cfg_.BuildDominators();
    // Only an instruction inside a loop is ever hoisted: a program without
    // one needs none of the tables below.
    bool anyLoop = false;
    for (SCBlock* b = cfg_.FirstBlock(); b != nullptr && !anyLoop; b = b->NextBlock()) anyLoop = DepthOf(b) > 0;
    if (!anyLoop) return false;
    // Only the readers of wide values are needed one by one, and only
    // vector values' reads are counted: the pressure asks of no others.
    useCount_.Reset(compiler_.RegisterCounter(useCount_.Kind()));
    for (SCBlock* b = cfg_.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s)
                if (const SCOperand* op = inst->GetSrcOperand(s)) {
                    if (SCOperand::IsVectorSideKind(op->kind)) ++useCount_[op];
                    if (op->size > 4) useMap_.AddUse(op, inst, s);
                }
    MarkMemoryFeeds();
    if (!aggressive_) Prepare();
    domPlaces_.Number(cfg_, arena_);
    uint32_t moved = 0;
    for (SCBlock* b = cfg_.FirstBlock(); b != nullptr; b = b->NextBlock()) moved += HoistFromBlock(b);
    useMap_.Clear();
    if (moved != 0) cfg_.VerifyAfterPass("loop-invariant motion");
    return moved != 0;
}

void SCLoopInvariant::Prepare() { MeasurePressure(); }

// Backwards over the loop blocks, so an address chain is marked through
// every link that precedes its user. Also records the loops that write
// memory (any store or atomic) and those that may change the local data
// share (its stores and atomics, and barriers).
void SCLoopInvariant::MarkMemoryFeeds() {
    for (SCBlock* b = cfg_.LastBlock(); b != nullptr; b = b->PrevBlock()) {
        if (DepthOf(b) == 0) continue;
        for (SCInst* inst = b->LastInst(); inst != nullptr; inst = inst->PrevInBlock()) {
            const bool writes = inst->IsStore() || inst->IsAtomic();
            // A barrier lets the group's other waves write the data share
            // between two iterations: a load moved above it would miss that.
            const bool dataShareStore =
                (inst->IsDataShare() && (inst->IsStore() || inst->IsAtomic()) && IsLocalDataShare(inst)) ||
                inst->opcode == kOpBarrier;
            if (writes || dataShareStore)
                for (const CFRegion* r = InnermostLoop(b); r != nullptr; r = r->parent) {
                    if (!r->IsWhileLoop()) continue;
                    if (writes) writingLoops_.insert(r);
                    if (dataShareStore) dataShareStoreLoops_.insert(r);
                }
            if (!(inst->IsMemory() || inst->IsDataShare() || feedsMemory_.count(inst) != 0)) continue;
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                const SCOperand* op = inst->GetSrcOperand(s);
                if (op == nullptr || !IsRegisterSource(op->kind) || op->Definer() == nullptr) continue;
                feedsMemory_.insert(op->Definer());
            }
        }
    }
}

void SCLoopInvariant::MeasurePressure() {
    for (FuncRegion* f = cfg_.FirstFunction(); f != nullptr; f = cfg_.NextFunction(f)) {
        auto* live = new (arena_.AllocObject(sizeof(SCLiveness))) SCLiveness(f->header, SCLiveness::kVector, &arena_);
        live->sizeForAllUnits = true;
        uint32_t maxId = 0;
        live->Compute(maxId);
        live->trackAll = true;
        // A fresh set grows as a sorted list up to a thirty-second of the
        // universe, each insertion moving the list's tail, which in a long
        // block is quadratic. Blocks at least that long share one dense set,
        // cleared between them for no more than the block's own walk costs.
        // The shorter blocks share one sorted list, which keeps its room
        // from block to block where a fresh one per block took new memory;
        // one that turned dense is left behind, as clearing it would cost a
        // short block the whole universe.
        const uint32_t universe = live->Universe();
        HybridBitSet* dense = nullptr;
        HybridBitSet* sparse = nullptr;
        for (SCBlock* b : live->order) {
            uint32_t p = 0;
            if (uint64_t{b->InstCount()} * 32 >= universe) {
                if (dense == nullptr)
                    dense = arena_.New<HybridBitSet>(universe, &arena_, true);
                else
                    dense->Clear();
                p = live->ComputeMaxPressure(b, *dense);
            } else {
                if (sparse == nullptr || sparse->IsDense())
                    sparse = arena_.New<HybridBitSet>(universe, &arena_);
                else
                    sparse->Clear();
                p = live->ComputeMaxPressure(b, *sparse);
            }
            RecordRegionPressure(b->region, p);
            funcMaxPressure_ = std::max(funcMaxPressure_, p);
        }
        // The liveness keeps standard containers: end their life before the
        // arena forgets the object.
        live->~SCLiveness();
    }
}

bool SCLoopInvariant::IsCandidate(const SCInst* inst) const {
    const uint32_t stage = ir::CurrentStage(compiler_);
    bool candidate = false;
    if (inst->IsVectorAlu())
        candidate = !ReadsOtherLanes(inst);
    else if (inst->IsDataShare() && inst->IsLoad() && IsLocalDataShare(inst))
        candidate = stage != kStagePixel && stage != kStageCompute;
    else if (IsScalarMemoryLoad(inst))
        candidate = ir::TestOption(compiler_, kOptionScalarLoadHoist);
    if (!candidate || IsPinned(cfg_, inst, true)) return false;
    for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
        if (inst->GetDstKind(d) == OPERAND_LANE_MASK_TEMP) return false;
    if (!aggressive_ && (stage == kStagePixel || stage == kStageCompute) && feedsMemory_.count(inst) != 0) return false;
    return true;
}

// Whether a loop the instruction would leave (from its block out to the
// target's depth) writes memory; for data-share loads only local stores
// count, as the data share is all a data-share load reads.
bool SCLoopInvariant::LoopsWriteMemoryBetween(const SCBlock* from, const SCBlock* to, bool dataShareOnly) const {
    const CFRegion* stop = InnermostLoop(to);
    for (const CFRegion* r = InnermostLoop(from); r != nullptr && r != stop; r = r->parent) {
        if (!r->IsWhileLoop()) continue;
        if ((dataShareOnly ? dataShareStoreLoops_ : writingLoops_).count(r) != 0) return true;
    }
    return false;
}

bool SCLoopInvariant::RefusedForPressure(const SCBlock* target, bool dies) const {
    if (aggressive_ || dies) return false;
    if (GetRegionPressure(target->region) != funcMaxPressure_) return false;
    return ir::Target(compiler_).ClampRegisterCount(funcMaxPressure_) < kOccupancyFloor;
}

// The moved instruction's results are live from the target on; a vector
// source it read last is no longer live there.
void SCLoopInvariant::UpdatePressure(const SCInst* inst, const SCBlock* target) {
    int32_t add = 0;
    for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
        if (SCOperand::IsVectorSideKind(inst->GetDstKind(d)) && inst->GetDst(d) != nullptr)
            add += (inst->GetDst(d)->size + 3) / 4;
    for (uint32_t j = 0; j < inst->SrcSlotCount(); ++j) {
        const SCOperand* op = inst->GetSrcOperand(j);
        if (op == nullptr || !SCOperand::IsVectorSideKind(op->kind)) continue;
        bool first = true;
        for (uint32_t k = 0; k < j; ++k)
            if (inst->GetSrcOperand(k) == op) first = false;
        if (first) add -= static_cast<int32_t>(FreedBy(inst, j));
    }
    if (add == 0) return;
    const uint32_t cur =
        static_cast<uint32_t>(std::max<int32_t>(0, static_cast<int32_t>(GetRegionPressure(target->region)) + add));
    RecordRegionPressure(target->region, cur);
    funcMaxPressure_ = std::max(funcMaxPressure_, cur);
}

// No more than one read overlaps the slot's bytes.
bool SCLoopInvariant::DiesAt(const SCInst* inst, uint32_t slot) const {
    const SCOperand* op = inst->GetSrcOperand(slot);
    const uint32_t* reads = useCount_.Find(op);
    const uint32_t count = reads != nullptr ? *reads : 0;
    if (count <= 1) return true;
    if (op->size <= 4) return false;
    return !useMap_.CountUsesInRange(op, inst->SrcSubLoc(slot), inst->SrcSlotSize(slot), 1);
}

// Registers of the operand that only this instruction reads.
uint32_t SCLoopInvariant::FreedBy(const SCInst* inst, uint32_t slot) const {
    const SCOperand* op = inst->GetSrcOperand(slot);
    uint32_t mine = 0, myReads = 0;
    for (uint32_t k = 0; k < inst->SrcSlotCount(); ++k)
        if (inst->GetSrcOperand(k) == op) {
            mine |= ByteMask(inst, k);
            ++myReads;
        }
    const uint32_t* reads = useCount_.Find(op);
    const uint32_t count = reads != nullptr ? *reads : 0;
    uint32_t others = 0;
    if (count > myReads) {
        if (op->size <= 4) return 0; // another reader keeps the one dword
        auto range = useMap_.EqualRange(op);
        for (auto u = range.first; u != range.second; ++u)
            if (u->second.inst != inst) others |= ByteMask(u->second.inst, u->second.slot);
    }
    return static_cast<uint32_t>(__builtin_popcount(mine & ~others)) / 4;
}

uint32_t SCLoopInvariant::HoistFromBlock(SCBlock* block) {
    const int32_t depth = DepthOf(block);
    if (depth < 1) return 0;
    const CFRegion* loop = InnermostLoop(block);
    if (loop != nullptr && loop->header == block) return 0;
    const FuncRegion* mainFunc = nullptr;
    for (FuncRegion* f = cfg_.FirstFunction(); f != nullptr && mainFunc == nullptr; f = cfg_.NextFunction(f))
        if (f->mainMarker) mainFunc = f;
    uint32_t moved = 0;
    for (SCInst *inst = block->FirstInst(), *next = nullptr; inst != nullptr; inst = next) {
        next = inst->NextInBlock();
        if (!inst->IsLinked() || !IsCandidate(inst)) continue;
        // The target is the nearest block above this one that defines a
        // source: of the definers that strictly dominate it, the one with
        // the latest place in the walk of the dominator tree.
        SCBlock* target = nullptr;
        bool invariant = true, dies = false, anySource = false;
        for (uint32_t s = 0; s < inst->SrcSlotCount() && invariant; ++s) {
            const SCOperand* op = inst->GetSrcOperand(s);
            if (op == nullptr || !IsRegisterSource(op->kind)) continue;
            SCBlock* def = op->Definer() != nullptr ? op->Definer()->block : nullptr;
            if (def == nullptr || op->Definer()->opcode == kOpPhi || DepthOf(def) >= depth) {
                invariant = false;
                break;
            }
            if (SCOperand::IsVectorSideKind(op->kind) && DiesAt(inst, s)) dies = true;
            anySource = true;
            if (domPlaces_.StrictlyDominates(def, block) &&
                (target == nullptr || domPlaces_.PlaceOf(def) > domPlaces_.PlaceOf(target)))
                target = def;
        }
        if (!invariant || !anySource || target == nullptr) continue;
        const bool load = inst->IsLoad();
        if (load && LoopsWriteMemoryBetween(block, target, inst->IsDataShare())) continue;
        if (RefusedForPressure(target, dies)) continue;
        // Past the entry block's set-up to its successor, which then runs
        // on every path: an entry that branches keeps the code.
        if (mainFunc != nullptr && target == mainFunc->header && target->SuccessorCount() == 1)
            target = target->Successor(0);
        SCInst* last = target->LastInst();
        bool beforeBranch = last != nullptr && last->IsBranch();
        if (beforeBranch) {
            bool definesSource = false;
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s)
                if (inst->GetSrcOperand(s) != nullptr && inst->GetSrcOperand(s)->Definer() == last)
                    definesSource = true;
            if (definesSource) {
                if (target->SuccessorCount() != 1) continue;
                target = target->Successor(0);
                last = target->LastInst();
                beforeBranch = last != nullptr && last->IsBranch();
            }
        }
        block->Unlink(inst);
        if (beforeBranch)
            SCBlock::InsertBefore(target, last, inst);
        else
            target->Append(inst);
        ++moved;
        if (!aggressive_) UpdatePressure(inst, target);
    }
    return moved;
}

} // namespace sc
