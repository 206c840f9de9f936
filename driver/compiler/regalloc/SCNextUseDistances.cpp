// Next-use distances of the current class, for the spill steps (the
// assignment without spilling reads none, so it never computes them): per
// block the distance of each unit's first use after the block's entry,
// solved over the control flow (edges that close a loop count as far away),
// then one backward walk per block that writes every operand dword's
// distance to its next use.
#include "SCRegisterAllocator.h"

#include "HybridBitSet.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "SCUseDistanceMap.h"
#include "SCUseDistanceState.h"

#include <algorithm>
#include <climits>
#include <unordered_map>

namespace sc {

namespace {

constexpr uint32_t kLatchOffset = 0x20000;

int32_t Stored(uint32_t distance) {
    return distance > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int32_t>(distance);
}

// Distances indexed by unit, with the units set listed so that emptying the
// table costs what was put in it, not the universe.
class UnitTable {
public:
    UnitTable(uint32_t universe, Arena* arena) : entries_(arena, true), set_(arena) {
        if (universe > 0) entries_[universe - 1] = 0;
    }
    bool Has(uint32_t u) const { return entries_.At(u) != 0; }
    uint32_t Distance(uint32_t u) const { return static_cast<uint32_t>(entries_.At(u)) - 1u; }
    bool Local(uint32_t u) const { return (entries_.At(u) >> 32) != 0; }
    void Put(uint32_t u, uint32_t distance, bool local) {
        if (!Has(u)) set_.PushBack(u);
        // Distances stop at the map's far mark, so one more still fits.
        entries_.At(u) = (static_cast<uint64_t>(local) << 32) | (static_cast<uint64_t>(distance) + 1u);
    }
    void Drop(uint32_t u) { entries_.At(u) = 0; }
    void Clear() {
        for (uint32_t u : set_) entries_.At(u) = 0;
        set_.Clear();
    }
    // Moves what is set into an empty map in increasing unit order.
    void MoveSortedInto(SCUseDistanceMap& map) {
        std::sort(set_.begin(), set_.end());
        for (uint32_t u : set_)
            if (Has(u)) map.Set(u, Distance(u));
        Clear();
    }

private:
    ArenaVector<uint64_t> entries_;
    ArenaVector<uint32_t> set_;
};

} // namespace

void SCRegisterAllocator::ComputeSpillLiveness() {
    const int k = currentClass;
    SCFunctionRegInfo* info = currentFunctionInfo;
    ArenaVector<SCBlock*>& order = *info->blockOrder[k];
    const uint32_t universe = info->numberCount[k];
    const uint32_t values = info->nextNumber[k];
    std::unordered_map<const SCBlock*, uint32_t> postIndex;
    for (uint32_t i = 0; i < order.Size(); ++i) postIndex[order[i]] = i;

    // Local pass: first uses before any definition, and the units written.
    // A unit's first use is kept in a table indexed by unit and moved into
    // the block's sorted map at the end, so no insertion shifts the map.
    UnitTable firstUse(universe, scratchArena);
    SCUseDistanceState& state = *scratchArena->New<SCUseDistanceState>();
    for (SCBlock* b : order) {
        SCBlockRegAllocData* bd = BlockData(b);
        bd->InitTransferLists(universe, scratchArena);
        uint32_t& position = state.position;
        position = 0;
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            if (!inst->IsLinked() || !IsClassInst(inst)) continue;
            if (!inst->IsPhi())
                for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                    const int32_t v = SourceValue(inst, s, k);
                    if (v < 0) continue;
                    for (uint32_t j = 0; j < (inst->SrcSlotSize(s) + 3u) / 4u; ++j) {
                        const uint32_t u = static_cast<uint32_t>(v) + j;
                        if (u < universe && !firstUse.Has(u) && !bd->transferSet->Test(u))
                            firstUse.Put(u, position, false);
                    }
                }
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
                const SCOperand* op = inst->GetDst(d);
                if (op == nullptr || RegClassOfKind(op->kind) != k || op->number < 0) continue;
                for (uint32_t j = 0; j < op->GetDwordCount(); ++j)
                    if (static_cast<uint32_t>(op->number) + j < universe)
                        bd->transferSet->Insert(static_cast<uint32_t>(op->number) + j);
            }
            ++position;
        }
        firstUse.MoveSortedInto(*bd->transferListA);
        state.RecordBlockLength(b->id, position);
    }
    // Phi operands are read at the end of the predecessor: distance = the
    // block's length from its start, 0 after its end.
    bool changed = true;
    while (changed) {
        changed = false;
        for (SCBlock* b : order) {
            SCBlockRegAllocData* bd = BlockData(b);
            for (uint32_t si = 0; si < b->SuccessorCount(); ++si) {
                SCBlock* succ = b->Successor(si);
                auto found = postIndex.find(succ);
                if (found == postIndex.end()) continue;
                const bool latch = found->second >= postIndex[b];
                bd->transferListB->MergeMinWithOffset(*BlockData(succ)->transferListA, latch ? kLatchOffset : 0,
                                                      state.GetScratchList(*bd->transferListB));
                const int edge = succ->PredecessorIndex(b);
                for (SCInst* phi = succ->FirstInst(); phi != nullptr && phi->IsPhi(); phi = phi->NextInBlock()) {
                    if (edge < 0 || static_cast<uint32_t>(edge) >= phi->SrcSlotCount()) continue;
                    const int32_t v = SourceValue(phi, static_cast<uint32_t>(edge), k);
                    if (v < 0) continue;
                    for (uint32_t j = 0; j < (phi->SrcSlotSize(static_cast<uint32_t>(edge)) + 3u) / 4u; ++j)
                        if (static_cast<uint32_t>(v) + j < universe &&
                            bd->transferListB->Get(static_cast<uint32_t>(v) + j) == SCUseDistanceMap::kNone)
                            bd->transferListB->Set(static_cast<uint32_t>(v) + j, 0);
                }
            }
            if (state.TransferBlock(*bd->transferListB, *bd->transferListA, *bd->transferSet, b->id)) changed = true;
        }
    }

    // Backward walk per block over a table indexed by unit: the distance of
    // each unit's next use, and whether that use lies in this block.
    UnitTable working(values, scratchArena);
    for (SCBlock* b : order) {
        BlockData(b)->transferListB->ForEach([&](uint32_t u, uint32_t d) {
            if (u < values) working.Put(u, d, false);
        });
        uint32_t count = 0;
        for (SCInst* inst = b->LastInst(); inst != nullptr; inst = inst->PrevInBlock()) {
            if (!inst->IsLinked() || !IsClassInst(inst)) continue;
            SCInstRegAllocData* data = InstData(inst);
            const uint32_t p = count + 1;
            data->InitSourceNextUseLists(inst);
            auto distance = [&](uint32_t u) -> int32_t {
                if (!working.Has(u)) return -1;
                const uint32_t d = working.Distance(u);
                return working.Local(u) ? Stored(p - d) : Stored(SCUseDistanceMap::Add(p, d));
            };
            for (uint32_t dIndex = 0; dIndex < inst->GetDstCount() && dIndex < data->dstCount; ++dIndex) {
                const SCOperand* op = inst->GetDst(dIndex);
                if (op == nullptr || RegClassOfKind(op->kind) != k || op->number < 0) continue;
                ArenaVector<int>*& out = data->dstRecords[dIndex].dwordNextUse;
                if (out == nullptr) out = records.New<ArenaVector<int>>(&records);
                while (out->Size() < op->GetDwordCount()) out->PushBack(-1);
                for (uint32_t j = 0; j < op->GetDwordCount(); ++j) {
                    const uint32_t u = static_cast<uint32_t>(op->number) + j;
                    if (u >= values) {
                        if (out != nullptr && j < out->Size()) out->At(j) = -1;
                        continue;
                    }
                    const int32_t next = distance(u);
                    working.Drop(u);
                    if (out != nullptr && j < out->Size()) out->At(j) = next;
                }
            }
            if (!inst->IsPhi())
                for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                    const int32_t v = SourceValue(inst, s, k);
                    if (v < 0) continue;
                    for (uint32_t j = 0; j < (inst->SrcSlotSize(s) + 3u) / 4u; ++j) {
                        const uint32_t u = static_cast<uint32_t>(v) + j;
                        if (u >= values) continue;
                        data->SetSourceNextUse(s, j, distance(u));
                        working.Put(u, p, true);
                    }
                }
            count = p;
        }
        working.Clear();
    }
}

} // namespace sc
