// The late stage's two-source vector visit: 64-bit integer add, subtract and
// multiply become dword sequences, 16-bit multiplies become multiply-adds of
// 0, and shifts the target has only in count-first form swap their sources.
//
//   t2 = op559 t0, #0x3    =>   t2 = op556 #0x3, t0     (559 not encodable)
#include "IRContext.h"
#include "SCExpanderLate.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

struct SlotState {
    SCOperand* operand;
    uint16_t size;
    uint16_t subLoc;
    int extend;
    bool negate;
    bool absolute;
};

SlotState ReadSlot(const SCInst* inst, uint32_t n) {
    const SCInstVectorAlu* alu = inst->AsVectorAlu();
    return {inst->GetSrcOperand(n),
            inst->SrcSlotSize(n),
            inst->SrcSubLoc(n),
            inst->GetSrcExtend(n),
            alu != nullptr && (alu->negMask >> n & 1u) != 0,
            alu != nullptr && (alu->absMask >> n & 1u) != 0};
}

void SetModifierBit(uint8_t& mask, uint32_t n, bool on) {
    mask = static_cast<uint8_t>(on ? (mask | (1u << n)) : (mask & ~(1u << n)));
}

void WriteSlot(MachineSession& c, SCInst* inst, uint32_t n, const SlotState& s) {
    inst->SetSrcOperandSub(n, s.operand, s.subLoc, s.size, c, s.extend);
    inst->SetSrcExtend(n, s.extend);
    if (SCInstVectorAlu* alu = inst->AsVectorAlu()) {
        SetModifierBit(alu->negMask, n, s.negate);
        SetModifierBit(alu->absMask, n, s.absolute);
    }
}

} // namespace

void SCExpanderLate::VisitVectorOp2(SCInstVectorOp2& inst) {
    const auto swapUnlessNative = [&](uint32_t reversed) {
        if (!target->IsOpcodeNative(inst.opcode, false)) changed |= SwapToReversedOpcode(&inst, reversed);
    };
    switch (inst.opcode) {
    case 538:
    case 960: changed |= ExpandAddSub64(&inst); break;
    case 559: swapUnlessNative(556); break;
    case 741: swapUnlessNative(737); break;
    case 748: swapUnlessNative(745); break;
    case 838: changed |= ExpandMul16ToMad(&inst, 760); break;
    case 845: changed |= ExpandMul16ToMad(&inst, 772); break;
    case 847: changed |= ExpandMul64(&inst); break;
    case 839:
    case 846: changed |= ExpandUnclampableMul24(&inst, true); break;
    // No generation divides 64-bit integers: these are always expanded.
    case 671: changed |= ExpandSDiv64(&inst); break;
    case 680: changed |= ExpandUDiv64(&inst); break;
    case 816: changed |= ExpandSRem64(&inst); break;
    case 819: changed |= ExpandURem64(&inst); break;
    // Double division comes with its sequence; until then it stays for the
    // encoder to refuse.
    default: break;
    }
}

bool SCExpanderLate::ExpandMul16ToMad(SCInst* inst, uint32_t newOpcode) {
    SCInst* mad = SCInst::Create(*compiler, newOpcode);
    mad->SetDstOperand(0, inst->GetDst(0));
    CopySrcWithModifiers(mad, 0, inst, 0);
    CopySrcWithModifiers(mad, 1, inst, 1);
    mad->SetSrcImmed(2, 0);
    if (SCInstVectorAlu* to = mad->AsVectorAlu())
        if (const SCInstVectorAlu* from = inst->AsVectorAlu()) to->outputControl = from->outputControl;
    InsertBefore(inst, mad);
    TransferDebugEntries(inst, mad);
    FinishReplacement(inst, mad);
    return true;
}

bool SCExpanderLate::SwapToReversedOpcode(SCInst* inst, uint32_t newOpcode) {
    const SlotState first = ReadSlot(inst, 0);
    const SlotState second = ReadSlot(inst, 1);
    inst->opcode = newOpcode;
    if (first.operand != nullptr && first.operand->IsImmediate()) {
        // The immediate keeps its width and slot 1 its modifier bits.
        const uint64_t value = first.operand->payload;
        WriteSlot(*compiler, inst, 0, second);
        inst->SetSrcExtend(1, 0);
        if (first.size == 8)
            inst->SetSrcImmed64(1, value);
        else
            inst->SetSrcImmed(1, static_cast<uint32_t>(value));
        return true;
    }
    WriteSlot(*compiler, inst, 0, second);
    WriteSlot(*compiler, inst, 1, first);
    return true;
}

} // namespace sc
