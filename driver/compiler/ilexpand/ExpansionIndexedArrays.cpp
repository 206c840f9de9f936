// Direct path: indexed arrays (x#[...]) live in the lane's scratch memory,
// in the area their declaration placed. An element is four dwords, 16 bytes
// apart; a read loads the dwords its swizzle selects, a write stores those
// its mask writes, one dword each, through the value that names the array:
//
//   a   = op297                          (entry block: the array's object)
//   e.x = index << 4                     (a register index; else #0)
//   t_c = op235 a, e.x, state            (+16 x element + 4c)
//   v.c = mov t_c.x
//   state = op241 a, e.x, d.c, state     (+16 x element + 4c)
//
// Each array's memory state is a value as an IL register is, numbered by
// the array's place in the graph's scratch list: each store of the array
// writes it and each load of the array reads the one its stores before it
// left (the SSA steps name each store's and join them where control flow
// does), so that no access is moved across a store of its own array, while
// accesses of different arrays stay free of each other. The descriptor
// expansion makes scratch accesses of them after the early stage.
#include "ExpansionInfo.h"

#include "frontend/CFG.h"
#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"
#include "ir/ObjectDescriptor.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstHsaMem.h"
#include "ir/SCOperand.h"

namespace sc {

namespace {

constexpr uint32_t kOpDescriptorLoad = 235, kOpDescriptorStore = 241, kOpEntryDefinition = 297;
constexpr int32_t kOpcodeMovFloat = 40;
constexpr int32_t kOpcodeShiftLeft = 195;
// The register type of the objects' memory state.
constexpr int32_t kTypeObjectMemory = 61;
constexpr uint64_t kWriteX = 0x44444477u; // "wDDD"
constexpr uint64_t kWriteNone = 0x44444444u; // "DDDD"
constexpr uint32_t kElementBytes = 16;

// An array the program never declared has no area.
ScratchGlobalObjectDescriptor* DeclaredArea(const ArenaVector<ScratchGlobalObjectDescriptor*>& areas, int32_t number) {
    return number >= 0 && static_cast<uint32_t>(number) < areas.Size() ? areas.At(static_cast<uint32_t>(number))
                                                                       : nullptr;
}

uint64_t WriteOnly(uint32_t c) { return (kWriteNone & ~(0xFFull << (8 * c))) | (0x77ull << (8 * c)); }
bool Writes(uint64_t mask, uint32_t c) { return ((mask >> (8 * c)) & 0xFFu) == 'w'; }

} // namespace

VRegInfo* ExpansionInfo::ArrayMemory(int32_t number) {
    const ScratchGlobalObjectDescriptor* area = DeclaredArea(scratchDescs_, number);
    if (area == nullptr) Malformed();
    VRegInfo*& memory = arrayMemories_[static_cast<uint32_t>(number)];
    if (memory == nullptr) {
        const ArenaVector<ScratchGlobalObjectDescriptor*>& list = compiler_->MachineCFG()->scratchList;
        uint32_t place = 0;
        while (place < list.Size() && list.At(place) != area) ++place;
        memory = cfg_->FindOrCreateVReg(kTypeObjectMemory, static_cast<int32_t>(place), 0);
        SCInst* entry = SCInst::Create(*compiler_, kOpEntryDefinition);
        if (entry == nullptr) compiler_->Fail(CompileSession::kErrorGeneric, kOpEntryDefinition);
        entry->SetDstValue(0, memory);
        PlaceMachineInst(entry, scEntryBlock_);
    }
    return memory;
}

SCOperand* ExpansionInfo::ArrayReference(int32_t number) {
    ScratchGlobalObjectDescriptor* area = DeclaredArea(scratchDescs_, number);
    if (area == nullptr) Malformed();
    SCInst*& reference = arrayReferences_[static_cast<uint32_t>(number)];
    if (reference == nullptr) {
        reference = SCInst::Create(*compiler_, kOpEntryDefinition);
        if (reference == nullptr) compiler_->Fail(CompileSession::kErrorGeneric, kOpEntryDefinition);
        reference->SetDst(0, OPERAND_OBJECT_DESCRIPTOR, static_cast<int32_t>(area->id), static_cast<int>(area->size));
        PlaceMachineInst(reference, scEntryBlock_);
    }
    return reference->GetDst(0);
}

ExpansionInfo::Source ExpansionInfo::ArrayByteOffset(const Operand& operand, int32_t frontEndOpcode, uint32_t* fixed) {
    // The bytes of a fixed element are counted in 32 bits: one past them
    // would wrap round onto another element, so it is refused.
    if (operand.element > UINT32_MAX / kElementBytes) NotSupported();
    *fixed = kElementBytes * operand.element;
    Source bytes;
    if (!operand.index && !operand.loopRelative) {
        bytes.immediate = true;
        return bytes;
    }
    const Source index = ElementIndex(operand, frontEndOpcode);
    VRegInfo* scaled = NewTempValue();
    Source shift[2] = {index, Source{}};
    shift[1].immediate = true;
    shift[1].bits = 4;
    EmitMachine(kOpcodeShiftLeft, scaled, kWriteX, shift, 2, false);
    bytes.value = scaled;
    bytes.swizzle = 0;
    return bytes;
}

SCInst* ExpansionInfo::NewArrayAccess(uint32_t opcode, int32_t number, const Source& bytes, uint32_t offset) {
    auto* access = static_cast<SCInstObjectDescriptor*>(SCInst::Create(*compiler_, opcode));
    if (access == nullptr) compiler_->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(opcode));
    access->SetSrcOperand(0, ArrayReference(number));
    if (bytes.immediate) {
        access->SetSrcImmed(1, 0);
    } else {
        access->SetSrcValue(1, bytes.value);
        access->SetSrcSwizzle(1, 0);
    }
    access->offset = offset;
    return access;
}

