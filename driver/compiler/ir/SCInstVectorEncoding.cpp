// The vector ALU family's answers to the encoding questions: whether an
// instruction can use the short 32-bit encodings, needs the three-operand
// form for its modifiers or operands, needs the sub-dword form, and whether
// its 16-bit result may go to the upper half of a register.
#include "IRContext.h"
#include "SCOpcodeInfo.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInstVectorAlu.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

// A missing slot counts as not vector, so callers that negate this test the slot count first where
// a missing source should not force the long form.
bool IsVectorKind(const SCInst& inst, uint32_t n) {
    return n < inst.SrcSlotCount() && SCOperand::IsVectorSideKind(inst.GetSrcKind(n));
}

// A negative index, an index past the end and a null operand all give false: nothing is there to
// mismatch. Callers can therefore pass the -1 of GetCarryOutDstIndex unchecked.
bool DstKindIsNot(const SCInst& inst, int n, uint32_t kind) {
    if (n < 0 || static_cast<uint32_t>(n) >= inst.GetDstCount()) return false;
    const SCOperand* d = inst.GetDst(static_cast<uint32_t>(n));
    return d != nullptr && d->kind != kind;
}

// As for destinations, a missing source is no mismatch.
bool SrcKindIsNot(const SCInst& inst, uint32_t n, uint32_t kind) {
    return n < inst.SrcSlotCount() && inst.GetSrcKind(n) != kind;
}

bool SrcNeedsLiteral(const SCInst& inst, uint32_t n, MachineSession& compiler) {
    const SCOperand* op = n < inst.SrcSlotCount() ? inst.GetSrcOperand(n) : nullptr;
    // The 16-bit allowance passed to NeedsLiteral applies only if the opcode table classes the
    // sources as float.
    const bool allow16 = SCOpcodeInfo::Row(inst.opcode).srcTypeClass == SCOpcodeInfo::TypeFloat;
    return op != nullptr && op->NeedsLiteral(compiler, allow16);
}

// The sub-dword capability bit of a level: 1 for vector sources, 2 otherwise.
bool HighHalfLevel(MachineSession& compiler, int level) {
    return ir::Target(compiler).SubDwordCapability(level == 1 ? 1u : 2u);
}

} // namespace

// True if neither the result nor the first few sources need extension. The loop stops at the slot
// count, so asking for 2 on a one-source instruction is fine.
bool SCInstVectorAlu::NoSubDwordSelection(MachineSession& compiler, uint32_t sources) const {
    if (resultSignExtend != 0) return false;
    for (uint32_t i = 0; i < sources && i < SrcSlotCount(); ++i)
        if (SrcNeedsExtension(i, compiler) != 0) return false;
    return true;
}

bool SCInstVectorAlu::PlainDestination() const {
    const int partial = GetPartialDstSrcIndex();
    if (partial == -1) return true;
    // The cast turns any negative index other than -1 into a huge number, which lands here and
    // counts as not plain.
    if (static_cast<uint32_t>(partial) >= SrcSlotCount()) return false;
    const uint32_t kind = GetSrcKind(static_cast<uint32_t>(partial));
    // A tied source of one of these two kinds does not stop the destination from counting as
    // plain.
    return kind == OPERAND_KIND_42 || kind == OPERAND_UNDEFINED;
}

// With sourceBits 0x3, a negMask of 0x2 counts, while 0x4 belongs to source 2 and is ignored.
bool SCInstVectorAlu::ModifiersSet(uint8_t sourceBits) const {
    return omod != 0 || Clamp() || (negMask & sourceBits) != 0 || (absMask & sourceBits) != 0;
}

// False does not mean that no modifiers are set: a sub-dword source or a destination that is not
// plain also gives false.
bool SCInstVectorOp1::NeedsVop3ForModifiers(MachineSession& compiler) const {
    return NoSubDwordSelection(compiler, 1) && PlainDestination() && ModifiersSet(0x1);
}

bool SCInstVectorMove::NeedsVop3ForModifiers(MachineSession& compiler) const {
    return NoSubDwordSelection(compiler, 1) && PlainDestination() && ModifiersSet(0x1);
}

