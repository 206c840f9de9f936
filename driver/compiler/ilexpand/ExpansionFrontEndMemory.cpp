// Constant-buffer elements on the front-end path: an element, at a fixed
// index or at one an index register gives, is read into a new temporary by
// an IrCbLoad in front of the instruction that reads it, once per IL
// instruction and block, and the operand reads that temporary with its own
// swizzle and modifiers.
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
constexpr uint32_t kILTypeTemp = 4;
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

ExpansionInfo::Operand ExpansionInfo::FrontEndMemoryOperand(const Operand& operand) {
    if (operand.number < 0 || static_cast<uint32_t>(operand.number) >= kBufferIdLimit ||
        operand.element >= kElementLimit)
        Malformed();
    VRegInfo* value = nullptr;
    for (uint32_t i = 0; i < memoryReads_.Size() && !value; ++i) {
        const MemoryRead* read = memoryReads_.At(i);
        if (read->ilType == operand.ilType && read->number == operand.number && read->element == operand.element &&
            read->index == operand.index && read->frontEndBlock == current_)
            value = read->value;
    }
    if (!value) {
        IRInst* load = IRInst::Create(IrCbLoad, compiler_, false);
        load->SetOperandRegister(0, compiler_->NextDescendingId(), kTypeTemp, compiler_);
        load->SetOperandSwizzle(0, IRInst::kWriteAll);
        load->SetOperandRegister(1, operand.number, operand.type, compiler_);
        load->SetOperandSwizzle(1, IRInst::kIdentitySwizzle);
        load->SetOperandSwizzle(2, IRInst::kIdentitySwizzle);
        if (operand.index) {
            load->SetOperandVReg(2, ElementIndex(operand), compiler_);
        } else {
            const uint32_t element[4] = {operand.element, operand.element, operand.element, operand.element};
            load->SetSrcLiteralInt4(cfg_, 2, element);
        }
        load->SetOperandCount(2);
        load->SetILPosition(static_cast<int32_t>(reader_->CurrentPosition()));
        cfg_->AppendInst(load, current_);
        value = load->GetOperand(0)->vreg;
        auto* read = compiler_->EnsureArena(CompileSession::kArenaScratch)->New<MemoryRead>();
        read->ilType = operand.ilType;
        read->number = operand.number;
        read->element = operand.element;
        read->index = operand.index;
        read->frontEndBlock = current_;
        read->value = value;
        memoryReads_.PushBack(read);
    }
    Operand loaded = operand;
    loaded.type = kTypeTemp;
    loaded.ilType = kILTypeTemp;
    loaded.number = value->RegNum();
    loaded.element = 0;
    loaded.memory = false;
    return loaded;
}

} // namespace sc
