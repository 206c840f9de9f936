// A memory instruction the bounds checks gave a lane mask (its last source,
// a lane-mask temporary) runs only in the lanes of that mask: it moves into
// the then arm of an if on the mask. A load's other lanes read 0, a store's
// leave memory as it was, and a scratch array's state passes the arm by:
//
//   before:  B: ... m = cmp ; v1 = load a, A, m ; ...
//   after:   B: ... m = cmp -> H: if m -> T: t = load a, A -> E -> J: v1 = phi t, 0 -> N: ...
#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "support/ArenaVector.h"

namespace sc {

namespace {

constexpr uint32_t kKindScratchReference = 24;
constexpr uint32_t kOpBranchOnMask = 284;
constexpr uint32_t kOpPhi = 311;

bool HasLaneMaskLast(const SCInst& inst) {
    const uint32_t n = inst.SrcSlotCount();
    return inst.IsMemory() && n != 0 && inst.GetSrcKind(n - 1) == OPERAND_LANE_MASK_TEMP;
}

// The source holding the array state a store of a scratch array replaces.
int32_t StateSource(const SCInst& inst, uint32_t kind) {
    for (uint32_t s = inst.SrcSlotCount(); s-- > 0;)
        if (inst.GetSrcKind(s) == kind) return static_cast<int32_t>(s);
    return -1;
}

void Guard(SCCFG& cfg, MachineSession& c, SCInst* inst) {
    const uint32_t last = inst->SrcSlotCount() - 1;
    SCOperand* mask = inst->GetSrcOperand(last);
    inst->RemoveSrc(last);

    IfThenElse* region = cfg.InsertIfThenElse(inst->block, inst);
    SCBlock* header = region->header;
    SCBlock* then = header->Successor(0);
    SCBlock* join = region->closing;
    SCInst* branch = SCInst::Create(c, kOpBranchOnMask);
    branch->SetSrcOperand(0, mask);
    branch->SetDst(0, OPERAND_NONE, 0, 4);
    branch->sourceLocation[0] = inst->sourceLocation[0];
    branch->sourceLocation[1] = inst->sourceLocation[1];
    header->Append(branch);
    cfg.FindOrAddInstById(branch);

    // Each value the access defines comes from the arm where it ran; in the
    // other lanes a loaded value is 0, an array state the one before.
    for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
        SCOperand* value = inst->GetDst(d);
        if (value == nullptr || value->kind == OPERAND_NONE) continue;
        int32_t before = -1;
        if (value->kind == kKindScratchReference) {
            before = StateSource(*inst, kKindScratchReference);
            if (before < 0) continue;
        } else if (!inst->IsLoad()) {
            continue;
        }
        SCInst* phi = SCInst::Create(c, kOpPhi);
        phi->SetDstOperand(0, value);
        const uint32_t kind = value->kind == kKindScratchReference ? value->kind : OPERAND_VECTOR_TEMP;
        const int32_t number =
            kind == kKindScratchReference ? value->number : static_cast<int32_t>(ir::NextRegNumber(c, kind));
        inst->SetDst(d, kind, number, value->size);
        phi->SetSrcOperand(0, inst->GetDst(d));
        if (before >= 0)
            phi->CopySrcFrom(1, static_cast<uint32_t>(before), inst, c);
        else
            phi->SetSrcImmedSized(1, 0, value->size);
        join->InsertAfterPhis(phi);
    }
    inst->block->Unlink(inst);
    then->Append(inst);
}

} // namespace

bool SCCFG::GuardMaskedMemoryAccesses() {
    MachineSession& c = *compiler;
    ArenaVector<SCInst*> masked(&ir::PassArena(c));
    for (SCBlock* b = FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            if (HasLaneMaskLast(*inst)) masked.PushBack(inst);
    for (uint32_t i = 0; i < masked.Size(); ++i) Guard(*this, c, masked[i]);
    return masked.Size() != 0;
}

} // namespace sc