// One rule for three classes, which share no closer base than the root. Mask 0x3 leaves out a
// third source such as a carry-in.
static bool TwoSourceModifiers(const SCInstVectorAlu& inst, MachineSession& compiler) {
    return inst.NoSubDwordSelection(compiler, 2) && inst.PlainDestination() && inst.ModifiersSet(0x3);
}

bool SCInstVectorOp2::NeedsVop3ForModifiers(MachineSession& compiler) const {
    return TwoSourceModifiers(*this, compiler);
}

bool SCInstVectorOp2CarryIn::NeedsVop3ForModifiers(MachineSession& compiler) const {
    return TwoSourceModifiers(*this, compiler);
}

bool SCInstVectorOp3WithTwoOperands::NeedsVop3ForModifiers(MachineSession& compiler) const {
    return TwoSourceModifiers(*this, compiler);
}

bool SCInstVectorOp2Cndmask::NeedsVop3ForModifiers(MachineSession& compiler) const {
    // Full-width operands follow the usual two-source rule. Past this line the instruction has a
    // sub-dword part, and the target's capabilities decide.
    if (NoSubDwordSelection(compiler, 2) && PlainDestination()) return ModifiersSet(0x3);
    const SCTargetInfo& target = ir::Target(compiler);
    // Clamp needs capability 4 and the output modifier on the next line needs 8. With both set and
    // only 4 present, this test passes and the next one returns true.
    if (Clamp() && !target.SubDwordCapability(4)) return true;
    return omod != 0 && !target.SubDwordCapability(8);
}

bool SCInstVectorOpc::NeedsVop3ForModifiers(MachineSession& compiler) const {
    if (SrcNeedsExtension(0, compiler) != 0 || (SrcSlotCount() > 1 && SrcNeedsExtension(1, compiler) != 0))
        return false;
    // Clamp and the output modifier play no part for compares; only negate and absolute value on
    // the first two sources count.
    return ((negMask | absMask) & 0x3) != 0;
}

bool SCInstVectorInterp::NeedsVop3ForModifiers(MachineSession&) const {
    switch (opcode) {
    case 720: return Clamp() || omod != 0;
    case 721:
    case 722:
    case 724:
    case 726: return true;
    case 723:
    // Bit 0x2 is source 1, the only source whose negate or absolute value matters for these two
    // opcodes.
    case 725: return ((absMask | negMask) & 0x2) != 0 || Clamp() || omod != 0;
    default: return false;
    }
}

bool SCInstVectorOp2::NeedsVop3ForOperands() const { return DstKindIsNot(*this, GetCarryOutDstIndex(), OPERAND_VCC); }

bool SCInstVectorOp3WithTwoOperands::NeedsVop3ForOperands() const {
    return DstKindIsNot(*this, GetCarryOutDstIndex(), OPERAND_VCC);
}

bool SCInstVectorOp2Cndmask::NeedsVop3ForOperands() const { return SrcKindIsNot(*this, 2, OPERAND_VCC); }

bool SCInstVectorOp2CarryIn::NeedsVop3ForOperands() const {
    // Each half covers one end of the carry chain. A missing carry-out passes, but a carry-in
    // outside VCC is enough by itself.
    return (GetDstCount() == 2 && DstKindIsNot(*this, 1, OPERAND_VCC)) || SrcKindIsNot(*this, 2, OPERAND_VCC);
}

bool SCInstVectorOpc::NeedsVop3ForOperands() const {
    // The target is reached through the graph that holds the instruction; an
    // unlinked compare takes the plain rule.
    if (block != nullptr && block->cfg != nullptr) {
        const SCTargetInfo& target = ir::Target(*block->cfg->compiler);
        // With this capability, a first source of up to 4 bytes lets the result go to any
        // destination kind. An 8-byte source falls through to the VCC rule below.
        if (target.SubDwordCapability(2) && SrcSlotCount() > 0 && SrcSlotSize(0) <= 4) return false;
    }
    return DstKindIsNot(*this, 0, OPERAND_VCC);
}

// The short form takes only a vector register as its second source, so a scalar or constant there
// forces the long one.
bool SCInstVectorOp2::NeedsVop3ForSrc1(MachineSession&) const { return SrcSlotCount() > 1 && !IsVectorKind(*this, 1); }

