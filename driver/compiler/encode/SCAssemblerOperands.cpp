// Operand codes shared by the per-class encoders: every source field takes
// the hardware's source code of its operand, immediates an inline constant or
// the pending literal. An operand without a code fails the encoding and is
// written as 0, so word counts and branch distances stay exact.
#include "SCAssembler.h"
#include "SCRegisterCodes.h"

#include "SCEmitter.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

// 1/(2 pi) as a single, an inline constant from the fourth family on.
constexpr uint32_t kInvTwoPi = 0x3e22f983u;

} // namespace

// Asks the target for an inline code first, where 255 means there is none, and claims the literal
// only as a last resort. When that lookup misses 0x3e22f983 on the fourth family or later, the
// code is 248 and the literal stays free.
uint32_t SCAssembler::Literal32Code(uint32_t value) {
    int code = target->InlineConstantCode32(value);
    if (code == 255 && value == kInvTwoPi && target->Family() >= 4) code = 248;
    if (code != 255) return static_cast<uint32_t>(code);
    emitter->SetLiteral(value);
    return kLiteralCode;
}

// The slot's size in bytes picks the form: sizes 4 and 2 use just the low bits of the payload,
// while 8 looks at the whole of it. When kLiteralCode comes back, the emitter has already been
// given the literal's value.
uint32_t SCAssembler::ImmediateCode(const SCOperand& op, uint32_t bytes) {
    switch (bytes) {
    case 4: return Literal32Code(static_cast<uint32_t>(op.payload));
    case 2: {
        const auto value = static_cast<uint16_t>(op.payload);
        // 16-bit inline constants exist from the fourth family on.
        const int code = target->Family() >= 4 ? target->InlineConstantCode16(value) : 255;
        if (code != 255) return static_cast<uint32_t>(code);
        // The value is unsigned, so the upper half of the literal is zero: a payload of 0xFFFF8000
        // is set as 0x8000.
        emitter->SetLiteral(value);
        return kLiteralCode;
    }
    // Without an inline code, 0xFFFFFFFF still goes out as a literal, but 0x100000000 needs a 33rd
    // bit and fails the encoding.
    case 8: {
        const int code = target->InlineConstantCode64(op.payload);
        if (code != 255) return static_cast<uint32_t>(code);
        // A wider constant only fits when the literal alone carries it.
        if (op.payload <= 0xFFFFFFFFull) {
            emitter->SetLiteral(static_cast<uint32_t>(op.payload));
            return kLiteralCode;
        }
        SetEncodeFailed();
        return 0;
    }
    default: SetEncodeFailed(); return kVccCode;
    }
}

// The sub-location is in bytes and dwordOffset in registers: scalar register 10 with sub-location
// 4 and offset 1 gives 10 + 1 + 1 = 12. An immediate may set the emitter's literal, so the call is
// more than a lookup.
uint32_t SCAssembler::SrcCode(const SCInst& inst, uint32_t i, uint32_t dwordOffset) {
    const SCOperand* op = const_cast<SCInst&>(inst).GetSrcOperand(i);
    if (op == nullptr) {
        SetEncodeFailed();
        return 0;
    }
    const uint32_t byteDwords = inst.SrcSubLoc(i) / 4u;
    switch (op->kind) {
    case OPERAND_SCALAR_REG: return (static_cast<uint32_t>(op->number) + byteDwords + dwordOffset) & 255u;
    case OPERAND_M0: return kM0Code;
    case OPERAND_EXEC: return (kExecCode + byteDwords) & 255u;
    case OPERAND_VCC: return kVccCode;
    case OPERAND_SCC: return kSccCode;
    case OPERAND_FLAT_SCRATCH:
        return byteDwords == 0 ? emitter->GetFlatScratchLoCode() : emitter->GetFlatScratchHiCode();
    case OPERAND_IMMEDIATE: return ImmediateCode(*op, inst.SrcSlotSize(i));
    case OPERAND_EXITING_WAVE_ID: return target->Family() == 7 ? 239u : 0u;
    case OPERAND_SHARED_BASE:
    case OPERAND_SHARED_LIMIT:
    case OPERAND_PRIVATE_BASE:
    // The code is 235 plus the kind's distance from OPERAND_SHARED_BASE, so reordering these kinds
    // in their enum would change what is encoded.
    case OPERAND_PRIVATE_LIMIT: return target->Family() == 7 ? 235u + (op->kind - OPERAND_SHARED_BASE) : 0u;
    default: SetEncodeFailed(); return 0;
    }
}

