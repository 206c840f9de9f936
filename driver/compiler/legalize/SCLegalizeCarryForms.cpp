// Integer adds and subtracts on the generations whose only forms write a
// carry (borrow) lane mask: the operation is rebuilt in that form, with a
// lane mask of its own for the carry, so that the encoded instruction never
// overwrites a mask the program holds.
//
//   t2 = v_add_u32 t0, t1          =>   t2, m0 = v_add_co_u32 t0, t1
//   t2 = v_add_u32 t0, t1 clamp    =>   t3, m0 = v_add_co_u32 t0, t1
//                                       t2 = v_cndmask_b32 t3, -1, m0
//
// A saturating subtract gives 0 where it borrows.
#include "IRContext.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCLegalizer.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kAdd = 545, kSub = 965, kAddCarryOut = 537, kSubBorrowOut = 959, kSelect = 609;

uint32_t CarryFormOf(uint32_t opcode) {
    switch (opcode) {
    case kAdd: return kAddCarryOut;
    case kSub: return kSubBorrowOut;
    default: return 0;
    }
}

bool IsVectorKind(uint32_t kind) { return kind == OPERAND_VECTOR_REG || kind == OPERAND_VECTOR_TEMP; }

SCOperand* NewTemp(MachineSession& c, SCInst* inst, uint32_t dst, uint32_t kind, int size) {
    inst->SetDst(dst, kind, static_cast<int32_t>(ir::NextRegNumber(c, kind)), size);
    return inst->GetDst(dst);
}

} // namespace

bool SCLegalizer::NeedsCarryForm(MachineSession& compiler, const SCInst& inst) {
    return inst.IsVectorAlu() && CarryFormOf(inst.opcode) != 0 && !ir::Target(compiler).HasOpcode(inst.opcode) &&
           ir::Target(compiler).HasOpcode(CarryFormOf(inst.opcode));
}

SCInst* SCLegalizer::RebuildWithCarry(SCBlock* block, SCInst* inst) {
    const SCInstVectorAlu* alu = inst->AsVectorAlu();
    const bool clamp = alu->Clamp();
    SCInst* carry = SCInst::Create(compiler_, CarryFormOf(inst->opcode));
    if (clamp) {
        for (uint32_t slot = 0; slot < 2; ++slot)
            if (const SCOperand* op = inst->GetSrcOperand(slot); op != nullptr && !IsVectorKind(op->kind))
                CopyToVector(block, inst, slot);
        NewTemp(compiler_, carry, 0, OPERAND_VECTOR_TEMP, 4);
    } else {
        carry->SetDstOperand(0, inst->GetDst(0));
    }
    NewTemp(compiler_, carry, 1, OPERAND_LANE_MASK_TEMP, 8);
    carry->CopySrcFrom(0, 0, inst, compiler_);
    carry->CopySrcFrom(1, 1, inst, compiler_);
    if (SCInstVectorAlu* to = carry->AsVectorAlu()) {
        to->negMask = alu->negMask & 3u;
        to->absMask = alu->absMask & 3u;
    }
    SCBlock::InsertBefore(block, inst, carry);
    SCInst* last = carry;
    if (clamp) {
        // Where the operation wraps the result saturates: all ones for the
        // add, zero for the subtract.
        last = SCInst::Create(compiler_, kSelect);
        last->SetDstOperand(0, inst->GetDst(0));
        last->SetSrcOperand(0, carry->GetDst(0));
        last->SetSrcImmed(1, inst->opcode == kAdd ? 0xffffffffu : 0u);
        last->SetSrcOperand(2, carry->GetDst(1));
        SCBlock::InsertBefore(block, inst, last);
    }
    TakeOver(inst, last);
    block->Unlink(inst);
    return carry;
}

} // namespace sc
