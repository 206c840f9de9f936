// The second word of the data-parallel (DPP) form: which lane each lane
// reads source 0 from, which banks and rows write, and what lanes without a
// source read.
#include "SCAssembler.h"
#include "SCEmitterFields.h"
#include "SCInstVectorAlu.h"
#include "SCLostramEmitter.h"
#include "SCOperand.h"

namespace sc {

namespace {

constexpr uint32_t kDppCode = 250;

uint32_t ImmediateOf(const SCInst& inst, uint32_t slot) {
    const SCOperand* op = slot < inst.SrcSlotCount() ? inst.GetSrcOperand(slot) : nullptr;
    return op != nullptr && op->kind == OPERAND_IMMEDIATE ? static_cast<uint32_t>(op->payload) : 0;
}

} // namespace

uint32_t SCLostramEmitter::GetDppControl(const SCInstVectorAluDPP& inst) {
    const uint32_t n = ImmediateOf(inst, 3);
    const uint32_t direction = inst.dppDirection;
    switch (inst.dppPattern) {
    case 0: return n & 0xFFu; // quad permute
    case 1: { // the whole wave by one lane
        static const uint32_t kWave[] = {304, 312, 308, 316};
        return direction < 4 ? kWave[direction] : 0;
    }
    case 2: // within rows by n lanes
        switch (direction) {
        case 0: return 256 + (n & 0xFu);
        case 1: return 272 + (n & 0xFu);
        case 2: return 304 - (n & 0xFu); // rotate left by n: right by 16 - n
        case 3: return 288 + (n & 0xFu);
        default: return 0;
        }
    case 3: return 320; // row mirror
    case 4: return 321; // row half mirror
    case 5: return 322; // row broadcast 15
    case 6: return 323; // row broadcast 31
    default:
        if (Assembler() != nullptr) Assembler()->SetEncodeFailed();
        return 0;
    }
}

uint32_t SCLostramEmitter::EncodeDPP(const SCInstVectorAluDPP& inst) {
    uint32_t word = 0;
    const SCOperand* s0 = inst.SrcSlotCount() > 0 ? inst.GetSrcOperand(0) : nullptr;
    if (s0 != nullptr && s0->kind == OPERAND_VECTOR_REG)
        word |= Field(static_cast<uint32_t>(s0->number) + inst.SrcSubLoc(0) / 4, 8);
    else if (Assembler() != nullptr)
        Assembler()->SetEncodeFailed();
    word |= Field(GetDppControl(inst), 9) << 8;
    if (inst.dppBoundKeep == 0) word |= 1u << 19;
    if (inst.negMask & 1u) word |= 1u << 20;
    if (inst.absMask & 1u) word |= 1u << 21;
    if (inst.opcode == 551 || inst.opcode == 552) {
        if (inst.negMask & 0x20u) word |= 1u << 22;
        if (inst.absMask & 0x20u) word |= 1u << 23;
    }
    word |= (ImmediateOf(inst, 1) & 0xFu) << 24;
    word |= (ImmediateOf(inst, 2) & 0xFu) << 28;
    SetLiteral(word);
    return kDppCode;
}

} // namespace sc
