// Encoders of the vector and scalar ALU classes: the compact one-word form
// where the instruction allows it, the three-operand form otherwise.
#include "IRContext.h"
#include "SCAssembler.h"
#include "SCRegisterCodes.h"
#include "SCEmitter.h"
#include "SCHwOpcodes.h"
#include "SCInstScalarAlu.h"
#include "SCInstVectorAlu.h"
#include "SCOpcodeInfo.h"
#include "SCOperand.h"
#include "SCShaderInfo.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

bool IsVccOrAbsent(const SCInst& inst, int index) {
    if (index < 0) return true;
    const SCOperand* op =
        static_cast<uint32_t>(index) < inst.GetDstCount() ? inst.GetDst(static_cast<uint32_t>(index)) : nullptr;
    return op == nullptr || op->kind == OPERAND_VCC;
}

} // namespace

uint32_t SCAssembler::Hw(uint32_t opcode) const {
    return static_cast<uint32_t>(emitter->GetHwOpcode(static_cast<int32_t>(opcode)));
}

void SCAssembler::CountAluStatistics(const SCInst& inst) {
    ShaderStats* stats = emitter->Statistics();
    if (stats == nullptr) return;
    const SCOpcodeRow& row = SCOpcodeInfo::Row(inst.opcode);
    const SCOperand* dst = inst.GetDstCount() > 0 ? inst.GetDst(0) : nullptr;
    const uint32_t bytes = dst != nullptr ? dst->size : 4u;
    if (row.resultTypeClass == SCOpcodeInfo::TypeFloat) {
        ++stats->uNumFpInst;
        if (bytes == 2)
            ++stats->uNumF16Inst;
        else if (bytes == 4 || bytes == 8)
            ++stats->uNumF32Inst;
    } else if (row.resultTypeClass == SCOpcodeInfo::TypeUnsigned || row.resultTypeClass == SCOpcodeInfo::TypeSigned) {
        ++stats->uNumIntInst;
        if (bytes == 2)
            ++stats->uNumInt16Inst;
        else if (bytes == 4 || bytes == 8)
            ++stats->uNumInt32Inst;
    }
}

// Sub-dword selections and result extensions need the SDWA form; where the
// generation has it and it is not built, no code is claimed for them.
static bool WantsSubDwordForm(SCInstVectorAlu& inst, MachineSession& compiler, uint32_t sources) {
    if (inst.resultSignExtend != 0) return true;
    for (uint32_t i = 0; i < sources && i < inst.SrcSlotCount(); ++i)
        if (inst.SrcNeedsExtension(i, compiler) != 0) return true;
    return false;
}