VRegInfo* ExpansionInfo::IndexedArrayValue(const Operand& operand, int32_t frontEndOpcode) {
    uint32_t fixed = 0;
    const Source bytes = ArrayByteOffset(operand, frontEndOpcode, &fixed);
    VRegInfo* memory = ArrayMemory(operand.number);
    VRegInfo* value = NewTempValue();
    bool loaded[4] = {};
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t c = static_cast<uint32_t>(operand.word >> (8 * k)) & 0xFFu;
        // Selects of 0 and 1 constants need no element.
        if (c > 3 || loaded[c]) continue;
        loaded[c] = true;
        SCInst* load = NewArrayAccess(kOpDescriptorLoad, operand.number, bytes, fixed + 4 * c);
        load->SetSrcValue(2, memory);
        VRegInfo* dword = NewTempValue();
        load->SetDstValue(0, dword);
        PlaceMachineInst(load, scCurBlock_);
        Source moved;
        moved.value = dword;
        moved.swizzle = 0;
        EmitMachine(kOpcodeMovFloat, value, WriteOnly(c), &moved, 1, false);
    }
    return value;
}

void ExpansionInfo::StoreIndexedArrayElement(VRegInfo* value, uint64_t mask) {
    const Operand destination = pendingArrayWrite_;
    uint32_t fixed = 0;
    const Source bytes = ArrayByteOffset(destination, -1, &fixed);
    for (uint32_t c = 0; c < 4; ++c) {
        if (!Writes(mask, c)) continue;
        SCInst* store = NewArrayAccess(kOpDescriptorStore, destination.number, bytes, fixed + 4 * c);
        store->SetSrcValue(2, value);
        store->SetSrcSwizzle(2, c * 0x01010101u);
        VRegInfo* memory = ArrayMemory(destination.number);
        store->SetSrcValue(3, memory);
        store->SetDstValue(0, memory);
        PlaceMachineInst(store, scCurBlock_);
    }
}

} // namespace sc
