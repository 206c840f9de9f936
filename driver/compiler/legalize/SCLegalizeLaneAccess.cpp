// Reads and writes of one lane: the value read comes from a vector register
// and lands in a scalar one, and the lane a read or write names is a scalar
// value or an inline constant. A vector value there (one per lane) is
// first read at the first running lane:
//
//   st1 = v_readlane_b32 t0, t2       =>  st3 = v_readfirstlane_b32 t2
//                                         st1 = v_readlane_b32 t0, st3
#include "IRContext.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCLegalizer.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kOpFirstLane = 922, kOpReadLane = 923, kOpWriteLane = 996;
constexpr uint32_t kOpScalarMove = 447, kOpVectorMove = 824;

bool IsVectorKind(uint32_t kind) { return kind == OPERAND_VECTOR_REG || kind == OPERAND_VECTOR_TEMP; }

bool IsScalarRegisterKind(uint32_t kind) { return kind == OPERAND_SCALAR_REG || kind == OPERAND_SCALAR_TEMP; }

bool IsM0Kind(uint32_t kind) { return kind == OPERAND_M0 || kind == OPERAND_KIND_12; }

bool IsVectorSource(const SCInst& inst, uint32_t slot) {
    const SCOperand* op = slot < inst.SrcSlotCount() ? inst.GetSrcOperand(slot) : nullptr;
    return op != nullptr && IsVectorKind(op->kind);
}

// A scalar move of a value of these kinds moves two dwords.
bool IsWideScalarKind(uint32_t kind) {
    return kind == OPERAND_EXEC || kind == OPERAND_VCC || kind == 7 || kind == OPERAND_LANE_MASK_TEMP ||
           kind == OPERAND_KIND_29;
}

} // namespace

bool SCLegalizer::IsLaneAccess(const SCInst& inst) {
    return (inst.opcode == kOpFirstLane || inst.opcode == kOpReadLane || inst.opcode == kOpWriteLane) &&
           inst.AsVectorAlu() != nullptr;
}

const char* SCLegalizer::IllegalLaneAccessOperand(const SCInst& inst) {
    if (inst.opcode == kOpFirstLane && inst.GetDstCount() > 0 && inst.GetDst(0) != nullptr &&
        !IsScalarRegisterKind(inst.GetDstKind(0)))
        return "first-lane read outside a scalar register";
    if (inst.opcode == kOpReadLane && IsVectorSource(inst, 1)) return "lane index in a vector register";
    if (inst.opcode == kOpWriteLane && (IsVectorSource(inst, 0) || IsVectorSource(inst, 1)))
        return "lane write of a vector value";
    return nullptr;
}

void SCLegalizer::ReadFirstLaneInto(SCBlock* block, SCInst* inst, uint32_t slot) {
    SCInst* read = SCInst::Create(compiler_, kOpFirstLane);
    read->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_SCALAR_TEMP)), 4);
    read->CopySrcFrom(0, slot, inst, compiler_);
    read->sourceLocation[0] = inst->sourceLocation[0];
    read->sourceLocation[1] = inst->sourceLocation[1];
    SCBlock::InsertBefore(block, inst, read);
    inst->SetSrcOperand(slot, read->GetDst(0));
}

void SCLegalizer::LegaliseLaneAccess(SCBlock* block, SCInst* inst) {
    const SCOperand* first = inst->GetSrcOperand(0);
    switch (inst->opcode) {
    case kOpFirstLane:
        if (first != nullptr && !IsVectorKind(first->kind)) CopyToVector(block, inst, 0);
        if (inst->GetDst(0) != nullptr && !IsScalarRegisterKind(inst->GetDstKind(0))) {
            // The read writes a scalar temporary, moved where the value was
            // asked for (by a vector move into a vector register).
            SCOperand* wanted = inst->GetDst(0);
            SCInst* move = SCInst::Create(compiler_, IsVectorKind(wanted->kind) ? kOpVectorMove : kOpScalarMove);
            move->SetDstOperand(0, wanted);
            inst->SetDst(0, OPERAND_SCALAR_TEMP,
                         static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_SCALAR_TEMP)), 4);
            move->SetSrcOperand(0, inst->GetDst(0));
            move->sourceLocation[0] = inst->sourceLocation[0];
            move->sourceLocation[1] = inst->sourceLocation[1];
            SCBlock::InsertAfter(block, inst, move);
        }
        return;
    case kOpReadLane:
        if (first != nullptr && !IsVectorKind(first->kind) && first->kind != OPERAND_KIND_41)
            CopyToVector(block, inst, 0);
        if (IsVectorSource(*inst, 1)) ReadFirstLaneInto(block, inst, 1);
        return;
    default: break;
    }
    // The lane write: the value in slot 0 (a scalar temporary when moved),
    // the lane in slot 1 (an M0-bound temporary when moved).
    const bool longNative = ir::Target(compiler_).IsOpcodeNative(kOpWriteLane, true);
    for (uint32_t slot = 0; slot < 2 && slot < inst->SrcSlotCount(); ++slot) {
        const SCOperand* op = inst->GetSrcOperand(slot);
        if (op == nullptr) continue;
        if (IsVectorKind(op->kind)) {
            ReadFirstLaneInto(block, inst, slot);
            continue;
        }
        if (IsScalarRegisterKind(op->kind) || IsM0Kind(op->kind)) continue;
        if (op->kind == OPERAND_IMMEDIATE &&
            ir::Target(compiler_).IsInlineConstant32(static_cast<uint32_t>(op->payload)) && (slot == 0 || longNative))
            continue;
        const uint32_t kind = slot == 0 ? OPERAND_SCALAR_TEMP : OPERAND_KIND_12;
        SCInst* move = SCInst::Create(compiler_, kOpScalarMove);
        move->SetDst(0, kind, static_cast<int32_t>(ir::NextRegNumber(compiler_, kind)),
                     IsWideScalarKind(op->kind) ? 8 : 4);
        move->CopySrcFrom(0, slot, inst, compiler_);
        move->sourceLocation[0] = inst->sourceLocation[0];
        move->sourceLocation[1] = inst->sourceLocation[1];
        SCBlock::InsertBefore(block, inst, move);
        inst->SetSrcOperand(slot, move->GetDst(0));
    }
}

} // namespace sc
