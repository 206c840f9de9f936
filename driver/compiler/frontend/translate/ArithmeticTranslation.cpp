#include "IRTranslator.h"

#include "frontend/CFG.h"
#include "frontend/ComponentMasks.h"
#include "frontend/IRInst.h"
#include "frontend/OpcodeInfo.h"
#include "frontend/VRegInfo.h"
#include "ilexpand/MachineOpcodeMap.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstVectorAlu.h"
#include "ir/SCTargetInfo.h"
#include "support/Arena.h"

namespace sc {

namespace {

constexpr int32_t kValueType = 0;
constexpr uint32_t kMachineMove = 824;
constexpr uint32_t kMachineCountBits = 567;
constexpr uint32_t kMachineAnd = 553;
constexpr uint32_t kFloatOne = 0x3F800000u;
constexpr uint32_t kMachineCombine = 307;
constexpr int32_t kLiteralType = 13;
constexpr uint32_t kWritesNothing = 0x44444444u;

// The components a write leaves as they were, as a write mask.
uint32_t KeptComponents(uint32_t mask) {
    uint32_t kept = 0;
    for (uint32_t c = 0; c < 4; ++c) {
        const uint32_t letter = ((mask >> (8 * c)) & 0xFFu) == 'w' ? 'D' : 'w';
        kept |= letter << (8 * c);
    }
    return kept;
}

bool WritesComponent(uint32_t mask, uint32_t c) { return ComponentMasks::Byte(mask, c) == ComponentMasks::kWritten; }

// The direct path writes an instruction's components in one instruction
// that the value form splits, the last component's instruction first and
// the others after it in order. Its components nothing reads go later, so
// where the narrowing dropped the last component the program wrote, what
// is left runs in ascending order, which the split is asked to keep.
bool KeepsAscendingOrder(const IRInst* inst, uint32_t mask) {
    const uint32_t before = inst->MaskBeforeNarrowing();
    int32_t last = -1;
    uint32_t written = 0;
    for (uint32_t c = 0; c < 4; ++c) {
        if (WritesComponent(before, c)) last = static_cast<int32_t>(c);
        if (WritesComponent(mask, c)) ++written;
    }
    return written > 1 && last >= 0 && !WritesComponent(mask, static_cast<uint32_t>(last));
}

// The values the arithmetic instructions from `first` on write with the
// components of `mask` split in ascending order.
void MarkAscendingSplits(SCInst* first, uint32_t mask) {
    for (SCInst* inst = first; inst; inst = inst->NextInBlock())
        if (inst->IsAlu() && inst->GetDstCount() == 1 && static_cast<uint32_t>(inst->GetDst(0)->number) == mask)
            static_cast<VRegInfo*>(inst->GetDstValue(0))->MarkSplitsAscending();
}

} // namespace

VRegInfo* IRTranslator::MachineValueOf(IRInst* def) const {
    if (!def || !values_ || static_cast<uint32_t>(def->Number()) >= values_->Size()) return nullptr;
    return values_->At(static_cast<uint32_t>(def->Number()));
}

VRegInfo* IRTranslator::SourceValue(IRInst* inst, int32_t i) {
    // A value the translation made stands for its definition; one it did
    // not make (a literal, a register with no definition in the program)
    // is the register the operand names, as on the direct path.
    IRInst* def = inst->GetOperandDef(i);
    if (VRegInfo* reg = UnwrittenRegister(inst, i)) return reg;
    // A graph whose values are not linked reads the location the
    // translation makes, as the direct path does.
    if (VRegInfo* location = def ? nullptr : DomainLocationOf(inst, i)) return location;
    if (VRegInfo* value = MachineValueOf(def)) return value;
    if (VRegInfo* value = ReadPixelSystemInput(def)) return value;
    // A definition the translation passed over (an interpolation, an input
    // load) has no machine value yet: reading the register would read what
    // nothing wrote.
    if (def && def->IsLinked()) return nullptr;
    VRegInfo* reg = inst->GetOperand(i)->vreg;
    // A compute thread or group id is no register the wave starts with:
    // reading the register itself would read another value.
    if (VRegInfo* id = def ? nullptr : ComputeIdOf(reg)) return id;
    return reg;
}

// The arithmetic forms: one machine instruction of the opcode the direct
// path gives the front-end opcode, with the same operands. Each definition
// becomes a value of its own, so a source reads the definition the value
// form linked it to, never a later write of the same register. Where the
// direct path builds a form of several instructions (a compare giving 1.0,
// a move with source modifiers) or with an operand of its own (the bit
// count), the translation builds the same.
void IRTranslator::TranslateInst(IRInst* inst, Block*, FrontEndSession*) {
    const int32_t opcode = inst->Opcode();
    // Instructions arrive between the start and the end of a translation;
    // outside it there is no machine block to write to.
    if (!CurrentBlock()) Compiler()->Fail(CompileSession::kErrorGeneric, opcode);
    if (TranslateGeometryMessage(inst) || TranslateRingExport(inst) || TranslatePackedVertexOffset(inst) ||
        TranslatePatchRead(inst) || TranslateEmitBound(inst) || TranslateHullOutput(inst))
        return;
    uint32_t condition = 0;
    int32_t machineOpcode = MachineOpcodeOf(opcode, &condition);
    if (machineOpcode < 0 || !inst->HasDestination()) Unsupported(opcode);
    const int32_t alternate = AlternateMachineOpcodeOf(opcode);
    const SCTargetInfo* target = Machine()->TargetInfo();
    if (alternate >= 0 && target && target->IsOpcodeSupported(static_cast<uint32_t>(alternate)))
        machineOpcode = alternate;
    const OpcodeInfo* info = inst->Info();
    const int32_t count = info ? info->GetOperandCount(inst) : -1;
    const bool carriesPrior = (inst->Flags() & IRInst::kFlagExtraLastSource) != 0;
    if (count < 0 || count > kMaxAluSources || (carriesPrior && count + 1 != inst->OperandCount())) Unsupported(opcode);

    AluSource sources[kMaxAluSources];
    for (int32_t i = 1; i <= count; ++i) {
        AluSource& source = sources[i - 1];
        source.value = SourceValue(inst, i);
        if (!source.value) Unsupported(opcode);
        source.swizzle = static_cast<uint32_t>(inst->GetOperand(i)->component);
        source.negate = inst->SrcHasNegate(i);
        source.absolute = inst->SrcHasAbs(i);
    }
    // A write of some components keeps the others of the value before it:
    // it writes that value again when nothing reads the earlier contents
    // after it, as the direct path writes its register. Where something
    // still reads them (the value form let a register's earlier write read
    // the value it copied), the kept components are moved to a value of
    // their own first, as the direct path's copy into the register does.
    const auto mask = static_cast<uint32_t>(inst->GetOperand(0)->component);
    VRegInfo* dst = nullptr;
    if (carriesPrior) {
        IRInst* prior = inst->GetOperandDef(inst->OperandCount());
        dst = MachineValueOf(prior);
        if (!dst) Unsupported(opcode);
        // A write shared with what a join merges writes the shared value:
        // the merge check found every later read of the earlier value in
        // the components it leaves.
        if (!Merged(inst) && (ReadLater(inst, prior) || CopiedIntoAPhi(prior))) {
            AluSource earlier;
            earlier.value = dst;
            dst = NewMachineTemp();
            EmitAlu(kMachineMove, opcode, dst, KeptComponents(mask), &earlier, 1, false);
        }
    } else {
        dst = DefinitionValue(inst);
    }
    // A write the narrowing left no component of (one a later write
    // overwrites whole, kept for a join that merges it) changes nothing of
    // the value; an instruction writing no component would still make a
    // new value of it, with nothing of what the value held.
    if (mask == kWritesNothing) {
        RecordValue(inst, dst);
        return;
    }
    const bool clamp = (inst->Flags() & IRInst::kFlagClamp) != 0;
    const auto machine = static_cast<uint32_t>(machineOpcode);
    SCInst* before = CurrentBlock()->LastInst();

    if (machine == kMachineMove && count == 1 && (sources[0].negate || sources[0].absolute)) {
        EmitModifiedMove(opcode, dst, mask, sources[0], clamp);
    } else if (machine == kMachineCountBits && count == 1) {
        // The count instruction adds its second source to the count.
        sources[1] = AluSource{};
        sources[1].immediate = true;
        EmitAlu(machine, opcode, dst, mask, sources, 2, clamp);
    } else if (GivesFloatTruth(opcode)) {
        // The compare's all ones or zero, and'ed with the bits of 1.0; a
        // clamp leaves 1.0 and 0.0 as they are.
        VRegInfo* truth = NewMachineTemp();
        SetCondition(EmitAlu(machine, opcode, truth, mask, sources, count, false), condition, opcode);
        AluSource bits[2];
        bits[0].value = truth;
        bits[1].immediate = true;
        bits[1].bits = kFloatOne;
        EmitAlu(kMachineAnd, opcode, dst, mask, bits, 2, false);
    } else {
        SCInst* emitted = EmitAlu(machine, opcode, dst, mask, sources, count, clamp);
        if (condition != 0) SetCondition(emitted, condition, opcode);
    }
    // The value of a write that completes an earlier one is that one's too:
    // its split stays as it is.
    if (!carriesPrior && KeepsAscendingOrder(inst, mask))
        MarkAscendingSplits(before ? before->NextInBlock() : CurrentBlock()->FirstInst(), mask);
    RecordValue(inst, dst);
}

VRegInfo* IRTranslator::NewMachineTemp() {
    return Compiler()->GetFrontEndCFG()->NewFreshVReg(kValueType, Compiler()->NextDescendingId());
}

SCInst* IRTranslator::EmitAlu(uint32_t machineOpcode, int32_t opcode, VRegInfo* dst, uint32_t mask,
                              const AluSource* sources, int32_t count, bool clamp) {
    SCInst* machine = SCInst::Create(*Machine(), machineOpcode);
    if (!machine || machine->GetNumSrcs() != count) Unsupported(opcode);
    SCInstVectorAlu* alu = machine->AsVectorAlu();
    for (int32_t i = 0; i < count; ++i) {
        const AluSource& source = sources[i];
        const auto n = static_cast<uint32_t>(i);
        if (source.immediate) {
            machine->SetSrcImmed(n, source.bits);
        } else {
            machine->SetSrcValue(n, source.value);
            machine->SetSrcSwizzle(n, source.swizzle);
        }
        if (!source.negate && !source.absolute) continue;
        // Source modifiers exist on the vector ALU alone, and a move
        // copies bits: its modifiers are the bit operations of their own.
        if (!alu || machineOpcode == kMachineMove) Unsupported(opcode);
        if (source.negate) alu->negMask |= static_cast<uint8_t>(1u << n);
        if (source.absolute) alu->absMask |= static_cast<uint8_t>(1u << n);
    }
    if (clamp) {
        if (!alu) Unsupported(opcode);
        alu->SetClamp(true);
    }
    machine->SetDstValue(0, dst);
    *machine->GetDstRegNumRef(0) = static_cast<int32_t>(mask);
    CurrentBlock()->Append(machine);
    return machine;
}

// The direct path's form (SignBitMoveOf): the bit operation has no float
// clamp, so a saturated move follows it.
void IRTranslator::EmitModifiedMove(int32_t opcode, VRegInfo* dst, uint32_t mask, const AluSource& source, bool clamp) {
    AluSource bits[2] = {source, AluSource{}};
    bits[0].negate = false;
    bits[0].absolute = false;
    bits[1].immediate = true;
    const SignBitMove form = SignBitMoveOf(source.negate, source.absolute);
    const uint32_t machineOpcode = form.opcode;
    bits[1].bits = form.bits;
    if (!clamp) {
        EmitAlu(machineOpcode, opcode, dst, mask, bits, 2, false);
        return;
    }
    VRegInfo* value = NewMachineTemp();
    EmitAlu(machineOpcode, opcode, value, mask, bits, 2, false);
    AluSource moved;
    moved.value = value;
    EmitAlu(kMachineMove, opcode, dst, mask, &moved, 1, true);
}

void IRTranslator::SetCondition(SCInst* compare, uint32_t condition, int32_t opcode) const {
    // A condition on anything but a machine compare would be lost.
    if (!compare->IsCompare()) Unsupported(opcode);
    static_cast<SCInstVectorOpc*>(compare)->compareCondition = condition;
}

void IRTranslator::RecordValue(IRInst* def, VRegInfo* value) {
    if (!values_) {
        Arena* arena = Compiler()->EnsureArena(CompileSession::kArenaTranslation);
        values_ = arena->New<ArenaVector<VRegInfo*>>(arena);
    }
    (*values_)[static_cast<uint32_t>(def->Number())] = value;
    MarkHandled();
}

// A shared literal becomes what the direct path makes of a declared one:
// a combine of its four words in the entry block, which dominates every
// use.
void IRTranslator::EmitLiteral(IRInst* inst) {
    if (!CurrentBlock()) Compiler()->Fail(CompileSession::kErrorGeneric, inst->Opcode());
    // Made already, ahead of the pixel inputs.
    if (MachineValueOf(inst)) return MarkHandled();
    // A literal that only gives constant-buffer elements their indices is
    // no value: the loads take the element as an immediate, as on the
    // direct path.
    if (OnlyIndexesConstants(inst)) {
        MarkHandled();
        return;
    }
    SCInst* combine = SCInst::Create(*Machine(), kMachineCombine);
    if (!combine || !inst->HasDestination()) Unsupported(inst->Opcode());
    for (uint32_t c = 0; c < 4; ++c) combine->SetSrcImmed(c, inst->KindData(static_cast<int32_t>(4 + c)));
    VRegInfo* value = Compiler()->GetFrontEndCFG()->NewFreshVReg(kLiteralType, Compiler()->NextDescendingId());
    combine->SetDstValue(0, value);
    SCCFG* cfg = Machine()->MachineCFG();
    cfg->FirstBlock()->Append(combine);
    RecordValue(inst, value);
}

bool IRTranslator::ReadLater(IRInst* inst, IRInst* def) const {
    // Blocks translate in list order: whatever follows the instruction in
    // its block and in the blocks after it is translated after it.
    CFG* cfg = Compiler()->GetFrontEndCFG();
    Block* block = inst->GetBlock();
    if (!block || !cfg) return true;
    IRInst* from = inst;
    for (; block; block = cfg->NextBlock(block), from = nullptr) {
        IRInst* last = block->LastInstruction();
        IRInst* later = from ? (from == last ? nullptr : static_cast<IRInst*>(from->next)) : block->FirstInstruction();
        for (; later; later = later == last ? nullptr : static_cast<IRInst*>(later->next)) {
            for (int32_t i = 1; i <= later->OperandCount(); ++i) {
                const bool prior = i == later->OperandCount() && (later->Flags() & IRInst::kFlagExtraLastSource);
                if (later->GetOperandDef(i) == def && !(prior && later == inst)) return true;
            }
        }
    }
    return false;
}

} // namespace sc
