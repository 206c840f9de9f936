// 64-bit literals no encoding carries are made once per block and read by
// every ALU instruction of the block that uses the same value, up to ten
// values at a time:
//
//   before:  t1 = v_fma_f64 t0, #0x400921fb54442d18, t2
//            t3 = v_mul_f64 t1, #0x400921fb54442d18
//   after:   t4 = v_mov_b32 #0x54442d18
//            t5 = v_mov_b32 #0x400921fb
//            t6 = combine t4, t5
//            t1 = v_fma_f64 t0, t6, t2
//            t3 = v_mul_f64 t1, t6
//
// The value is made of two 32-bit vector moves of immediates and their
// combine (a 64-bit move of an immediate would have to be split by halves
// of an operand that has none).
#include "IRContext.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCLegalizer.h"
#include "SCOpcodeInfo.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

#include <algorithm>

namespace sc {

namespace {

constexpr uint32_t kOpScalarMove = 447, kOpVectorMove = 824, kOpCombine = 307;
constexpr size_t kPoolSize = 10;

// What the encodings' immediate field takes of an 8-byte operand by the
// opcode's data type: a float's high dword (its low one zero), an unsigned
// or signed value of 32 bits.
bool FitsImmediateField(uint32_t type, uint64_t value) {
    switch (type) {
    case SCOpcodeInfo::TypeFloat: return static_cast<uint32_t>(value) == 0;
    case SCOpcodeInfo::TypeUnsigned: return value < (uint64_t{1} << 32);
    case SCOpcodeInfo::TypeSigned: {
        const auto s = static_cast<int64_t>(value);
        return s >= INT32_MIN && s <= INT32_MAX;
    }
    default: return false;
    }
}

} // namespace

SCInst* SCLegalizer::MakeLiteral64(SCBlock* block, SCInst* user, uint64_t value, bool scalar) {
    const uint32_t kind = scalar ? OPERAND_SCALAR_TEMP : OPERAND_VECTOR_TEMP;
    SCInst* combine = SCInst::Create(compiler_, kOpCombine);
    for (uint32_t half = 0; half < 2; ++half) {
        SCInst* move = SCInst::Create(compiler_, scalar ? kOpScalarMove : kOpVectorMove);
        move->SetDst(0, kind, static_cast<int32_t>(ir::NextRegNumber(compiler_, kind)), 4);
        move->SetSrcImmed(0, static_cast<uint32_t>(value >> (32 * half)));
        SCBlock::InsertBefore(block, user, move);
        combine->SetSrcOperand(half, move->GetDst(0));
    }
    combine->SetDst(0, kind, static_cast<int32_t>(ir::NextRegNumber(compiler_, kind)), 8);
    SCBlock::InsertBefore(block, user, combine);
    return combine;
}

SCInst* SCLegalizer::FindOrCreateLiteral(SCBlock* block, uint64_t value, SCInst* user) {
    const bool scalarUser = user->IsScalarInst();
    for (size_t i = 0; i < literalPool_.size(); ++i) {
        PooledLiteral& entry = literalPool_[i];
        if (entry.value != value || (scalarUser && !entry.scalar)) continue;
        ++entry.users;
        std::rotate(literalPool_.begin(), literalPool_.begin() + static_cast<std::ptrdiff_t>(i),
                    literalPool_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return literalPool_.front().def;
    }
    if (literalPool_.size() >= kPoolSize) {
        auto leaving =
            std::find_if(literalPool_.begin(), literalPool_.end(), [](const PooledLiteral& e) { return e.users == 1; });
        if (leaving == literalPool_.end()) leaving = literalPool_.end() - 1;
        literalPool_.erase(leaving);
    }
    SCInst* def = MakeLiteral64(block, user, value, scalarUser);
    literalPool_.push_back({def, value, 1, scalarUser});
    return def;
}

void SCLegalizer::PoolLiterals(SCBlock* block, SCInst* inst) {
    // Scalar instructions keep their own rule (one literal, further ones
    // from their halves).
    if (!inst->IsVectorAlu()) return;
    const uint32_t count = std::min(static_cast<uint32_t>(inst->GetNumSrcs()), inst->SrcSlotCount());
    for (uint32_t s = 0; s < count; ++s) {
        const SCOperand* op = inst->GetSrcOperand(s);
        if (op == nullptr || !op->IsImmediate() || inst->SrcSlotSize(s) != 8) continue;
        const uint32_t type = SCOpcodeInfo::Row(inst->opcode).srcTypeClass;
        if (ir::Target(compiler_).IsInlineConstant64(op->payload) || FitsImmediateField(type, op->payload)) continue;
        SCInst* def = FindOrCreateLiteral(block, op->payload, inst);
        inst->SetSrcOperand(s, def->GetDst(0));
        inst->SetSrcSlotSize(s, 8);
    }
}

} // namespace sc
