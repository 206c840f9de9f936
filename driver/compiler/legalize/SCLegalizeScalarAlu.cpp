// A scalar ALU instruction's encoding carries one literal dword (or pair)
// and reads one special register (M0, EXEC and the like): any further one
// is read from a scalar temporary, the lowest-numbered staying in place.
//
//   before:  st2 = s_add_u32 #0x12345, #0x54321
//   after:   st3 = s_mov_b32 #0x54321
//            st2 = s_add_u32 #0x12345, st3
#include "IRContext.h"
#include "LegaliserSlots.h"
#include "SCInst.h"
#include "SCInstScalarAlu.h"
#include "SCInstScalarMem.h"
#include "SCLegalizer.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

using legalise::SlotSize;
using legalise::SourceCount;

constexpr uint32_t kOpStackJoin = 377;

// The range test relies on the order of the operand kinds: a kind added between its two ends
// counts as special too.
bool IsSpecial(uint32_t kind) {
    return kind == OPERAND_M0 || kind == OPERAND_EXEC || kind == OPERAND_KIND_12 ||
           (kind >= OPERAND_EXITING_WAVE_ID && kind <= OPERAND_PRIVATE_LIMIT);
}

// The slot's size decides the test: an 8-byte slot checks the whole payload, any other only the
// low dword. An inline constant takes no literal space and so does not count.
bool IsLiteral(MachineSession& c, const SCInst& inst, uint32_t slot) {
    const SCOperand* op = inst.GetSrcOperand(slot);
    if (op == nullptr || !op->IsImmediate()) return false;
    const SCTargetInfo& target = ir::Target(c);
    return SlotSize(inst, slot) == 8 ? !target.IsInlineConstant64(op->payload)
                                     : !target.IsInlineConstant32(static_cast<uint32_t>(op->payload));
}

bool IsSpecialSlot(const SCInst& inst, uint32_t slot) {
    return inst.GetSrcOperand(slot) != nullptr && IsSpecial(inst.GetSrcKind(slot));
}

// The slots past the first of their class, highest first.
template <typename Test> bool ForExtra(const SCInst& inst, Test test, uint32_t& slot) {
    // Each later match overwrites the slot, so the highest one remains. With matches in 0, 2 and 3
    // the result is 3; once that is replaced it is 2, and then 0 stands alone and the answer is
    // false.
    bool first = true;
    for (uint32_t i = 0; i < SourceCount(inst); ++i) {
        if (!test(i)) continue;
        if (!first) slot = i;
        first = false;
    }
    // With fewer than two matches the slot is left untouched, so callers must set it to ~0u before
    // each call or an old value would pass for a new find.
    return !first && slot != ~0u;
}

// Source 0 of this opcode must be a scalar register or temporary; any other kind, an immediate
// included, needs a copy.
bool JoinReadsNonScalar(const SCInst& inst) {
    if (inst.opcode != kOpStackJoin || inst.SrcSlotCount() == 0 || inst.GetSrcOperand(0) == nullptr) return false;
    const uint32_t kind = inst.GetSrcKind(0);
    return kind != OPERAND_SCALAR_REG && kind != OPERAND_SCALAR_TEMP;
}

} // namespace

// The class is found by the instruction's C++ type, after vector and memory instructions are ruled
// out.
bool SCLegalizer::IsScalarAluClass(const SCInst& inst) {
    if (!inst.IsScalarInst() || inst.IsMemory()) return false;
    return dynamic_cast<const SCInstScalarOp1*>(&inst) != nullptr ||
           dynamic_cast<const SCInstScalarOp2*>(&inst) != nullptr ||
           dynamic_cast<const SCInstScalarOpc*>(&inst) != nullptr ||
           dynamic_cast<const SCInstScalarOpp*>(&inst) != nullptr;
}

// Each round replaces one slot and searches again, so the loop ends when at most one special
// register is left. Literals are then thinned out in the same way.
void SCLegalizer::EnforceScalarAluLimits(SCBlock* block, SCInst* inst) {
    for (uint32_t slot = ~0u; ForExtra(
             *inst, [&](uint32_t i) { return IsSpecialSlot(*inst, i); }, slot);
         slot = ~0u)
        CopyToScalarRegister(block, inst, slot);
    for (uint32_t slot = ~0u; ForExtra(
             *inst, [&](uint32_t i) { return IsLiteral(compiler_, *inst, i); }, slot);
         slot = ~0u) {
        if (SlotSize(*inst, slot) == 8)
            SplitScalarLiteral64(block, inst, slot);
        else
            CopyToScalarRegister(block, inst, slot);
    }
    // This comes last because the loops leave the lowest match in place, so source 0 may still
    // hold a special register or a literal.
    if (JoinReadsNonScalar(*inst)) CopyToScalarRegister(block, inst, 0);
}

// Applies the tests of EnforceScalarAluLimits in the same order without changing the instruction,
// and names the first limit exceeded, or gives null when all hold.
const char* SCLegalizer::IllegalScalarOperand(MachineSession& c, const SCInst& inst) {
    uint32_t slot = ~0u;
    if (ForExtra(
            inst, [&](uint32_t i) { return IsSpecialSlot(inst, i); }, slot))
        return "special registers";
    slot = ~0u;
    if (ForExtra(
            inst, [&](uint32_t i) { return IsLiteral(c, inst, i); }, slot))
        return "literals";
    if (JoinReadsNonScalar(inst)) return "join source";
    return nullptr;
}

} // namespace sc
