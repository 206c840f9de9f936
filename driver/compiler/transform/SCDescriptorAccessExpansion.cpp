// Accesses of per-lane objects become scratch-memory accesses. An object's
// address is a triple (scratch resource, scalar offset, vector offset):
//
//   (r, s, v) = op267 object      ->  r = combine(scratch resource)
//                                     s = move(base) or base - (d + pad) * W
//                                     v = move(#v + pad)
//
// with the base the wave's scratch offset for a scratch array (or a zero on
// the newest generation), d the distance from the root's end to the
// object's parent and v the object's start in it. A dword load or store of
// an object is a buffer access through the scratch resource on the older
// generations and a scratch instruction on the newest:
//
//   d = op235 object, index, +k   ->  (r, s, v) = op267 object
//                                     a = index + v         (or a move of v)
//                                     d = op10 a, s, r, +k  (scratch, offen)
//
//   d = op235 object, index, +k   ->  p = op312 object      (s + v)
//   (newest)                          a = index + p
//                                     d = op243 #0, a, +k, flat scratch
//
// An offset outside 0-4095 is added to the address instead.
#include "SCObjectDescriptorExpansion.h"

#include "SCCallGraph.h"

#include "ir/CFRegion.h"
#include "ir/IRContext.h"
#include "ir/ObjectDescriptor.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstHsaMem.h"
#include "ir/SCInstInternal.h"
#include "ir/SCInstVisitor.h"
#include "ir/SCOperand.h"
#include "ir/SCScratchSetup.h"
#include "ir/SCTargetInfo.h"
#include "ir/MachineSession.h"

namespace sc {

namespace {

constexpr uint32_t kOpDescriptorLoad = 235, kOpDescriptorStore = 241;
constexpr uint32_t kOpBufferLoad = 10, kOpBufferStore = 39, kOpScratchLoad = 243, kOpScratchStore = 259;
constexpr uint32_t kOpAddressTriple = 267, kOpPrivateAddress = 312;
constexpr uint32_t kOpCombine = 307, kOpShiftRight = 433, kOpMove32 = 447, kOpMove64 = 448;
constexpr uint32_t kOpSub32 = 493, kOpSub64 = 494;
constexpr uint32_t kOpAdd = 543, kOpAdd2 = 545, kOpVectorMove = 824;
constexpr uint32_t kKindObjectMemory = 24;
constexpr uint32_t kImmediateOffsetLimit = 4096;

// The visits of the accesses, forwarding to the expansion.
class AccessVisitor : public SCInstVisitor {
public:
    explicit AccessVisitor(SCObjectDescriptorExpansion& expansion) : expansion_(expansion) {}
    void VisitInternalOp1(SCInstInternalOp1& inst) override {
        if (inst.opcode == kOpAddressTriple) expansion_.ExpandDescriptorAddress(&inst);
        if (inst.opcode == kOpPrivateAddress) expansion_.ExpandPrivateAddress(&inst);
    }
    void VisitObjectDescriptorLoad(SCInstObjectDescriptorLoad& inst) override {
        if (inst.opcode == kOpDescriptorLoad) expansion_.ExpandDescriptorAccess(&inst);
    }
    void VisitObjectDescriptorStore(SCInstObjectDescriptorStore& inst) override {
        if (inst.opcode == kOpDescriptorStore) expansion_.ExpandDescriptorAccess(&inst);
    }

private:
    SCObjectDescriptorExpansion& expansion_;
};

SCOperand* NewTemp(MachineSession& c, SCInst* inst, uint32_t n, uint32_t kind, int bytes) {
    inst->SetDst(n, kind, static_cast<int32_t>(ir::NextRegNumber(c, kind)), bytes);
    return inst->GetDst(n);
}

// The last source of an access that carries the objects' memory state.
int LastMemoryStateSlot(const SCInst& inst) {
    int found = -1;
    for (uint32_t j = 1; j < inst.SrcSlotCount(); ++j)
        if (inst.GetSrcOperand(j) != nullptr && inst.GetSrcKind(j) == kKindObjectMemory) found = static_cast<int>(j);
    return found;
}

// The vector move that defines source `slot`, if one does.
SCInst* MoveDefining(const SCInst& inst, uint32_t slot) {
    SCInst* def = inst.GetSrcDefInst(slot);
    return def != nullptr && def->opcode == kOpVectorMove ? def : nullptr;
}

bool IsImmediate(const SCInst& inst, uint32_t slot, uint32_t* value = nullptr) {
    const SCOperand* op = inst.GetSrcOperand(slot);
    if (op == nullptr || op->kind != OPERAND_IMMEDIATE) return false;
    if (value != nullptr) *value = static_cast<uint32_t>(op->payload);
    return true;
}

} // namespace

void SCObjectDescriptorExpansion::Remove(SCInst* inst) {
    compiler_.MachineCFG()->RemoveInstById(inst);
    inst->block->Unlink(inst);
}

SCInst* SCObjectDescriptorExpansion::NewAddressTriple(const SCInst* from, int resourceBytes) {
    SCInst* triple = SCInst::Create(compiler_, kOpAddressTriple);
    triple->CopySrcFrom(0, 0, from, compiler_);
    NewTemp(compiler_, triple, 0, OPERAND_SCALAR_TEMP, resourceBytes);
    NewTemp(compiler_, triple, 1, OPERAND_SCALAR_TEMP, kScratchOffsetBytes);
    NewTemp(compiler_, triple, 2, OPERAND_VECTOR_TEMP, 4);
    return triple;
}

bool SCObjectDescriptorExpansion::ExpandAll() {
    AccessVisitor visitor(*this);
    SCCFG& cfg = *compiler_.MachineCFG();
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr;) {
            SCInst* next = inst->NextInBlock();
            inst->Accept(visitor);
            inst = next;
        }
    if (usesScratchArrays_)
        for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f))
            GetScratchSetup(compiler_, f->header);
    RemoveUnreadArrayReferences();
    return true;
}