bool SCAssembler::WriteSubDwordForm(SCInstVectorAlu& inst, uint32_t hw, uint32_t sources, bool compactOpcode) {
    // A result written over part of a source (its tied source) keeps the
    // rest of that register: only the sub-dword form writes part of one.
    const int tiedIndex = inst.GetPartialDstSrcIndex();
    const SCOperand* tied = tiedIndex >= 0 && static_cast<uint32_t>(tiedIndex) < inst.SrcSlotCount()
                                ? inst.GetSrcOperand(static_cast<uint32_t>(tiedIndex))
                                : nullptr;
    const bool realTied = tied != nullptr && tied->kind != OPERAND_KIND_42 && tied->kind != OPERAND_UNDEFINED;
    if (!realTied && !WantsSubDwordForm(inst, *compiler, sources)) return false;
    bool vectorSources = true;
    for (uint32_t i = 0; i < sources && i < inst.SrcSlotCount(); ++i) {
        const uint32_t kind = inst.GetSrcKind(i);
        if (kind != OPERAND_VECTOR_REG && kind != OPERAND_VECTOR_TEMP) vectorSources = false;
    }
    const bool possible = target->SubDwordCapability(1) && (!inst.Clamp() || target->SubDwordCapability(4)) &&
                          (inst.omod == 0 || target->SubDwordCapability(8)) &&
                          (vectorSources || target->SubDwordCapability(2));
    // Before the form exists the extension is not encoded, as the
    // generation's legalisation expects; where it exists, an instruction it
    // cannot carry fails the stage rather than lose its extension.
    if (!possible) {
        if (target->Family() < 4) return false;
        SetEncodeFailed();
        return true;
    }
    if (!compactOpcode) {
        SetEncodeFailed();
        return true;
    }
    // The kept part is the tied source's: it must sit in the destination.
    const SCOperand* d = inst.GetDstCount() > 0 ? inst.GetDst(0) : nullptr;
    if (realTied &&
        (d == nullptr || tied->kind != OPERAND_VECTOR_REG || d->kind != OPERAND_VECTOR_REG ||
         tied->number + static_cast<int32_t>(inst.SrcSubLoc(static_cast<uint32_t>(tiedIndex)) / 4) != d->number)) {
        SetEncodeFailed();
        return true;
    }
    const uint32_t dst = VectorDstCode(inst, 0);
    uint32_t source1 = 0;
    if (sources > 1) {
        if (inst.GetSrcKind(1) == OPERAND_VECTOR_REG) {
            source1 = VectorRegisterField(inst, 1);
        } else {
            // Only the newest generation reads a scalar source 1 here (its
            // kind bit is in the SDWA word); a literal has no room.
            const uint32_t code = SrcCode(inst, 1, 0);
            if (!target->SubDwordCapability(2) || code == 255) SetEncodeFailed();
            source1 = code & 0xFFu;
        }
    }
    // The bytes the result writes (flag bits 29-31, 0 for all four): a
    // whole register is padded, a part keeps the rest.
    const uint32_t width = inst.flags >> 29;
    const uint32_t written = width == 0 || width >= 4 ? 4 : width;
    const uint32_t code = emitter->EncodeSDWA(inst, written, written == 4);
    if (sources > 1)
        emitter->EncodeVOP2(hw, dst, code, source1);
    else
        emitter->EncodeVOP1(hw, dst, code);
    CountAluStatistics(inst);
    return true;
}

// The data-parallel form: the carried operation's compact word with the DPP
// word for source 0; a second source (the two-source forms 551 and 552) in
// slot 5. The form has no clamp, no output modifier and no scalar result
// other than VCC.
void SCAssembler::VisitVectorAluDPP(SCInstVectorAluDPP& inst) {
    const uint32_t hw = Hw(inst.dppOpcode);
    const SCHwFormat format = HwFormatOf(HwOpcodeTableOfFamily(target->Family()), static_cast<int32_t>(inst.dppOpcode));
    const bool twoSources = inst.opcode == 551 || inst.opcode == 552;
    const bool compact = twoSources ? format == SCHwFormat::VOP2 : format == SCHwFormat::VOP1;
    if (!compact || inst.Clamp() || inst.omod != 0 || !IsVccOrAbsent(inst, inst.GetCarryOutDstIndex())) {
        SetEncodeFailed();
        return;
    }
    const uint32_t dst = VectorDstCode(inst, 0);
    const uint32_t source1 = twoSources ? VectorRegisterField(inst, 5) : 0;
    const uint32_t code = emitter->EncodeDPP(inst);
    if (code == 0) {
        SetEncodeFailed();
        return;
    }
    if (twoSources)
        emitter->EncodeVOP2(hw, dst, code, source1);
    else
        emitter->EncodeVOP1(hw, dst, code);
    CountAluStatistics(inst);
}

void SCAssembler::WriteVop3(const SCInstVectorAlu& inst, uint32_t hwOpcode, uint32_t sources) {
    const uint32_t mask = sources > 2 ? 7u : (sources == 2 ? 3u : 1u);
    uint32_t src[3] = {0, 0, 0};
    for (uint32_t i = 0; i < sources && i < 3 && i < inst.SrcSlotCount(); ++i) src[i] = VectorSrcCode(inst, i);
    emitter->EncodeVOP3(hwOpcode, VectorDstCode(inst, 0), src[0], src[1], src[2], inst.Clamp() ? 1 : 0,
                        inst.absMask & mask, inst.negMask & mask, OutputModifierField(inst.omod), 0);
}

