// Liveness of the current class: live-in and live-out sets per block over the
// values read outside their block, then one backward walk per block that
// marks last uses and dead definitions (SCLivenessMarks, run block by block
// by the pressure walk that follows).
#include "SCRegisterAllocator.h"

#include "HybridBitSet.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCClassOperands.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "SCRegisterConflictTable.h"
#include "support/BitVector.h"

#include <algorithm>

namespace sc {

void SCRegisterAllocator::ResetClassTables() {
    const int k = currentClass;
    SCFunctionRegInfo* info = currentFunctionInfo;
    const uint32_t values = info->nextNumber[k];
    copyGroupsCurrent = false;
    // The class's table of the last round serves again: a new one per round
    // would leave the old rows behind in the arena.
    if (conflictTables[k] != nullptr && conflictTables[k]->RegisterCount() == budget.hwCount[k])
        conflictTables[k]->Reset(values);
    else
        conflictTables[k] = scratchArena->New<SCRegisterConflictTable>(values, budget.hwCount[k], scratchArena);
    ArenaVector<SCRegAssignment>& table = *assignmentTable[k];
    // Sized once: pushed one by one, a large class's table doubled its way
    // up and left every smaller one behind in the arena.
    table.Clear();
    table.Reserve(values);
    if (values > 0) table[values - 1] = SCRegAssignment{};
    for (uint32_t v = 0; v < values; ++v) {
        // Numbers below the fixed bound are the physical registers themselves.
        table.At(v) =
            v < info->fixedEnd[k] ? SCRegAssignment{0, static_cast<int32_t>(v), 0} : SCRegAssignment{-1, -1, 0};
    }
}

void SCRegisterAllocator::EnsureBlockAnalyses() {
    uint32_t& state = currentFunctionInfo->analysisState[currentClass];
    if (state & SCFunctionRegInfo::kPrepared) return;
    RenumberClassValues(currentClass);
    ResetClassTables();
    state |= SCFunctionRegInfo::kPrepared;
    state &= ~(SCFunctionRegInfo::kLivenessDone | SCFunctionRegInfo::kPressureDone | SCFunctionRegInfo::kBit3);
}

void SCRegisterAllocator::EnsureClassAnalyses() {
    EnsureBlockAnalyses();
    uint32_t& state = currentFunctionInfo->analysisState[currentClass];
    // New live sets are followed by the pressure walk, which makes the
    // marks too.
    bool markLiveness = false;
    if (!(state & SCFunctionRegInfo::kLivenessDone)) {
        copyGroupsCurrent = false;
        ComputeClassLiveness();
        state |= SCFunctionRegInfo::kLivenessDone;
        state &= ~SCFunctionRegInfo::kPressureDone;
        markLiveness = true;
    }
    if (state & SCFunctionRegInfo::kPressureDone) {
        if (state & SCFunctionRegInfo::kLevelConflictsStale) RefreshLevelConflicts();
        state &= ~SCFunctionRegInfo::kLevelConflictsStale;
        return;
    }
    // The register target: never above what the budget allows.
    budget.pressureResult = std::min(AnalyzePressure(markLiveness), RegisterTarget(currentClass));
    state |= SCFunctionRegInfo::kPressureDone;
    state &= ~SCFunctionRegInfo::kLevelConflictsStale;
}

void SCRegisterAllocator::ComputeClassLiveness() {
    const int k = currentClass;
    SCFunctionRegInfo* info = currentFunctionInfo;
    ArenaVector<SCBlock*>& order = *info->blockOrder[k];
    const uint32_t universe = info->numberCount[k];
    if (recordedAhead[k] == info) {
        // The scalar class's walk recorded this class too, and nothing has
        // changed since.
        recordedAhead[k] = nullptr;
    } else if (k == kScalarClass && info->blockOrder[kScalarClass] == info->blockOrder[kVectorClass]) {
        SCClassOperands* const both[2] = {classOperands[kScalarClass], classOperands[kVectorClass]};
        RecordOperands(both, false);
        recordedAhead[kVectorClass] = info;
    } else {
        RecordClassOperands(*classOperands[k], false);
    }
    classOperandsOwner[k] = info;
    SCClassOperands& rec = *classOperands[k];

    // Upward-exposed uses (set 0) and definitions (set 4) of each block; the
    // phi operands of a successor count as uses at the end of the block
    // (set 1 starts with them).
    // A block's members are marked in two dense vectors and gathered in
    // lists first, then fill its sets at once in ascending order: inserted
    // into the sets' sorted lists as they came, each member cost a search
    // and a move of the list's tail.
    BitVector* definedHere = BitVector::Create(universe ? universe : 1, scratchArena);
    BitVector* usedHere = BitVector::Create(universe ? universe : 1, scratchArena);
    ArenaVector<uint32_t> useList(scratchArena);
    ArenaVector<uint32_t> defList(scratchArena);
    for (SCBlock* b : order) {
        SCBlockRegAllocData* bd = BlockData(b);
        bd->InitLiveSets(universe, false, scratchArena);
        for (uint32_t i = bd->classInsts[k][0]; i < bd->classInsts[k][1]; ++i) {
            const SCClassInst& ci = rec.insts.At(i);
            for (uint32_t s = 0; s < ci.sourceCount; ++s) {
                const SCClassSource& src = rec.sources.At(ci.firstSource + s);
                for (uint32_t j = 0; j < src.dwords; ++j) {
                    const uint32_t x = static_cast<uint32_t>(src.value) + j;
                    if (x >= universe || definedHere->Test(x) || usedHere->Test(x)) continue;
                    usedHere->Set(x);
                    useList.PushBack(x);
                }
            }
            for (uint32_t d = 0; d < ci.destinationCount; ++d) {
                const SCClassDestination& dst = rec.destinations.At(ci.firstDestination + d);
                if (dst.number < 0) continue;
                for (uint32_t j = 0; j < dst.dwords; ++j) {
                    const uint32_t x = static_cast<uint32_t>(dst.number) + j;
                    if (x >= universe || definedHere->Test(x)) continue;
                    definedHere->Set(x);
                    defList.PushBack(x);
                }
            }
        }
        std::sort(useList.begin(), useList.end());
        std::sort(defList.begin(), defList.end());
        bd->liveSets[0]->AssignAscending(useList.Data(), useList.Size());
        bd->liveSets[4]->AssignAscending(defList.Data(), defList.Size());
        for (uint32_t x : useList) usedHere->Clear(x);
        for (uint32_t x : defList) definedHere->Clear(x);
        useList.Clear();
        defList.Clear();
    }
    for (SCBlock* b : order) {
        HybridBitSet& out = *BlockData(b)->liveSets[1];
        for (uint32_t si = 0; si < b->SuccessorCount(); ++si) {
            SCBlock* succ = b->Successor(si);
            const int edge = succ->PredecessorIndex(b);
            if (edge < 0) continue;
            // The successor's leading phis of the class open its run of the
            // record.
            const SCBlockRegAllocData* sd = BlockData(succ);
            for (uint32_t i = sd->classInsts[k][0]; i < sd->classInsts[k][1] && rec.insts.At(i).isPhi; ++i) {
                const SCClassInst& phi = rec.insts.At(i);
                if (static_cast<uint32_t>(edge) >= phi.slotCount) continue;
                const SCClassPhiArgument& arg = rec.phiArguments.At(phi.firstArgument + static_cast<uint32_t>(edge));
                if (arg.value < 0) continue;
                for (uint32_t j = 0; j < arg.dwords; ++j)
                    if (static_cast<uint32_t>(arg.value) + j < universe)
                        out.Insert(static_cast<uint32_t>(arg.value) + j);
            }
        }
    }

    // live-out = phi uses + live-in of the successors; live-in = uses +
    // (live-out - defs). Post order converges in a few rounds.
    ArenaVector<int> scratch(scratchArena);
    constexpr uint32_t kWaveLowered = 9;
    const bool linearScalars = k == kScalarClass && cfg->flagWord.test(kWaveLowered);
    BitVector* denseScratch = BitVector::Create(universe, scratchArena);
    // Each visit of a block takes a step of a clock; a block's live-in
    // keeps the step at which it last grew, and the block the step of its
    // last visit. A successor's live-in that has not grown since the block's
    // last visit adds nothing to its live-out, and a live-out that gained
    // nothing adds nothing to the live-in: once the sets settle a round
    // merges only what changed.
    ArenaVector<uint32_t> grewAt(scratchArena, true);
    ArenaVector<uint32_t> visitedAt(scratchArena, true);
    for (SCBlock* b : order) {
        grewAt[b->id] = 1;
        visitedAt[b->id] = 0;
    }
    auto takeLiveIn = [&](HybridBitSet& out, const SCBlock* b, SCBlock* succ) {
        SCBlockRegAllocData* sd = BlockData(succ);
        if (sd == nullptr || sd->liveSets[0] == nullptr) return false;
        // Blocks outside the order have no live-in to follow: taken always.
        const bool followed = succ->id < grewAt.Size() && grewAt.At(succ->id) != 0;
        if (followed && grewAt.At(succ->id) < visitedAt.At(b->id)) return false;
        return out.UnionUsingScratch(*sd->liveSets[0], scratch);
    };
    uint32_t clock = 1;
    bool changed = true;
    while (changed) {
        changed = false;
        for (SCBlock* b : order) {
            SCBlockRegAllocData* bd = BlockData(b);
            HybridBitSet& out = *bd->liveSets[1];
            bool outGrew = visitedAt.At(b->id) == 0;
            ++clock;
            for (uint32_t si = 0; si < b->SuccessorCount(); ++si)
                if (takeLiveIn(out, b, b->Successor(si))) outGrew = true;
            // Once control flow is lowered the wave runs the blocks in layout
            // order whatever its lanes take: a scalar value live into the
            // else-arm must survive the then-arm it never meets in the graph.
            for (uint32_t si = 0; linearScalars && si < b->AltSuccessorCount(); ++si)
                if (takeLiveIn(out, b, b->AltSuccessor(si))) outGrew = true;
            visitedAt.At(b->id) = clock;
            if (outGrew && out.UnionWithDifference(*bd->liveSets[0], *bd->liveSets[4], *denseScratch, scratch)) {
                grewAt.At(b->id) = clock;
                changed = true;
            }
        }
    }
}

} // namespace sc
