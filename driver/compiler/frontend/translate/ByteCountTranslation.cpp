// A typed buffer's size where the descriptor counts bytes: the front end
// divides the count by the element's stride, 12 bytes or a power of two,
// in instructions just after the count's read:
//
//   r   = getbufferinfo (2, 0, 32)     (the count)
//   s   = getbufferinfo (1, 16, 14)    (the stride)
//   q   = udiv r, 12
//   e   = sub s, 12
//   f   = firstbit_low s
//   r'  = ushr r, f
//   r'' = cnde_int e, q, r'
//
// The translation builds the whole division at the count, as the direct
// path builds it (the twelfth through a high product); the other six are
// folded into it and make nothing of their own.
#include "IRTranslator.h"

#include "frontend/Block.h"
#include "frontend/FrontEndSession.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "support/Arena.h"
#include "support/ArenaVector.h"

namespace sc {

namespace {

constexpr int32_t kOpcodeGetBufferInfo = 282;
constexpr int32_t kOpcodeSubInt = 150;
constexpr int32_t kOpcodeFirstBitLow = 175;
constexpr int32_t kOpcodeShiftRight = 194;
constexpr int32_t kOpcodeSelectInt = 202;
constexpr int32_t kOpcodeDivideUnsigned = 667;
constexpr uint32_t kStrideField = (1u << 4) | (16u << 8) | (14u << 16);
constexpr uint32_t kStrideOfTwelve = 12;

} // namespace

IRInst* IRTranslator::ByteCountDivision(IRInst* count) const {
    Block* block = count->GetBlock();
    IRInst* last = block ? block->LastInstruction() : nullptr;
    IRInst* chain[6] = {};
    IRInst* at = count;
    for (IRInst*& next : chain) {
        if (!at || at == last) return nullptr;
        at = static_cast<IRInst*>(at->next);
        next = at;
    }
    IRInst* stride = chain[0];
    IRInst* quotient = chain[1];
    IRInst* apart = chain[2];
    IRInst* lowBit = chain[3];
    IRInst* shifted = chain[4];
    IRInst* select = chain[5];
    // Each source reads x of its definition, unmodified.
    auto reads = [](IRInst* inst, int32_t i, IRInst* def) {
        return inst->OperandCount() >= i && inst->GetOperandDef(i) == def && !inst->SrcHasNegate(i) &&
               !inst->SrcHasAbs(i) && ComponentByte(static_cast<uint64_t>(inst->GetOperand(i)->component), 0) == 0;
    };
    auto twelve = [](IRInst* inst, int32_t i) {
        IRInst* literal = inst->GetOperandDef(i);
        const uint32_t c = ComponentByte(static_cast<uint64_t>(inst->GetOperand(i)->component), 0);
        return literal && literal->Opcode() == IrLoadConst && c < 4 && !inst->SrcHasNegate(i) && !inst->SrcHasAbs(i) &&
               literal->KindData(static_cast<int32_t>(4 + c)) == kStrideOfTwelve;
    };
    if (stride->Opcode() != kOpcodeGetBufferInfo || stride->DescriptorField() != kStrideField ||
        stride->CountField() != count->CountField() || stride->OperandCount() != 0)
        return nullptr;
    if (quotient->Opcode() != kOpcodeDivideUnsigned || quotient->OperandCount() != 2 || !reads(quotient, 1, count) ||
        !twelve(quotient, 2))
        return nullptr;
    if (apart->Opcode() != kOpcodeSubInt || apart->OperandCount() != 2 || !reads(apart, 1, stride) || !twelve(apart, 2))
        return nullptr;
    if (lowBit->Opcode() != kOpcodeFirstBitLow || lowBit->OperandCount() != 1 || !reads(lowBit, 1, stride))
        return nullptr;
    if (shifted->Opcode() != kOpcodeShiftRight || shifted->OperandCount() != 2 || !reads(shifted, 1, count) ||
        !reads(shifted, 2, lowBit))
        return nullptr;
    if (select->Opcode() != kOpcodeSelectInt || select->OperandCount() != 3 || !reads(select, 1, apart) ||
        !reads(select, 2, quotient) || !reads(select, 3, shifted))
        return nullptr;
    for (IRInst* inst : chain)
        if (inst->Flags() & (IRInst::kFlagClamp | IRInst::kFlagExtraLastSource)) return nullptr;
    return select;
}

void IRTranslator::FoldByteCountDivision(IRInst* count) {
    if (!foldedDivisions_) {
        Arena* arena = Compiler()->EnsureArena(CompileSession::kArenaFrontEnd);
        foldedDivisions_ = arena->New<ArenaVector<IRInst*>>(arena);
    }
    IRInst* at = count;
    for (int i = 0; i < 6; ++i) {
        at = static_cast<IRInst*>(at->next);
        foldedDivisions_->PushBack(at);
    }
}

bool IRTranslator::FoldedIntoByteCount(const IRInst* inst) const {
    if (!foldedDivisions_) return false;
    for (IRInst* folded : *foldedDivisions_)
        if (folded == inst) return true;
    return false;
}

} // namespace sc
