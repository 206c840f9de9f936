// An if whose branch tests a lane mask that was turned into 0/-1 per lane and
// compared against 0 can test the lane mask itself: the select and the
// compare then usually die, and the branch reads the mask the condition
// already produced.
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCIfHeaderWalk.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"

namespace sc {

namespace {

constexpr uint32_t kVectorCompare = 604;
constexpr uint32_t kLaneSelect = 609;
constexpr uint32_t kConditionNotEqual = 2;

// The instruction defining a register source, or null for an immediate,
// label or other non-register operand.
SCInst* RegisterDefiner(const SCInst* inst, uint32_t slot) {
    if (slot >= inst->SrcSlotCount()) return nullptr;
    const SCOperand* op = inst->GetSrcOperand(slot);
    if (op == nullptr || SCOperand::IsNonRegisterKind(op->kind)) return nullptr;
    return op->Definer();
}

bool IsImmediate(const SCInst* inst, uint32_t slot, uint32_t value) {
    if (slot >= inst->SrcSlotCount()) return false;
    const SCOperand* op = inst->GetSrcOperand(slot);
    return op != nullptr && op->IsImmediate() && static_cast<uint32_t>(op->payload) == value;
}

} // namespace

bool SCCFG::SimplifyIfConditions() {
    if (laneSelectsMade == 0) return false;
    bool changed = false;
    ForEachIfHeader(Layout(), kDefinersDefiners, [&](SCBlock* header) {
        // A header whose branch has already been taken apart is left alone.
        SCInst* branch = header->LastInst();
        if (branch == nullptr || !branch->IsBranch()) return;
        SCInst* compare = RegisterDefiner(branch, 0);
        if (compare == nullptr || compare->opcode != kVectorCompare || compare->GetCondition() != kConditionNotEqual)
            return;
        if (!IsImmediate(compare, 1, 0)) return;
        // Of the select class, which the graph counts as made.
        SCInst* select = RegisterDefiner(compare, 0);
        if (select == nullptr || select->opcode != kLaneSelect ||
            dynamic_cast<SCInstVectorOp2Cndmask*>(select) == nullptr || !IsImmediate(select, 0, 0) ||
            !IsImmediate(select, 1, 0xffffffffu))
            return;
        // The compare may keep other readers, so it keeps its value: it stays
        // in the header when the select it reads is there, else it moves to
        // the header's predecessor ahead of the branches ending that block
        // (an outer if's header has one). Only a sole predecessor lies on
        // every path into the header: with more, a reader below would be
        // reached along a path that never computed the compare, so it stays.
        // A header without a predecessor is left alone.
        const bool inHeader = compare->block == header;
        if (inHeader && header->PredecessorCount() == 0) return;
        branch->CopySrcFrom(0, 2, select, *compiler);
        if (inHeader && select->block != header && header->PredecessorCount() == 1) {
            header->Unlink(compare);
            header->Predecessor(0)->InsertBeforeTrailingBranches(compare);
        }
        changed = true;
    });
    return changed;
}

} // namespace sc