void SCAssembler::VisitVectorOp1(SCInstVectorOp1& inst) {
    const uint32_t hw = Hw(inst.opcode);
    const bool nativeThreeOperand =
        HwFormatOf(HwOpcodeTableOfFamily(target->Family()), static_cast<int32_t>(inst.opcode)) == SCHwFormat::VOP3;
    if (inst.opcode != 922 && WriteSubDwordForm(inst, hw, 1, !nativeThreeOperand)) return;
    if (nativeThreeOperand) {
        WriteVop3(inst, hw, 1);
    } else if (inst.NeedsVop3ForModifiers(*compiler)) {
        WriteVop3(inst, emitter->GetVOP1AsVOP3Opcode(hw), 1);
    } else {
        const uint32_t dst = inst.opcode == 922 ? ScalarDstCode(inst, 0, 0) : VectorDstCode(inst, 0);
        emitter->EncodeVOP1(hw, dst, VectorSrcCode(inst, 0));
    }
    CountAluStatistics(inst);
}

void SCAssembler::VisitVectorOp2(SCInstVectorOp2& inst) { EncodeTwoSourceAlu(inst); }

void SCAssembler::EncodeTwoSourceAlu(SCInstVectorAlu& inst) {
    const uint32_t hw = Hw(inst.opcode);
    if (inst.opcode == 967) {
        emitter->EncodeVOP1(hw, VectorDstCode(inst, 0), VectorSrcCode(inst, 0));
        return;
    }
    const int carry = inst.GetCarryOutDstIndex();
    const bool writesCarry = inst.opcode == 537 || inst.opcode == 953 || inst.opcode == 959;
    const bool nativeThreeOperand =
        HwFormatOf(HwOpcodeTableOfFamily(target->Family()), static_cast<int32_t>(inst.opcode)) == SCHwFormat::VOP3;
    // The compact word writes a carry only into VCC.
    if (WriteSubDwordForm(inst, hw, 2, !nativeThreeOperand && IsVccOrAbsent(inst, carry))) return;
    const bool source1InRegister = inst.GetSrcKind(1) == OPERAND_VECTOR_REG;
    const bool longForm = nativeThreeOperand || inst.NeedsVop3ForModifiers(*compiler) || inst.NeedsVop3ForOperands() ||
                          !source1InRegister || !IsVccOrAbsent(inst, carry);
    if (!longForm) {
        emitter->EncodeVOP2(hw, VectorDstCode(inst, 0), VectorSrcCode(inst, 0), VectorRegisterField(inst, 1));
    } else {
        const uint32_t opcode = nativeThreeOperand ? hw : emitter->GetVOP2AsVOP3Opcode(hw);
        if (carry >= 0 || writesCarry) {
            const uint32_t sdst = carry >= 0 ? LaneMaskDstCode(inst, static_cast<uint32_t>(carry)) : kVccCode;
            emitter->EncodeVOP3SDst(opcode, VectorDstCode(inst, 0), VectorSrcCode(inst, 0), VectorSrcCode(inst, 1), 0,
                                    sdst, inst.Clamp() ? 1 : 0, inst.negMask & 3u, OutputModifierField(inst.omod));
        } else {
            WriteVop3(inst, opcode, 2);
        }
    }
    CountAluStatistics(inst);
}

