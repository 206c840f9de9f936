// A vector instruction reads scalar registers, special registers and
// literals over one shared path, the constant bus, which carries one value
// per instruction; the long form carries no literal at all. What does not
// fit is read from a register instead:
//
//   before:  t2 = v_cmp_lt_f32 t1, #0x0f800000     (long form, a literal)
//   after:   st3 = s_mov_b32 #0x0f800000
//            t2 = v_cmp_lt_f32 t1, st3
//
//   before:  t4 = v_mad_f32 st1, st2, t3           (two scalar registers)
//   after:   t5 = v_mov_b32 st2
//            t4 = v_mad_f32 st1, t5, t3
//
// A value the wave received at entry is the first to be copied to a vector
// register, as it lives longest; the same literal in four instructions in a
// row is read by all of them from one vector register.
#include "IRContext.h"
#include "LegaliserSlots.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCLegalizer.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

using legalise::SlotSize;
using legalise::SourceCount;

constexpr uint32_t kOpEntryInput = 297;
// The 24-bit multiply-adds: their literal goes to a vector register.
constexpr uint32_t kOpMad24Signed = 761, kOpMad24Unsigned = 773;
// Literals shared when the next three instructions repeat them.
constexpr int kShareLookAhead = 3;

enum class BusClass { kOther, kScalar, kSpecial, kLiteral };

bool IsScalarKind(uint32_t kind) {
    return kind == OPERAND_SCALAR_REG || kind == OPERAND_VCC || kind == OPERAND_FLAT_SCRATCH ||
           kind == OPERAND_SCALAR_TEMP || kind == OPERAND_LANE_MASK_TEMP || kind == OPERAND_KIND_29;
}

bool IsSpecialKind(uint32_t kind) {
    return kind == OPERAND_M0 || kind == OPERAND_EXEC || kind == OPERAND_KIND_12 ||
           (kind >= OPERAND_EXITING_WAVE_ID && kind <= OPERAND_PRIVATE_LIMIT);
}

BusClass Classify(MachineSession& c, const SCInst& inst, uint32_t slot) {
    const SCOperand* op = inst.GetSrcOperand(slot);
    if (op == nullptr) return BusClass::kOther;
    if (SCLegalizer::IsVectorLiteral(c, inst, slot)) return BusClass::kLiteral;
    if (IsScalarKind(op->kind)) return BusClass::kScalar;
    if (IsSpecialKind(op->kind)) return BusClass::kSpecial;
    return BusClass::kOther;
}

// What a copy into a register can take: one dword (wider values stay and
// are left to the operand check).
bool Movable(const SCInst& inst, uint32_t slot) { return SlotSize(inst, slot) <= 4; }

bool TakesLiteral(const SCInst& inst) { return inst.IsVectorAlu() && !inst.IsInterp() && !inst.IsDPP(); }

// The first literal source of the dword count, or -1.
int FirstLiteralOfSize(MachineSession& c, const SCInst& inst, uint32_t size) {
    for (uint32_t i = 0; i < SourceCount(inst); ++i)
        if (SCLegalizer::IsVectorLiteral(c, inst, i) && SlotSize(inst, i) == size) return static_cast<int>(i);
    return -1;
}

bool SameLiteral(const SCInst& a, uint32_t slotA, const SCInst& b, uint32_t slotB, uint32_t size) {
    const uint64_t x = a.GetSrcOperand(slotA)->payload, y = b.GetSrcOperand(slotB)->payload;
    return size == 8 ? x == y : static_cast<uint32_t>(x) == static_cast<uint32_t>(y);
}

bool SameRead(const SCInst& inst, uint32_t a, uint32_t b) {
    return inst.GetSrcOperand(a) == inst.GetSrcOperand(b) && inst.SrcSubLoc(a) == inst.SrcSubLoc(b) &&
           SlotSize(inst, a) == SlotSize(inst, b);
}

} // namespace

bool SCLegalizer::ShareLiteral(SCBlock* block, SCInst* inst, uint32_t slot) {
    const uint32_t size = SlotSize(*inst, slot);
    if (size < 1 || size > 8) return false;
    SCInst* next = inst->NextInBlock();
    for (int n = 0; n < kShareLookAhead; ++n, next = next->NextInBlock()) {
        if (next == nullptr || !TakesLiteral(*next)) return false;
        const int k = FirstLiteralOfSize(compiler_, *next, size);
        if (k < 0 || !SameLiteral(*inst, slot, *next, static_cast<uint32_t>(k), size)) return false;
    }
    if (!Movable(*inst, slot)) return false;
    const SCOperand* literal = inst->GetSrcOperand(slot);
    const uint64_t value = literal->payload;
    CopyToVector(block, inst, slot);
    SCOperand* copy = inst->GetSrcOperand(slot);
    copy->Definer()->flags &= ~SCInst::FlagSingleUseCopy;
    for (SCInst* i = inst->NextInBlock(); i != nullptr; i = i->NextInBlock()) {
        if (!TakesLiteral(*i)) continue;
        bool same = false, other = false;
        for (uint32_t s = 0; s < SourceCount(*i); ++s) {
            if (!IsVectorLiteral(compiler_, *i, s) || SlotSize(*i, s) != size) continue;
            const uint64_t v = i->GetSrcOperand(s)->payload;
            if (size == 8 ? v == value : static_cast<uint32_t>(v) == static_cast<uint32_t>(value)) {
                const uint16_t subLoc = i->SrcSubLoc(s);
                i->SetSrcOperandSub(s, copy, subLoc, static_cast<uint16_t>(size), compiler_, 0);
                same = true;
            } else {
                other = true;
            }
        }
        if (other && !same) break;
    }
    return true;
}

