// Encoder of the pixel stage's parameter reads: the interpolation steps and
// the flat parameter load, in their one-word form where the instruction
// allows it and in the three-operand form otherwise.
#include "SCAssembler.h"
#include "SCEmitter.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"
#include "SCRegisterCodes.h"
#include "session/ShaderOutput.h"

namespace sc {

namespace {

constexpr uint32_t kOpParameterLoad = 720;
constexpr uint32_t kOpInterpFirst16 = 721;
constexpr uint32_t kOpInterpFirst = 723;
constexpr uint32_t kOpInterpSecond = 725;
constexpr uint32_t kVectorRegisterBase = 256;

bool HasOneWordForm(uint32_t opcode) {
    return opcode == kOpParameterLoad || opcode == kOpInterpFirst || opcode == kOpInterpSecond;
}

// Bit 1 of a source's byte offset: which half of the register it reads.
uint32_t HighHalfBit(const SCInst& inst, uint32_t i) {
    return i < inst.SrcSlotCount() ? (inst.SrcSubLoc(i) >> 1) & 1u : 0u;
}

} // namespace

void SCAssembler::VisitVectorInterp(SCInstVectorInterp& inst) {
    const uint32_t op = inst.opcode;
    const SCOperand* parameter = inst.SrcSlotCount() > 0 ? inst.GetSrcOperand(0) : nullptr;
    if (parameter == nullptr) {
        SetEncodeFailed();
        return;
    }
    const auto n = static_cast<uint32_t>(parameter->number);
    const bool packedNumbering = op == kOpParameterLoad && inst.interpFlag != 0;
    const uint32_t attribute = packedNumbering ? (n >> 3) & 31u : (n >> 2) & 63u;
    const uint32_t channel = n & 3u;
    const uint32_t highFlag = (inst.flags >> 28) & 1u;

    uint32_t coordinate = 0; // The one-word form's source field.
    uint32_t src1 = 0, src2 = 0, opSel = 0;
    bool longForm = true;
    if (op == kOpParameterLoad) {
        // The selector (P0, P10, P20) is the immediate among the sources.
        const uint32_t at = inst.SrcSlotCount() > 2 && inst.GetSrcKind(2) == OPERAND_IMMEDIATE ? 2u : 1u;
        if (inst.GetSrcKind(at) != OPERAND_IMMEDIATE) {
            SetEncodeFailed();
            return;
        }
        coordinate = static_cast<uint32_t>(inst.GetSrcOperand(at)->payload);
        src1 = coordinate;
        longForm = inst.Clamp() || inst.omod != 0;
    } else if (op == kOpInterpFirst || op == kOpInterpSecond) {
        coordinate = VectorRegisterField(inst, 1);
        src1 = kVectorRegisterBase + coordinate;
        // The second step adds to the first step's result in place: the two
        // must share the register, or the sum would land elsewhere.
        if (op == kOpInterpSecond) {
            const SCOperand* tied = inst.SrcSlotCount() > 3 ? inst.GetSrcOperand(3) : nullptr;
            const SCOperand* dst = inst.GetDst(0);
            if (tied == nullptr || dst == nullptr || tied->kind != OPERAND_VECTOR_REG ||
                dst->kind != OPERAND_VECTOR_REG ||
                static_cast<uint32_t>(tied->number) + inst.SrcSubLoc(3) / 4u != static_cast<uint32_t>(dst->number)) {
                SetEncodeFailed();
                return;
            }
        }
        longForm = ((inst.absMask | inst.negMask) & 2u) != 0 || inst.Clamp() || inst.omod != 0;
    } else if (op == kOpInterpFirst16) {
        src1 = VectorSrcCode(inst, 1);
        src2 = kVectorRegisterBase;
        opSel = highFlag << 3 | HighHalfBit(inst, 1);
    } else {
        src1 = VectorSrcCode(inst, 1);
        src2 = VectorSrcCode(inst, 2);
        opSel = HighHalfBit(inst, 1) | HighHalfBit(inst, 2) << 2 | highFlag << 3;
    }

    const uint32_t hw = Hw(op);
    if (!longForm) {
        emitter->EncodeVINTRP(hw, VectorDstCode(inst, 0), coordinate, attribute, channel);
    } else {
        const uint32_t opcode = HasOneWordForm(op) ? emitter->GetInterpVOP3Opcode(hw) : hw;
        // Generations without a three-operand form of the step cannot take its modifiers.
        if (opcode == 0) {
            SetEncodeFailed();
            return;
        }
        const uint32_t src0 = (inst.interpHigh != 0 ? kVectorRegisterBase : 0u) + (channel << 6) + attribute;
        emitter->EncodeVOP3(opcode, VectorDstCode(inst, 0), src0, src1, src2, inst.Clamp() ? 1 : 0, inst.absMask & 2u,
                            inst.negMask & 2u, OutputModifierField(inst.omod), opSel);
    }
    if (op == kOpParameterLoad)
        if (ShaderStats* stats = emitter->Statistics()) {
            ++stats->uNumVMovInst;
            ++stats->uNumMovInst;
        }
}

} // namespace sc