// A compare picks its hardware opcode by condition; the short form writes
// VCC and reads its second source from a vector register, the long form
// writes any scalar register pair.
void SCAssembler::VisitVectorOpc(SCInstVectorOpc& inst) {
    const int32_t hw = target->HardwareCompareOpcode(inst.opcode, inst.GetCondition());
    if (hw < 0) {
        SetEncodeFailed();
        return;
    }
    // A compare of part of a register takes the sub-dword form.
    if (WantsSubDwordForm(inst, *compiler, 2) && target->Family() >= 4) {
        const bool scalarOperands = target->SubDwordCapability(2);
        const uint32_t k0 = inst.GetSrcKind(0), k1 = inst.GetSrcKind(1);
        const bool source0 = k0 == OPERAND_VECTOR_REG || (scalarOperands && k0 != OPERAND_VECTOR_TEMP);
        const bool source1 = k1 == OPERAND_VECTOR_REG || (scalarOperands && k1 != OPERAND_VECTOR_TEMP);
        if (!source0 || !source1 || inst.Clamp() || inst.omod != 0) {
            SetEncodeFailed();
            return;
        }
        uint32_t field1 = 0;
        if (k1 == OPERAND_VECTOR_REG) {
            field1 = VectorRegisterField(inst, 1);
        } else {
            const uint32_t code = SrcCode(inst, 1, 0);
            if (code == 255) SetEncodeFailed();
            field1 = code & 0xFFu;
        }
        emitter->EncodeVOPC(static_cast<uint32_t>(hw), emitter->EncodeSDWA(inst, 4, true), field1);
        CountAluStatistics(inst);
        return;
    }
    const uint32_t dst = LaneMaskDstCode(inst, 0);
    const bool shortForm = dst == kVccCode && inst.GetSrcKind(1) == OPERAND_VECTOR_REG &&
                           !inst.NeedsVop3ForModifiers(*compiler) && inst.omod == 0 && !inst.Clamp();
    if (shortForm) {
        emitter->EncodeVOPC(static_cast<uint32_t>(hw), VectorSrcCode(inst, 0), VectorRegisterField(inst, 1));
    } else {
        emitter->EncodeVOP3(emitter->GetVOPCAsVOP3Opcode(static_cast<uint32_t>(hw)), dst, VectorSrcCode(inst, 0),
                            VectorSrcCode(inst, 1), 0, inst.Clamp() ? 1 : 0, inst.absMask & 3u, inst.negMask & 3u,
                            OutputModifierField(inst.omod), 0);
    }
    CountAluStatistics(inst);
}

// The select reads its lane mask from VCC in the short form, from any
// scalar register pair in the long one.
void SCAssembler::VisitVectorOp2Cndmask(SCInstVectorOp2Cndmask& inst) {
    const uint32_t hw = Hw(inst.opcode);
    // The sub-dword select reads its lane mask from VCC only.
    if (WriteSubDwordForm(inst, hw, 2, inst.GetSrcKind(2) == OPERAND_VCC)) return;
    const bool shortForm = inst.GetSrcKind(2) == OPERAND_VCC && inst.GetSrcKind(1) == OPERAND_VECTOR_REG &&
                           !inst.NeedsVop3ForModifiers(*compiler) && inst.omod == 0 && !inst.Clamp();
    if (shortForm) {
        emitter->EncodeVOP2(hw, VectorDstCode(inst, 0), VectorSrcCode(inst, 0), VectorRegisterField(inst, 1));
    } else {
        emitter->EncodeVOP3(emitter->GetVOP2AsVOP3Opcode(hw), VectorDstCode(inst, 0), VectorSrcCode(inst, 0),
                            VectorSrcCode(inst, 1), SrcCode(inst, 2, 0), inst.Clamp() ? 1 : 0, inst.absMask & 3u,
                            inst.negMask & 3u, OutputModifierField(inst.omod), 0);
    }
    CountAluStatistics(inst);
}

