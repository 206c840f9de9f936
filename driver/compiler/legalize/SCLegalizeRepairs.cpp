// Repairs that take more than one move: a 64-bit immediate a scalar
// instruction cannot carry, a value read from M0, a narrow field widened.
//
//   before:  s_load_dwordx2 #0x123456789, 0
//   after:   st1 = s_mov_b32 #0x23456789
//            st2 = s_mov_b32 #0x1
//            st3 = combine st1, st2
//            s_load_dwordx2 st3, 0
#include "IRContext.h"
#include "LegaliserSlots.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCLegalizer.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kOpScalarMove = 447, kOpScalarMove64 = 448, kOpCombine = 307;
constexpr uint32_t kOpShiftRight = 745, kOpShiftRightSigned = 556;
constexpr uint32_t kOpFieldUnsigned = 572, kOpFieldSigned = 571;

} // namespace

// The copy goes through a scalar move into an operand of kind OPERAND_KIND_12, one of the kinds
// that the scalar ALU limits count as a special register.
void SCLegalizer::CopyToM0Temporary(SCBlock* block, SCInst* inst, uint32_t slot) {
    CopyInto(block, inst, slot, kOpScalarMove, OPERAND_KIND_12);
}

// Takes the value from the slot's payload, so the slot must hold an immediate. The slot is
// rewritten only at the end, once both halves and their combine stand before the instruction.
void SCLegalizer::SplitScalarLiteral64(SCBlock* block, SCInst* inst, uint32_t slot) {
    const uint64_t value = inst->GetSrcOperand(slot)->payload;
    SCInst* combine = SCInst::Create(compiler_, kOpCombine);
    for (uint32_t half = 0; half < 2; ++half) {
        SCInst* move = SCInst::Create(compiler_, kOpScalarMove);
        move->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_SCALAR_TEMP)),
                     4);
        // Half 0 shifts by 0 and half 1 by 32, and the cast keeps the low dword:
        // 0x0000000500000007 gives 7, then 5.
        move->SetSrcImmed(0, static_cast<uint32_t>(value >> (32 * half)));
        SCBlock::InsertBefore(block, inst, move);
        combine->SetSrcOperand(half, move->GetDst(0));
    }
    combine->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_SCALAR_TEMP)), 8);
    // Inserted after the loop, so the combine lands behind both moves and reads registers that are
    // already written.
    SCBlock::InsertBefore(block, inst, combine);
    inst->SetSrcOperand(slot, combine->GetDst(0));
    inst->SetSrcSlotSize(slot, 8);
}

// The cached extraction of the form (shift: 0, bit field: 1) that reads
// the operand at the sub-location with these immediates, or a new one made
// the most recent entry; a new one is not linked yet.
SCInst* SCLegalizer::GetExtract(SCBlock* block, uint32_t opcode, SCOperand* value, bool& isNew, uint16_t subLocation,
                                bool shift, uint32_t first, uint32_t second) {
    // Shifts and bit fields have separate two-entry caches because their operands are laid out
    // differently: a shift has its count in source 0 and the value in source 1, a bit field has
    // the value in source 0, then offset and width.
    SCInst** cache = extractCache_[shift ? 0 : 1];
    const uint32_t valueSlot = shift ? 1 : 0;
    for (int i = 0; i < 2; ++i) {
        SCInst* c = cache[i];
        // An entry may be empty, belong to another block or have been unlinked since it was made.
        // Its result could then be undefined at the reader, so such an entry is passed over.
        if (c == nullptr || c->opcode != opcode || c->block != block || !c->IsLinked()) continue;
        // The value is matched by operand identity and the same dword, so two operands that merely
        // look alike do not share an extraction.
        if (c->GetSrcOperand(valueSlot) != value || c->SrcSubLoc(valueSlot) != subLocation) continue;
        if (shift ? c->GetSrcOperand(0)->payload == first
                  : c->GetSrcOperand(1)->payload == first && c->GetSrcOperand(2)->payload == second) {
            isNew = false;
            return c;
        }
    }
    SCInst* made = SCInst::Create(compiler_, opcode);
    made->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_VECTOR_TEMP)), 4);
    if (shift) {
        made->SetSrcImmed(0, first);
        // The extraction reads the whole aligned dword with no source extension, since the shift
        // itself brings the field down and fills the bits above it.
        made->SetSrcOperandSub(1, value, subLocation, 4, compiler_, 0);
        made->SetSrcExtend(1, 0);
    } else {
        made->SetSrcOperandSub(0, value, subLocation, 4, compiler_, 0);
        made->SetSrcExtend(0, 0);
        made->SetSrcImmed(1, first);
        made->SetSrcImmed(2, second);
    }
    // The older entry drops out, so a third distinct extraction evicts the first. A hit does not
    // reorder the entries.
    cache[1] = cache[0];
    cache[0] = made;
    // The caller has to insert a new instruction when this is set. Until then the IsLinked test
    // above keeps the cached entry from being reused.
    isNew = true;
    return made;
}

SCInst* SCLegalizer::GetShiftExtract(SCBlock* block, uint32_t opcode, SCOperand* value, bool& isNew,
                                     uint16_t subLocation, uint32_t shiftBits) {
    // The trailing 0 stands in for the width, which the shift form neither compares nor stores.
    return GetExtract(block, opcode, value, isNew, subLocation, true, shiftBits, 0);
}

SCInst* SCLegalizer::GetBitFieldExtract(SCBlock* block, uint32_t opcode, SCOperand* value, bool& isNew,
                                        uint16_t subLocation, uint32_t offsetBits, uint32_t widthBits) {
    return GetExtract(block, opcode, value, isNew, subLocation, false, offsetBits, widthBits);
}