// The values that named scratch arrays are read by nothing once their
// accesses are expanded; their definitions would reach the encoder.
void SCObjectDescriptorExpansion::RemoveUnreadArrayReferences() {
    SCCFG& cfg = *compiler_.MachineCFG();
    auto isArray = [&](const SCOperand* op) {
        if (op == nullptr || op->kind != OPERAND_OBJECT_DESCRIPTOR) return false;
        const ObjectDescriptor* d = cfg.ObjectDescriptorAt(static_cast<uint32_t>(op->number));
        return d != nullptr && d->classWord == 8;
    };
    bool read = false;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr && !read; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr && !read; inst = inst->NextInBlock())
            for (uint32_t j = 0; j < inst->SrcSlotCount() && !read; ++j) read = isArray(inst->GetSrcOperand(j));
    if (read) return;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr;) {
            SCInst* next = inst->NextInBlock();
            if (inst->GetDstCount() == 1 && isArray(inst->GetDst(0))) Remove(inst);
            inst = next;
        }
}

void SCObjectDescriptorExpansion::ExpandDescriptorAccess(SCInst* access) {
    const bool store = access->opcode == kOpDescriptorStore;
    const bool newest = UsesScratchInstructions(ir::Target(compiler_));
    auto* object = static_cast<SCInstObjectDescriptor*>(access);
    SCBlock* block = access->block;
    SCInst* address = nullptr; // the per-lane address before the access
    SCInst* triple = nullptr;
    SCInst* lane = nullptr;
    if (newest) {
        lane = SCInst::Create(compiler_, kOpPrivateAddress);
        lane->CopySrcFrom(0, 0, access, compiler_);
        NewTemp(compiler_, lane, 0, OPERAND_VECTOR_TEMP, 4);
        SCBlock::InsertBefore(block, access, lane);
        address = SCInst::Create(compiler_, kOpAdd);
        address->CopySrcFrom(0, 1, access, compiler_);
        address->SetSrcOperand(1, lane->GetDst(0));
        NewTemp(compiler_, address, 0, OPERAND_VECTOR_TEMP, 4);
        SCBlock::InsertAfter(block, lane, address);
    } else {
        triple = NewAddressTriple(access, kScratchResourceBytes);
        SCBlock::InsertBefore(block, access, triple);
        if (IsImmediate(*access, 1) && static_cast<uint32_t>(access->GetSrcOperand(1)->payload) == 0) {
            address = SCInst::Create(compiler_, kOpVectorMove);
            address->SetSrcOperand(0, triple->GetDst(2));
        } else {
            address = SCInst::Create(compiler_, kOpAdd);
            address->CopySrcFrom(0, 1, access, compiler_);
            address->SetSrcOperand(1, triple->GetDst(2));
        }
        NewTemp(compiler_, address, 0, OPERAND_VECTOR_TEMP, 4);
        SCBlock::InsertAfter(block, triple, address);
    }
    const auto offset = static_cast<int32_t>(object->offset);
    const bool immediateOffset = offset >= 0 && static_cast<uint32_t>(offset) < kImmediateOffsetLimit;
    if (!immediateOffset) {
        SCInst* moved = SCInst::Create(compiler_, kOpAdd);
        moved->SetSrcOperand(0, address->GetDst(0));
        moved->SetSrcImmed(1, static_cast<uint32_t>(offset));
        NewTemp(compiler_, moved, 0, OPERAND_VECTOR_TEMP, 4);
        SCBlock::InsertAfter(block, address, moved);
        address = moved;
    }
    const int state = LastMemoryStateSlot(*access);
    SCInst* memory;
    if (newest) {
        auto* scratch =
            static_cast<SCInstFlatBase*>(SCInst::Create(compiler_, store ? kOpScratchStore : kOpScratchLoad));
        scratch->glc = object->glc;
        scratch->slc = object->slc;
        scratch->target = &ir::Target(compiler_);
        if (immediateOffset) scratch->offset = offset;
        scratch->SetSrcImmed(0, 0);
        scratch->SetSrcOperand(1, address->GetDst(0));
        uint32_t next = 2;
        if (store) scratch->CopySrcFrom(next++, 2, access, compiler_);
        SCBlock* entry = SCCallGraph::FunctionOf(*compiler_.MachineCFG(), block)->header;
        scratch->SetSrcOperand(next++, GetScratchSetup(compiler_, entry).resource->GetDst(0));
        if (state >= 0) scratch->CopySrcFrom(next, static_cast<uint32_t>(state), access, compiler_);
        memory = scratch;
    } else {
        auto* buffer = static_cast<SCInstMemBuf*>(SCInst::Create(compiler_, store ? kOpBufferStore : kOpBufferLoad));
        buffer->glc = object->glc;
        buffer->slc = object->slc;
        buffer->idxen = 0;
        buffer->offen = 1;
        buffer->scratchAccess = 1;
        if (immediateOffset) buffer->offset = static_cast<uint32_t>(offset);
        if (store) buffer->CopySrcFrom(2, 2, access, compiler_);
        buffer->SetSrcOperand(0, address->GetDst(0));
        buffer->SetSrcOperand(1, triple->GetDst(1));
        const uint32_t resourceSlot = store ? 3 : 2;
        buffer->SetSrcOperand(resourceSlot, triple->GetDst(0));
        if (state >= 0) buffer->CopySrcFrom(resourceSlot + 1, static_cast<uint32_t>(state), access, compiler_);
        memory = buffer;
    }
    memory->SetDstOperand(0, access->GetDst(0));
    if (newest)
        SCBlock::InsertBefore(block, access, memory);
    else
        SCBlock::InsertAfter(block, address, memory);
    // The access is kept whatever reads it, as the one it replaces was: a
    // store's effect is only seen by the loads after it.
    SCCFG& cfg = *compiler_.MachineCFG();
    if (cfg.ContainsInst(access)) cfg.FindOrAddInstById(memory);
    Remove(access);
    if (newest) {
        ExpandPrivateAddress(lane);
        return;
    }
    ExpandDescriptorAddress(triple);
    // The address is often a constant: the object's offset, moved.
    if (address->opcode == kOpVectorMove) {
        if (SCInst* move = MoveDefining(*address, 0)) memory->CopySrcFrom(0, 0, move, compiler_);
    } else if (uint32_t i; IsImmediate(*address, 0, &i)) {
        uint32_t j;
        if (SCInst* move = MoveDefining(*address, 1); move != nullptr && IsImmediate(*move, 0, &j))
            memory->SetSrcImmed(0, i + j);
    }
}

