// Twelve-byte buffer accesses a generation cannot encode: an eight-byte
// access, then a four-byte one eight bytes further on.
//
//   d = load12 a, r, offset   ->  x = load8 a, r, offset
//                                 y = load4 a', r, offset'
//                                 d = combine x, y
// The second access's address: offset + 8 while that fits the immediate,
// else source 0 (the offset, the index and offset, or the 64-bit address)
// advanced by 8.
#include "SCExpander.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstHsaMem.h"

namespace sc {

namespace {

constexpr uint32_t kLoad4 = 10, kLoad8 = 11;
constexpr uint32_t kStore4 = 39, kStore8 = 40;
constexpr uint32_t kCombine = 307;
constexpr uint32_t kAdd = 545;
constexpr uint32_t kAddCarryOut = 537, kAddCarryIn = 536;
constexpr uint32_t kImmediateOffsetLimit = 4096;
constexpr uint32_t kStep = 8;

// The memory-state operand kinds a store reads and writes.
bool IsMemoryState(uint32_t kind) { return (kind >= 19 && kind <= 26) || kind == 40; }

} // namespace

SCInst* SCExpander::CloneBufferAccess(SCInst* inst, uint32_t opcode) {
    SCInst* clone = inst->CloneWithNewTemps(ir::InstArena(*compiler), *compiler);
    clone->opcode = opcode;
    InsertBefore(inst, clone);
    SCCFG* cfg = ir::CurrentCFG(*compiler);
    if (cfg != nullptr && cfg->ContainsInst(inst)) cfg->FindOrAddInstById(clone);
    return clone;
}

bool SCExpander::SplitBufferLoad12(SCInst* inst) {
    SCInst* combine = SCInst::Create(*compiler, kCombine);
    combine->SetDstOperand(0, inst->GetDst(0));
    SCInst* first = CloneBufferAccess(inst, kLoad8);
    SetDstOperandOfKind({OPERAND_VECTOR_TEMP, 8, -1}, *compiler, first, 0);
    inst->opcode = kLoad4;
    SetDstOperandOfKind({OPERAND_VECTOR_TEMP, 4, -1}, *compiler, inst, 0);
    SetSrcFromInst(combine, 0, first);
    SetSrcFromInst(combine, 1, inst);
    SCBlock::InsertAfter(inst->block, inst, combine);
    combine->sourceLocation[0] = inst->sourceLocation[0];
    combine->sourceLocation[1] = inst->sourceLocation[1];
    AdvanceBufferOffset8(inst);
    return true;
}

bool SCExpander::SplitBufferStore12(SCInst* inst) {
    SCInst* first = CloneBufferAccess(inst, kStore8);
    first->SetSrcSlotSize(2, 8);
    inst->opcode = kStore4;
    inst->SetSrcByteOffset(2, static_cast<uint16_t>(inst->SrcSubLoc(2) + kStep));
    inst->SetSrcSlotSize(2, 4);
    // The four-byte store follows the eight-byte one through the memory
    // state it writes.
    for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
        if (!IsMemoryState(inst->GetSrcKind(s))) continue;
        if (first->GetDstCount() > 0) inst->SetSrcOperand(s, first->GetDst(0));
        break;
    }
    AdvanceBufferOffset8(inst);
    return true;
}

void SCExpander::AdvanceBufferOffset8(SCInst* inst) {
    auto* buffer = dynamic_cast<SCInstMemBuf*>(inst);
    if (buffer == nullptr) compiler->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(inst->opcode));
    if (buffer->offset + kStep < kImmediateOffsetLimit) {
        buffer->SetOffset(static_cast<int32_t>(buffer->offset + kStep));
        return;
    }
    SCOperand* address = inst->GetSrcOperand(0);
    const int32_t sub = inst->SrcSubLoc(0);
    if (buffer->addr64) {
        // A 64-bit address advances by 8 as a whole: the low dword's carry
        // goes into the high dword (keeping the address as it is would make
        // the second part access the first part's bytes again).
        SCInst* low = NewVectorInst(kAddCarryOut);
        low->SetSrcOperandSub(0, address, sub, 4, *compiler, 0);
        low->SetSrcImmed(1, kStep);
        SetDstOperandOfKind({OPERAND_LANE_MASK_TEMP, -1, -1}, *compiler, low, 1);
        InsertBefore(inst, low);
        SCInst* high = NewVectorInst(kAddCarryIn);
        high->SetSrcOperandSub(0, address, sub + 4, 4, *compiler, 0);
        high->SetSrcImmed(1, 0);
        high->SetSrcOperand(2, low->GetDst(1));
        InsertBefore(inst, high);
        SCInst* pair = SCInst::Create(*compiler, kCombine);
        SetDstOperandOfKind({OPERAND_VECTOR_TEMP, 8, -1}, *compiler, pair, 0);
        SetSrcFromInst(pair, 0, low);
        SetSrcFromInst(pair, 1, high);
        InsertBefore(inst, pair);
        inst->SetSrcOperandSub(0, pair->GetDst(0), 0, 8, *compiler, 0);
        return;
    }
    if (!buffer->offen) {
        if (!buffer->idxen) {
            inst->SetSrcImmed(0, kStep);
        } else {
            SCInst* pair = SCInst::Create(*compiler, kCombine);
            SetDstOperandOfKind({OPERAND_VECTOR_TEMP, 8, -1}, *compiler, pair, 0);
            pair->SetSrcOperandSub(0, address, sub, 4, *compiler, 0);
            pair->SetSrcImmed(1, kStep);
            InsertBefore(inst, pair);
            inst->SetSrcOperandSub(0, pair->GetDst(0), 0, 8, *compiler, 0);
        }
        buffer->offen = 1;
        return;
    }
    SCInst* advanced = NewVectorInst(kAdd);
    advanced->SetSrcOperandSub(0, address, buffer->idxen ? sub + 4 : sub, 4, *compiler, 0);
    advanced->SetSrcImmed(1, kStep);
    InsertBefore(inst, advanced);
    if (!buffer->idxen) {
        inst->SetSrcOperandSub(0, advanced->GetDst(0), 0, 4, *compiler, 0);
        return;
    }
    SCInst* pair = SCInst::Create(*compiler, kCombine);
    SetDstOperandOfKind({OPERAND_VECTOR_TEMP, 8, -1}, *compiler, pair, 0);
    pair->SetSrcOperandSub(0, address, sub, 4, *compiler, 0);
    SetSrcFromInst(pair, 1, advanced);
    InsertBefore(inst, pair);
    inst->SetSrcOperandSub(0, pair->GetDst(0), 0, 8, *compiler, 0);
}

} // namespace sc
