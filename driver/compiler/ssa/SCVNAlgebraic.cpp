// Algebraic identities of the 32-bit vector integer operations, used by
// value numbering when the sources are not all known: an operand that
// leaves the other unchanged (x + 0, x << 0, x * 1, x & ~0) makes the
// result that other source, one that fixes the result (x * 0, x & 0,
// x | ~0) makes it that constant, and two reads of one value give it or
// zero. Floats have no such rules: x + 0 turns -0 into +0, and x * 0 is
// not 0 for an infinity or a NaN.
#include "SCBlock.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCOpcodeInfo.h"
#include "SCOperand.h"
#include "SCSCCVN.h"

#include <iterator>

namespace sc {

namespace {

// What a known operand does to the result of the operation.
enum class Known : uint8_t { kNone, kIdentity, kAbsorbs };

struct AlgebraicRow {
    uint32_t opcode;
    // The source the identity or absorbing value must be in: 0, 1, or 2 for
    // either (commutative).
    uint8_t slot;
    uint32_t identity;
    bool hasAbsorbing;
    uint32_t absorbing;
    // Two reads of one value: 1 the value itself, 2 zero, 0 no rule.
    uint8_t same;
};

constexpr uint8_t kEither = 2;

constexpr AlgebraicRow kRows[] = {
    {543, kEither, 0, false, 0, 0}, // add
    {545, kEither, 0, false, 0, 0}, // add
    {965, 1, 0, false, 0, 2}, // subtract: x - 0, x - x
    {553, kEither, ~0u, true, 0, 1}, // and
    {851, kEither, 0, true, ~0u, 1}, // or
    {998, kEither, 0, false, 0, 2}, // exclusive or
    {741, 1, 0, false, 0, 0}, // shifts, value first
    {748, 1, 0, false, 0, 0},        {559, 1, 0, false, 0, 0}, {737, 0, 0, false, 0, 0}, // shifts, count first
    {745, 0, 0, false, 0, 0},        {556, 0, 0, false, 0, 0}, {844, kEither, 1, true, 0, 0}, // low half of the product
};

// Asked for every instruction the chain reaches: one table look-up by
// opcode.
struct RowIndex {
    int8_t row[SCOpcodeInfo::kOpcodeCount];
    constexpr RowIndex() : row{} {
        for (int8_t& r : row) r = -1;
        for (size_t i = 0; i < std::size(kRows); ++i) row[kRows[i].opcode] = static_cast<int8_t>(i);
    }
};
constexpr RowIndex kRowIndex;

const AlgebraicRow* RowOf(uint32_t opcode) {
    if (opcode >= SCOpcodeInfo::kOpcodeCount || kRowIndex.row[opcode] < 0) return nullptr;
    return &kRows[static_cast<size_t>(kRowIndex.row[opcode])];
}

bool IsVectorKind(uint32_t kind) { return kind == OPERAND_VECTOR_REG || kind == OPERAND_VECTOR_TEMP; }

// A whole dword of a value its definition made first, or an immediate:
// what a forward may read in place of the result.
bool ForwardableSource(const SCInst* inst, uint32_t slot) {
    const SCOperand* op = inst->GetSrcOperand(slot);
    if (op == nullptr || inst->SrcSubLoc(slot) != 0 || inst->SrcSlotSize(slot) != 4) return false;
    if (op->IsImmediate()) return true;
    if (SCOperand::IsNonRegisterKind(op->kind) || op->size != 4 || !IsVectorKind(op->kind)) return false;
    const SCInst* def = op->Definer();
    return def != nullptr && def->GetDstCount() > 0 && def->GetDst(0) == op;
}

} // namespace

bool SC_SCCVN::ApplyAlgebraicRules(SCInst* inst) {
    const AlgebraicRow* row = RowOf(inst->opcode);
    if (row == nullptr || inst->GetDstCount() != 1 || inst->SrcSlotCount() != 2 || inst->GetNumSrcs() != 2)
        return false;
    const SCInstVectorAlu* alu = inst->AsVectorAlu();
    SCOperand* dst = inst->GetDst(0);
    if (alu == nullptr || alu->omod != 0 || alu->Clamp() || alu->negMask != 0 || alu->absMask != 0 ||
        alu->sextMask != 0 || alu->zextMask != 0 || dst == nullptr || dst->kind != OPERAND_VECTOR_TEMP ||
        dst->size != 4 || !Replaceable(inst))
        return false;
    for (uint32_t s = 0; s < 2; ++s)
        if (inst->SrcSubLoc(s) != 0 || inst->SrcSlotSize(s) != 4) return false;

    const SCOperand* a = inst->GetSrcOperand(0);
    const SCOperand* b = inst->GetSrcOperand(1);
    if (row->same != 0 && a != nullptr && a == b && !a->IsImmediate()) {
        if (row->same == 1) {
            if (!ForwardableSource(inst, 0)) return false;
            ForwardDst(inst, 0, inst->GetSrcOperand(0), 0, 4);
        } else {
            inst->SetSrcImmed(0, 0);
            ForwardDst(inst, 0, inst->GetSrcOperand(0), 0, 4);
        }
        return true;
    }
    for (uint32_t known = 0; known < 2; ++known) {
        if (row->slot != kEither && row->slot != known) continue;
        uint64_t value = 0;
        if (!KnownConstant(inst, known, value)) continue;
        const uint32_t v = static_cast<uint32_t>(value);
        const uint32_t other = 1 - known;
        if (v == row->identity && ForwardableSource(inst, other)) {
            ForwardDst(inst, 0, inst->GetSrcOperand(other), 0, 4);
            return true;
        }
        if (row->hasAbsorbing && v == row->absorbing) {
            inst->SetSrcImmed(known, v);
            ForwardDst(inst, 0, inst->GetSrcOperand(known), 0, 4);
            return true;
        }
    }
    return false;
}

} // namespace sc