// A field that reaches the top of its dword needs only a shift down; any
// other an extract of its offset and width. An extraction of the same
// field standing earlier in the block is read again.
void SCLegalizer::ExtendSource(SCBlock* block, SCInst* inst, uint32_t slot, int mode) {
    SCOperand* value = inst->GetSrcOperand(slot);
    const uint32_t size = legalise::SlotSize(*inst, slot);
    // A byte at sub-location 6 gives bits 8, offset 16 and dword 4; 8 + 16 is not 32, so it takes
    // a bit field extract. A byte at 7 has offset 24 and reaches 32, so a shift right by 24 is
    // enough.
    const uint32_t bits = size * 8, offset = (inst->SrcSubLoc(slot) % 4u) * 8u;
    const uint16_t dword = static_cast<uint16_t>(inst->SrcSubLoc(slot) & ~3u);
    bool isNew = false;
    // Mode 2 picks the signed opcodes, which copy the field's top bit upwards; any other mode
    // fills with zeros.
    SCInst* found = bits + offset == 32 ? GetShiftExtract(block, mode == 2 ? kOpShiftRightSigned : kOpShiftRight, value,
                                                          isNew, dword, offset)
                                        : GetBitFieldExtract(block, mode == 2 ? kOpFieldSigned : kOpFieldUnsigned,
                                                             value, isNew, dword, offset, bits);
    if (isNew) {
        // Only a new extraction takes this instruction's source location; a reused one keeps that
        // of the reader it was first made for.
        found->sourceLocation[0] = inst->sourceLocation[0];
        found->sourceLocation[1] = inst->sourceLocation[1];
        SCBlock::InsertBefore(block, inst, found);
    }
    inst->SetSrcOperandSub(slot, found->GetDst(0), 0, 4, compiler_, 0);
    // The register already holds the widened value, so the slot's own extension is dropped. This
    // is done for the first eight slots only.
    if (slot < 8) inst->SetSrcExtend(slot, 0);
}

// A slot named in both masks is zero-extended. With signMask 0x4 and zeroMask 0x1, slot 0 is
// zero-extended, slot 1 is left alone, slot 2 is sign-extended, and the loop ends at slot 3 as no
// bits remain.
void SCLegalizer::ExtendSourcesByMask(SCBlock* block, SCInst* inst, uint32_t signMask, uint32_t zeroMask) {
    for (uint32_t slot = 0; (signMask | zeroMask) >> slot != 0 && slot < 32; ++slot) {
        if ((zeroMask >> slot) & 1u)
            ExtendSource(block, inst, slot, 1);
        else if ((signMask >> slot) & 1u)
            ExtendSource(block, inst, slot, 2);
    }
}

// An inline 64-bit constant takes one wide move; any other 64-bit value is
// put together from its two dwords.
void SCLegalizer::MaterializeMaskSource(SCBlock* block, SCInst* inst) {
    SCOperand* mask = inst->GetSrcOperand(2);
    // A mask that already sits on the scalar side, in EXEC or in VCC can be read as it is, and an
    // absent one needs nothing.
    if (mask == nullptr || SCOperand::IsScalarSideKind(mask->kind) || mask->kind == OPERAND_EXEC ||
        mask->kind == OPERAND_VCC)
        return;
    const uint32_t size = legalise::SlotSize(*inst, 2);
    const int32_t sub = inst->SrcSubLoc(2);
    SCTargetInfo& target = ir::Target(compiler_);
    const uint16_t maskSize = static_cast<uint16_t>(target.GetRegKindSize(OPERAND_LANE_MASK_TEMP));
    const int64_t value = static_cast<int64_t>(mask->payload);
    // The value must equal its own low dword sign-extended. All ones in 64 bits passes this test,
    // while 0x00000000ffffffff fails, because its low dword extends to -1, and is combined from
    // 0xffffffff and 0.
    const bool inlineWide = size != 4 && mask->IsImmediate() && value == static_cast<int32_t>(value) &&
                            target.IsInlineConstant32(static_cast<uint32_t>(value));
    SCInst* made = SCInst::Create(compiler_, size == 4 ? kOpScalarMove : inlineWide ? kOpScalarMove64 : kOpCombine);
    // A 4-byte mask stays 4 bytes wide; otherwise the temporary has the target's lane mask size.
    const uint16_t dstSize = size == 4 ? 4 : maskSize;
    made->SetDst(0, OPERAND_LANE_MASK_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_LANE_MASK_TEMP)),
                 dstSize);
    if (mask->IsImmediate()) {
        const uint64_t bits = mask->payload;
        if (made->opcode == kOpScalarMove64) {
            made->SetSrcImmed64(0, bits);
        } else {
            made->SetSrcImmed(0, static_cast<uint32_t>(bits));
            if (made->opcode == kOpCombine) made->SetSrcImmed(1, static_cast<uint32_t>(bits >> 32));
        }
    } else if (made->opcode == kOpCombine) {
        // The low dword comes from the slot's sub-location and the high one from 4 bytes further,
        // so a mask inside a larger operand is read at its right place.
        made->SetSrcOperandSub(0, mask, sub, 4, compiler_, 0);
        made->SetSrcOperandSub(1, mask, sub + 4, 4, compiler_, 0);
    } else {
        made->SetSrcOperandSub(0, mask, sub, static_cast<int32_t>(size), compiler_, 0);
    }
    made->sourceLocation[0] = inst->sourceLocation[0];
    made->sourceLocation[1] = inst->sourceLocation[1];
    SCBlock::InsertBefore(block, inst, made);
    // The temporary holds just the mask, so the slot now reads it from sub-location 0, whatever
    // its old one was.
    inst->SetSrcOperandSub(2, made->GetDst(0), 0, dstSize, compiler_, 0);
}

} // namespace sc