// An add with carry-in or subtract with borrow-in: the short form reads the
// carry from VCC and writes the carry-out there; any other lane mask in or
// out takes the long form with a scalar destination, whose third source is
// the carry read. An absent carry-out is VCC, which the instruction always
// writes.
void SCAssembler::VisitVectorOp2CarryIn(SCInstVectorOp2CarryIn& inst) {
    const uint32_t hw = Hw(inst.opcode);
    const int carry = inst.GetCarryOutDstIndex();
    const bool vccOnly = inst.GetSrcKind(2) == OPERAND_VCC && IsVccOrAbsent(inst, carry);
    if (WriteSubDwordForm(inst, hw, 2, vccOnly)) return;
    const bool shortForm = vccOnly && inst.GetSrcKind(1) == OPERAND_VECTOR_REG &&
                           !inst.NeedsVop3ForModifiers(*compiler) && !inst.NeedsVop3ForOperands() && inst.omod == 0 &&
                           !inst.Clamp();
    if (shortForm) {
        emitter->EncodeVOP2(hw, VectorDstCode(inst, 0), VectorSrcCode(inst, 0), VectorRegisterField(inst, 1));
    } else {
        const uint32_t sdst = carry >= 0 ? LaneMaskDstCode(inst, static_cast<uint32_t>(carry)) : kVccCode;
        emitter->EncodeVOP3SDst(emitter->GetVOP2AsVOP3Opcode(hw), VectorDstCode(inst, 0), VectorSrcCode(inst, 0),
                                VectorSrcCode(inst, 1), SrcCode(inst, 2, 0), sdst, inst.Clamp() ? 1 : 0,
                                inst.negMask & 3u, OutputModifierField(inst.omod));
    }
    CountAluStatistics(inst);
}

void SCAssembler::VisitVectorOp3(SCInstVectorOp3& inst) {
    uint32_t opcode = inst.opcode;
    // The multiply-adds become fused ones where the options ask for it.
    if (ir::TestOption(*compiler, 22)) {
        if (opcode == 758 || opcode == 766) opcode = 701;
        if (opcode == 757) opcode = 700;
    } else if (ir::TestOption(*compiler, 188) && opcode == 757) {
        opcode = 700;
    }
    // Only an instruction whose own form on this generation is the
    // three-operand one is written as such here: a short form's number in the
    // long encoding names another instruction (the integer add of the oldest
    // generations would read as a compare), and its long twin may write a
    // carry this class has no destination for.
    const SCHwFormat native = HwFormatOf(HwOpcodeTableOfFamily(target->Family()), static_cast<int32_t>(opcode));
    // A two-source operation whose native form on this generation is the
    // short one (an add with its carry-out, the power-of-two scaling) is
    // written as the two-source class writes it: the short word, or the long
    // one under its own number, with the carry where it has one.
    if (native == SCHwFormat::VOP2 && opcode == inst.opcode && inst.GetNumSrcs() <= 2) {
        EncodeTwoSourceAlu(inst);
        return;
    }
    if (native != SCHwFormat::VOP3 && native != SCHwFormat::VOP3P) {
        SetEncodeFailed();
        return;
    }
    const auto sources = static_cast<uint32_t>(inst.GetNumSrcs());
    // The division scale steps write their lane mask (destination 1) in the
    // scalar-destination field, which takes the place of the absolute-value
    // bits.
    if ((opcode == 676 || opcode == 677) && sources == 3) {
        const SCOperand* mask = inst.GetDstCount() > 1 ? inst.GetDst(1) : nullptr;
        const uint32_t sdst = mask != nullptr && mask->kind != OPERAND_NONE ? LaneMaskDstCode(inst, 1) : kVccCode;
        if (inst.absMask != 0) SetEncodeFailed();
        emitter->EncodeVOP3SDst(Hw(opcode), VectorDstCode(inst, 0), VectorSrcCode(inst, 0), VectorSrcCode(inst, 1),
                                VectorSrcCode(inst, 2), sdst, inst.Clamp() ? 1 : 0, inst.negMask & 7u,
                                OutputModifierField(inst.omod));
        CountAluStatistics(inst);
        return;
    }
    uint32_t opSel = 0;
    if (target->Family() == 7) {
        for (uint32_t i = 0; i < 3 && i < inst.SrcSlotCount(); ++i) opSel |= ((inst.SrcSubLoc(i) >> 1) & 1u) << i;
        opSel |= ((inst.flags >> 28) & 1u) << 3;
    }
    uint32_t src[3] = {0, 0, 0};
    for (uint32_t i = 0; i < sources && i < 3 && i < inst.SrcSlotCount(); ++i) src[i] = VectorSrcCode(inst, i);
    const uint32_t mask = sources > 2 ? 7u : 3u;
    emitter->EncodeVOP3(Hw(opcode), VectorDstCode(inst, 0), src[0], src[1], src[2], inst.Clamp() ? 1 : 0,
                        inst.absMask & mask, inst.negMask & mask, OutputModifierField(inst.omod), opSel);
    CountAluStatistics(inst);
}

