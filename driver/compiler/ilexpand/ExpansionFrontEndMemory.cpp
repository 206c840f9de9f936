// Memory operands on the front-end path: an element of a constant buffer or
// of the immediate constant buffer, at a fixed index, at one an index
// register gives or relative to the loop register, is read into a new
// temporary in front of the instruction that reads it (IrCbLoad, or
// IrImmedConstLoad for the immediate buffer), once per IL instruction and
// block, and the operand reads that temporary with its own swizzle and
// modifiers. Relative to the loop register the index is a register of its
// own, written in the header of the innermost counted loop from the loop
// register by an IrLoopIndex whose slot word is the offset.
#include "ExpansionInfo.h"

#include "frontend/CFG.h"
#include "frontend/ILReader.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"
#include "support/Arena.h"

namespace sc {

namespace {

constexpr int32_t kTypeTemp = 0;
constexpr int32_t kTypeLoop = 44;
constexpr int32_t kTypeLoopConstants = 45;
constexpr uint32_t kILTypeTemp = 4;
constexpr uint32_t kILTypeImmediateConstBuffer = 35;
constexpr uint32_t kILTypeIndexedTemp = 30;
// The graph's flag for a loop-register read outside any counted loop.
constexpr uint32_t kFlagLoopIndexOutsideLoop = 0x400000u;
// As on the direct path: ids from here on are the compiler's own tables,
// and elements beyond the limit lie outside the largest buffer an
// application can bind.
constexpr uint32_t kBufferIdLimit = 4096;
constexpr uint32_t kElementLimit = 4096;

} // namespace

// The element an index register selects: its first selected component,
// plus the operand's offset, in a new temporary (every component).
VRegInfo* ExpansionInfo::ElementIndex(const Operand& operand) {
    const Operand index = DecodeSource(operand.index);
    // A negated or absolute index has no form.
    if (index.negate || index.absolute || index.memory) NotSupported();
    IRInst* sum = IRInst::Create(operand.element != 0 ? IrAddInt : IrMovFloat, compiler_, false);
    sum->SetOperandRegister(0, compiler_->NextDescendingId(), kTypeTemp, compiler_);
    sum->SetOperandSwizzle(0, IRInst::kWriteAll);
    Operand selected = index;
    selected.word = (index.word & 0xFFu) * 0x01010101u;
    BindSource(sum, 1, selected);
    if (operand.element != 0) {
        const uint32_t offset[4] = {operand.element, operand.element, operand.element, operand.element};
        sum->SetOperandSwizzle(2, IRInst::kIdentitySwizzle);
        sum->SetSrcLiteralInt4(cfg_, 2, offset);
    }
    sum->SetOperandCount(operand.element != 0 ? 2 : 1);
    sum->SetILPosition(static_cast<int32_t>(reader_->CurrentPosition()));
    cfg_->AppendInst(sum, current_);
    return sum->GetOperand(0)->vreg;
}

VRegInfo* ExpansionInfo::FrontEndLoopIndex(uint32_t offset) {
    IRInst* index = IRInst::Create(IrLoopIndex, compiler_, false);
    index->SetOperandRegister(0, compiler_->NextDescendingId(), kTypeLoopConstants, compiler_);
    index->SetOperandSwizzle(0, IRInst::kWriteAll);
    index->SetOperandVReg(1, cfg_->FindOrCreateVReg(kTypeLoop, 0, 0), compiler_);
    index->SetOperandSwizzle(1, IRInst::kIdentitySwizzle);
    index->SetOperandCount(1);
    index->SetILPosition(static_cast<int32_t>(reader_->CurrentPosition()));
    // In the header of the innermost loop that counts; a whileloop has no
    // loop register.
    Block* header = nullptr;
    for (uint32_t i = constructs_.Size(); i > 0 && !header; --i) {
        const Construct* record = constructs_.At(i - 1);
        if (record->kind == ConstructKind::kLoop && !record->header->IsWhile()) header = record->header;
    }
    if (!header) cfg_->SetFlags(kFlagLoopIndexOutsideLoop);
    cfg_->AppendInst(index, header ? header : current_);
    // Binding the destination set the slot word from the register's set.
    index->SetIndexBase(static_cast<int32_t>(offset));
    return index->GetDstValue();
}

ExpansionInfo::Operand ExpansionInfo::FrontEndMemoryOperand(const Operand& operand) {
    if (operand.ilType == kILTypeIndexedTemp) return FrontEndArrayRead(operand);
    // The immediate buffer reads zeros past its data, as on the direct path.
    if (operand.number < 0 || static_cast<uint32_t>(operand.number) >= kBufferIdLimit ||
        (operand.element >= kElementLimit && operand.ilType != kILTypeImmediateConstBuffer))
        MalformedNaming("a constant buffer or element past the 4096 a program may name");
    VRegInfo* value =
        EarlierMemoryRead(operand.ilType, operand.number, operand.element, operand.index, operand.loopRelative);
    if (!value) {
        // The immediate buffer's load reads the element first and names the
        // buffer after it; a constant buffer's the other way round.
        const bool immediate = operand.ilType == kILTypeImmediateConstBuffer;
        // A read of the immediate buffer without its declaration is
        // malformed, as on the direct path.
        if (immediate && !cfg_->Declarations().immediateConstants) Malformed();
        const int32_t elementAt = immediate ? 1 : 2;
        IRInst* load = IRInst::Create(immediate ? IrImmedConstLoad : IrCbLoad, compiler_, false);
        load->SetOperandRegister(0, compiler_->NextDescendingId(), kTypeTemp, compiler_);
        load->SetOperandSwizzle(0, IRInst::kWriteAll);
        load->SetOperandRegister(3 - elementAt, immediate ? -1 : operand.number, operand.type, compiler_);
        load->SetOperandSwizzle(3 - elementAt, IRInst::kIdentitySwizzle);
        load->SetOperandSwizzle(elementAt, IRInst::kIdentitySwizzle);
        if (operand.index) {
            load->SetOperandVReg(elementAt, ElementIndex(operand), compiler_);
        } else if (operand.loopRelative) {
            load->SetOperandVReg(elementAt, FrontEndLoopIndex(operand.element), compiler_);
        } else {
            const uint32_t element[4] = {operand.element, operand.element, operand.element, operand.element};
            load->SetSrcLiteralInt4(cfg_, elementAt, element);
        }
        load->SetOperandCount(2);
        load->SetILPosition(static_cast<int32_t>(reader_->CurrentPosition()));
        cfg_->AppendInst(load, current_);
        value = load->GetOperand(0)->vreg;
        NoteFrontEndRead(operand, operand.element, value);
    }
    return ReadingTemporary(operand, value);
}

void ExpansionInfo::NoteFrontEndRead(const Operand& operand, uint32_t element, VRegInfo* value) {
    NoteMemoryRead(operand.ilType, operand.number, element, value, operand.index, operand.loopRelative);
}

ExpansionInfo::Operand ExpansionInfo::ReadingTemporary(const Operand& operand, const VRegInfo* value) {
    Operand loaded = operand;
    loaded.type = kTypeTemp;
    loaded.ilType = kILTypeTemp;
    loaded.number = value->RegNum();
    loaded.element = 0;
    loaded.memory = false;
    loaded.attribute = -1;
    return loaded;
}

} // namespace sc
