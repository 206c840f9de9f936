// The early stage's buffer visit. A scratch access indexed per lane reaches
// each lane's own slots because the hardware adds the lane's index within
// the wave to the index; the newest generation does not, so the index is
// the sum of the two before the access:
//
//   buffer(index, ...) scratch  ->  l = lane index
//                                   i = index + l
//                                   buffer(i, ...)
//
// A 16-bit-data access the target can name but not encode becomes its
// 32-bit-data form where the compile allows the fallback (the second flag
// of the stage's compile parameters); where it does not, the compile ends
// with 33, so that the caller may retry without 16-bit data. An access the
// IR marks for it becomes a flat or global one at a 64-bit address.
#include "SCExpanderEarly.h"

#include "MachineSession.h"
#include "SCInstBuilders.h"
#include "SCInstHsaMem.h"
#include "SCShaderInfo.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kLaneIndex = 304, kAdd = 545;
constexpr int32_t kErrorD16Fallback = 33;

} // namespace

void SCExpanderEarly::VisitMemBuf(SCInstMemBuf& inst) {
    if (inst.scratchAccess != 0 && inst.idxen != 0 && !target->BufferLaneIndexInHardware())
        AddLaneIndexToScratchIndex(inst);
    const uint32_t wide = D16WideOpcode(inst.opcode);
    if (wide != 0 && target->IsOpcodeSupported(inst.opcode) && !target->IsOpcodeNative(inst.opcode, false))
        ExpandD16Fallback(&inst, wide);
    if (inst.convertToAddressForm == 0) return;
    const uint32_t form = target->GetAddressFormOpcode(inst.opcode);
    if (form == SCTargetInfo::kNoAddressForm) return;
    // A typed access keeps its buffer form unless it names no format.
    if (inst.IsTypedBuffer()) {
        const auto& typed = static_cast<const SCInstTbuf&>(inst);
        if (typed.dataFormat != 0 || typed.numberFormat != 0) return;
    }
    changed |= ExpandBufferToAddressForm(&inst, form);
}

void SCExpanderEarly::ExpandD16Fallback(SCInst* inst, uint32_t opcode) {
    const SCShaderInfo* info = compiler->ShaderInfo();
    if (!info || !info->halfDataFallback) compiler->Fail(kErrorD16Fallback, -1);
    changed |= ExpandD16Form(inst, opcode);
}

// The rewrite keeps the access in place and only moves work into code, so
// it does not count as a change of the graph's meaning.
void SCExpanderEarly::AddLaneIndexToScratchIndex(SCInstMemBuf& inst) {
    SCInst* lane = NewVectorInst(kLaneIndex);
    SCInst* sum = BuildVectorOp2SrcInst(*compiler, kAdd, 1, SCSrcRef{0, &inst}, lane);
    InsertBefore(&inst, lane);
    InsertBefore(&inst, sum);
    inst.SetSrcOperand(0, sum->GetDst(0));
    inst.scratchAccess = 0;
}

} // namespace sc
