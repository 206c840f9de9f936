#include "BufferAccess.h"
#include "ConstantBufferReads.h"

#include "frontend/HwLimits.h"
#include "ir/MachineSession.h"
#include "ir/SCInst.h"
#include "ir/SCInstHsaMem.h"
#include "ir/SCInterfaceDescriptors.h"
#include "ir/SCInterfaceTable.h"

namespace sc {

namespace {

constexpr uint32_t kOpcodeInterfaceRead = 280;
constexpr uint32_t kOpcodeBufferLoad = 371;
constexpr uint32_t kKindConstantBuffer = 5;
constexpr uint32_t kOpcodeTypedLoad4 = 519;

} // namespace

SCInst* NewConstantBufferRead(MachineSession* compiler, int32_t buffer, VRegInfo* descriptor) {
    SCInst* read = SCInst::Create(*compiler, kOpcodeInterfaceRead);
    if (!read) compiler->Fail(CompileSession::kErrorGeneric, kOpcodeInterfaceRead);
    read->SetSrcImmed(0, kKindConstantBuffer);
    read->SetSrcImmed(1, static_cast<uint32_t>(buffer));
    read->SetSrcImmed(2, 0);
    // All four dwords of the descriptor (a value takes 16 bytes).
    read->SetDstValue(0, descriptor);
    // The driver passes the buffer's four-dword descriptor: one element of
    // four dwords (a count of four would claim sixteen user-data registers).
    if (SCInterfaceTable* table = compiler->InterfaceTable()) {
        SCInterfaceIdDescriptor* entry =
            table->GetKindDescriptor(kKindConstantBuffer)->GetIdDescriptor(static_cast<uint32_t>(buffer));
        entry->dwords = 4;
        entry->elementCount = 1;
    }
    compiler->HardwareObject()->MarkRegisterUsed(static_cast<uint32_t>(buffer));
    return read;
}

SCInst* NewConstantElementLoad(MachineSession* compiler, VRegInfo* descriptor, uint32_t element, VRegInfo* value) {
    SCInst* load = SCInst::Create(*compiler, kOpcodeBufferLoad);
    if (!load) compiler->Fail(CompileSession::kErrorGeneric, kOpcodeBufferLoad);
    load->SetSrcValue(0, descriptor);
    load->SetSrcImmed(1, 16 * element);
    load->SetSrcImmed(2, 0);
    load->SetDstValue(0, value);
    return load;
}

SCInst* NewIndexedElementLoad(MachineSession* compiler, VRegInfo* descriptor, VRegInfo* bytes, VRegInfo* value) {
    // The address is a byte offset, not an element index.
    SCInstMemBuf* load = NewBufferAccess(compiler, kOpcodeTypedLoad4, false);
    load->readOnlyData = 1;
    load->SetSrcValue(0, bytes);
    load->SetSrcSwizzle(0, 0);
    load->SetSrcImmed(1, 0);
    load->SetSrcValue(2, descriptor);
    load->SetDstValue(0, value);
    return load;
}

} // namespace sc