// Vector registers start at 256 in this field, so register 5 at byte 4 is 256 + 5 + 1 = 262. Other
// operands, a null one included, go through SrcCode.
uint32_t SCAssembler::VectorSrcCode(const SCInst& inst, uint32_t i) {
    const SCOperand* op = const_cast<SCInst&>(inst).GetSrcOperand(i);
    if (op != nullptr && op->kind == OPERAND_VECTOR_REG)
        return 256u + static_cast<uint32_t>(op->number) + inst.SrcSubLoc(i) / 4u;
    return SrcCode(inst, i, 0);
}

// For fields that can name nothing but a vector register: the number goes in without the 256, so a
// scalar or constant has to fail here or it would be read as a vector register.
uint32_t SCAssembler::VectorRegisterField(const SCInst& inst, uint32_t i) {
    const SCOperand* op = const_cast<SCInst&>(inst).GetSrcOperand(i);
    if (op == nullptr || op->kind != OPERAND_VECTOR_REG) {
        SetEncodeFailed();
        return 0;
    }
    return static_cast<uint32_t>(op->number) + inst.SrcSubLoc(i) / 4u;
}

uint32_t SCAssembler::VectorDstCode(const SCInst& inst, uint32_t i) {
    const SCOperand* op = inst.GetDst(i);
    if (op != nullptr && op->kind == OPERAND_VECTOR_REG) return static_cast<uint32_t>(op->number);
    // For these three opcodes the vector destination field holds a scalar register's number;
    // elsewhere a scalar destination fails.
    if (op != nullptr && op->kind == OPERAND_SCALAR_REG &&
        (inst.opcode == 313 || inst.opcode == 326 || inst.opcode == 922))
        return static_cast<uint32_t>(op->number);
    SetEncodeFailed();
    return 0;
}

// A null destination is treated as OPERAND_NONE and so reaches the failing default.
uint32_t SCAssembler::ScalarDstCode(const SCInst& inst, uint32_t i, uint32_t dwordOffset) {
    const SCOperand* op = inst.GetDst(i);
    switch (op != nullptr ? op->kind : OPERAND_NONE) {
    case OPERAND_SCALAR_REG: return static_cast<uint32_t>(op->number) + dwordOffset;
    case OPERAND_M0: return kM0Code;
    case OPERAND_EXEC: return kExecCode;
    case OPERAND_VCC: return kVccCode;
    case OPERAND_FLAT_SCRATCH:
        return dwordOffset == 0 ? emitter->GetFlatScratchLoCode() : emitter->GetFlatScratchHiCode();
    default: SetEncodeFailed(); return 0;
    }
}

// The index is checked against the count before GetDst is called. A missing destination means VCC,
// and EXEC is accepted for opcodes 585 to 596 alone.
uint32_t SCAssembler::LaneMaskDstCode(const SCInst& inst, uint32_t i) {
    const SCOperand* op = i < inst.GetDstCount() ? inst.GetDst(i) : nullptr;
    if (op == nullptr || op->kind == OPERAND_VCC) return kVccCode;
    if (op->kind == OPERAND_SCALAR_REG) return static_cast<uint32_t>(op->number);
    if (op->kind == OPERAND_EXEC && inst.opcode >= 585 && inst.opcode <= 596) return kExecCode;
    SetEncodeFailed();
    return 0;
}

// WriteNop takes the number of wait states less one, so 1 becomes WriteNop(0); the test keeps 0
// from wrapping round to 0xFFFFFFFF.
void SCAssembler::EmitWaitStates(uint32_t n) {
    if (n > 0) WriteNop(n - 1);
}

} // namespace sc
