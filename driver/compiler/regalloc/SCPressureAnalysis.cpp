// Pressure and conflicts of the current class: one backward walk per block
// gives the register target (the most values live at once) and the
// registers each value must not take: those written by physical results and
// fixed constraints while it lives (first array) and those an earlier
// assignment level fixed (second array).
#include "SCRegisterAllocator.h"

#include "HybridBitSet.h"
#include "IRContext.h"
#include "SCClassOperands.h"
#include "SCCopyGroupMap.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCLiveSetAhead.h"
#include "SCLivenessMarks.h"
#include "SCOperand.h"
#include "SCRegisterConflictTable.h"
#include "support/Arena.h"

#include <algorithm>
#include <optional>

namespace sc {

namespace {

// Live values with constant-time insert, remove and iteration.
class LiveValues {
public:
    // Over two arrays of at least `universe` entries each; their contents
    // need no clearing.
    LiveValues(uint32_t universe, uint32_t* dense, uint32_t* index)
        : dense_(dense), index_(index), universe_(universe) {}

    bool Contains(uint32_t v) const { return v < universe_ && index_[v] < count_ && dense_[index_[v]] == v; }
    bool Insert(uint32_t v) {
        if (v >= universe_ || Contains(v)) return false;
        index_[v] = count_;
        dense_[count_++] = v;
        return true;
    }
    bool Remove(uint32_t v) {
        if (!Contains(v)) return false;
        const uint32_t last = dense_[--count_];
        dense_[index_[v]] = last;
        index_[last] = index_[v];
        return true;
    }
    void Clear() { count_ = 0; }
    uint32_t Count() const { return count_; }
    uint32_t At(uint32_t i) const { return dense_[i]; }

private:
    uint32_t* dense_;
    uint32_t* index_;
    uint32_t universe_;
    uint32_t count_ = 0;
};

// One block's backward walk from its live-out set: the most values live at
// once, and the conflicts of the results that must sit in a given register.
// With `onlyLevels` only the registers an assignment level fixed are
// recorded (second array): the walk of a level rerun.
template <class OnPhi>
uint32_t WalkBlockPressure(const SCClassOperands& rec, const SCBlockRegAllocData* bd, int k, uint32_t fixedEnd,
                           SCRegisterConflictTable* conflicts, LiveValues& live, bool onlyLevels, OnPhi&& onPhi) {
    live.Clear();
    bd->liveSets[1]->ForEach([&](uint32_t v) { live.Insert(v); });
    uint32_t peak = live.Count();
    for (uint32_t i = bd->classInsts[k][1]; i-- > bd->classInsts[k][0];) {
        const SCClassInst& ci = rec.insts.At(i);
        SCInstRegAllocData* data = ci.data;
        const SCClassSource* sources = ci.Sources(rec.sources);
        const SCClassDestination* dsts = rec.destinations.Data() + ci.firstDestination;
        if (ci.isPhi) onPhi(ci);
        // Sources read while the results are written live across them.
        if (ci.hasLateSources && !ci.isPhi) {
            for (uint32_t s = 0; s < ci.sourceCount; ++s) {
                if (!data->TestSrcSlotFlag(sources[s].slot)) continue;
                for (uint32_t j = 0; j < sources[s].dwords; ++j)
                    live.Insert(static_cast<uint32_t>(sources[s].value) + j);
            }
            if (live.Count() > peak) peak = live.Count();
        }
        for (uint32_t d = 0; d < ci.destinationCount; ++d) {
            if (dsts[d].number < 0) continue;
            for (uint32_t j = 0; j < dsts[d].dwords; ++j) live.Remove(static_cast<uint32_t>(dsts[d].number) + j);
        }
        // Values live across a result that must sit in a given register
        // must not take that register.
        for (uint32_t d = 0; d < ci.destinationCount; ++d) {
            const SCClassDestination& dst = dsts[d];
            if (dst.form & SCClassDestination::kNoAllocRecord) break;
            const uint8_t constraint = rec.ConstraintKind(dst, data);
            int32_t first = -1;
            bool second = false;
            if (dst.form & SCClassDestination::kPhysical) {
                if (!onlyLevels) first = dst.number;
            } else if (constraint == kConstraintLevel) {
                first = rec.ConstraintValue(dst, data);
                second = true;
            } else if (constraint == kConstraintFixed && !onlyLevels) {
                first = rec.ConstraintValue(dst, data);
            }
            if (first < 0) continue;
            for (uint32_t l = 0; l < live.Count(); ++l) {
                const uint32_t v = live.At(l);
                if (v >= fixedEnd) conflicts->AddRange(v, static_cast<uint32_t>(first), dst.dwords, second);
            }
            // The other results of the same instruction too.
            for (uint32_t e = 0; e < ci.destinationCount; ++e) {
                const SCClassDestination& other = dsts[e];
                if (e == d || !(other.form & SCClassDestination::kTemporary) || other.number < 0) continue;
                for (uint32_t j = 0; j < other.dwords; ++j)
                    conflicts->AddRange(static_cast<uint32_t>(other.number) + j, static_cast<uint32_t>(first),
                                        dst.dwords, second);
            }
        }
        if (!ci.isPhi)
            for (uint32_t s = 0; s < ci.sourceCount; ++s)
                for (uint32_t j = 0; j < sources[s].dwords; ++j)
                    live.Insert(static_cast<uint32_t>(sources[s].value) + j);
        if (live.Count() > peak) peak = live.Count();
    }
    return peak;
}

} // namespace

// A phi of two arguments: its value and each argument that is a whole value
// of the class are joined, and the two arguments with each other.
void SCRegisterAllocator::JoinPhiValues(const SCClassOperands& rec, const SCClassInst& phi) {
    if (phi.slotCount != 2 || phi.destinationCount == 0) return;
    const SCClassDestination& d = rec.destinations.At(phi.firstDestination);
    if (d.index != 0 || !(d.form & SCClassDestination::kTemporary) || d.number < 0) return;
    if (phi.data->flags & SCInstRegAllocData::kBranchResultPhi) return;
    int32_t args[2] = {-1, -1};
    for (uint32_t s = 0; s < 2; ++s) {
        const SCClassPhiArgument& a = rec.phiArguments.At(phi.firstArgument + s);
        if (!a.whole) continue;
        args[s] = a.value;
        copyGroups->Join(static_cast<uint32_t>(d.number), static_cast<uint32_t>(a.value));
    }
    if (args[0] >= 0 && args[1] >= 0) copyGroups->Join(static_cast<uint32_t>(args[0]), static_cast<uint32_t>(args[1]));
}

// The arrays of the last analysis serve again while they are large enough:
// the reruns of the levels find them in the cache.
uint32_t* SCRegisterAllocator::PressureArrays(uint32_t values) {
    if (pressureCapacity < values || pressureArrays == nullptr) {
        pressureCapacity = values ? values : 1;
        // Stale entries are harmless to the live-value sets; cleared ones keep
        // memory checkers quiet.
        pressureArrays =
            static_cast<uint32_t*>(records.AllocZeroed(2 * static_cast<size_t>(pressureCapacity), sizeof(uint32_t)));
    }
    return pressureArrays;
}

uint32_t SCRegisterAllocator::AnalyzePressure(bool markLiveness) {
    const int k = currentClass;
    SCFunctionRegInfo* info = currentFunctionInfo;
    const uint32_t values = info->nextNumber[k];
    SCRegisterConflictTable* conflicts = conflictTables[k];
    conflicts->ClearAll();
    // Copy groups are built here unless option 13 leaves them to the copy
    // insertion, which large classes, disabled classes and the vector class
    // in mode 1 never do.
    // The groups follow from the phis and the numbering alone: a rerun that
    // only the levels' constraints asked for keeps them.
    const bool wanted = !ir::TestOption(*compiler, 13) || values >= 46340 || !info->classEnabled[k] ||
                        (k == kVectorClass && vectorMode1);
    const bool buildGroups = wanted && !(copyGroupsCurrent && copyGroupsClass == k);
    if (buildGroups || !wanted) copyGroups->Clear();
    // A phi of two arguments makes three joins at most.
    if (buildGroups) copyGroups->Reserve(values, 3 * CurrentClassOperands().phiArguments.Size() / 2);
    copyGroupsCurrent = wanted;
    copyGroupsClass = k;
    uint32_t* arrays = PressureArrays(values);
    LiveValues live(values, arrays, arrays + pressureCapacity);
    // The operands the liveness recorded: it ran for this class before any
    // pressure analysis.
    const SCClassOperands& rec = CurrentClassOperands();
    std::optional<SCLivenessMarks> marks;
    if (markLiveness) marks.emplace(*classOperands[k], k, values, scratchArena);
    uint32_t overall = 0;
    const ArenaVector<SCBlock*>& order = *info->blockOrder[k];
    const SCLiveSetAhead ahead(order, 1, false);
    for (uint32_t bi = 0; bi < order.Size(); ++bi) {
        ahead.At(bi);
        SCBlockRegAllocData* bd = BlockData(order.At(bi));
        // The block's marks and pressure read its records in the same
        // order: the second walk finds them in the caches.
        if (marks) marks->MarkBlock(*bd);
        const uint32_t peak =
            WalkBlockPressure(rec, bd, k, info->fixedEnd[k], conflicts, live, false, [&](const SCClassInst& phi) {
                if (buildGroups) JoinPhiValues(rec, phi);
            });
        bd->peakPressure = peak;
        if (peak > overall) overall = peak;
    }
    if (marks) classOperands[k]->marksCurrent = true;
    return overall;
}

// What a level changed: the registers its results took. The most values
// live at once, the copy groups and the conflicts of physical and fixed
// results follow from the program and its liveness alone and stay; only
// the blocks holding a level register are walked again.
void SCRegisterAllocator::RefreshLevelConflicts() {
    const int k = currentClass;
    SCFunctionRegInfo* info = currentFunctionInfo;
    SCRegisterConflictTable* conflicts = conflictTables[k];
    conflicts->ClearSecond();
    ArenaVector<uint32_t>& blocks = *levelBlocks[k];
    std::sort(blocks.begin(), blocks.end());
    const auto kept = static_cast<uint32_t>(std::unique(blocks.begin(), blocks.end()) - blocks.begin());
    while (blocks.Size() > kept) blocks.PopBack();
    const uint32_t values = info->nextNumber[k];
    uint32_t* arrays = PressureArrays(values);
    LiveValues live(values, arrays, arrays + pressureCapacity);
    const SCClassOperands& rec = CurrentClassOperands();
    const ArenaVector<SCBlock*>& order = *info->blockOrder[k];
    const SCLiveSetAhead ahead(order, 1, false, &blocks);
    for (uint32_t i = 0; i < blocks.Size(); ++i) {
        ahead.At(i);
        WalkBlockPressure(rec, BlockData(order.At(blocks.At(i))), k, info->fixedEnd[k], conflicts, live, true,
                          [](const SCClassInst&) {});
    }
}

} // namespace sc
