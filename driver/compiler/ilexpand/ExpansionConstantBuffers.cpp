// Constant-buffer elements on the direct path. The buffer's descriptor comes
// from the driver through an interface read of kind 5 in the entry block,
// once per buffer; each element is a 16-byte scalar load through it at
// 16 x element, made where the reading instruction is:
//
//   cb = op280 #5, #buffer, #0          (entry block)
//   t  = op371 cb, #16*element, #0      (before the reader)
//
// An element an index register selects is a typed load of the four dwords
// at the byte offset 16 x (index + offset):
//
//   e.x = op543 r.s, #offset;  b.x = op741 e.x, #4;  t = op519 b.xxxx, #0, cb
//
// (the shift in the form the target has).
#include "ConstantBufferReads.h"
#include "ExpansionInfo.h"

#include "frontend/CFG.h"
#include "frontend/HwLimits.h"
#include "frontend/StageDeclarations.h"
#include "frontend/VRegInfo.h"
#include "ir/ImmediateConstantBuffer.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCInst.h"
#include "ir/SCInstHsaMem.h"

namespace sc {

namespace {

constexpr uint32_t kILTypeConstBuffer = 31;
constexpr int32_t kOpcodeMovFloat = 40;
constexpr int32_t kOpcodeAddInt = 144;
constexpr int32_t kOpcodeShiftLeft = 195;
constexpr uint64_t kWriteX = 0x44444477u; // "wDDD"
constexpr uint64_t kWriteNone = 0x44444444u; // "DDDD"
constexpr uint64_t kSelectW = 0x03030303u;
// Buffer ids at and above this are the compiler's own tables, and elements
// beyond it lie outside the largest buffer an application can bind.
constexpr uint32_t kBufferIdLimit = 4096;
constexpr uint32_t kElementLimit = 4096;
constexpr const char* kConstantPastTheLimits = "a constant buffer or element past the 4096 a program may name";

} // namespace

VRegInfo* ExpansionInfo::ConstantBufferValue(int32_t buffer) {
    for (uint32_t i = 0; i < bufferValues_.Size(); ++i)
        if (bufferValues_.At(i)->RegNum() == buffer) return bufferValues_.At(i);
    VRegInfo* value = cfg_->FindOrCreateVReg(FrontEndType(kILTypeConstBuffer), buffer, 0);
    PlaceMachineInst(NewConstantBufferRead(compiler_, buffer, value), scEntryBlock_);
    bufferValues_.PushBack(value);
    return value;
}

VRegInfo* ExpansionInfo::LoadConstantElement(int32_t buffer, uint32_t element) {
    if (buffer < 0 || static_cast<uint32_t>(buffer) >= kBufferIdLimit || element >= kElementLimit)
        MalformedNaming(kConstantPastTheLimits);
    return LoadBufferElement(buffer, element);
}

VRegInfo* ExpansionInfo::LoadInternalConstant(uint32_t element) {
    const int32_t buffer = compiler_->HardwareObject()->InternalConstantBuffer();
    // A generation without the buffer has no constants to read.
    if (buffer < 0) compiler_->Fail(CompileSession::kErrorNotSupported, buffer);
    return LoadBufferElement(buffer, element);
}

VRegInfo* ExpansionInfo::LoadBufferElement(int32_t buffer, uint32_t element) {
    VRegInfo* descriptor = ConstantBufferValue(buffer);
    VRegInfo* value = NewTempValue();
    SCInst* load = NewConstantElementLoad(compiler_, descriptor, element, value);
    PlaceMachineInst(load, scCurBlock_);
    return value;
}

VRegInfo* ExpansionInfo::ImmediateConstantElement(uint32_t element) {
    const StageDeclarations& decl = cfg_->Declarations();
    // A program that reads the buffer without declaring it is malformed.
    if (!decl.immediateConstants) Malformed();
    VRegInfo* value = NewTempValue();
    for (uint32_t c = 0; c < 4; ++c) {
        // Past its data the buffer reads zeros, as any buffer read outside
        // its range does; the values are never read beyond their count.
        const uint64_t at = 4ull * element + c;
        Source word;
        word.immediate = true;
        word.bits = at < decl.immediateConstantCount ? decl.immediateConstants[at] : 0u;
        const uint64_t mask = (kWriteNone & ~(0xFFull << (8 * c))) | (0x77ull << (8 * c));
        EmitMachine(kOpcodeMovFloat, value, mask, &word, 1, false);
    }
    return value;
}

// The driver binds the values of the immediate constant buffer (which the
// stage's record carries) as the buffer the hardware object names for them:
// the compiler's own id, or the one the compile record gives. Without a
// record the compiler's own id stands, which no application buffer can have.
int32_t ExpansionInfo::ImmediateConstantBufferId() {
    // A read of the buffer without its declaration is malformed.
    if (!cfg_->Declarations().immediateConstants) Malformed();
    return ir::ImmediateConstantBufferId(*compiler_);
}

VRegInfo* ExpansionInfo::LoadIndexedConstantElement(const Operand& operand, int32_t buffer, int32_t frontEndOpcode) {
    if (operand.ilType == kILTypeConstBuffer &&
        (operand.number < 0 || static_cast<uint32_t>(operand.number) >= kBufferIdLimit))
        MalformedNaming(kConstantPastTheLimits);
    if (buffer < 0) Malformed();
    return LoadConstantElementAt(buffer, ElementIndex(operand, frontEndOpcode), operand.element);
}

ExpansionInfo::Source ExpansionInfo::ElementIndex(const Operand& operand, int32_t frontEndOpcode) {
    Source index;
    if (operand.loopRelative) {
        // The loop register of the innermost counted loop; outside one the
        // program names a register that does not exist.
        Construct* loop = nullptr;
        for (uint32_t i = constructs_.Size(); i > 0 && !loop; --i)
            if (constructs_.At(i - 1)->loopIndex) loop = constructs_.At(i - 1);
        if (!loop) Malformed();
        index.value = loop->loopIndex;
        index.swizzle = kSelectW;
        return index;
    }
    const Operand indexOperand = DecodeSource(operand.index);
    // Only the index's select counts; a negated or absolute index has no
    // form here.
    if (indexOperand.negate || indexOperand.absolute) RequireFrontEndMode(frontEndOpcode);
    index = MachineSource(indexOperand, frontEndOpcode);
    index.swizzle = (index.swizzle & 0xFFu) * 0x01010101u;
    return index;
}

VRegInfo* ExpansionInfo::LoadConstantElementAt(int32_t buffer, const Source& index, uint32_t offset) {
    VRegInfo* descriptor = ConstantBufferValue(buffer);
    VRegInfo* element = NewTempValue();
    if (offset != 0) {
        Source sum[2] = {index, Source{}};
        sum[1].immediate = true;
        sum[1].bits = offset;
        EmitMachine(kOpcodeAddInt, element, kWriteX, sum, 2, false);
    } else {
        EmitMachine(kOpcodeMovFloat, element, kWriteX, &index, 1, false);
    }
    // Elements are 16 bytes apart.
    VRegInfo* bytes = NewTempValue();
    Source shift[2] = {Source{}, Source{}};
    shift[0].value = element;
    shift[0].swizzle = 0;
    shift[1].immediate = true;
    shift[1].bits = 4;
    EmitMachine(kOpcodeShiftLeft, bytes, kWriteX, shift, 2, false);
    VRegInfo* value = NewTempValue();
    PlaceMachineInst(NewIndexedElementLoad(compiler_, descriptor, bytes, value), scCurBlock_);
    return value;
}

} // namespace sc
