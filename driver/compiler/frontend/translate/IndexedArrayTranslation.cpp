// Indexed arrays as the direct path builds them: each array's scratch area
// is placed at its declaration, the value naming it is made in the entry
// block at its first access, and an element's dwords are loaded and stored
// one each at 16 x element + 4 x component bytes; a register index is
// shifted into bytes, the operand's offset staying in the immediate. Each
// array's memory state, defined in the entry block and numbered by the
// array's place in the graph's scratch list, is read by the array's loads
// and written by its stores, so that no access moves across a store of its
// own array while different arrays' accesses stay free of each other, and
// the scratch bounds checks bound each access by its own array's end.
#include "IRTranslator.h"

#include "frontend/CFG.h"
#include "frontend/ComponentMasks.h"
#include "frontend/FrontEndSession.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"
#include "ir/ObjectDescriptor.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstHsaMem.h"
#include "ir/SCOperand.h"
#include "support/Arena.h"
#include "support/ArenaVector.h"

namespace sc {

namespace {

constexpr int32_t kTypeScratchBuffer = 61;
constexpr int32_t kTypeKill = 36;
constexpr uint32_t kOpDescriptorLoad = 235, kOpDescriptorStore = 241, kOpValueDefinition = 297;
constexpr int32_t kOpcodeShiftLeft = 195;
constexpr uint32_t kElementBytes = 16;
// As the declaration allows.
constexpr int32_t kArrayNumberLimit = 4096;
constexpr uint32_t kWriteX = 0x44444477u; // "wDDD"
// A counted loop's register is the w of its value.
constexpr uint32_t kLoopIndexComponent = 3;

uint32_t WriteOnly(uint32_t c) { return (0x44444444u & ~(0xFFu << (8 * c))) | (0x77u << (8 * c)); }

} // namespace

// An array's declaration names its size; the graph's entry value of an
// array, which the memory state above stands for, names none.
void IRTranslator::EmitArrayDeclaration(IRInst* inst) {
    const int32_t number = inst->GetOperand(0)->vreg->RegNum();
    const uint32_t size = inst->KindData(0);
    if (size == 0 && inst->OperandCount() == 0) return NoteArrayState(inst);
    if (number < 0 || number >= kArrayNumberLimit || size == 0 || size > UINT32_MAX / kElementBytes)
        Unsupported(inst->Opcode());
    SCCFG* cfg = Machine()->MachineCFG();
    ScratchGlobalObjectDescriptor* area = cfg->NewScratchGlobalObjectDescriptor();
    area->scratchArray = 1;
    area->scratchIndex = static_cast<uint32_t>(number);
    area->elementDwords = 4;
    area->size = uint64_t{size} * kElementBytes;
    area->alignment = 4;
    cfg->AssignScratchOffset(area);
    if (!arrayAreas_) {
        Arena* arena = Compiler()->EnsureArena(CompileSession::kArenaScratch);
        arrayAreas_ = arena->New<ArenaVector<ScratchGlobalObjectDescriptor*>>(arena, true);
        arrayReferences_ = arena->New<ArenaVector<SCInst*>>(arena, true);
        arrayMemories_ = arena->New<ArenaVector<VRegInfo*>>(arena, true);
    }
    (*arrayAreas_)[static_cast<uint32_t>(number)] = area;
    NoteArrayState(inst);
}

// The front end's states of an array are joined where control flow joins;
// they have no machine value, the memory state below orders the accesses,
// but a join's members answer the value the join stands for.
void IRTranslator::NoteArrayState(IRInst* inst) {
    MarkHandled();
    if (Merged(inst)) RecordValue(inst, DefinitionValue(inst));
}

ScratchGlobalObjectDescriptor* IRTranslator::ArrayArea(IRInst* access, int32_t number) {
    const auto n = static_cast<uint32_t>(number);
    ScratchGlobalObjectDescriptor* area =
        arrayAreas_ && number >= 0 && n < arrayAreas_->Size() ? (*arrayAreas_)[n] : nullptr;
    if (!area) Unsupported(access->Opcode());
    return area;
}

SCOperand* IRTranslator::ArrayReference(IRInst* access, int32_t number) {
    ScratchGlobalObjectDescriptor* area = ArrayArea(access, number);
    SCInst*& reference = (*arrayReferences_)[static_cast<uint32_t>(number)];
    if (!reference) {
        reference = SCInst::Create(*Machine(), kOpValueDefinition);
        if (!reference) Unsupported(access->Opcode());
        reference->SetDst(0, OPERAND_OBJECT_DESCRIPTOR, static_cast<int32_t>(area->id), static_cast<int>(area->size));
        Machine()->MachineCFG()->FirstBlock()->Append(reference);
    }
    return reference->GetDst(0);
}

// The array's own value, numbered as on the direct path: the machine SSA
// steps give each store's its own name and join them where control flow
// does.
VRegInfo* IRTranslator::ArrayMemory(IRInst* access, int32_t arrayAt) {
    const int32_t number = access->GetOperand(arrayAt)->vreg->RegNum();
    const ScratchGlobalObjectDescriptor* area = ArrayArea(access, number);
    VRegInfo*& memory = (*arrayMemories_)[static_cast<uint32_t>(number)];
    if (!memory) {
        const ArenaVector<ScratchGlobalObjectDescriptor*>& list = Machine()->MachineCFG()->scratchList;
        uint32_t place = 0;
        while (place < list.Size() && list.At(place) != area) ++place;
        memory = Compiler()->GetFrontEndCFG()->NewFreshVReg(kTypeScratchBuffer, static_cast<int32_t>(place));
        SCInst* entry = SCInst::Create(*Machine(), kOpValueDefinition);
        if (!entry) Unsupported(access->Opcode());
        entry->SetDstValue(0, memory);
        Machine()->MachineCFG()->FirstBlock()->Append(entry);
        Machine()->MachineCFG()->FindOrAddInstById(entry);
    }
    return memory;
}

// The element an access names, as bytes from the array's start: a shifted
// register (null for a fixed element) and the immediate part. The front
// end's sum of the index register and the offset just before the access is
// taken apart again, as the direct path never made it.
VRegInfo* IRTranslator::ArrayElementBytes(IRInst* access, uint32_t* fixed) {
    const int32_t opcode = access->Opcode();
    IRInst* index = access->GetOperandDef(2);
    const uint32_t component = ComponentByte(static_cast<uint64_t>(access->GetOperand(2)->component), 0);
    if (!index || component > 3 || access->SrcHasNegate(2) || access->SrcHasAbs(2)) Unsupported(opcode);
    *fixed = 0;
    // An element's bytes, and its last dword's, must be countable.
    const auto place = [&](uint32_t element) {
        if (element > UINT32_MAX / kElementBytes) Unsupported(opcode);
        *fixed = kElementBytes * element;
    };
    if (index->Opcode() == IrLoadConst) {
        place(index->KindData(static_cast<int32_t>(4 + component)));
        return nullptr;
    }
    AluSource base;
    if (index->Opcode() == IrLoopIndex) {
        // The register of the innermost counted loop being translated, the
        // offset in the index's slot word.
        base.value = InnermostLoopIndex();
        base.swizzle = ComponentMasks::Replicate(kLoopIndexComponent);
        if (!base.value || index->IndexBase() < 0) Unsupported(opcode);
        place(static_cast<uint32_t>(index->IndexBase()));
        return ShiftedToBytes(base);
    }
    base.value = SourceValue(access, 2);
    base.swizzle = ComponentMasks::Replicate(component);
    if (FoldsIntoElementLoad(index) && SourceValue(index, 1)) {
        base.value = SourceValue(index, 1);
        base.swizzle =
            ComponentMasks::Replicate(ComponentByte(static_cast<uint64_t>(index->GetOperand(1)->component), component));
        if (index->Opcode() == IrAddInt) {
            IRInst* offset = index->GetOperandDef(2);
            place(offset->KindData(static_cast<int32_t>(
                4 + (ComponentByte(static_cast<uint64_t>(index->GetOperand(2)->component), component) & 3u))));
        }
    }
    if (!base.value) Unsupported(opcode);
    return ShiftedToBytes(base);
}

VRegInfo* IRTranslator::ShiftedToBytes(const AluSource& element) {
    AluSource shift[2] = {element, AluSource{}};
    shift[1].immediate = true;
    shift[1].bits = 4;
    VRegInfo* bytes = NewMachineTemp();
    EmitMapped(kOpcodeShiftLeft, bytes, kWriteX, shift, 2);
    return bytes;
}

SCInst* IRTranslator::NewArrayAccess(IRInst* access, uint32_t opcode, VRegInfo* bytes, uint32_t offset) {
    auto* machine = static_cast<SCInstObjectDescriptor*>(SCInst::Create(*Machine(), opcode));
    if (!machine) Unsupported(access->Opcode());
    const int32_t arrayAt = access->Opcode() == IrScratchStore ? 0 : 1;
    machine->SetSrcOperand(0, ArrayReference(access, access->GetOperand(arrayAt)->vreg->RegNum()));
    if (bytes) {
        machine->SetSrcValue(1, bytes);
        machine->SetSrcSwizzle(1, 0);
    } else {
        machine->SetSrcImmed(1, 0);
    }
    machine->offset = offset;
    return machine;
}

// Past the access's own operands only what orders it: the kill register
// and the arrays' earlier state.
void IRTranslator::CheckArrayAccess(IRInst* access, int32_t arrayAt) {
    const int32_t opcode = access->Opcode();
    const VRegInfo* array = access->GetOperand(arrayAt)->vreg;
    if (!CurrentBlock() || !array || array->RegType() != kTypeScratchBuffer || access->OperandCount() < 2 ||
        (access->Flags() & IRInst::kFlagClamp))
        Unsupported(opcode);
    for (int32_t i = 3; i <= access->OperandCount(); ++i) {
        const VRegInfo* order = access->GetOperand(i)->vreg;
        if (!order || (order->RegType() != kTypeScratchBuffer && order->RegType() != kTypeKill)) Unsupported(opcode);
    }
}

// The direct path loads an element's dwords in the order its reader's
// swizzle first selects them: the written components in that order when
// one instruction alone reads the element, then those it does not select.
uint32_t IRTranslator::LoadOrder(IRInst* load, uint32_t mask, uint32_t* order) const {
    IRInst* reader = nullptr;
    int32_t readAt = 0;
    VRegInfo* reg = load->GetOperand(0)->vreg;
    if (reg) {
        Arena* scratch = Compiler()->EnsureArena(CompileSession::kArenaScratch);
        auto* uses = scratch->New<ArenaVector<IRInst*>>(scratch);
        reg->CopyUses(uses);
        for (IRInst* use : *uses) {
            if (reader && use != reader) return ComponentOrder(mask, 0, order);
            reader = use;
        }
        for (int32_t i = 1; reader && i <= reader->OperandCount() && !readAt; ++i)
            if (reader->GetOperandDef(i) == load) readAt = i;
    }
    const uint32_t swizzle = readAt ? static_cast<uint32_t>(reader->GetOperand(readAt)->component) : 0x03020100u;
    return ComponentOrder(mask, swizzle, order);
}

uint32_t IRTranslator::ComponentOrder(uint32_t mask, uint32_t swizzle, uint32_t* order) {
    uint32_t count = 0;
    bool taken[4] = {};
    auto take = [&](uint32_t c) {
        if (c > 3 || taken[c] || ComponentByte(mask, c) != kWrittenLetter) return;
        taken[c] = true;
        order[count++] = c;
    };
    for (uint32_t k = 0; k < 4; ++k) take(ComponentByte(swizzle, k));
    for (uint32_t c = 0; c < 4; ++c) take(c);
    return count;
}

// A domain stage's off-chip patch reads are scratch loads too.
void IRTranslator::EmitIndexedScratchLoad(IRInst* inst, Block*, FrontEndSession*) {
    if (TranslatePatchRead(inst)) return;
    CheckArrayAccess(inst, 1);
    const auto mask = static_cast<uint32_t>(inst->GetOperand(0)->component);
    uint32_t fixed = 0;
    VRegInfo* bytes = ArrayElementBytes(inst, &fixed);
    VRegInfo* value = DefinitionValue(inst);
    uint32_t order[4] = {};
    const uint32_t count = LoadOrder(inst, mask, order);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t c = order[k];
        SCInst* load = NewArrayAccess(inst, kOpDescriptorLoad, bytes, fixed + 4 * c);
        load->SetSrcValue(2, ArrayMemory(inst, 1));
        VRegInfo* dword = NewMachineTemp();
        load->SetDstValue(0, dword);
        CurrentBlock()->Append(load);
        Machine()->MachineCFG()->FindOrAddInstById(load);
        AluSource moved;
        moved.value = dword;
        moved.swizzle = 0;
        EmitAlu(MoveOpcode(), IrMovFloat, value, WriteOnly(c), &moved, 1, false);
    }
    RecordValue(inst, value);
}