void SCObjectDescriptorExpansion::ExpandPrivateAddress(SCInst* lane) {
    const bool newest = UsesScratchInstructions(ir::Target(compiler_));
    SCBlock* block = lane->block;
    SCInst* triple = NewAddressTriple(lane, newest ? 8 : kScratchResourceBytes);
    SCBlock::InsertBefore(block, lane, triple);
    SCInst* last = triple;
    SCOperand* scalar = triple->GetDst(1);
    if (!newest) {
        // The wave's offset to the object in 64-byte units of the lanes.
        SCBlock* entry = SCCallGraph::FunctionOf(*compiler_.MachineCFG(), block)->header;
        SCInst* relative = SCInst::Create(compiler_, kOpSub32);
        relative->SetSrcOperand(0, triple->GetDst(1));
        relative->SetSrcOperand(1, GetScratchSetup(compiler_, entry).offset->GetDst(0));
        NewTemp(compiler_, relative, 0, OPERAND_SCALAR_TEMP, 4);
        SCBlock::InsertAfter(block, last, relative);
        SCInst* shifted = SCInst::Create(compiler_, kOpShiftRight);
        shifted->SetSrcOperand(0, relative->GetDst(0));
        shifted->SetSrcImmed16(1, 6);
        NewTemp(compiler_, shifted, 0, OPERAND_SCALAR_TEMP, 4);
        SCBlock::InsertAfter(block, relative, shifted);
        last = shifted;
        scalar = shifted->GetDst(0);
    }
    SCInst* sum = SCInst::Create(compiler_, kOpAdd2);
    sum->SetSrcOperand(0, scalar);
    sum->SetSrcOperand(1, triple->GetDst(2));
    sum->SetDstOperand(0, lane->GetDst(0));
    SCBlock::InsertAfter(block, last, sum);
    Remove(lane);
    ExpandDescriptorAddress(triple);
    if (newest)
        if (SCInst* move = MoveDefining(*sum, 1)) sum->CopySrcFrom(1, 0, move, compiler_);
}