void SCLegalizer::EnforceConstantBusLimit(SCBlock* block, SCInst* inst, bool longForm, bool shareLiterals) {
    const uint32_t count = SourceCount(*inst);
    int32_t scalars = 0, specials = 0, literals = 0;
    for (uint32_t i = 0; i < count; ++i) switch (Classify(compiler_, *inst, i)) {
        case BusClass::kScalar: ++scalars; break;
        case BusClass::kSpecial: ++specials; break;
        case BusClass::kLiteral: ++literals; break;
        case BusClass::kOther: break;
        }
    int32_t total = scalars + specials + literals;
    // Special registers travel as scalar values once another value shares
    // the bus with them; a repeated one reads the same copy.
    if (total >= 2 && specials > 0) {
        int previous = -1;
        for (uint32_t i = count; i-- > 0;) {
            if (Classify(compiler_, *inst, i) != BusClass::kSpecial || !Movable(*inst, i)) continue;
            if (previous >= 0 && SameRead(*inst, i, static_cast<uint32_t>(previous))) {
                SCOperand* copy = inst->GetSrcOperand(static_cast<uint32_t>(previous));
                inst->SetSrcOperand(i, copy);
                copy->Definer()->flags &= ~SCInst::FlagSingleUseCopy;
            } else {
                // Compared with the special register, not the copy made of it.
                SCOperand* special = inst->GetSrcOperand(i);
                const uint16_t subLoc = inst->SrcSubLoc(i);
                CopyToScalarRegister(block, inst, i);
                previous = -1;
                for (uint32_t j = i; j-- > 0;)
                    if (inst->GetSrcOperand(j) == special && inst->SrcSubLoc(j) == subLoc) {
                        inst->SetSrcOperand(j, inst->GetSrcOperand(i));
                        inst->GetSrcOperand(i)->Definer()->flags &= ~SCInst::FlagSingleUseCopy;
                    }
            }
        }
        scalars += specials;
    }
    const auto limit = static_cast<int32_t>(ir::Target(compiler_).ConstantBusLimit(inst->opcode));
    if (shareLiterals && literals != 0)
        for (uint32_t k = 0; k < count; ++k)
            if (IsVectorLiteral(compiler_, *inst, k) && ShareLiteral(block, inst, k)) {
                --literals;
                --total;
            }
    const auto maxLiterals = static_cast<int32_t>(longForm ? ir::Target(compiler_).LongFormLiteralLimit() : 1);
    for (uint32_t i = count; i-- > 0 && literals > maxLiterals;) {
        if (!IsVectorLiteral(compiler_, *inst, i)) continue;
        if (scalars < limit && literals < 2 && longForm && inst->opcode != kOpMad24Signed &&
            inst->opcode != kOpMad24Unsigned) {
            if (SlotSize(*inst, i) == 8)
                SplitScalarLiteral64(block, inst, i);
            else
                CopyToScalarRegister(block, inst, i);
            ++scalars;
        } else {
            if (Movable(*inst, i)) CopyToVector(block, inst, i);
            --total;
        }
        --literals;
    }
    if (limit >= scalars && limit >= total) return;
    // One scalar register read in every scalar slot counts once.
    if (scalars > 1 && inst->IsAlu()) {
        int first = -1;
        bool alike = true;
        int32_t reads = 0;
        for (uint32_t i = 0; i < count && alike; ++i) {
            const uint32_t kind = inst->GetSrcOperand(i) != nullptr ? inst->GetSrcKind(i) : OPERAND_NONE;
            if (kind != OPERAND_SCALAR_REG && kind != OPERAND_FLAT_SCRATCH && kind != OPERAND_SCALAR_TEMP &&
                kind != OPERAND_LANE_MASK_TEMP)
                continue;
            ++reads;
            if (first < 0)
                first = static_cast<int>(i);
            else
                alike = SlotSize(*inst, i) == 4 && SameRead(*inst, i, static_cast<uint32_t>(first));
        }
        if (alike && reads > 1) {
            scalars -= reads - 1;
            total -= reads - 1;
        }
    }
    // Entry values first: the wave keeps them from its start.
    for (int pass = 0; pass < 2 && (limit < total || limit < scalars); ++pass) {
        const bool entryOnly = pass == 0;
        for (uint32_t i = count; i-- > 0 && limit < scalars;) {
            const SCOperand* op = inst->GetSrcOperand(i);
            if (op == nullptr || (op->kind != OPERAND_SCALAR_REG && op->kind != OPERAND_SCALAR_TEMP) ||
                !Movable(*inst, i) || inst->IsConditionSrc(compiler_, i))
                continue;
            if (entryOnly && (op->Definer() == nullptr || op->Definer()->opcode != kOpEntryInput)) continue;
            SCOperand* scalar = inst->GetSrcOperand(i);
            const uint16_t subLoc = inst->SrcSubLoc(i);
            const uint32_t size = SlotSize(*inst, i);
            CopyToVector(block, inst, i);
            --scalars;
            --total;
            for (uint32_t j = i; j-- > 0;)
                if (inst->GetSrcOperand(j) == scalar && inst->SrcSubLoc(j) == subLoc && SlotSize(*inst, j) == size &&
                    size % 4 == 0) {
                    inst->SetSrcOperand(j, inst->GetSrcOperand(i));
                    inst->GetSrcOperand(i)->Definer()->flags &= ~SCInst::FlagSingleUseCopy;
                    --scalars;
                    --total;
                }
        }
    }
    for (uint32_t i = count; i-- > 0 && limit < total;)
        if (IsVectorLiteral(compiler_, *inst, i) && Movable(*inst, i)) {
            CopyToVector(block, inst, i);
            --total;
        }
}

} // namespace sc