void IRTranslator::EmitScratchStore(IRInst* inst, Block*, FrontEndSession*) {
    CheckArrayAccess(inst, 0);
    VRegInfo* data = SourceValue(inst, 1);
    if (!data || inst->SrcHasNegate(1) || inst->SrcHasAbs(1)) Unsupported(inst->Opcode());
    const auto mask = static_cast<uint32_t>(inst->GetOperand(0)->component);
    const auto selects = static_cast<uint32_t>(inst->GetOperand(1)->component);
    uint32_t fixed = 0;
    VRegInfo* bytes = ArrayElementBytes(inst, &fixed);
    NoteArrayState(inst);
    for (uint32_t c = 0; c < 4; ++c) {
        if (ComponentByte(mask, c) != kWrittenLetter) continue;
        const uint32_t select = ComponentByte(selects, c);
        if (select > 3) Unsupported(inst->Opcode());
        SCInst* store = NewArrayAccess(inst, kOpDescriptorStore, bytes, fixed + 4 * c);
        store->SetSrcValue(2, data);
        store->SetSrcSwizzle(2, select * 0x01010101u);
        store->SetSrcValue(3, ArrayMemory(inst, 0));
        store->SetDstValue(0, ArrayMemory(inst, 0));
        CurrentBlock()->Append(store);
        Machine()->MachineCFG()->FindOrAddInstById(store);
    }
}

} // namespace sc
