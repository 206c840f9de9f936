// Memory instructions read their per-lane addresses and data from vector
// registers and their uniform parts from scalar ones: a temporary of the
// wrong side or an immediate is moved there first; a scalar load's offset
// beyond what its encoding carries goes to a scalar register too.
//
//   before:  buffer_store s4, t1, ...         (data in a scalar register)
//   after:   t2 = v_mov_b32 s4
//            buffer_store t2, t1, ...
#include "IRContext.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCInstHsaMem.h"
#include "SCInstScalarMem.h"
#include "SCLegalizer.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

bool IsVectorKind(uint32_t kind) { return kind == OPERAND_VECTOR_REG || kind == OPERAND_VECTOR_TEMP; }

bool Present(const SCInst& inst, uint32_t slot) {
    return slot < inst.SrcSlotCount() && inst.GetSrcOperand(slot) != nullptr;
}

bool InRange(uint32_t v, uint32_t lo, uint32_t hi) { return v >= lo && v <= hi; }

// A scalar load's immediate byte offset that its generation encodes: the
// oldest a dword-aligned 0 to 1023, the next two any dword-aligned value
// (in a literal beyond that reach; the literal counts dwords), the next
// three 20 bits, the newest 21 bits with a sign.
bool ScalarLoadOffsetEncodes(uint32_t family, int64_t value) {
    switch (family) {
    case 1: return value >= 0 && value <= 1023 && (value & 3) == 0;
    case 2:
    case 3: return (value & 3) == 0;
    case 7: return value >= -0x100000 && value <= 0xfffff;
    default: return value >= 0 && value <= 0xfffff;
    }
}

// A scalar load whose immediate offset its encoding cannot carry.
bool HasFarScalarOffset(MachineSession& c, const SCInst& inst) {
    if (!inst.IsScalarInst() || !inst.IsMemory() || dynamic_cast<const SCInstScalarMemLoad*>(&inst) == nullptr ||
        !Present(inst, 1) || !inst.GetSrcOperand(1)->IsImmediate())
        return false;
    return !ScalarLoadOffsetEncodes(ir::Target(c).Family(), static_cast<int32_t>(inst.GetSrcOperand(1)->payload));
}

// The data slots of a data-share instruction besides its address.
void DataShareDataSlots(const SCInst& inst, bool& first, bool& second) {
    first = second = false;
    const uint32_t op = inst.opcode;
    if (inst.IsStore()) {
        first = true;
        second = InRange(op, 128, 131);
    } else if (inst.IsAtomic() && !inst.IsGlobalWaveSync()) {
        first = op != 106 && op != 126;
        second = InRange(op, 86, 145) && !InRange(op, 94, 101) && !InRange(op, 106, 126) && !InRange(op, 128, 141);
    }
}

// A data-share atomic that only the address rematerialisation concerns.
bool IsAddressOnlyAtomic(const SCInst& inst) { return inst.IsAtomic() && (inst.opcode == 72 || inst.opcode == 95); }

} // namespace

// The slots of the instruction that must be vector registers, as a bit
// mask (bit n for slot n), and the slots whose immediate must be in a
// scalar register.
void SCLegalizer::MemorySlots(MachineSession& c, const SCInst& inst, uint32_t& vector, uint32_t& scalarImmediate) {
    vector = scalarImmediate = 0;
    if (HasFarScalarOffset(c, inst)) {
        scalarImmediate = 2u;
        return;
    }
    if (inst.IsDataShare()) {
        if (IsAddressOnlyAtomic(inst)) return;
        vector = 1u;
        bool first = false, second = false;
        DataShareDataSlots(inst, first, second);
        vector |= (first ? 2u : 0u) | (second ? 4u : 0u);
        return;
    }
    if (inst.IsBuffer()) {
        const auto* buffer = static_cast<const SCInstMemBuf*>(&inst);
        if (buffer->idxen || buffer->offen || buffer->addr64) vector |= 1u;
        if (inst.IsStore() || inst.IsAtomic()) vector |= 4u;
        if (Present(inst, 1) && inst.GetSrcOperand(1)->IsImmediate() &&
            !ir::Target(c).IsInlineConstant32(static_cast<uint32_t>(inst.GetSrcOperand(1)->payload)))
            scalarImmediate |= 2u;
        return;
    }
    if (inst.IsImage()) {
        vector = 1u;
        return;
    }
    if (inst.IsScratch()) {
        if (Present(inst, 1) && inst.GetSrcOperand(1)->IsImmediate()) scalarImmediate |= 2u;
        return;
    }
    if (inst.IsGlobal()) {
        vector = Present(inst, 0) && inst.GetSrcKind(0) == OPERAND_SCALAR_REG ? 2u : 1u;
        return;
    }
    if (inst.IsFlatBase()) vector = 1u;
}

// A wider value of the wrong kind is left for the operand check, which
// ends the compile naming the instruction.
void SCLegalizer::LegaliseMemory(SCBlock* block, SCInst* inst) {
    uint32_t vector = 0, scalarImmediate = 0;
    MemorySlots(compiler_, *inst, vector, scalarImmediate);
    for (uint32_t slot = 0; slot < 3; ++slot) {
        if (!Present(*inst, slot)) continue;
        const uint32_t size = inst->SrcSlotSize(slot) != 0 ? inst->SrcSlotSize(slot) : inst->GetSrcOperand(slot)->size;
        if ((vector >> slot) & 1u) {
            if (!IsVectorKind(inst->GetSrcKind(slot)) && size <= 4) CopyToVector(block, inst, slot);
        } else if ((scalarImmediate >> slot) & 1u) {
            CopyToScalar(block, inst, slot);
        }
    }
}

const char* SCLegalizer::IllegalMemoryOperand(MachineSession& c, const SCInst& inst) {
    uint32_t vector = 0, scalarImmediate = 0;
    MemorySlots(c, inst, vector, scalarImmediate);
    for (uint32_t slot = 0; slot < 3; ++slot) {
        if (!Present(inst, slot)) continue;
        if (((vector >> slot) & 1u) && !IsVectorKind(inst.GetSrcKind(slot))) return "memory operand";
        if (((scalarImmediate >> slot) & 1u) != 0) return "memory offset";
    }
    return nullptr;
}

} // namespace sc
