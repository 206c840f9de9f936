// A buffer append or consume (268, 269): every active lane takes the next
// slot of a counter in memory. One atomic add of the wave's total, made by
// the first active lane, replaces the per-lane atomics; each lane's slot is
// the returned value plus the amount of the lanes below it:
//
//   lanes = op266 M              active lanes below this one
//   count = op265 M              active lanes of the wave
//   total = count (x amount)
//   if lanes == 0                the first active lane
//     old = buffer_atomic_add total
//   join: phi of the memory state; f = phi old, 0
//   base = readfirstlane f       (consume: base - total)
//   dst  = base + lanes (x amount)
#include "SCExpander.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstBuilders.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kConsume = 269;
constexpr uint32_t kAtomicAdd = 8;
constexpr uint32_t kActiveLanes = 265, kLanesBelow = 266;
constexpr uint32_t kScalarMul = 452, kScalarSub = 493;
constexpr uint32_t kBranchOnMask = 284, kPhi = 311;
constexpr uint32_t kCompareU32 = 607;
constexpr uint32_t kReadFirstLane = 922, kMulLow = 842, kAddU32 = 543, kPlainAdd = 545;
constexpr uint32_t kAmountSlot = 2;

} // namespace

bool SCExpander::ExpandBufferAppendAtomic(SCInst* inst) {
    MachineSession& c = *compiler;
    SCCFG* cfg = ir::CurrentCFG(c);
    int32_t counterSlot = -1;
    for (uint32_t slot = 0; slot < inst->SrcSlotCount() && counterSlot < 0; ++slot)
        if (const SCOperand* op = inst->GetSrcOperand(slot); op != nullptr && op->kind == OPERAND_KIND_29)
            counterSlot = static_cast<int32_t>(slot);
    auto fromCounter = [&](SCInst* i) {
        if (counterSlot >= 0) i->CopySrcFrom(0, static_cast<uint32_t>(counterSlot), inst, c);
        InsertBefore(inst, i);
        return i;
    };
    SCInst* lanes = fromCounter(NewVectorInst(kLanesBelow));
    SCInst* count = fromCounter(NewScalarInst(kActiveLanes));
    const SCOperand* amount = inst->GetSrcOperand(kAmountSlot);
    const bool byOne = amount != nullptr && amount->IsImmediate() && amount->payload == 1;
    SCInst* total = count;
    if (!byOne) {
        total = NewScalarInst(kScalarMul);
        total->SetSrcOperand(0, count->GetDst(0));
        total->CopySrcFrom(1, kAmountSlot, inst, c);
        InsertBefore(inst, total);
    }

    IfThenElse* region = cfg->InsertIfThenElse(inst->block, inst);
    SCBlock* header = region->header;
    SCBlock* then = header->Successor(0);
    SCBlock* join = region->closing;
    SCInst* first = NewCompareInst(kCompareU32, kCondEqual);
    first->SetSrcOperand(0, lanes->GetDst(0));
    first->SetSrcImmed(1, 0);
    AppendTo(header, first);
    SCInst* branch = NewInstOfOpcode(c, kBranchOnMask);
    branch->SetSrcOperand(0, first->GetDst(0));
    branch->SetDst(0, OPERAND_NONE, 0, 4);
    AppendTo(header, branch);
    cfg->FindOrAddInstById(branch);

    // The memory state: the atomic's from the then arm, the one it read
    // from the other.
    const uint32_t last = inst->GetDstCount() - 1;
    SCOperand* state = inst->GetDst(last);
    int32_t stateSlot = -1;
    for (uint32_t slot = 0; slot < inst->SrcSlotCount(); ++slot)
        if (const SCOperand* op = inst->GetSrcOperand(slot); op != nullptr && op->kind == state->kind)
            stateSlot = static_cast<int32_t>(slot);
    SCInst* statePhi = NewInstOfOpcode(c, kPhi);
    statePhi->SetDstOperand(0, state);
    inst->SetDst(last, state->kind, state->number, state->size);
    statePhi->SetSrcOperand(0, inst->GetDst(last));
    if (stateSlot >= 0) statePhi->CopySrcFrom(1, static_cast<uint32_t>(stateSlot), inst, c);
    AppendTo(join, statePhi);

    SCOperand* result = inst->GetDst(0);
    if (last > 0 && (result->kind == OPERAND_VECTOR_REG || result->kind == OPERAND_VECTOR_TEMP)) {
        SCInst* returned = NewVectorInst(kPhi);
        AppendTo(join, returned);
        SCInst* base = NewScalarInst(kReadFirstLane);
        base->SetSrcOperand(0, returned->GetDst(0));
        InsertBefore(inst, base);
        if (inst->opcode == kConsume) {
            SCInst* below = NewScalarInst(kScalarSub);
            below->SetSrcOperand(0, base->GetDst(0));
            below->SetSrcOperand(1, total->GetDst(0));
            InsertBefore(inst, below);
            base = below;
        }
        SCInst* offset = lanes;
        if (!byOne) {
            offset = NewVectorInst(kMulLow);
            offset->SetSrcOperand(0, lanes->GetDst(0));
            offset->CopySrcFrom(1, kAmountSlot, inst, c);
            InsertBefore(inst, offset);
        }
        // This stage runs after the early one, which gives the plain add
        // to the targets without the signed one: the same bits, unclamped.
        SCInst* slot = NewInstOfOpcode(c, target->HasOpcode(kAddU32) ? kAddU32 : kPlainAdd);
        slot->SetSrcOperand(0, base->GetDst(0));
        slot->SetSrcOperand(1, offset->GetDst(0));
        slot->SetDstOperand(0, result);
        InsertBefore(inst, slot);
        inst->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(c, OPERAND_VECTOR_TEMP)), 4);
        returned->SetSrcOperand(0, inst->GetDst(0));
        returned->SetSrcImmed(1, 0);
    }

    inst->opcode = kAtomicAdd;
    inst->SetSrcOperand(kAmountSlot, total->GetDst(0));
    inst->block->Unlink(inst);
    AppendTo(then, inst);
    return true;
}

} // namespace sc
