#pragma once
// What the legaliser's rules read of a source slot.
#include "SCInst.h"
#include "SCOperand.h"

#include <cstdint>

namespace sc::legalise {

// The slot's byte size, or its operand's where the slot names none.
inline uint32_t SlotSize(const SCInst& inst, uint32_t slot) {
    return inst.SrcSlotSize(slot) != 0 ? inst.SrcSlotSize(slot) : inst.GetSrcOperand(slot)->size;
}

// The source slots the instruction's class reads.
inline uint32_t SourceCount(const SCInst& inst) {
    const auto n = static_cast<uint32_t>(inst.GetNumSrcs());
    return n < inst.SrcSlotCount() ? n : inst.SrcSlotCount();
}

// Whether the slot reads a vector register (allocated or not).
inline bool ReadsVectorRegister(const SCInst& inst, uint32_t slot) {
    const SCOperand* op = inst.GetSrcOperand(slot);
    return op != nullptr && (op->kind == OPERAND_VECTOR_REG || op->kind == OPERAND_VECTOR_TEMP);
}

} // namespace sc::legalise