void SCObjectDescriptorExpansion::ExpandDescriptorAddress(SCInst* triple) {
    const SCOperand* reference = triple->GetSrcOperand(0);
    ObjectDescriptor* object = compiler_.MachineCFG()->ObjectDescriptorAt(static_cast<uint32_t>(reference->number));
    // Only scratch arrays are laid out without a call stack; any other
    // object stays for the encoder to refuse.
    if (object == nullptr || object->classWord != 8) return;
    SCBlock* entry = SCCallGraph::FunctionOf(*compiler_.MachineCFG(), triple->block)->header;
    const SCScratchSetup setup = GetScratchSetup(compiler_, entry);
    SCInst* base = setup.offset;
    if (static_cast<SCInstInternalOp0*>(base)->op0ArgB == kScratchZeroOffsetTag) {
        base = SCInst::Create(compiler_, kOpMove32);
        base->SetSrcImmed(0, 0);
        NewTemp(compiler_, base, 0, OPERAND_SCALAR_TEMP, 4);
        SCBlock::InsertBefore(triple->block, triple, base);
    }
    usesScratchArrays_ = true;
    EmitDescriptorAddress(triple, setup.resource->GetDst(0), base->GetDst(0), 0,
                          static_cast<int32_t>(object->GetOffsetFromRoot()));
}

void SCObjectDescriptorExpansion::EmitDescriptorAddress(SCInst* triple, SCOperand* resource, SCOperand* base,
                                                        uint64_t distance, int32_t vectorOffset) {
    SCBlock* block = triple->block;
    const uint32_t pad = distance % 4 != 0 ? 4 - static_cast<uint32_t>(distance % 4) : 0;
    SCInst* vector = SCInst::Create(compiler_, kOpVectorMove);
    vector->SetSrcImmed(0, static_cast<uint32_t>(vectorOffset) + pad);
    vector->SetDstOperand(0, triple->GetDst(2));
    SCBlock::InsertAfter(block, triple, vector);
    const bool wide = base->size > 4;
    SCInst* scalar;
    if (distance == 0) {
        scalar = SCInst::Create(compiler_, wide ? kOpMove64 : kOpMove32);
        scalar->SetSrcOperand(0, base);
    } else {
        scalar = SCInst::Create(compiler_, wide ? kOpSub64 : kOpSub32);
        scalar->SetSrcOperand(0, base);
        scalar->SetSrcImmed(1, static_cast<uint32_t>((distance + pad) * GetScratchOffsetScale()));
    }
    scalar->SetDstOperand(0, triple->GetDst(1));
    SCBlock::InsertAfter(block, triple, scalar);
    if (resource != nullptr) {
        SCInst* copy = SCInst::Create(compiler_, kOpCombine);
        copy->SetSrcOperand(0, resource);
        copy->SetDstOperand(0, triple->GetDst(0));
        SCBlock::InsertAfter(block, triple, copy);
    }
    Remove(triple);
}

} // namespace sc
