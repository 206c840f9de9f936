// Buffer accesses in a format (typed, or the descriptor's). The address register is read only when the
// instruction indexes, offsets or addresses by it; the resource is a
// four-dword descriptor in scalar registers starting on a multiple of four.
// The data and number formats come from the emitter: an instruction that
// names none takes the float format of its component count. An immediate
// offset beyond the 12-bit field fails the stage rather than wrapping.
#include "SCAssembler.h"
#include "SCBlockHazards.h"
#include "SCDataHazard.h"
#include "SCEmitter.h"
#include "SCInstHsaMem.h"
#include "SCOperand.h"
#include "SCShaderInfo.h"

namespace sc {

namespace {

constexpr uint32_t kBufferOffsetLimit = 4095;
constexpr uint32_t kOpBufferCompareExchange = 0;
constexpr uint32_t kOpBufferSignedMinMax = 6;
constexpr uint32_t kOpBufferAtomic = 8;
// The 64-bit form of each is the opcode after it.
constexpr uint32_t kOpBufferCompareExchange64 = 1;
constexpr uint32_t kOpBufferSignedMinMax64 = 7;
constexpr uint32_t kOpBufferAtomic64 = 9;

} // namespace

uint32_t SCAssembler::BufferAddressField(const SCInstMemBuf& inst) {
    if (inst.offen == 0 && inst.idxen == 0 && inst.addr64 == 0) return 0;
    return VectorRegisterField(inst, 0);
}

uint32_t SCAssembler::BufferOffsetField(const SCInstMemBuf& inst) {
    if (inst.offset > kBufferOffsetLimit) SetEncodeFailed();
    return inst.offset & kBufferOffsetLimit;
}

uint32_t SCAssembler::BufferResourceField(const SCInst& inst, uint32_t i) {
    const SCOperand* op = inst.SrcSlotCount() > i ? const_cast<SCInst&>(inst).GetSrcOperand(i) : nullptr;
    const uint32_t number = op != nullptr ? static_cast<uint32_t>(op->number) + inst.SrcSubLoc(i) / 4u : 0;
    if (op == nullptr || op->kind != OPERAND_SCALAR_REG || (number & 3u) != 0) {
        SetEncodeFailed();
        return 0;
    }
    return number / 4u;
}

void SCAssembler::VisitTbufLoad(SCInstTbufLoad& inst) {
    const bool skip = BeginResourceSkip(inst);
    emitter->EncodeMTBUF(Hw(inst.opcode), 1, inst.glc, inst.slc,
                         emitter->GetBufferDataFormat(inst.dataFormat, inst.opcode),
                         emitter->GetBufferNumberFormat(inst.numberFormat), inst.offen, inst.idxen,
                         BufferAddressField(inst), SrcCode(inst, 1, 0), BufferOffsetField(inst), VectorDstCode(inst, 0),
                         BufferResourceField(inst, 2), inst.addr64);
    if (ShaderStats* stats = emitter->Statistics()) ++stats->uNumGlobalLoads;
    EndResourceSkip(skip);
}

void SCAssembler::VisitUbufLoad(SCInstUbufLoad& inst) {
    const bool skip = BeginResourceSkip(inst);
    emitter->EncodeMUBUF(Hw(inst.opcode), 1, inst.glc, inst.slc, inst.offen, inst.idxen, BufferAddressField(inst),
                         SrcCode(inst, 1, 0), BufferOffsetField(inst), VectorDstCode(inst, 0),
                         BufferResourceField(inst, 2), inst.addr64, inst.tfe, 0);
    if (ShaderStats* stats = emitter->Statistics()) ++stats->uNumGlobalLoads;
    EndResourceSkip(skip);
}

void SCAssembler::VisitTbufStore(SCInstTbufStore& inst) {
    const bool skip = BeginResourceSkip(inst);
    emitter->EncodeMTBUF(Hw(inst.opcode), 0, inst.glc, inst.slc,
                         emitter->GetBufferDataFormat(inst.dataFormat, inst.opcode),
                         emitter->GetBufferNumberFormat(inst.numberFormat), inst.offen, inst.idxen,
                         BufferAddressField(inst), SrcCode(inst, 1, 0), BufferOffsetField(inst),
                         VectorRegisterField(inst, 2), BufferResourceField(inst, 3), inst.addr64);
    // Data wider than two dwords is read after the instruction issued.
    if (inst.GetSrcSize(2, *compiler) > 8 && inst.GetSrcKind(2) == OPERAND_VECTOR_REG && inst.SrcSlotSize(2) > 8 &&
        currentBlock != nullptr)
        Hazards(currentBlock).storeDataHazard->NoteWrite(inst.GetSrcOperand(2));
    if (ShaderStats* stats = emitter->Statistics()) ++stats->uNumGlobalStores;
    EndResourceSkip(skip);
}

void SCAssembler::VisitUbufStore(SCInstUbufStore& inst) {
    const bool skip = BeginResourceSkip(inst);
    emitter->EncodeMUBUF(Hw(inst.opcode), 0, inst.glc, inst.slc, inst.offen, inst.idxen, BufferAddressField(inst),
                         SrcCode(inst, 1, 0), BufferOffsetField(inst), VectorRegisterField(inst, 2),
                         BufferResourceField(inst, 3), inst.addr64, 0, 0);
    if (ShaderStats* stats = emitter->Statistics()) ++stats->uNumGlobalStores;
    EndResourceSkip(skip);
}

// The compare-exchange has an opcode of its own; the general and the signed
// minimum/maximum forms become the instruction of their sub-operation. The
// form that returns the old value writes it over the data (glc), which the
// allocator gave one register. The 64-bit forms take pairs.
void SCAssembler::VisitUbufAtomic(SCInstUbufAtomic& inst) {
    const bool wide = inst.opcode == kOpBufferCompareExchange64 || inst.opcode == kOpBufferSignedMinMax64 ||
                      inst.opcode == kOpBufferAtomic64;
    const uint32_t form = wide ? inst.opcode - 1 : inst.opcode;
    int hw = 0;
    if (form == kOpBufferCompareExchange)
        hw = emitter->GetHwOpcode(static_cast<int32_t>(inst.opcode));
    else if (form == kOpBufferAtomic || form == kOpBufferSignedMinMax)
        hw =
            static_cast<int>(emitter->GetBufferAtomicOpcode(inst.atomicOp, form == kOpBufferSignedMinMax, false, wide));
    const bool returns = inst.GetDstCount() > 1;
    if (hw <= 0) {
        SetEncodeFailed();
        return;
    }
    if (returns && VectorDstCode(inst, 0) != VectorRegisterField(inst, 2)) SetEncodeFailed();
    const bool skip = BeginResourceSkip(inst);
    emitter->EncodeMUBUF(static_cast<uint32_t>(hw), 0, returns ? 1 : inst.glc, inst.slc, inst.offen, inst.idxen,
                         BufferAddressField(inst), SrcCode(inst, 1, 0), BufferOffsetField(inst),
                         VectorRegisterField(inst, 2), BufferResourceField(inst, 3), inst.addr64, 0, 0);
    if (ShaderStats* stats = emitter->Statistics()) ++stats->uNumGlobalAtomicOper;
    EndResourceSkip(skip);
}

} // namespace sc
