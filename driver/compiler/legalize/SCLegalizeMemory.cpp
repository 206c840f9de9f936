// Memory instructions read their per-lane addresses and data from vector
// registers and their uniform parts from scalar ones: a temporary of the
// wrong side or an immediate is moved there first; a scalar load's offset
// beyond what its encoding carries goes to a scalar register too.
//
//   before:  buffer_store s4, t1, ...         (data in a scalar register)
//   after:   t2 = v_mov_b32 s4
//            buffer_store t2, t1, ...
#include "IRContext.h"
#include "LegaliserTarget.h"
#include "LegaliserSlots.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCInstHsaMem.h"
#include "SCInstScalarMem.h"
#include "SCLegalizer.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

using legalise::SlotSize;

bool IsVectorKind(uint32_t kind) { return kind == OPERAND_VECTOR_REG || kind == OPERAND_VECTOR_TEMP; }

constexpr uint32_t kOpDataRunMove = 824, kOpDataRunCombine = 307;

// A wider scalar value where vector registers are read (four dwords of a
// constant buffer stored as they were loaded): each dword moved to a
// vector register and the moves combined into one run the slot reads.
void CopyRunToVector(MachineSession& c, SCBlock* block, SCInst* inst, uint32_t slot, uint32_t size) {
    SCOperand* value = inst->GetSrcOperand(slot);
    const auto at = static_cast<int32_t>(inst->SrcSubLoc(slot));
    SCInst* run = SCInst::Create(c, kOpDataRunCombine);
    for (uint32_t d = 0; d < size / 4; ++d) {
        SCInst* move = SCInst::Create(c, kOpDataRunMove);
        move->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(c, OPERAND_VECTOR_TEMP)), 4);
        move->SetSrcOperandSub(0, value, at + static_cast<int32_t>(4 * d), 4, c, 0);
        SCBlock::InsertBefore(block, inst, move);
        run->SetSrcOperand(d, move->GetDst(0));
    }
    run->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(c, OPERAND_VECTOR_TEMP)),
                static_cast<int>(size));
    SCBlock::InsertBefore(block, inst, run);
    inst->SetSrcOperand(slot, run->GetDst(0));
}

bool Present(const SCInst& inst, uint32_t slot) {
    return slot < inst.SrcSlotCount() && inst.GetSrcOperand(slot) != nullptr;
}

bool InRange(uint32_t v, uint32_t lo, uint32_t hi) { return v >= lo && v <= hi; }

// A scalar memory instruction's immediate byte offset that its generation
// encodes: what the offset field holds, or on the middle families any
// value as a literal behind the instruction; the oldest three count the
// offset in dwords.
bool ScalarMemOffsetEncodes(uint32_t family, int64_t value, bool load) {
    const int f = static_cast<int>(family);
    const bool dwords = f >= 1 && f <= 3;
    if (dwords && (value & 3) != 0) return false;
    if (load ? legalise::ScalarLoadTakesLiteralOffset(f) : legalise::ScalarStoreTakesLiteralOffset(f)) return true;
    return legalise::ScalarMemOffsetFits(f, value);
}

bool IsScalarMemory(const SCInst& inst) {
    return inst.IsScalarInst() && inst.IsMemory() && dynamic_cast<const SCInstScalarMemOther*>(&inst) == nullptr;
}

// A scalar memory instruction whose immediate offset its encoding cannot
// carry.
bool HasFarScalarOffset(MachineSession& c, const SCInst& inst) {
    if (!IsScalarMemory(inst) || !Present(inst, 1) || !inst.GetSrcOperand(1)->IsImmediate()) return false;
    return !ScalarMemOffsetEncodes(ir::Target(c).Family(), static_cast<int32_t>(inst.GetSrcOperand(1)->payload),
                                   inst.IsLoad());
}

bool IsScalarKind(uint32_t kind) {
    return kind == OPERAND_SCALAR_REG || kind == OPERAND_FLAT_SCRATCH || kind == OPERAND_SCALAR_TEMP ||
           kind == OPERAND_LANE_MASK_TEMP;
}

// Data a store writes as whole dwords: a field of a byte or half is
// widened when it is narrower than what the store writes or does not start
// its dword. A data-share store widens every narrow field.
bool IsNarrowData(MachineSession& c, const SCInst& inst, uint32_t slot) {
    if (!Present(inst, slot) || inst.GetSrcOperand(slot)->IsImmediate()) return false;
    const uint32_t size = SlotSize(inst, slot);
    if (size >= 4) return false;
    if (inst.IsDataShare()) return true;
    const int required = inst.GetSrcSize(slot, c);
    return static_cast<int>(size) < required || inst.SrcSubLoc(slot) % 4 != 0;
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

// The store data slots whose narrow fields are widened.
uint32_t NarrowDataSlots(MachineSession& c, const SCInst& inst) {
    uint32_t slots = 0;
    if (inst.IsDataShare()) {
        bool first = false, second = false;
        if (!IsAddressOnlyAtomic(inst)) DataShareDataSlots(inst, first, second);
        slots = (first ? 2u : 0u) | (second ? 4u : 0u);
    } else if (inst.IsBuffer() && (inst.IsStore() || inst.IsAtomic())) {
        slots = 4u;
    }
    uint32_t narrow = 0;
    for (uint32_t s = 0; s < 3; ++s)
        if (((slots >> s) & 1u) && IsNarrowData(c, inst, s)) narrow |= 1u << s;
    return narrow;
}

} // namespace

