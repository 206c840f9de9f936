// Rewriting a bit field of one dword of a wide scalar source (a descriptor)
// without touching the register the source names: the dword is rebuilt by
// scalar instructions before the reader, the whole value recombined, and the
// reader pointed at the copy. Other readers of the register keep the field.
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"

namespace sc {

namespace {

constexpr uint32_t kAnd = 338, kShiftLeft = 431, kOr = 467, kCombine = 307;

SCInst* ScalarOp(MachineSession& c, uint32_t opcode) {
    SCInst* inst = SCInst::Create(c, opcode);
    inst->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(c, OPERAND_SCALAR_TEMP)), 4);
    return inst;
}

void ReadDword(SCInst* inst, uint32_t slot, SCOperand* op, uint32_t byteOffset) {
    inst->SetSrcOperand(slot, op);
    inst->SetSrcByteOffset(slot, static_cast<uint16_t>(byteOffset));
    inst->SetSrcSlotSize(slot, 4);
}

} // namespace

void SCCFG::EmitSourceFieldFixup(SCInst* inst, uint32_t slot, uint32_t dword, uint32_t shift, uint32_t mask,
                                 uint32_t value, SCInst* valueInst) {
    MachineSession& c = *compiler;
    SCOperand* src = inst->GetSrcOperand(slot);
    const uint32_t size = src == nullptr ? 0 : (inst->SrcSlotSize(slot) != 0 ? inst->SrcSlotSize(slot) : src->size);
    // A field outside the source, or a source that is no whole dwords, has
    // no dword to rebuild: the reader would take another value's bits.
    if (src == nullptr || size % 4 != 0 || 4ull * dword + 4 > size || shift > 31 ||
        (valueInst != nullptr && valueInst->GetDstCount() == 0))
        ir::RaiseError(c, CompileSession::kErrorGeneric);
    const uint32_t base = inst->SrcSubLoc(slot);
    SCBlock* block = inst->block;
    auto before = [&](SCInst* x) {
        SCBlock::InsertBefore(block, inst, x);
        return x;
    };

    SCInst* cleared = before(ScalarOp(c, kAnd));
    ReadDword(cleared, 0, src, base + 4 * dword);
    cleared->SetSrcImmed(1, ~mask);
    SCInst* field = cleared;
    if (valueInst != nullptr) {
        SCInst* shifted = before(ScalarOp(c, kShiftLeft));
        ReadDword(shifted, 0, valueInst->GetDst(0), 0);
        shifted->SetSrcImmed(1, shift);
        SCInst* masked = before(ScalarOp(c, kAnd));
        masked->SetSrcOperand(0, shifted->GetDst(0));
        masked->SetSrcImmed(1, mask);
        field = before(ScalarOp(c, kOr));
        field->SetSrcOperand(0, cleared->GetDst(0));
        field->SetSrcOperand(1, masked->GetDst(0));
    } else if (((value << shift) & mask) != 0) {
        field = before(ScalarOp(c, kOr));
        field->SetSrcOperand(0, cleared->GetDst(0));
        field->SetSrcImmed(1, (value << shift) & mask);
    }

    SCInst* whole = SCInst::Create(c, kCombine);
    whole->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(c, OPERAND_SCALAR_TEMP)),
                  static_cast<uint16_t>(size));
    for (uint32_t i = 0; i < size / 4; ++i) {
        if (i == dword)
            ReadDword(whole, i, field->GetDst(0), 0);
        else
            ReadDword(whole, i, src, base + 4 * i);
    }
    before(whole);
    inst->SetSrcOperand(slot, whole->GetDst(0));
    inst->SetSrcByteOffset(slot, 0);
    inst->SetSrcSlotSize(slot, static_cast<uint16_t>(size));
}

} // namespace sc
