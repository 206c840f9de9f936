// Constant-buffer elements on the direct path. The buffer's descriptor comes
// from the driver through an interface read of kind 5 in the entry block,
// once per buffer; each element is a 16-byte scalar load through it at
// 16 x element, made where the reading instruction is:
//
//   cb = op280 #5, #buffer, #0          (entry block)
//   t  = op371 cb, #16*element, #0      (before the reader)
#include "ExpansionInfo.h"

#include "frontend/CFG.h"
#include "frontend/HwLimits.h"
#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCInst.h"
#include "ir/SCInterfaceDescriptors.h"
#include "ir/SCInterfaceTable.h"

namespace sc {

namespace {

constexpr uint32_t kILTypeConstBuffer = 31;
constexpr uint32_t kOpcodeInterfaceRead = 280;
constexpr uint32_t kOpcodeBufferLoad = 371;
constexpr uint32_t kKindConstantBuffer = 5;
// Buffer ids at and above this are the compiler's own tables, and elements
// beyond it lie outside the largest buffer an application can bind.
constexpr uint32_t kBufferIdLimit = 4096;
constexpr uint32_t kElementLimit = 4096;

} // namespace

VRegInfo* ExpansionInfo::ConstantBufferValue(int32_t buffer) {
    for (uint32_t i = 0; i < bufferValues_.Size(); ++i)
        if (bufferValues_.At(i)->RegNum() == buffer) return bufferValues_.At(i);
    VRegInfo* value = cfg_->FindOrCreateVReg(FrontEndType(kILTypeConstBuffer), buffer, 0);
    SCInst* read = SCInst::Create(*compiler_, kOpcodeInterfaceRead);
    if (!read) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeInterfaceRead);
    read->SetSrcImmed(0, kKindConstantBuffer);
    read->SetSrcImmed(1, static_cast<uint32_t>(buffer));
    read->SetSrcImmed(2, 0);
    // All four dwords of the descriptor (a value takes 16 bytes).
    read->SetDstValue(0, value);
    PlaceMachineInst(read, scEntryBlock_);
    // The driver passes the buffer's four-dword descriptor.
    if (SCInterfaceTable* table = compiler_->InterfaceTable()) {
        SCInterfaceIdDescriptor* entry =
            table->GetKindDescriptor(kKindConstantBuffer)->GetIdDescriptor(static_cast<uint32_t>(buffer));
        entry->dwords = 4;
        entry->elementCount = 4;
    }
    compiler_->HardwareObject()->MarkRegisterUsed(static_cast<uint32_t>(buffer));
    bufferValues_.PushBack(value);
    return value;
}

VRegInfo* ExpansionInfo::LoadConstantElement(int32_t buffer, uint32_t element) {
    if (buffer < 0 || static_cast<uint32_t>(buffer) >= kBufferIdLimit || element >= kElementLimit) Malformed();
    VRegInfo* descriptor = ConstantBufferValue(buffer);
    SCInst* load = SCInst::Create(*compiler_, kOpcodeBufferLoad);
    if (!load) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeBufferLoad);
    load->SetSrcValue(0, descriptor);
    load->SetSrcImmed(1, 16 * element);
    load->SetSrcImmed(2, 0);
    VRegInfo* value = NewTempValue();
    load->SetDstValue(0, value);
    PlaceMachineInst(load, scCurBlock_);
    return value;
}

} // namespace sc
