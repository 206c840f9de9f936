// Front-end path: indexed arrays (x#[...]) are the scratch buffers of the
// front end, register type SMB numbered by the array. A read of an element
// is an IrScratchLoad of all four components into a new temporary, a write
// computes into a new temporary that an IrScratchStore then writes under
// the destination's mask. The element is a literal (a fixed index), the
// index register's select plus the operand's offset in a temporary just
// before the access, or the innermost counted loop's index, as a constant
// buffer's element is. Loads are never
// shared: a store between two reads of one element changes it.
#include "ExpansionInfo.h"

#include "frontend/Block.h"
#include "frontend/CFG.h"
#include "frontend/ILReader.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"
#include "frontend/StageDeclarations.h"
#include "ir/MachineSession.h"

namespace sc {

namespace {

constexpr int32_t kTypeTemp = 0;
constexpr int32_t kTypeScratchBuffer = 61;
constexpr uint32_t kILTypeIndexedTemp = 30;

} // namespace

bool ExpansionInfo::DeclaredArray(int32_t number) const {
    const StageDeclarations& decl = cfg_->Declarations();
    if (!decl.arraySizes) return false;
    for (uint32_t i = 0; i < decl.arraySizes->Size(); ++i)
        if (decl.arraySizes->At(i).number == number) return true;
    return false;
}

// The element's place: its literal, the index in a temporary or, relative
// to the loop register, the loop's index with the offset in its slot word.
void ExpansionInfo::SetFrontEndArrayElement(IRInst* access, const Operand& operand) {
    if (!DeclaredArray(operand.number)) Malformed();
    access->SetOperandSwizzle(2, IRInst::kIdentitySwizzle);
    if (operand.index) {
        access->SetOperandVReg(2, ElementIndex(operand), compiler_);
    } else if (operand.loopRelative) {
        // Outside a counted loop the program names a register that does not
        // exist, as on the direct path.
        bool counted = false;
        for (uint32_t i = 0; i < constructs_.Size(); ++i)
            counted =
                counted || (constructs_.At(i)->kind == ConstructKind::kLoop && !constructs_.At(i)->header->IsWhile());
        if (!counted) Malformed();
        access->SetOperandVReg(2, FrontEndLoopIndex(operand.element), compiler_);
    } else {
        const uint32_t element[4] = {operand.element, operand.element, operand.element, operand.element};
        access->SetSrcLiteralInt4(cfg_, 2, element);
    }
    access->SetOperandCount(2);
}

ExpansionInfo::Operand ExpansionInfo::FrontEndArrayRead(const Operand& operand) {
    IRInst* load = IRInst::Create(IrScratchLoad, compiler_, false);
    load->SetOperandRegister(0, compiler_->NextDescendingId(), kTypeTemp, compiler_);
    load->SetOperandSwizzle(0, IRInst::kWriteAll);
    load->SetOperandVReg(1, cfg_->FindOrCreateVReg(kTypeScratchBuffer, operand.number, 0), compiler_);
    load->SetOperandSwizzle(1, IRInst::kIdentitySwizzle);
    SetFrontEndArrayElement(load, operand);
    load->SetILPosition(static_cast<int32_t>(reader_->CurrentPosition()));
    cfg_->AppendInst(load, current_);
    return ReadingTemporary(operand, load->GetOperand(0)->vreg);
}

bool ExpansionInfo::FrontEndArrayWrite(IRInst* inst, const Operand& operand) {
    if (operand.ilType != kILTypeIndexedTemp) return false;
    // An expansion may write its destination in parts: each part writes the
    // one temporary, and the store writes every component they wrote. The
    // instruction has one destination, so another element is malformed.
    PendingArrayWrite& pending = arrayWrite_;
    if (pending.value &&
        (pending.destination.number != operand.number || pending.destination.element != operand.element ||
         pending.destination.index != operand.index || pending.destination.loopRelative != operand.loopRelative))
        Malformed();
    if (!pending.value) {
        pending.value = cfg_->FindOrCreateVReg(kTypeTemp, compiler_->NextDescendingId(), 0);
        pending.destination = operand;
    } else {
        for (uint32_t c = 0; c < 4; ++c)
            if (((operand.word >> (8 * c)) & 0xFFu) == 'w')
                pending.destination.word =
                    (pending.destination.word & ~(0xFFull << (8 * c))) | (uint64_t{'w'} << (8 * c));
    }
    inst->SetOperandVReg(0, pending.value, compiler_);
    inst->SetOperandSwizzle(0, operand.word);
    if (operand.clamp) inst->SetFlags(IRInst::kFlagClamp);
    return true;
}

void ExpansionInfo::FinishFrontEndArrayWrite() {
    const PendingArrayWrite pending = arrayWrite_;
    arrayWrite_ = {};
    IRInst* store = IRInst::Create(IrScratchStore, compiler_, false);
    store->SetOperandVReg(0, cfg_->FindOrCreateVReg(kTypeScratchBuffer, pending.destination.number, 0), compiler_);
    store->SetOperandSwizzle(0, pending.destination.word);
    store->SetOperandVReg(1, pending.value, compiler_);
    store->SetOperandSwizzle(1, IRInst::kIdentitySwizzle);
    SetFrontEndArrayElement(store, pending.destination);
    store->SetILPosition(static_cast<int32_t>(reader_->CurrentPosition()));
    cfg_->AppendInst(store, current_);
}

} // namespace sc
