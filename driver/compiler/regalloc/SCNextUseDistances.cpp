// Next-use distances of the current class: per block the distance of each
// unit's first use after the block's entry, solved over the control flow
// (edges that close a loop count as far away), then one backward walk per
// block that writes every operand dword's distance to its next use.
#include "SCRegisterAllocator.h"

#include "HybridBitSet.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "SCUseDistanceMap.h"

#include <climits>
#include <unordered_map>

namespace sc {

namespace {

constexpr uint32_t kLatchOffset = 0x20000;

int32_t Stored(uint32_t distance) {
    return distance > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int32_t>(distance);
}

} // namespace

void SCRegisterAllocator::ComputeNextUseDistances() {
    const int k = currentClass;
    SCFunctionRegInfo* info = currentFunctionInfo;
    ArenaVector<SCBlock*>& order = *info->blockOrder[k];
    const uint32_t universe = info->numberCount[k];
    const uint32_t values = info->nextNumber[k];
    std::unordered_map<const SCBlock*, uint32_t> postIndex;
    for (uint32_t i = 0; i < order.Size(); ++i) postIndex[order[i]] = i;

    // Local pass: first uses before any definition, and the units written.
    for (SCBlock* b : order) {
        SCBlockRegAllocData* bd = BlockData(b);
        bd->InitTransferLists(universe, scratchArena);
        uint32_t position = 0;
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            if (!inst->IsLinked() || !IsClassInst(inst)) continue;
            if (!inst->IsPhi())
                for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                    const int32_t v = SourceValue(inst, s, k);
                    if (v < 0) continue;
                    for (uint32_t j = 0; j < (inst->SrcSlotSize(s) + 3u) / 4u; ++j) {
                        const uint32_t u = static_cast<uint32_t>(v) + j;
                        if (u < universe && !bd->transferSet->Test(u) &&
                            bd->transferListA->Get(u) == SCUseDistanceMap::kNone)
                            bd->transferListA->Set(u, position);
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
        bd->counted = position;
    }
    // Phi operands are read at the end of the predecessor: distance = the
    // block's length from its start, 0 after its end.
    ArenaVector<uint64_t> scratch(scratchArena);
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
                                                      scratch);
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
            if (bd->transferListB->TransferInto(*bd->transferListA, *bd->transferSet, bd->counted, scratch))
                changed = true;
        }
    }

    // Backward walk per block.
    SCUseDistanceMap working(values, scratchArena);
    HybridBitSet* local = scratchArena->New<HybridBitSet>(values ? values : 1, scratchArena);
    for (SCBlock* b : order) {
        working.AssignFrom(*BlockData(b)->transferListB);
        local->Clear();
        uint32_t count = 0;
        for (SCInst* inst = b->LastInst(); inst != nullptr; inst = inst->PrevInBlock()) {
            if (!inst->IsLinked() || !IsClassInst(inst)) continue;
            SCInstRegAllocData* data = InstData(inst);
            const uint32_t p = count + 1;
            data->InitSourceNextUseLists(inst);
            auto distance = [&](uint32_t u) -> int32_t {
                const uint32_t d = working.Get(u);
                if (d == SCUseDistanceMap::kNone) return -1;
                return local->Test(u) ? Stored(p - d) : Stored(SCUseDistanceMap::Add(p, d));
            };
            for (uint32_t dIndex = 0; dIndex < inst->GetDstCount() && dIndex < data->dstCount; ++dIndex) {
                const SCOperand* op = inst->GetDst(dIndex);
                if (op == nullptr || RegClassOfKind(op->kind) != k || op->number < 0) continue;
                ArenaVector<int>* out = data->dstRecords[dIndex].dwordNextUse;
                for (uint32_t j = 0; j < op->GetDwordCount(); ++j) {
                    const uint32_t u = static_cast<uint32_t>(op->number) + j;
                    const int32_t next = distance(u);
                    working.Remove(u);
                    local->Remove(u);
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
                        local->Insert(u);
                        working.Set(u, p);
                    }
                }
            count = p;
        }
    }
}

} // namespace sc