void SCAssembler::VisitScalarOp1(SCInstScalarOp1& inst) {
    // A jump to an address (s_setpc_b64) writes no register.
    const SCOperand* written = inst.GetDstCount() > 0 ? inst.GetDst(0) : nullptr;
    const uint32_t dst = written != nullptr && written->kind != OPERAND_NONE ? ScalarDstCode(inst, 0, 0) : 0;
    const uint32_t src = inst.SrcSlotCount() > 0 ? SrcCode(inst, 0, 0) : 0;
    emitter->EncodeSOP1(Hw(inst.opcode), dst, src);
}

void SCAssembler::VisitScalarOp2(SCInstScalarOp2& inst) {
    const uint32_t src0 = SrcCode(inst, 0, 0);
    const uint32_t firstLiteral = emitter->Literal();
    const uint32_t src1 = SrcCode(inst, 1, 0);
    // One instruction carries one literal; a second, different one would lose the first.
    if (src0 == 255 && src1 == 255 && emitter->Literal() != firstLiteral) SetEncodeFailed();
    emitter->EncodeSOP2(Hw(inst.opcode), ScalarDstCode(inst, 0, 0), src0, src1);
}

// The hardware-register reads (the identification register's fields) and
// writes (the float mode): the field selector in the 16-bit immediate; a
// read's destination register, a write's value from a scalar register or
// from the literal word that follows. Other forms produce no words, which
// fails the encoding.
void SCAssembler::VisitScalarOpk(SCInstScalarOpk& inst) {
    constexpr uint32_t kRead = 414, kSetFromRegister = 481, kSetFromImmediate = 482;
    if (inst.opcode == kRead) {
        const SCOperand* selector = inst.SrcSlotCount() > 0 ? inst.GetSrcOperand(0) : nullptr;
        if (selector == nullptr || !selector->IsImmediate() || selector->payload > 0xFFFFu) {
            SetEncodeFailed();
            return;
        }
        emitter->EncodeSOPK(Hw(inst.opcode), ScalarDstCode(inst, 0, 0), static_cast<uint32_t>(selector->payload));
        return;
    }
    if (inst.opcode != kSetFromRegister && inst.opcode != kSetFromImmediate) return;
    const SCOperand* selector = inst.SrcSlotCount() > 1 ? inst.GetSrcOperand(0) : nullptr;
    const SCOperand* value = selector != nullptr ? inst.GetSrcOperand(1) : nullptr;
    if (selector == nullptr || !selector->IsImmediate() || selector->payload > 0xFFFFu || value == nullptr) {
        SetEncodeFailed();
        return;
    }
    const auto field = static_cast<uint32_t>(selector->payload);
    if (inst.opcode == kSetFromImmediate) {
        if (!value->IsImmediate()) {
            SetEncodeFailed();
            return;
        }
        emitter->SetLiteral(static_cast<uint32_t>(value->payload));
        emitter->EncodeSOPK(Hw(inst.opcode), 0, field);
        return;
    }
    // The register write names its source in the destination field.
    emitter->EncodeSOPK(Hw(inst.opcode), SrcCode(inst, 1, 0), field);
}

} // namespace sc
