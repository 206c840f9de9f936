// The direct path's interface reads (machine opcode 280) stand for what the
// driver passes the program; the machine code has no instruction for them.
// Once the user data is laid out, each read becomes the value of its entry:
// the user-data registers the entry arrives in, or the loads from the table
// that holds it.
#include "Compiler.h"

#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInterfaceTable.h"
#include "ir/SCOperand.h"

namespace sc {

namespace {

constexpr uint32_t kOpcodeInterfaceRead = 280;
constexpr uint32_t kOpcodeCombine = 307;
constexpr uint64_t kKindGlobalTable = 13;

} // namespace

void Compiler::ResolveInterfaceReads() {
    SCCFG* cfg = MachineCFG();
    SCBlock* entry = cfg->MainFuncEntry();
    for (SCBlock* block = cfg->FirstBlock(); block != nullptr; block = block->NextBlock()) {
        SCInst* next = nullptr;
        for (SCInst* read = block->FirstInst(); read != nullptr; read = next) {
            next = read->NextInBlock();
            if (read->opcode != kOpcodeInterfaceRead) continue;
            const SCOperand* kind = read->GetSrcOperand(0);
            const SCOperand* id = read->GetSrcOperand(1);
            const SCOperand* index = read->GetSrcOperand(2);
            if (kind == nullptr || id == nullptr || !kind->IsImmediate() || !id->IsImmediate())
                Fail(kErrorGeneric, kOpcodeInterfaceRead);
            if (index == nullptr || !index->IsImmediate()) Refuse("interface read by register index");
            SCInterfaceKindDescriptor* descriptor = interfaceTable_->Kind(static_cast<uint32_t>(kind->payload));
            // The driver's global table holds descriptors (the geometry
            // rings') at fixed dwords: a read names the dword.
            SCInst* value = kind->payload == kKindGlobalTable
                                ? interfaceTable_->EmitTableLoad(static_cast<uint32_t>(id->payload), entry, true)
                                : interfaceTable_->EmitEntryValue(descriptor, static_cast<uint32_t>(id->payload), 0, 0,
                                                                  entry, nullptr);
            if (value == nullptr || value->GetDst(0) == nullptr) Fail(kErrorGeneric, kOpcodeInterfaceRead);
            SCOperand* result = read->GetDst(0);
            SCInst* copy = SCInst::Create(*this, kOpcodeCombine);
            copy->SetDstOperand(0, result);
            copy->SetSrcOperand(0, value->GetDst(0));
            SCBlock::InsertAfter(value->block, value, copy);
            block->Unlink(read);
        }
    }
}

} // namespace sc
