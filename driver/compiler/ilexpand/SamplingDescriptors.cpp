/*
 * Builds the interface reads that fetch a descriptor, with its kind, id and element in sources 0
 * to 2, and records in the interface table what each read needs. A read at a fixed element
 * describes its own id's entry there, while an indexed one marks the whole kind, since its entry
 * is known only when the program runs.
 */
#include "SamplingDescriptors.h"

#include "frontend/ComponentMasks.h"
#include "ir/IRContext.h"
#include "ir/MachineSession.h"
#include "ir/SCInst.h"
#include "ir/SCInterfaceDescriptors.h"
#include "ir/SCInterfaceTable.h"
#include "ir/SCOperand.h"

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
    // Without an interface table the read is still built and only this record is skipped.
    if (SCInterfaceTable* table = compiler->InterfaceTable()) {
        SCInterfaceIdDescriptor* entry = table->GetKindDescriptor(kind)->GetIdDescriptor(id);
        // The table counts dwords, so a resource's 32 bytes become 8 and a sampler's 16 become 4.
        entry->dwords = bytes / 4;
        entry->elementCount = 1;
    }
    return read;
}

SCInst* NewIndexedDescriptorRead(MachineSession* compiler, uint32_t kind, uint32_t id, uint32_t bytes,
                                 VRegInfo* index) {
    SCInst* read = SCInst::Create(*compiler, kOpcodeInterfaceRead);
    if (!read) compiler->Fail(CompileSession::kErrorGeneric, kOpcodeInterfaceRead);
    read->SetSrcImmed(0, kind);
    read->SetSrcImmed(1, id);
    read->SetSrcValue(2, index);
    // The element is a single number, so the index's x is replicated over the source's components.
    read->SetSrcSwizzle(2, static_cast<uint32_t>(ComponentMasks::Replicate(0)));
    read->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(*compiler, OPERAND_SCALAR_TEMP)),
                 static_cast<int>(bytes));
    if (SCInterfaceTable* table = compiler->InterfaceTable()) table->GetKindDescriptor(kind)->forcedIntoTable = 1;
    return read;
}

} // namespace sc
