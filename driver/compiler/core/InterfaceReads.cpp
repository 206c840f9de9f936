// The direct path's interface reads (machine opcode 280) stand for what the
// driver passes the program; the machine code has no instruction for them.
// Once the user data is laid out, each read becomes the value of its entry:
// the user-data registers the entry arrives in, or the loads from the table
// that holds it. A read by a register index (a resource picked per draw
// from a range) offsets its id by the index and reads the entry from the
// kind's table.
//
// An entry's loads go at the end of the entry block, behind everything the
// block defines from user data. The entry block also holds code of its own
// (the compute ids read the driver's dispatch constants there): the loads of
// a read that the entry block itself reads come right after its table
// pointer's, ahead of those readers, whichever table the layout put the entry
// in. A pointer from an extended table is loaded where the read stands; one
// in user data is defined at the top of the block, and the loads follow the
// header pseudos there.
#include "Compiler.h"

#include "ir/IRContext.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInterfaceTable.h"
#include "ir/SCOperand.h"

#include <unordered_map>
#include <unordered_set>

namespace sc {

namespace {

constexpr uint32_t kOpcodeInterfaceRead = 280;
constexpr uint32_t kOpcodeCombine = 307;
constexpr uint32_t kOpcodeAddUnsigned = 543;
constexpr uint64_t kKindGlobalTable = 13;

} // namespace

void Compiler::ResolveInterfaceReads() {
    SCCFG* cfg = MachineCFG();
    // Every read is made while the stage's graph is the current one.
    if (cfg->interfaceReadsMade == 0) return;
    SCBlock* entry = cfg->MainFuncEntry();
    // The reads whose values the entry block reads after them.
    std::unordered_map<const SCOperand*, const SCInst*> entryReads;
    std::unordered_set<const SCInst*> readInEntry;
    for (SCInst* inst = entry->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        for (uint32_t k = 0; k < inst->SrcSlotCount(); ++k)
            if (auto read = entryReads.find(inst->GetSrcOperand(k)); read != entryReads.end())
                readInEntry.insert(read->second);
        if (inst->opcode == kOpcodeInterfaceRead && inst->GetDst(0) != nullptr) entryReads[inst->GetDst(0)] = inst;
    }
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
            if (index == nullptr || read->GetDst(0) == nullptr) Fail(kErrorGeneric, kOpcodeInterfaceRead);
            SCInterfaceKindDescriptor* descriptor = interfaceTable_->Kind(static_cast<uint32_t>(kind->payload));
            const auto entryId = static_cast<uint32_t>(id->payload);
            SCInst* value = nullptr;
            if (!index->IsImmediate()) {
                // The global table is read at fixed dwords, never by index.
                if (kind->payload == kKindGlobalTable || descriptor == nullptr)
                    Fail(kErrorGeneric, kOpcodeInterfaceRead);
                // The entry the lanes read is the range's first plus the index.
                SCInst* add = SCInst::Create(*this, kOpcodeAddUnsigned);
                add->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(*this, OPERAND_VECTOR_TEMP)),
                            4);
                add->SetSrcOperand(0, read->GetSrcOperand(2));
                add->SetSrcSlotSize(0, read->SrcSlotSize(2));
                add->SetSrcByteOffset(0, read->SrcSubLoc(2));
                add->SetSrcImmed(1, entryId);
                SCBlock::InsertBefore(block, read, add);
                value = interfaceTable_->EmitIndexedEntryValue(
                    descriptor, add->GetDst(0), 0, static_cast<uint32_t>(read->GetDst(0)->size), 0, 0, block, read);
            } else if (kind->payload == kKindGlobalTable) {
                // The driver's global table holds descriptors (the geometry
                // rings') at fixed dwords: a read names the dword.
                value = interfaceTable_->EmitTableLoad(entryId, entry, true);
            } else {
                SCInst* at = readInEntry.count(read) != 0 ? read : nullptr;
                value = interfaceTable_->EmitEntryValue(descriptor, entryId, 0, 0, entry, at);
            }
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
