#include "IRTranslator.h"

#include "frontend/Block.h"
#include "frontend/CFG.h"
#include "frontend/ComponentMasks.h"
#include "frontend/FrontEndSession.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"
#include "ilexpand/ConstantBufferReads.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "support/Arena.h"
#include "support/ArenaVector.h"

namespace sc {

namespace {

// The register type of an application's constant buffer.
constexpr int32_t kTypeConstantBuffer = 63;
constexpr int32_t kTypeUav = 92;
constexpr int32_t kTypeScratchBuffer = 61;
constexpr int32_t kValueType = 0;
// Buffer ids at and above this are the compiler's own tables, and elements
// beyond it lie outside the largest buffer an application can bind.
constexpr int32_t kBufferIdLimit = 4096;
constexpr uint32_t kElementLimit = 4096;
constexpr int32_t kOpcodeShiftLeft = 195;
constexpr int32_t kOpcodeLoadBuffer = 235;
constexpr int32_t kOpcodeLoadBufferRange = 236;
constexpr uint32_t kWriteX = 0x44444477u; // "wDDD"

bool IsConstantBuffer(const VRegInfo* reg) {
    return reg && reg->RegType() == kTypeConstantBuffer && reg->RegNum() >= 0 && reg->RegNum() < kBufferIdLimit;
}

// One of the compiler's own tables (the tessellation layout), which the
// expansion reads at fixed elements only.
bool IsInternalBuffer(const VRegInfo* reg) {
    return reg && reg->RegType() == kTypeConstantBuffer && reg->RegNum() >= kBufferIdLimit;
}

// An indexed array's read or write: other scratch loads (a domain stage's
// off-chip patch reads) read their address as a value of its own.
bool IsArrayAccess(const IRInst* inst) {
    const int32_t arrayAt = inst->Opcode() == IrScratchLoad ? 1 : inst->Opcode() == IrScratchStore ? 0 : -1;
    if (arrayAt < 0 || inst->OperandCount() < 2) return false;
    const VRegInfo* array = inst->GetOperand(arrayAt)->vreg;
    return array && array->RegType() == kTypeScratchBuffer;
}

} // namespace

// A constant buffer's or a view's declaration gives the graph its
// register; the descriptor is read where the first element is, as on the
// direct path.
void IRTranslator::EmitMemoryDeclaration(IRInst* inst) {
    if (EmitRingHandle(inst) || EmitPatchMemoryDeclaration(inst)) return;
    if (inst->HasDestination() && IsDescriptorTable(inst->GetOperand(0)->vreg)) return MarkHandled();
    // A view's register: its descriptor is read where its first access is.
    if (inst->HasDestination() && inst->GetOperand(0)->vreg && inst->GetOperand(0)->vreg->RegType() == kTypeUav)
        return MarkHandled();
    VRegInfo* declared = inst->HasDestination() ? inst->GetOperand(0)->vreg : nullptr;
    if (declared && declared->RegType() == kTypeScratchBuffer) return EmitArrayDeclaration(inst);
    if (!IsConstantBuffer(declared) && !IsInternalBuffer(declared)) Unsupported(inst->Opcode());
    MarkHandled();
}

// An element at a fixed index: the scalar load through the buffer's
// descriptor, before its reader.
void IRTranslator::EmitConstantLoad(IRInst* inst) {
    const int32_t opcode = inst->Opcode();
    if (inst->OperandCount() < 2 || !CurrentBlock()) Unsupported(opcode);
    VRegInfo* buffer = inst->GetOperand(1)->vreg;
    if (IsDescriptorTable(buffer)) return EmitDescriptorLoad(inst);
    IRInst* index = inst->GetOperandDef(2);
    const bool internal = IsInternalBuffer(buffer);
    if ((!IsConstantBuffer(buffer) && !internal) || !index) Unsupported(opcode);
    if (index->Opcode() != IrLoadConst) {
        if (internal) Unsupported(opcode);
        return EmitIndexedConstantLoad(inst);
    }
    const uint32_t component = static_cast<uint32_t>(inst->GetOperand(2)->component) & 0xFFu;
    if (component > 3) Unsupported(opcode);
    const uint32_t element = index->KindData(static_cast<int32_t>(4 + component));
    if (element >= kElementLimit) Unsupported(opcode);
    VRegInfo* descriptor = ConstantBufferDescriptor(buffer);
    VRegInfo* value = Compiler()->GetFrontEndCFG()->NewFreshVReg(kValueType, Compiler()->NextDescendingId());
    // The compiler's own tables are read in the entry block, as the direct
    // path reads them for the addresses it makes there.
    SCBlock* at = internal ? Machine()->MachineCFG()->FirstBlock() : CurrentBlock();
    at->Append(NewConstantElementLoad(Machine(), descriptor, element, value));
    RecordValue(inst, value);
}

// An element an index register selects: the typed load of the four dwords
// at 16 x (index + offset) bytes, as the direct path loads it. The front end
// gives the load the sum of the register and the element's offset just
// before it, read by nothing else: that sum has no translation of its own,
// and the load sums the register and the offset as the direct path does, in
// x alone with the offset immediate.
void IRTranslator::EmitIndexedConstantLoad(IRInst* inst) {
    const int32_t opcode = inst->Opcode();
    VRegInfo* descriptor = ConstantBufferDescriptor(inst->GetOperand(1)->vreg);
    const uint32_t component = ComponentByte(static_cast<uint64_t>(inst->GetOperand(2)->component), 0);
    IRInst* sum = inst->GetOperandDef(2);
    if (component > 3 || inst->SrcHasNegate(2) || inst->SrcHasAbs(2)) Unsupported(opcode);
    AluSource index;
    index.value = SourceValue(inst, 2);
    index.swizzle = ComponentMasks::Replicate(component);
    const bool folded = FoldsIntoElementLoad(sum) && SourceValue(sum, 1);
    VRegInfo* element = NewMachineTemp();
    if (folded && sum->Opcode() == IrAddInt) {
        IRInst* offset = sum->GetOperandDef(2);
        AluSource parts[2];
        parts[0].value = SourceValue(sum, 1);
        parts[0].swizzle =
            ComponentMasks::Replicate(ComponentByte(static_cast<uint64_t>(sum->GetOperand(1)->component), component));
        parts[1].immediate = true;
        parts[1].bits = offset->KindData(static_cast<int32_t>(
            4 + (ComponentByte(static_cast<uint64_t>(sum->GetOperand(2)->component), component) & 3u)));
        EmitMapped(IrAddInt, element, kWriteX, parts, 2);
    } else {
        if (folded) {
            index.value = SourceValue(sum, 1);
            index.swizzle = ComponentMasks::Replicate(
                ComponentByte(static_cast<uint64_t>(sum->GetOperand(1)->component), component));
        }
        if (!index.value) Unsupported(opcode);
        EmitAlu(MoveOpcode(), IrMovFloat, element, kWriteX, &index, 1, false);
    }
    AluSource shift[2];
    shift[0].value = element;
    shift[0].swizzle = 0;
    shift[1].immediate = true;
    shift[1].bits = 4;
    VRegInfo* bytes = NewMachineTemp();
    EmitMapped(kOpcodeShiftLeft, bytes, kWriteX, shift, 2);
    VRegInfo* value = NewMachineTemp();
    SCInst* load = NewIndexedElementLoad(Machine(), descriptor, bytes, value);
    CurrentBlock()->Append(load);
    Machine()->MachineCFG()->FindOrAddInstById(load);
    RecordValue(inst, value);
}

bool IRTranslator::OnlyIndexesConstants(IRInst* literal) const { return OnlyIndexesElements(literal, false); }

// Whether every reader of `def` reads it as the element of a constant
// buffer's or an array's access (an array's alone with `arraysOnly`), in
// no other operand; a constant may also be the offset of an element's
// index sum that the access reads from there.
bool IRTranslator::OnlyIndexesElements(IRInst* def, bool arraysOnly) const {
    VRegInfo* reg = def->HasDestination() ? def->GetOperand(0)->vreg : nullptr;
    if (!reg || reg->UseCount() == 0) return false;
    Arena* scratch = Compiler()->EnsureArena(CompileSession::kArenaScratch);
    auto* uses = scratch->New<ArenaVector<IRInst*>>(scratch);
    reg->CopyUses(uses);
    for (IRInst* use : *uses) {
        if (!arraysOnly && use->Opcode() == IrAddInt && use->OperandCount() == 2 && use->GetOperandDef(1) != def &&
            FoldsIntoElementLoad(use))
            continue;
        const bool element = (use->Opcode() == IrCbLoad && !arraysOnly) || IsArrayAccess(use);
        if (!element || use->OperandCount() < 2 || use->GetOperandDef(2) != def) return false;
        for (int32_t i = 1; i <= use->OperandCount(); ++i)
            if (i != 2 && use->GetOperandDef(i) == def) return false;
    }
    return true;
}

// The front end's index of an element load just before it: a constant
// buffer's sum of a register and an offset (or the register's copy), a
// buffer texel's copy of its index (a descriptor's load may stand between),
// an indexed array's element, the loop index array accesses read;
// and the steps of a byte count's division built at the count.
bool IRTranslator::FoldsIntoElementLoad(IRInst* sum) const {
    if (FoldedIntoByteCount(sum)) return true;
    // A loop index read by array accesses alone has no translation of its
    // own: each access reads the loop's register where it stands.
    if (sum->Opcode() == IrLoopIndex) return OnlyIndexesElements(sum, true);
    const bool add = sum->Opcode() == IrAddInt && sum->OperandCount() == 2;
    const bool move = sum->Opcode() == IrMovFloat && sum->OperandCount() == 1;
    if ((!add && !move) || (sum->Flags() & (IRInst::kFlagClamp | IRInst::kFlagExtraLastSource)) ||
        sum->SrcHasNegate(1) || sum->SrcHasAbs(1))
        return false;
    if (add) {
        IRInst* offset = sum->GetOperandDef(2);
        if (!offset || offset->Opcode() != IrLoadConst || sum->SrcHasNegate(2) || sum->SrcHasAbs(2)) return false;
    }
    Block* block = sum->GetBlock();
    IRInst* last = block ? block->LastInstruction() : nullptr;
    auto after = [&](IRInst* inst) { return inst == last ? nullptr : static_cast<IRInst*>(inst->next); };
    IRInst* load = block ? after(sum) : nullptr;
    if (move && load && load->Opcode() == IrCbLoad && load->OperandCount() == 2 &&
        IsDescriptorTable(load->GetOperand(1)->vreg))
        load = after(load);
    if (!load) return false;
    const bool texel = move && (load->Opcode() == kOpcodeLoadBuffer || load->Opcode() == kOpcodeLoadBufferRange) &&
                       load->OperandCount() == 2 && load->GetOperandDef(1) == sum && load->GetOperandDef(2) != sum;
    const bool element = load->Opcode() == IrCbLoad && load->OperandCount() == 2 && load->GetOperandDef(2) == sum &&
                         load->GetOperandDef(1) != sum && IsConstantBuffer(load->GetOperand(1)->vreg);
    // An indexed array's element, read or written.
    const bool arrayElement = IsArrayAccess(load) && load->GetOperandDef(2) == sum && load->GetOperandDef(1) != sum;
    if (!texel && !element && !arrayElement) return false;
    // Read by that load alone.
    VRegInfo* reg = sum->HasDestination() ? sum->GetOperand(0)->vreg : nullptr;
    if (!reg) return false;
    Arena* scratch = Compiler()->EnsureArena(CompileSession::kArenaScratch);
    auto* uses = scratch->New<ArenaVector<IRInst*>>(scratch);
    reg->CopyUses(uses);
    for (IRInst* use : *uses)
        if (use != load) return false;
    return true;
}

// The buffer's register holds its descriptor, as the direct path's does.
VRegInfo* IRTranslator::ConstantBufferDescriptor(VRegInfo* buffer) {
    for (int32_t i = 0; i < bufferCount_; ++i)
        if (buffers_[i] == buffer) return buffer;
    if (bufferCount_ == kMaxBuffers) Unsupported(IrCbLoad);
    SCInst* read = NewConstantBufferRead(Machine(), buffer->RegNum(), buffer);
    SCCFG* cfg = Machine()->MachineCFG();
    cfg->FirstBlock()->Append(read);
    cfg->FindOrAddInstById(read);
    buffers_[bufferCount_++] = buffer;
    return buffer;
}

} // namespace sc
