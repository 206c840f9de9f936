#include "SCOperand.h"

#include "IRContext.h"
#include "SCInst.h"
#include "SCTargetInfo.h"
#include "support/HashBytesLookup3.h"

#include <new>

namespace sc {

// No owner word in front: an operand never asks for its arena, and the walks
// after allocation read the operands of every instruction, so they lie four
// to a 128-byte pair of lines rather than three and a fifth.
SCOperand* SCOperand::Allocate(Arena& arena) { return new (arena.Alloc(sizeof(SCOperand))) SCOperand(); }

bool SCOperand::NeedsLiteral(MachineSession& compiler, bool allow16) const {
    if (kind != OPERAND_IMMEDIATE) return false;
    const SCTargetInfo& target = ir::Target(compiler);
    if (size == 2 && allow16) return !target.IsInlineConstant16(static_cast<uint16_t>(payload));
    if (size == 8) return !target.IsInlineConstant64(payload);
    return !target.IsInlineConstant32(static_cast<uint32_t>(payload));
}

int SCOperand::CompareForEquality(const SCOperand* a, const SCOperand* b) {
    if (a->kind != b->kind || a->number != b->number) return -1;
    if (a->kind == OPERAND_IMMEDIATE && a->payload != b->payload) return -1;
    return 0;
}

// Value numbering keys an operand by its kind, number and (for an immediate)
// its payload, hashed as 16 little-endian bytes.
uint32_t SCOperand::Hash(const SCOperand* op) {
    uint8_t key[16];
    const uint64_t payloadBits = op->kind == OPERAND_IMMEDIATE ? op->payload : 0;
    const uint32_t words[4] = {op->kind, static_cast<uint32_t>(op->number), static_cast<uint32_t>(payloadBits),
                               static_cast<uint32_t>(payloadBits >> 32)};
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b) key[4 * w + b] = static_cast<uint8_t>(words[w] >> (8 * b));
    return HashBytesLookup3(key, sizeof key, 0);
}

bool SCOperand::IsNonRegisterKind(uint32_t kind) {
    switch (kind) {
    case OPERAND_IMMEDIATE:
    case OPERAND_BLOCK_LABEL:
    case OPERAND_CF_CONSTRUCT:
    case OPERAND_VALUE_REF:
    case OPERAND_KIND_42:
    case OPERAND_UNDEFINED: return true;
    default: return false;
    }
}

bool SCOperand::IsScalarSideKind(uint32_t kind) {
    return kind == OPERAND_SCALAR_REG || kind == OPERAND_FLAT_SCRATCH || kind == OPERAND_SCALAR_TEMP ||
           kind == OPERAND_LANE_MASK_TEMP;
}

SCOperandRef SCOperandRef::FromInst(SCInst* inst, int32_t subLoc, int32_t size) {
    return SCOperandRef{inst->GetDst(0), subLoc, size};
}

int OperandKindSize(uint32_t kind) {
    switch (kind) {
    case OPERAND_EXEC:
    case OPERAND_VCC:
    case OPERAND_FLAT_SCRATCH:
    case OPERAND_LANE_MASK_TEMP:
    case OPERAND_KIND_29: return 8;
    default: return 4;
    }
}

} // namespace sc
