// A domain stage's reads of its patch's control points and constants on the
// front-end path, as the direct path reads them: with the patch data kept on
// chip, four data-share reads of one component each, which the expansion
// chains through the value they fill and the translation combines; off-chip,
// one typed load of the four components from the off-chip buffer, at the
// wave's offset in it.
#include "IRTranslator.h"

#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"
#include "ilexpand/BufferAccess.h"
#include "ilexpand/PixelInputInterpolation.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstHsaMem.h"
#include "ir/SCOperand.h"
#include "frontend/Block.h"

namespace sc {

namespace {

constexpr int32_t kTypeOffchip = 77;
constexpr int32_t kTypeDataShare = 85;
constexpr uint32_t kOpcodeCombine = 307;
constexpr uint32_t kOpcodeTypedLoad4 = 519;
constexpr uint32_t kOffchipBufferEntry = 40;
constexpr uint32_t kDefinitionSystem = 38;
constexpr uint32_t kWriteX = 0x44444477u; // "wDDD"
// A data-share read's address, memory and state, then the value it adds to.
constexpr int32_t kChainedReadOperands = 4;

// A machine source's swizzle reading component c in every place.
constexpr uint32_t Broadcast(uint32_t c) { return c * 0x01010101u; }

bool IsPatchMemory(const VRegInfo* reg) {
    return reg && reg->RegNum() == 0 && (reg->RegType() == kTypeOffchip || reg->RegType() == kTypeDataShare);
}

// The one component a data-share read writes, or -1.
int32_t WrittenComponent(const IRInst* inst) {
    const auto mask = static_cast<uint64_t>(inst->GetOperand(0)->component);
    int32_t written = -1;
    for (uint32_t c = 0; c < 4; ++c) {
        if (((mask >> (8 * c)) & 0xFFu) != 0x77u) continue;
        if (written >= 0) return -1;
        written = static_cast<int32_t>(c);
    }
    return written;
}

} // namespace

// The off-chip buffer and the data share need no declaration of their own:
// their descriptors and states are made where they are first read.
bool IRTranslator::EmitPatchMemoryDeclaration(IRInst* inst) {
    if (!inst->HasDestination() || !IsPatchMemory(inst->GetOperand(0)->vreg) ||
        (Machine()->CurrentStage() != kStageDomain && Machine()->CurrentStage() != kStageHull))
        return false;
    MarkHandled();
    return true;
}

bool IRTranslator::TranslatePatchRead(IRInst* inst) {
    const int32_t opcode = inst->Opcode();
    if (opcode != IrLDSRead && opcode != IrScratchLoad) return false;
    if (Machine()->CurrentStage() != kStageDomain || inst->OperandCount() < 2) return false;
    if (opcode == IrScratchLoad) {
        if (!inst->GetOperand(1)->vreg || inst->GetOperand(1)->vreg->RegType() != kTypeOffchip) return false;
        EmitOffchipPatchRead(inst);
    } else {
        if (!IsPatchMemory(inst->GetOperand(2)->vreg)) return false;
        EmitDataSharePatchRead(inst);
    }
    return true;
}

// One dword of the four: the combine the chain's first read starts takes
// it, and the chain's last read places the combine, whose value the reads
// after it read. A read after the first carries the one before it as its
// last operand, after the data share's state.
void IRTranslator::EmitDataSharePatchRead(IRInst* inst) {
    const int32_t opcode = inst->Opcode();
    const int32_t component = WrittenComponent(inst);
    VRegInfo* address = SourceValue(inst, 1);
    if (component < 0 || !address || inst->SrcHasNegate(1) || inst->SrcHasAbs(1)) Unsupported(opcode);
    SCInst* combine = nullptr;
    if (IRInst* prior = PriorPatchRead(inst)) {
        if (prior != pendingPatchRead_) Unsupported(opcode);
        combine = pendingCombine_;
    } else {
        if (pendingPatchRead_) Unsupported(opcode);
        combine = NewMachineInst(kOpcodeCombine);
        combine->SetDstValue(0, NewMachineTemp());
    }
    const uint32_t from = ComponentByte(static_cast<uint64_t>(inst->GetOperand(1)->component), 0) & 3u;
    VRegInfo* at = address;
    if (from != 0) {
        at = NewMachineTemp();
        AluSource moved;
        moved.value = address;
        moved.swizzle = Broadcast(from);
        EmitAlu(MoveOpcode(), IrMovFloat, at, kWriteX, &moved, 1, false);
    }
    combine->SetSrcValue(static_cast<uint32_t>(component), DataShareDword(at));
    combine->SetSrcSwizzle(static_cast<uint32_t>(component), 0);
    RecordValue(inst, reinterpret_cast<VRegInfo*>(combine->GetDst(0)->payload));
    // The chain's next read follows in the block; what lies between reads
    // no value of the chain, which the combine gives only at the chain's end.
    IRInst* last = inst->GetBlock() ? inst->GetBlock()->LastInstruction() : nullptr;
    for (IRInst* after = inst == last ? nullptr : static_cast<IRInst*>(inst->next); after;
         after = after == last ? nullptr : static_cast<IRInst*>(after->next)) {
        if (!after->IsLinked()) continue;
        if (PriorPatchRead(after) == inst) {
            pendingPatchRead_ = inst;
            pendingCombine_ = combine;
            return;
        }
        for (int32_t i = 1; i <= after->OperandCount(); ++i)
            if (after->GetOperandDef(i) == inst) {
                after = last;
                break;
            }
    }
    for (uint32_t c = 0; c < 4; ++c)
        if (!combine->GetSrcOperand(c)) Unsupported(opcode);
    pendingPatchRead_ = nullptr;
    pendingCombine_ = nullptr;
    CurrentBlock()->Append(combine);
}

// The read a data-share patch read continues, or null.
IRInst* IRTranslator::PriorPatchRead(IRInst* inst) {
    if (inst->Opcode() != IrLDSRead || inst->OperandCount() != kChainedReadOperands) return nullptr;
    IRInst* prior = inst->GetOperandDef(kChainedReadOperands);
    return prior && prior->Opcode() == IrLDSRead ? prior : nullptr;
}

// The off-chip load: the buffer's descriptor from the global table, the
// wave's offset in it a scalar the wave starts with, kept in its marked
// slot; the load goes past the caches, as the hull stage's writes did.
void IRTranslator::EmitOffchipPatchRead(IRInst* inst) {
    const int32_t opcode = inst->Opcode();
    VRegInfo* address = SourceValue(inst, 2);
    if (!address || inst->SrcHasNegate(2) || inst->SrcHasAbs(2)) Unsupported(opcode);
    SCCFG* graph = Machine()->MachineCFG();
    SCInst* offset = graph->MarkedSlot(SCCFG::kSlotHullOffchipOffset);
    if (!offset) {
        const InputDefinitionPlace place{Machine(), graph->FirstBlock(), inputDefinitions_, &primitiveMask_};
        offset = NewInputDefinition(place, kDefinitionSystem, SCCFG::kSlotHullOffchipOffset, OPERAND_SCALAR_TEMP,
                                    static_cast<int32_t>(Machine()->RegisterCounter(OPERAND_SCALAR_TEMP)++), 4);
        graph->SetMarkedSlot(SCCFG::kSlotHullOffchipOffset, offset);
    }
    SCInstMemBuf* load = NewBufferAccess(Machine(), kOpcodeTypedLoad4, false);
    load->SetSrcValue(0, address);
    load->SetSrcSwizzle(0, Broadcast(ComponentByte(static_cast<uint64_t>(inst->GetOperand(2)->component), 0) & 3u));
    load->SetSrcOperand(1, offset->GetDst(0));
    load->SetSrcOperand(2, GlobalTableDescriptor(kOffchipBufferEntry));
    load->glc = 1;
    RecordValue(inst, AppendWritingNewValue(load));
}

} // namespace sc