bool SCInstVectorOp2CarryIn::NeedsVop3ForSrc1(MachineSession&) const {
    return SrcSlotCount() > 1 && !IsVectorKind(*this, 1);
}

bool SCInstVectorOp2Cndmask::NeedsVop3ForSrc1(MachineSession&) const {
    // A scalar first source forces the long form even if the second source is a vector.
    if (SrcSlotCount() > 0 && SCOperand::IsScalarSideKind(GetSrcKind(0))) return true;
    return SrcSlotCount() > 1 && !IsVectorKind(*this, 1);
}

bool SCInstVectorOpc::NeedsVop3ForSrc1(MachineSession& compiler) const {
    if (IsVectorKind(*this, 1)) return false;
    if (!IsVectorKind(*this, 0)) return true;
    // Reached only when source 0 is a vector and source 1 is not; the target's record for this
    // opcode and condition then settles it.
    return ir::Target(compiler).CompareRecordTopBit(opcode, compareCondition);
}

static bool CarryLikeNeedsSdwa(const SCInstVectorAlu& inst, MachineSession& compiler) {
    // The answer is false only if both conditions hold: no extension on the result or first two
    // sources, and the top bit of flags set.
    return !(inst.NoSubDwordSelection(compiler, 2) && (inst.flags & 0x80000000u) != 0);
}

bool SCInstVectorOp2Cndmask::NeedsSdwa(MachineSession& compiler) const { return CarryLikeNeedsSdwa(*this, compiler); }

bool SCInstVectorOp2CarryIn::NeedsSdwa(MachineSession& compiler) const { return CarryLikeNeedsSdwa(*this, compiler); }

bool SCInstVectorOp1::CanWriteHighHalf(MachineSession& compiler) const {
    // Sources wider than 4 bytes are ruled out before their kind is looked at.
    if (ir::Target(compiler).NoSubDwordForm(opcode) || GetSrcSize(0, compiler) > 4) return false;
    if (IsVectorKind(*this, 0)) return HighHalfLevel(compiler, 1);
    if (SrcNeedsLiteral(*this, 0, compiler)) return false;
    return HighHalfLevel(compiler, 2);
}

bool SCInstVectorOp2::CanWriteHighHalf(MachineSession& compiler) const {
    if (opcode == 750 || ir::Target(compiler).NoSubDwordForm(opcode)) return false;
    if (GetSrcSize(0, compiler) >= 5 || GetSrcSize(1, compiler) > 4) return false;
    // Both sources must be vectors for level 1. One scalar is enough to need level 2, and then
    // neither source may need a literal.
    if (IsVectorKind(*this, 0) && IsVectorKind(*this, 1)) return HighHalfLevel(compiler, 1);
    if (SrcNeedsLiteral(*this, 0, compiler) || SrcNeedsLiteral(*this, 1, compiler)) return false;
    return HighHalfLevel(compiler, 2);
}

bool SCInstVectorOp2Cndmask::CanWriteHighHalf(MachineSession& compiler) const {
    if (ir::Target(compiler).NoSubDwordForm(opcode)) return false;
    if (IsVectorKind(*this, 1) && IsVectorKind(*this, 2)) return HighHalfLevel(compiler, 1);
    if (SrcNeedsLiteral(*this, 0, compiler) || SrcNeedsLiteral(*this, 1, compiler)) return false;
    return HighHalfLevel(compiler, 2);
}

static bool ThreeOperandHighHalf(const SCInst& inst, MachineSession& compiler) {
    // Depends on the target and the opcode table alone, with no look at the operands: the result
    // must be 2 bytes wide.
    return ir::Target(compiler).SubDwordCapability(0x10) && SCOpcodeInfo::Row(inst.opcode).resultSize == 2;
}

bool SCInstVectorOp3::CanWriteHighHalf(MachineSession& compiler) const { return ThreeOperandHighHalf(*this, compiler); }

bool SCInstVectorInterp::CanWriteHighHalf(MachineSession& compiler) const {
    return ThreeOperandHighHalf(*this, compiler);
}

} // namespace sc
