#include "SamplingDescriptors.h"

#include "ir/MachineSession.h"
#include "ir/SCInst.h"
#include "ir/SCInterfaceDescriptors.h"
#include "ir/SCInterfaceTable.h"

namespace sc {

namespace {

constexpr uint32_t kOpcodeInterfaceRead = 280;

} // namespace

SCInst* NewDescriptorRead(MachineSession* compiler, uint32_t kind, uint32_t id, uint32_t bytes) {
    SCInst* read = SCInst::Create(*compiler, kOpcodeInterfaceRead);
    if (!read) compiler->Fail(CompileSession::kErrorGeneric, kOpcodeInterfaceRead);
    read->SetSrcImmed(0, kind);
    read->SetSrcImmed(1, id);
    read->SetSrcImmed(2, 0);
    if (SCInterfaceTable* table = compiler->InterfaceTable()) {
        SCInterfaceIdDescriptor* entry = table->GetKindDescriptor(kind)->GetIdDescriptor(id);
        entry->dwords = bytes / 4;
        entry->elementCount = 1;
    }
    return read;
}

} // namespace sc
