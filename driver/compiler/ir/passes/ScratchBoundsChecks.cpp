// Every load and store of a scratch array is kept inside the array: an
// access at a constant address past its end is removed (a load reads 0, a
// store leaves the array as it was), one through a register gets the lanes
// whose address lies below the end as an explicit lane mask, its new last
// source:
//
//   before:  v1 = scratch_load v0 offset:16, A        (A: bytes 0-63)
//   after:   t = v0 + 16 ; m = t < 64 ; v1 = scratch_load v0 offset:16, A, m
#include "IRContext.h"
#include "MemoryPassSupport.h"
#include "ObjectDescriptor.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"

#include <algorithm>
#include <vector>

namespace sc {

namespace {

constexpr uint32_t kKindScratchReference = 24;
constexpr uint32_t kOpCopy = 306;
constexpr uint32_t kOpScalarAdd = 330;
constexpr uint32_t kOpVectorAdd = 545;
constexpr uint32_t kOpUnsignedCompare = 607;
constexpr uint32_t kOpVectorMove = 824;
constexpr uint32_t kConditionLess = 5;
constexpr int kLaneMaskBytes = 8;

int32_t FirstScratchSource(const SCInst& inst) {
    for (uint32_t s = 0; s < inst.SrcSlotCount(); ++s)
        if (inst.GetSrcKind(s) == kKindScratchReference) return static_cast<int32_t>(s);
    return -1;
}

// An access wholly past the array's end is replaced by what it leaves
// behind: a load's 0, a store's array state before it.
void RemoveOutsideAccess(MachineSession& c, SCInst* inst) {
    if (inst->GetDstCount() != 0) {
        SCInst* stand = NewInstBefore(c, inst, inst->IsLoad() ? kOpVectorMove : kOpCopy);
        if (inst->IsLoad())
            stand->SetSrcImmed(0, 0);
        else
            stand->CopySrcFrom(0, inst->SrcSlotCount() - 1, inst, c);
        stand->SetDstOperand(0, inst->GetDst(0));
    }
    inst->block->Unlink(inst);
}

// The scratch array a checked access names: its first kind-24 source's
// number, when inside the list; -1 for an access the checks leave.
int32_t CheckedArray(const SCInst& inst, uint32_t arrays) {
    if (!inst.IsMemory() || inst.IsFlatBase() || !(inst.IsLoad() || inst.IsStore())) return -1;
    const int32_t slot = FirstScratchSource(inst);
    if (slot < 0) return -1;
    const int32_t index = inst.GetSrcOperand(static_cast<uint32_t>(slot))->number;
    return index >= 0 && static_cast<uint32_t>(index) < arrays ? index : -1;
}

} // namespace

bool SCCFG::AddScratchBoundsChecks() {
    MachineSession& c = *compiler;
    const uint32_t arrays = scratchList.Size();
    // The direct path orders every array's accesses through one memory
    // state, so its number names no array of its own: where fewer numbers
    // are named than there are arrays, an access is kept inside the arrays
    // together, never refused a place inside another one.
    uint64_t areaEnd = 0;
    std::vector<bool> named(arrays, false);
    uint32_t distinct = 0;
    for (uint32_t a = 0; a < arrays; ++a)
        areaEnd = std::max(areaEnd, scratchList[a]->GetOffsetFromRoot() + scratchList[a]->size);
    for (SCBlock* b = FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            if (const int32_t index = CheckedArray(*inst, arrays); index >= 0 && !named[static_cast<uint32_t>(index)]) {
                named[static_cast<uint32_t>(index)] = true;
                ++distinct;
            }
    const bool shared = distinct < arrays;
    bool changed = false;
    for (SCBlock* b = FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst *inst = b->FirstInst(), *next = nullptr; inst != nullptr; inst = next) {
            next = inst->NextInBlock();
            const int32_t index = CheckedArray(*inst, arrays);
            if (index < 0) continue;
            const ObjectDescriptor* array = scratchList[static_cast<uint32_t>(index)];
            const uint64_t end = shared ? areaEnd : array->GetOffsetFromRoot() + array->size;
            const uint32_t offset = MemoryImmediateOffset(*inst);
            if (inst->GetSrcKind(0) == OPERAND_IMMEDIATE) {
                const uint32_t at = static_cast<uint32_t>(inst->GetSrcOperand(0)->payload) + offset;
                if (at >= end) {
                    RemoveOutsideAccess(c, inst);
                    changed = true;
                }
                continue;
            }
            SCOperand* address = nullptr;
            if (offset != 0) {
                const SCInst* def = inst->GetSrcOperand(0)->Definer();
                const bool scalar = def != nullptr && def->IsScalarInst();
                SCInst* add = NewInstBefore(c, inst, scalar ? kOpScalarAdd : kOpVectorAdd);
                const uint32_t kind = scalar ? OPERAND_SCALAR_TEMP : OPERAND_VECTOR_TEMP;
                add->SetDst(0, kind, static_cast<int32_t>(ir::NextRegNumber(c, kind)), 4);
                add->SetSrcOperandSub(0, inst->GetSrcOperand(0), inst->SrcSubLoc(0), 4, c, 0);
                add->SetSrcImmed(1, offset);
                address = add->GetDst(0);
            }
            SCInst* compare = NewInstBefore(c, inst, kOpUnsignedCompare);
            if (auto* vector = dynamic_cast<SCInstVectorOpc*>(compare)) vector->compareCondition = kConditionLess;
            compare->SetDst(0, OPERAND_LANE_MASK_TEMP,
                            static_cast<int32_t>(ir::NextRegNumber(c, OPERAND_LANE_MASK_TEMP)), kLaneMaskBytes);
            if (address != nullptr)
                compare->SetSrcOperand(0, address);
            else
                compare->CopySrcFrom(0, 0, inst, c);
            compare->SetSrcImmed(1, static_cast<uint32_t>(end));
            inst->SetSrcOperand(inst->SrcSlotCount(), compare->GetDst(0));
            changed = true;
        }
    return changed;
}

} // namespace sc
