// A lane mask merged at a join: each lane must keep the bit of the arm it
// ran, but a lane mask is one scalar pair for the wave, which a join of a
// per-lane if would hand one arm's bits. The phi merges a vector value per
// lane instead, and a compare makes the mask again behind the phis:
//
//   then:  m1 = v_cmp ...                 then:  m1 = v_cmp ...
//                                                t1 = v_cndmask 0, -1, m1
//   else:  (m2 = -1)                      else:  t2 = v_mov -1
//   join:  m3 = phi m1, m2          =>    join:  t3 = phi t1, t2
//                                                m3 = v_cmp_ne_i32 t3, 0
#include "IRContext.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCLegalizer.h"
#include "SCOperand.h"

namespace sc {

namespace {

constexpr uint32_t kOpVectorMove = 824, kOpLaneMaskMove = 448, kOpSelect = 609, kOpCompareI32 = 604;
constexpr uint32_t kConditionNotEqual = 2;

bool IsHeadPseudo(uint32_t opcode) { return (opcode >= 295 && opcode <= 298) || opcode == 311 || opcode == 320; }

SCOperand* NewTemp(MachineSession& c, SCInst* inst, uint32_t kind, int size) {
    inst->SetDst(0, kind, static_cast<int32_t>(ir::NextRegNumber(c, kind)), size);
    return inst->GetDst(0);
}

void PlaceAtEnd(SCBlock* block, SCInst* inst) {
    const SCInst* last = block->LastInst();
    inst->sourceLocation[0] = last != nullptr ? last->sourceLocation[0] : block->sourceLocation[0];
    inst->sourceLocation[1] = last != nullptr ? last->sourceLocation[1] : block->sourceLocation[1];
    block->InsertBeforeTrailingBranches(inst);
}

} // namespace

// 0 or the lane's bit (1 for a carry, else all ones) in a vector register,
// made once right behind the mask's definition, or at the end of the block
// the mask reaches the phi from when it has none there.
SCInst* SCLegalizer::LaneMaskToVector(SCOperand* mask, SCBlock* from) {
    SCInst* def = mask->Definer();
    const bool linked = def != nullptr && def->block != nullptr && def->IsLinked();
    const int32_t lane = linked && def->GetCarryOutDstIndex() >= 0 &&
                                 def->GetDst(static_cast<uint32_t>(def->GetCarryOutDstIndex())) == mask
                             ? 1
                             : -1;
    if (linked) {
        SCInst* next = def->NextInBlock();
        const auto immediate = [&](uint32_t slot, int64_t value) {
            const SCOperand* op = next->GetSrcOperand(slot);
            return op != nullptr && op->IsImmediate() && static_cast<int32_t>(op->payload) == value;
        };
        if (next != nullptr && next->opcode == kOpSelect && next->SrcSlotCount() == 3 &&
            next->GetSrcOperand(2) == mask && immediate(0, 0) && immediate(1, lane))
            return next;
    }
    SCInst* select = SCInst::Create(compiler_, kOpSelect);
    NewTemp(compiler_, select, OPERAND_VECTOR_TEMP, 4);
    select->SetSrcImmed(0, 0);
    select->SetSrcImmed(1, static_cast<uint32_t>(lane));
    select->SetSrcOperand(2, mask);
    if (!linked) {
        PlaceAtEnd(from, select);
        return select;
    }
    select->sourceLocation[0] = def->sourceLocation[0];
    select->sourceLocation[1] = def->sourceLocation[1];
    SCInst* after = def;
    if (IsHeadPseudo(def->opcode))
        while (after->NextInBlock() != nullptr && IsHeadPseudo(after->NextInBlock()->opcode))
            after = after->NextInBlock();
    SCBlock::InsertAfter(def->block, after, select);
    return select;
}

// A constant mask reaching a phi from `block`: none or every lane is a
// move, any other set of lanes a select of the mask.
SCInst* SCLegalizer::ConstantMaskToVector(uint64_t value, SCBlock* block) {
    if (value == 0 || value == ~uint64_t{0}) {
        SCInst* move = SCInst::Create(compiler_, kOpVectorMove);
        NewTemp(compiler_, move, OPERAND_VECTOR_TEMP, 4);
        move->SetSrcImmed(0, value == 0 ? 0u : ~0u);
        PlaceAtEnd(block, move);
        return move;
    }
    SCInst* mask = SCInst::Create(compiler_, kOpLaneMaskMove);
    NewTemp(compiler_, mask, OPERAND_LANE_MASK_TEMP, 8);
    mask->SetSrcImmed64(0, value);
    PlaceAtEnd(block, mask);
    SCInst* select = SCInst::Create(compiler_, kOpSelect);
    NewTemp(compiler_, select, OPERAND_VECTOR_TEMP, 4);
    select->SetSrcImmed(0, 0);
    select->SetSrcImmed(1, ~0u);
    select->SetSrcOperand(2, mask->GetDst(0));
    PlaceAtEnd(block, select);
    return select;
}

void SCLegalizer::LegaliseLaneMaskPhi(SCBlock* block, SCInst* phi) {
    if (phi->SrcSlotCount() > block->PredecessorCount()) ir::RaiseError(compiler_, CompileSession::kErrorGeneric);
    for (uint32_t s = 0; s < phi->SrcSlotCount(); ++s) {
        SCOperand* op = phi->GetSrcOperand(s);
        SCBlock* from = block->Predecessor(s);
        SCInst* value = nullptr;
        if (op != nullptr && op->IsImmediate())
            value = ConstantMaskToVector(
                phi->SrcSlotSize(s) == 4 && (op->payload & 0xffffffffu) == 0xffffffffu ? ~uint64_t{0} : op->payload,
                from);
        else if (op != nullptr && SCOperand::IsLaneMaskLikeKind(op->kind) && op->kind != OPERAND_EXEC)
            value = LaneMaskToVector(op, from);
        // EXEC or anything else is no value of the phi's own.
        if (value == nullptr) ir::RaiseError(compiler_, CompileSession::kErrorGeneric);
        phi->SetSrcOperand(s, value->GetDst(0));
    }
    // The compare takes over the mask (and its readers); the phi writes a
    // new vector value.
    auto* compare = static_cast<SCInstVectorOpc*>(SCInst::Create(compiler_, kOpCompareI32));
    compare->compareCondition = kConditionNotEqual;
    compare->SetDstOperand(0, phi->GetDst(0));
    NewTemp(compiler_, phi, OPERAND_VECTOR_TEMP, 4);
    compare->SetSrcOperand(0, phi->GetDst(0));
    compare->SetSrcImmed(1, 0);
    compare->sourceLocation[0] = phi->sourceLocation[0];
    compare->sourceLocation[1] = phi->sourceLocation[1];
    block->InsertAfterPhis(compare);
}

} // namespace sc
