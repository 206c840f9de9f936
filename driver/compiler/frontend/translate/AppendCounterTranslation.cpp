// The append counter of a view: the front end's atomic of 1 at byte 0 of
// the view, marked by the rounding field 4 of its flag word, becomes the
// direct path's counter access. An append, and a consume under internal
// option 91, is one counter atomic of the wave (268 append, 269 consume
// with the subtract), its amount the immediate 1, each lane's slot the old
// value the late stage ranks; a consume otherwise is the lane's atomic
// subtract of 1 (8), its slot the old value less 1. The access goes
// through the view's descriptor and writes the views' memory state.
#include "IRTranslator.h"

#include "frontend/ComponentMasks.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "ilexpand/BufferAccess.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInstHsaMem.h"

namespace sc {

namespace {

constexpr int32_t kIrUavAtomic = 803;
constexpr int32_t kFlagWord = 11;
constexpr uint32_t kSubOperationShift = 22;
constexpr uint32_t kRoundShift = 26;
constexpr uint32_t kRoundCounter = 4;
constexpr uint32_t kAtomicAdd = 3;
constexpr uint32_t kMachineAppend = 268, kMachineConsume = 269, kMachineAtomic = 8;
constexpr uint32_t kMachineMove = 824;
constexpr uint32_t kOptionWaveConsume = 91;
constexpr uint32_t kDescriptorKindUav = 2;
constexpr uint32_t kBufferDescriptorBytes = 16;
constexpr uint32_t kKindUavMemory = 21;

} // namespace

bool IRTranslator::IsAppendCounter(const IRInst* inst) {
    return inst->Opcode() == kIrUavAtomic && ((inst->KindData(kFlagWord) >> kRoundShift) & 7u) == kRoundCounter;
}

void IRTranslator::EmitAppendCounter(IRInst* inst) {
    const int32_t opcode = inst->Opcode();
    // Any declared view has its counter (the expansion refused others).
    const uint32_t slot = ViewSlotOf(inst, 0);
    VRegInfo* amount = SourceValue(inst, 1);
    VRegInfo* address = SourceValue(inst, 2);
    IRInst* projection = nullptr;
    for (auto* at = static_cast<IRInst*>(inst->next); at && at->GetBlock() == inst->GetBlock() && !projection;
         at = static_cast<IRInst*>(at->next))
        if (at->IsLinked() && at->Opcode() == IrProjection && at->GetOperandDef(1) == inst) projection = at;
    if (!amount || !address || !projection) Unsupported(opcode);
    MarkHandled();
    const bool appending = ((inst->KindData(kFlagWord) >> kSubOperationShift) & 0xFu) == kAtomicAdd;
    const bool perWave = appending || Compiler()->TestOption(kOptionWaveConsume);
    SCOperand* descriptor = DescriptorRead(kDescriptorKindUav, slot, kBufferDescriptorBytes, opcode);
    const uint32_t machineOpcode = perWave ? (appending ? kMachineAppend : kMachineConsume) : kMachineAtomic;
    SCInstMemBuf* access =
        NewAddressedAccess(Machine(), machineOpcode, 1, false, address, ComponentMasks::Replicate(0), descriptor, 3);
    access->atomicOp = (inst->KindData(kFlagWord) >> kSubOperationShift) & 0xFu;
    access->glc = 1;
    if (perWave) {
        access->SetSrcImmed(2, 1);
    } else {
        // The lane's own amount, in a register the old value does not
        // overwrite.
        VRegInfo* data = NewMachineTemp();
        AluSource one;
        one.value = amount;
        one.swizzle = ComponentMasks::Replicate(0);
        EmitAlu(kMachineMove, opcode, data, ComponentMasks::OneComponentMask(0), &one, 1, false);
        access->SetSrcValue(2, data);
    }
    UavMemory();
    VRegInfo* old = NewMachineTemp();
    access->SetDstValue(0, old);
    *access->GetDstRegNumRef(0) = static_cast<int32_t>(IRInst::kWriteAll);
    access->SetDst(1, kKindUavMemory, 0, 4);
    CurrentBlock()->Append(access);
    Machine()->MachineCFG()->FindOrAddInstById(access);
    if (perWave) {
        RecordValue(projection, old);
        return;
    }
    // Lane by lane the counter moved down past the lane's slot.
    VRegInfo* slotValue = NewMachineTemp();
    AluSource difference[2];
    difference[0].value = old;
    difference[0].swizzle = ComponentMasks::Replicate(0);
    difference[1].immediate = true;
    difference[1].bits = 1;
    EmitMapped(IrSubInt, slotValue, ComponentMasks::OneComponentMask(0), difference, 2);
    RecordValue(projection, slotValue);
}

} // namespace sc
