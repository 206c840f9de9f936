// Internal pseudos read what the instructions they become read: a uniform
// compare of two immediates keeps one (a 64-bit one split in scalar
// halves), a pseudo whose result comes from the scalar unit writes a scalar
// register first, a division step takes literals from scalar registers,
// and the lane-active test reads its lane from a vector register.
//
//   before:  t3 = op437 ...                 (written by the scalar unit)
//   after:   st1 = op437 ...
//            t3 = v_mov_b32 st1
#include "IRContext.h"
#include "LegaliserSlots.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCLegalizer.h"
#include "SCOpcodes.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

#include <vector>

namespace sc {

namespace {

constexpr uint32_t kOpVectorMove = 824, kOpCombine = 307;
constexpr uint32_t kOpDivisionStep = 276, kOpLaneActive = 303;

bool IsVectorKind(uint32_t kind) { return kind == OPERAND_VECTOR_REG || kind == OPERAND_VECTOR_TEMP; }

bool IsImmediateSlot(const SCInst& inst, uint32_t slot) {
    return slot < inst.SrcSlotCount() && inst.GetSrcOperand(slot) != nullptr && inst.GetSrcOperand(slot)->IsImmediate();
}

bool IsWideImmediate(const SCInst& inst, uint32_t slot) {
    if (!IsImmediateSlot(inst, slot)) return false;
    return legalise::SlotSize(inst, slot) == 8;
}

// The 64-bit uniform compare-and-branch pseudos with two immediates.
bool ComparesTwoWideImmediates(const SCInst& inst) {
    return (inst.opcode == 288 || inst.opcode == 290 || inst.opcode == 292) && IsImmediateSlot(inst, 0) &&
           IsWideImmediate(inst, 1);
}

// The pseudos whose result the scalar unit writes.
bool WritesScalarResultElsewhere(const SCInst& inst) {
    if (inst.opcode != 437 && inst.opcode != 438) return false;
    if (inst.GetDstCount() == 0 || inst.GetDst(0) == nullptr) return false;
    const uint32_t kind = inst.GetDstKind(0);
    return kind != OPERAND_SCALAR_REG && kind != OPERAND_SCALAR_TEMP;
}

bool NeedsLiteral(MachineSession& c, const SCInst& inst, uint32_t slot) {
    if (!IsImmediateSlot(inst, slot)) return false;
    const SCTargetInfo& target = ir::Target(c);
    return IsWideImmediate(inst, slot)
               ? !target.IsInlineConstant64(inst.GetSrcOperand(slot)->payload)
               : !target.IsInlineConstant32(static_cast<uint32_t>(inst.GetSrcOperand(slot)->payload));
}

// A pseudo of any number of sources: every slot it holds.
uint32_t SourceCount(const SCInst& inst) { return inst.SrcSlotCount(); }

bool LaneActiveReadsScalar(const SCInst& inst) {
    return inst.opcode == kOpLaneActive && inst.SrcSlotCount() > 0 && inst.GetSrcOperand(0) != nullptr &&
           !IsVectorKind(inst.GetSrcKind(0));
}

} // namespace

bool SCLegalizer::LegaliseInternal(SCBlock* block, SCInst* inst) {
    if (ComparesTwoWideImmediates(*inst)) {
        SplitScalarLiteral64(block, inst, 1);
        return true;
    }
    if (inst->opcode == SCOpCallBlock && IsWideImmediate(*inst, 0)) {
        SplitScalarLiteral64(block, inst, 0);
        return true;
    }
    if (WritesScalarResultElsewhere(*inst)) {
        // The former destination keeps its readers: it moves to the last
        // instruction of the copy (a combine of the dwords, or the one move).
        SCOperand* former = inst->GetDst(0);
        const uint32_t size = former->size < 4 ? 4u : former->size;
        const uint32_t dwords = (size + 3) / 4;
        SCInst* combine = dwords > 1 ? SCInst::Create(compiler_, kOpCombine) : nullptr;
        SCInst* last = nullptr;
        std::vector<SCInst*> moves;
        for (uint32_t k = 0; k < dwords; ++k) moves.push_back(SCInst::Create(compiler_, kOpVectorMove));
        if (combine != nullptr)
            combine->SetDstOperand(0, former);
        else
            moves[0]->SetDstOperand(0, former);
        inst->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_SCALAR_TEMP)),
                     static_cast<int>(size));
        SCInst* after = inst;
        for (uint32_t k = 0; k < dwords; ++k) {
            SCInst* move = moves[k];
            if (combine != nullptr) {
                move->SetDst(0, OPERAND_VECTOR_TEMP,
                             static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_VECTOR_TEMP)), 4);
                combine->SetSrcOperand(k, move->GetDst(0));
            }
            move->SetSrcOperandSub(0, inst->GetDst(0), static_cast<int32_t>(4 * k), 4, compiler_, 0);
            SCBlock::InsertAfter(block, after, move);
            after = last = move;
        }
        if (combine != nullptr) SCBlock::InsertAfter(block, last, combine);
        return true;
    }
    if (inst->opcode == kOpDivisionStep) {
        for (uint32_t i = SourceCount(*inst); i-- > 0;)
            if (NeedsLiteral(compiler_, *inst, i)) {
                if (IsWideImmediate(*inst, i))
                    SplitScalarLiteral64(block, inst, i);
                else
                    CopyToScalarRegister(block, inst, i);
            }
        return true;
    }
    if (LaneActiveReadsScalar(*inst)) {
        if (inst->SrcSlotSize(0) <= 4) CopyToVector(block, inst, 0);
        return true;
    }
    return false;
}

const char* SCLegalizer::IllegalInternalOperand(MachineSession& c, const SCInst& inst) {
    if (ComparesTwoWideImmediates(inst)) return "two immediates compared";
    if (inst.opcode == SCOpCallBlock && IsWideImmediate(inst, 0)) return "64-bit immediate";
    if (WritesScalarResultElsewhere(inst)) return "scalar result";
    if (inst.opcode == kOpDivisionStep)
        for (uint32_t i = 0; i < SourceCount(inst); ++i)
            if (NeedsLiteral(c, inst, i)) return "literal";
    if (LaneActiveReadsScalar(inst)) return "lane-active source";
    return nullptr;
}

} // namespace sc
