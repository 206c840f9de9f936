#include "SCOperand.h"

#include "IRContext.h"
#include "SCInst.h"
#include "SCTargetInfo.h"

namespace sc {

SCOperand* SCOperand::Allocate(Arena& arena) { return ir::NewInArena<SCOperand>(arena); }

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

namespace {

inline uint32_t Rot(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

inline void Mix(uint32_t& a, uint32_t& b, uint32_t& c) {
    a -= c;
    a ^= Rot(c, 4);
    c += b;
    b -= a;
    b ^= Rot(a, 6);
    a += c;
    c -= b;
    c ^= Rot(b, 8);
    b += a;
    a -= c;
    a ^= Rot(c, 16);
    c += b;
    b -= a;
    b ^= Rot(a, 19);
    a += c;
    c -= b;
    c ^= Rot(b, 4);
    b += a;
}

inline void Final(uint32_t& a, uint32_t& b, uint32_t& c) {
    c ^= b;
    c -= Rot(b, 14);
    a ^= c;
    a -= Rot(c, 11);
    b ^= a;
    b -= Rot(a, 25);
    c ^= b;
    c -= Rot(b, 16);
    a ^= c;
    a -= Rot(c, 4);
    b ^= a;
    b -= Rot(a, 14);
    c ^= b;
    c -= Rot(b, 24);
}

// One key byte as the hash reads it: a signed byte, sign-extended, shifted
// into its place.
inline uint32_t Byte(const uint8_t* k, int i, int shift) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(k[i]))) << shift;
}

} // namespace

uint32_t SCOperand::Hash(const SCOperand* op) {
    uint8_t key[16];
    const uint64_t payloadBits = op->kind == OPERAND_IMMEDIATE ? op->payload : 0;
    const uint32_t words[4] = {op->kind, static_cast<uint32_t>(op->number), static_cast<uint32_t>(payloadBits),
                               static_cast<uint32_t>(payloadBits >> 32)};
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b) key[4 * w + b] = static_cast<uint8_t>(words[w] >> (8 * b));

    uint32_t a = 0xdeadbeefu + 16u;
    uint32_t b = a;
    uint32_t c = a;
    const uint8_t* k = key;
    // 16 bytes: one full 12-byte round, then the last four bytes.
    a += Byte(k, 0, 0) + Byte(k, 1, 8) + Byte(k, 2, 16) + Byte(k, 3, 24);
    b += Byte(k, 4, 0) + Byte(k, 5, 8) + Byte(k, 6, 16) + Byte(k, 7, 24);
    c += Byte(k, 8, 0) + Byte(k, 9, 8) + Byte(k, 10, 16) + Byte(k, 11, 24);
    Mix(a, b, c);
    k += 12;
    a += Byte(k, 3, 24);
    a += Byte(k, 2, 16);
    a += Byte(k, 1, 8);
    a += Byte(k, 0, 0);
    Final(a, b, c);
    return c;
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