// The slots of the instruction that must be vector registers, as a bit
// mask (bit n for slot n), and the slots whose immediate must be in a
// scalar register.
void SCLegalizer::MemorySlots(MachineSession& c, const SCInst& inst, uint32_t& vector, uint32_t& scalarImmediate) {
    vector = scalarImmediate = 0;
    if (inst.IsScalarInst() && inst.IsMemory()) {
        if (HasFarScalarOffset(c, inst)) scalarImmediate |= 2u;
        if (IsScalarMemory(inst) && !inst.IsLoad() && Present(inst, 3) && inst.GetSrcOperand(3)->IsImmediate())
            scalarImmediate |= 8u;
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
        // A store's data too.
        vector = inst.IsStore() ? 3u : 1u;
        return;
    }
    if (inst.IsScratch()) {
        if (Present(inst, 1) && inst.GetSrcOperand(1)->IsImmediate()) scalarImmediate |= 2u;
        // A store's data is read from a vector register whatever the address.
        if (inst.IsStore() || inst.IsAtomic()) vector |= 4u;
        return;
    }
    if (inst.IsGlobal()) {
        vector = Present(inst, 0) && inst.GetSrcKind(0) == OPERAND_SCALAR_REG ? 2u : 1u;
        return;
    }
    if (inst.IsFlatBase()) vector = 1u;
}

// A wider immediate is left for the operand check, which ends the compile
// naming the instruction.
void SCLegalizer::LegaliseMemory(SCBlock* block, SCInst* inst) {
    if (inst->IsScalarInst() && inst->IsMemory()) {
        if (IsScalarMemory(*inst)) LegaliseScalarMemory(block, inst);
        return;
    }
    uint32_t vector = 0, scalarImmediate = 0;
    MemorySlots(compiler_, *inst, vector, scalarImmediate);
    for (uint32_t slot = 0; slot < 3; ++slot) {
        if (!Present(*inst, slot)) continue;
        const uint32_t size = SlotSize(*inst, slot);
        if ((vector >> slot) & 1u) {
            if (IsVectorKind(inst->GetSrcKind(slot))) continue;
            if (size <= 4)
                CopyToVector(block, inst, slot);
            else if (!inst->GetSrcOperand(slot)->IsImmediate() && size % 4 == 0)
                CopyRunToVector(compiler_, block, inst, slot, size);
        } else if ((scalarImmediate >> slot) & 1u) {
            CopyToScalarRegister(block, inst, slot);
        }
    }
    WidenNarrowData(block, inst);
    if (inst->IsDataShare() && !inst->IsGlobalWaveSync()) RematerialiseAddress(block, inst);
}

void SCLegalizer::WidenNarrowData(SCBlock* block, SCInst* inst) {
    const uint32_t narrow = NarrowDataSlots(compiler_, *inst);
    for (uint32_t slot = 0; slot < 3; ++slot)
        if ((narrow >> slot) & 1u) {
            ExtendSource(block, inst, slot, 1);
            inst->SetSrcExtend(slot, 0);
        }
}

// The base is a scalar register pair; a load's offset beyond its encoding
// goes to a scalar register, a store's or atomic's to M0, which their
// encoding reads as the offset.
void SCLegalizer::LegaliseScalarMemory(SCBlock* block, SCInst* inst) {
    if (Present(*inst, 0) && !IsScalarKind(inst->GetSrcKind(0))) {
        if (inst->GetSrcOperand(0)->IsImmediate() && SlotSize(*inst, 0) == 8)
            SplitScalarLiteral64(block, inst, 0);
        else if (SlotSize(*inst, 0) <= 4)
            CopyToScalarRegister(block, inst, 0);
    }
    if (HasFarScalarOffset(compiler_, *inst)) {
        if (inst->IsLoad())
            CopyToScalarRegister(block, inst, 1);
        else
            CopyToM0Temporary(block, inst, 1);
    }
    if (!inst->IsLoad() && Present(*inst, 3) && inst->GetSrcOperand(3)->IsImmediate())
        CopyToScalarRegister(block, inst, 3);
    EnforceScalarAluLimits(block, inst);
}

const char* SCLegalizer::IllegalMemoryOperand(MachineSession& c, const SCInst& inst) {
    uint32_t vector = 0, scalarImmediate = 0;
    MemorySlots(c, inst, vector, scalarImmediate);
    if (IsScalarMemory(inst) && Present(inst, 0) && !IsScalarKind(inst.GetSrcKind(0))) return "scalar base";
    for (uint32_t slot = 0; slot < 4; ++slot) {
        if (!Present(inst, slot)) continue;
        if (((vector >> slot) & 1u) && !IsVectorKind(inst.GetSrcKind(slot))) return "memory operand";
        if (((scalarImmediate >> slot) & 1u) != 0) return "memory offset";
    }
    if (NarrowDataSlots(c, inst) != 0) return "narrow data";
    return nullptr;
}

} // namespace sc
