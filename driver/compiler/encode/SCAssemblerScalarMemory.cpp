// Scalar-memory encoders: the base register pair or quad, and the offset in
// the form the generation can hold (register, M0, immediate, or a literal
// dword offset when the immediate does not fit).
#include "IRContext.h"
#include "SCAssembler.h"
#include "SCEmitter.h"
#include "SCInstScalarMem.h"
#include "SCOperand.h"
#include "SCRegisterCodes.h"
#include "SCShaderInfo.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

// The soffset field's "no register" on the generation that has one.
constexpr uint32_t kNoOffsetRegister = 128;
constexpr uint32_t kOpLoadFromAddress = 426;

} // namespace

bool SCAssembler::ScalarOffsetFits(int64_t value) const {
    switch (target->Family()) {
    case 1:
    case 2:
    case 3: return value >= 0 && value <= 1023 && (value & 3) == 0;
    case 7: return value >= -0x100000 && value <= 0xfffff;
    default: return value >= 0 && value < 0x100000;
    }
}

void SCAssembler::EncodeScalarMemory(SCInstScalarMem& inst, uint32_t opcode, bool load, uint32_t data, uint32_t glc) {
    const SCOperand* base = inst.SrcSlotCount() > 0 ? inst.GetSrcOperand(0) : nullptr;
    uint32_t baseField = 0;
    if (base == nullptr || base->kind != OPERAND_SCALAR_REG || (base->number & 1) != 0)
        SetEncodeFailed();
    else
        baseField = static_cast<uint32_t>(base->number) / 2;
    const uint32_t soffset =
        inst.SrcSlotCount() > 2 && inst.GetSrcOperand(2) != nullptr ? SrcCode(inst, 2, 0) : kNoOffsetRegister;
    const SCOperand* offset = inst.SrcSlotCount() > 1 ? inst.GetSrcOperand(1) : nullptr;
    const uint32_t loadFlag = load ? 1 : 0;
    switch (offset != nullptr ? offset->kind : OPERAND_NONE) {
    case OPERAND_SCALAR_REG:
        emitter->EncodeScalarMemReg(opcode, loadFlag, data, soffset, baseField,
                                    static_cast<uint32_t>(offset->number) + inst.SrcSubLoc(1) / 4u, glc);
        return;
    case OPERAND_M0: emitter->EncodeScalarMemReg(opcode, loadFlag, data, soffset, baseField, kM0Code, glc); return;
    case OPERAND_IMMEDIATE: {
        const auto value = static_cast<int32_t>(offset->payload);
        if (ScalarOffsetFits(value)) {
            emitter->EncodeScalarMemImm(opcode, loadFlag, data, soffset, baseField, static_cast<uint32_t>(value), glc);
        } else {
            emitter->SetLiteral(static_cast<uint32_t>(value / 4));
            emitter->EncodeScalarMemReg(opcode, loadFlag, data, soffset, baseField, kLiteralCode, glc);
        }
        return;
    }
    default: SetEncodeFailed(); return;
    }
}

// The scalar-register data of a store or atomic: source 3.
uint32_t SCAssembler::ScalarDataCode(const SCInst& inst) {
    const SCOperand* op = inst.SrcSlotCount() > 3 ? inst.GetSrcOperand(3) : nullptr;
    if (op == nullptr || op->kind != OPERAND_SCALAR_REG) {
        SetEncodeFailed();
        return 0;
    }
    return (static_cast<uint32_t>(op->number) + inst.SrcSubLoc(3) / 4u) & 0x7Fu;
}

void SCAssembler::VisitScalarMemLoad(SCInstScalarMemLoad& inst) {
    const SCOperand* dst = inst.GetDstCount() > 0 ? inst.GetDst(0) : nullptr;
    const uint32_t bytes = dst != nullptr ? dst->size : 0;
    const uint32_t opcode = emitter->GetScalarLoadOpcode(inst.opcode, bytes);
    // Zero is the one-dword load from an address; for anything else it means
    // the generation has no load of that width.
    if (opcode == 0 && !(inst.opcode == kOpLoadFromAddress && bytes == 4)) SetEncodeFailed();
    EncodeScalarMemory(inst, opcode, true, ScalarDstCode(inst, 0, 0), inst.glc);
    if (ShaderStats* stats = emitter->Statistics()) ++stats->uNumGlobalLoads;
}

void SCAssembler::VisitScalarMemStore(SCInstScalarMemStore& inst) {
    const uint32_t bytes = inst.SrcSlotCount() > 3 ? inst.SrcSlotSize(3) : 0;
    const uint32_t opcode = emitter->GetScalarStoreOpcode(inst.opcode, bytes);
    // No store of that width: zero would be a load.
    if (opcode == 0) SetEncodeFailed();
    EncodeScalarMemory(inst, opcode, false, ScalarDataCode(inst), inst.glc);
    if (ShaderStats* stats = emitter->Statistics()) ++stats->uNumGlobalStores;
}

int32_t SCAssembler::ScalarAtomicHwOpcode(const SCInst& inst) const {
    const uint32_t op = inst.opcode;
    const uint32_t atomicOp = static_cast<const SCInstScalarMem&>(inst).atomicOp;
    if (atomicOp == 0) return emitter->GetHwOpcode(static_cast<int32_t>(op));
    const uint32_t hw = emitter->GetScalarAtomicOpcode(atomicOp, op == 367 || op == 368, op == 368 || op == 370);
    return hw != 0 ? static_cast<int32_t>(hw) : -1;
}

void SCAssembler::VisitScalarMemAtomic(SCInstScalarMemAtomic& inst) {
    const int32_t hw = ScalarAtomicHwOpcode(inst);
    if (hw < 0) SetEncodeFailed();
    const uint32_t opcode = hw < 0 ? 0 : static_cast<uint32_t>(hw);
    // It returns the old value exactly when it has a scalar destination.
    const bool returns = inst.GetDstCount() > 0 && inst.GetDstKind(0) == OPERAND_SCALAR_REG;
    // The old value comes back in the data registers: a result anywhere
    // else would be read from a register the atomic never wrote.
    if (returns && ScalarDstCode(inst, 0, 0) != ScalarDataCode(inst)) SetEncodeFailed();
    EncodeScalarMemory(inst, opcode, false, ScalarDataCode(inst), returns ? 1 : 0);
    if (ShaderStats* stats = emitter->Statistics()) ++stats->uNumGlobalStores;
}

void SCAssembler::VisitScalarMemOther(SCInstScalarMemOther& inst) {
    emitter->EncodeScalarMemImm(Hw(inst.opcode), 0, 0, static_cast<uint32_t>(target->InlineConstantCode32(0)), 0, 0, 0);
    if (ShaderStats* stats = emitter->Statistics()) ++stats->uNumGlobalStores;
}

} // namespace sc
