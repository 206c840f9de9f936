#include "SCLegalizer.h"

#include "IRContext.h"
#include "LegaliserSlots.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCHwOpcodes.h"
#include "SCInst.h"
#include "SCInstExportBase.h"
#include "SCInstVectorAlu.h"
#include "SCOpcodeInfo.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

#include <unordered_map>
#include <unordered_set>

namespace sc {

namespace {

using legalise::SourceCount;

constexpr uint32_t kOpVectorMove = 824, kOpScalarMove = 447, kOpBytePermute = 855;
// A packed 16-bit add: its row names the packed instruction class.
constexpr uint32_t kOpPackedAdd = 858;
constexpr uint32_t kOpCombine = 307;
constexpr uint32_t kOpSelect = 609;
constexpr uint32_t kOpFirstLane = 922;
constexpr uint32_t kOpMulLowSigned = 842, kOpMulLowUnsigned = 844;

// The operand rules cover the plain vector ALU forms; interpolation and
// cross-lane forms read their scalar operands by design.
bool IsPlainVectorAlu(const SCInst& inst) { return inst.IsVectorAlu() && !inst.IsInterp() && !inst.IsDPP(); }

bool IsVectorKind(uint32_t kind) { return kind == OPERAND_VECTOR_REG || kind == OPERAND_VECTOR_TEMP; }

// A value the constant bus carries: any scalar register or temporary.
bool IsScalarValueKind(uint32_t kind) {
    switch (kind) {
    case OPERAND_SCALAR_REG:
    case OPERAND_M0:
    case OPERAND_EXEC:
    case OPERAND_VCC:
    case OPERAND_SCALAR_TEMP:
    case OPERAND_LANE_MASK_TEMP:
    case OPERAND_KIND_12:
    case OPERAND_KIND_29: return true;
    default: return false;
    }
}

// A uniform compare-and-branch pseudo on 32-bit values becomes a compare
// whose encoding takes one literal at most: of two immediates the second
// goes to a scalar register.
bool ComparesTwoImmediates(const SCInst& inst) {
    if (inst.opcode != 287 && inst.opcode != 289 && inst.opcode != 291) return false;
    return inst.SrcSlotCount() >= 2 && inst.GetSrcOperand(0) != nullptr && inst.GetSrcOperand(0)->IsImmediate() &&
           inst.GetSrcOperand(1) != nullptr && inst.GetSrcOperand(1)->IsImmediate();
}

bool WritesLaneMaskResult(const SCInst& inst) {
    return dynamic_cast<const SCInstVectorOp3WritesBool*>(&inst) != nullptr && inst.AsVectorAlu() != nullptr;
}

// The select's mask and the add's or subtract's carry-in, in slot 2.
bool ReadsLaneMaskInSlot2(const SCInst& inst) {
    if (inst.opcode == kOpSelect) return true;
    const SCOperand* carry = inst.SrcSlotCount() > 2 ? inst.GetSrcOperand(2) : nullptr;
    return dynamic_cast<const SCInstVectorOp2CarryIn*>(&inst) != nullptr && carry != nullptr &&
           carry->kind != OPERAND_UNDEFINED && carry->kind != OPERAND_KIND_42;
}

bool IsLaneMaskPhi(const SCInst& inst) {
    return inst.IsPhi() && inst.GetDstCount() > 0 && inst.GetDstKind(0) == OPERAND_LANE_MASK_TEMP;
}

// Distinct scalar values and literals the instruction reads.
uint32_t ConstantBusReads(MachineSession& c, const SCInst& inst) {
    uint32_t reads = 0;
    for (uint32_t i = 0; i < SourceCount(inst); ++i) {
        const SCOperand* op = inst.GetSrcOperand(i);
        if (op == nullptr) continue;
        if (SCLegalizer::IsVectorLiteral(c, inst, i)) {
            ++reads;
            continue;
        }
        if (!IsScalarValueKind(op->kind)) continue;
        bool seen = false;
        for (uint32_t j = 0; j < i && !seen; ++j)
            seen = inst.GetSrcOperand(j) == op && inst.SrcSubLoc(j) == inst.SrcSubLoc(i);
        if (!seen) ++reads;
    }
    return reads;
}

const char* IllegalReason(MachineSession& c, const SCInst& inst) {
    if (IsLaneMaskPhi(inst)) return "lane-mask phi";
    if (ComparesTwoImmediates(inst)) return "two immediates compared";
    if (const char* internal = SCLegalizer::IllegalInternalOperand(c, inst)) return internal;
    if (SCLegalizer::IsScalarAluClass(inst) || (inst.IsScalarInst() && inst.IsMemory()))
        if (const char* scalar = SCLegalizer::IllegalScalarOperand(c, inst)) return scalar;
    if (inst.IsMemory() || inst.IsDataShare()) return SCLegalizer::IllegalMemoryOperand(c, inst);
    if (inst.IsExport()) {
        for (uint32_t i = 0; i < inst.SrcSlotCount() && i < 4; ++i)
            if (inst.GetSrcOperand(i) != nullptr && !IsVectorKind(inst.GetSrcKind(i))) return "export source";
        return nullptr;
    }
    if (SCLegalizer::IsPacked(inst)) return SCLegalizer::IllegalPackedOperand(c, inst);
    if (SCLegalizer::IsMadConstant(inst)) return SCLegalizer::IllegalMadConstantOperand(c, inst);
    if (inst.IsDPP() && inst.AsVectorAlu() != nullptr) return SCLegalizer::IllegalDataParallelOperand(inst);
    if (SCLegalizer::IsLaneAccess(inst)) {
        if (const char* lane = SCLegalizer::IllegalLaneAccessOperand(inst)) return lane;
        // A lane write reads its value and its lane as scalars by design.
        if (inst.opcode != kOpFirstLane) return nullptr;
    }
    if (!IsPlainVectorAlu(inst)) return nullptr;
    if (SCLegalizer::ClampsOrScalesMove(inst)) return "clamped or scaled move";
    if (WritesLaneMaskResult(inst) && (inst.AsVectorAlu()->absMask & 7u) != 0)
        return "absolute source beside a mask result";
    if (ReadsLaneMaskInSlot2(inst) && inst.SrcSlotCount() > 2)
        if (const SCOperand* mask = inst.GetSrcOperand(2); mask != nullptr &&
                                                           !SCOperand::IsScalarSideKind(mask->kind) &&
                                                           mask->kind != OPERAND_EXEC && mask->kind != OPERAND_VCC)
            return "lane mask outside a scalar register";
    if (SCLegalizer::HasNarrowRead(c, inst) && !SCLegalizer::SubDwordFormCarries(c, inst, false))
        return "narrow source";
    const bool shortForm = SCLegalizer::HasShortForm(c, inst);
    for (uint32_t i = 0; i < SourceCount(inst); ++i)
        if (SCLegalizer::IsVectorLiteral(c, inst, i) && (i != 0 || !shortForm)) return "literal";
    if (ConstantBusReads(c, inst) > 1) return "scalar reads";
    return nullptr;
}

} // namespace

// An immediate that no inline-constant code encodes.
bool SCLegalizer::IsVectorLiteral(MachineSession& c, const SCInst& inst, uint32_t slot) {
    const SCOperand* op = inst.GetSrcOperand(slot);
    if (op == nullptr || op->kind != OPERAND_IMMEDIATE) return false;
    const SCTargetInfo& target = ir::Target(c);
    switch (inst.SrcSlotSize(slot)) {
    case 2: return target.Family() < 4 || !target.IsInlineConstant16(static_cast<uint16_t>(op->payload));
    case 8: return !target.IsInlineConstant64(op->payload);
    default: return !target.IsInlineConstant32(static_cast<uint32_t>(op->payload));
    }
}

// Whether the instruction can take a one-word form, which alone carries a
// literal: natively one or two sources, the second in a vector register,
// no modifier of the long form, a carry-out only into VCC. Compares write a
// scalar register pair and selects read one, which only the long form
// names.
bool SCLegalizer::ShortFormCapable(MachineSession& c, const SCInst& inst) {
    const SCHwFormat format =
        HwFormatOf(HwOpcodeTableOfFamily(ir::Target(c).Family()), static_cast<int32_t>(inst.opcode));
    if (format != SCHwFormat::VOP1 && format != SCHwFormat::VOP2) return false;
    if (inst.IsCompare() || inst.GetNumSrcs() > 2) return false;
    if (inst.GetCarryOutDstIndex() >= 0 && CarryNeedsLongForm(c, inst)) return false;
    const SCInstVectorAlu* alu = inst.AsVectorAlu();
    return alu == nullptr || (!alu->NeedsVop3ForModifiers(c) && alu->omod == 0 && !alu->Clamp());
}

bool SCLegalizer::HasShortForm(MachineSession& c, const SCInst& inst) {
    return ShortFormCapable(c, inst) && (inst.GetNumSrcs() < 2 || IsVectorKind(inst.GetSrcKind(1)));
}

// By the opcode's instruction class, which makes every instruction of an
// opcode: asked for every instruction twice, a class test by cast would be
// a fifth of the legaliser's time.
bool SCLegalizer::IsPacked(const SCInst& inst) {
    static const uint32_t packedClass = SCOpcodeInfo::Row(kOpPackedAdd).classCode;
    return SCOpcodeInfo::Row(inst.opcode).classCode == packedClass;
}

void SCLegalizer::CopyInto(SCBlock* block, SCInst* inst, uint32_t slot, uint32_t opcode, uint32_t kind) {
    SCInst* move = SCInst::Create(compiler_, opcode);
    move->SetDst(0, kind, static_cast<int32_t>(ir::NextRegNumber(compiler_, kind)), 4);
    move->CopySrcFrom(0, slot, inst, compiler_);
    move->flags |= SCInst::FlagSingleUseCopy;
    move->sourceLocation[0] = inst->sourceLocation[0];
    move->sourceLocation[1] = inst->sourceLocation[1];
    SCBlock::InsertBefore(block, inst, move);
    inst->SetSrcOperand(slot, move->GetDst(0));
}

void SCLegalizer::CopyToVector(SCBlock* block, SCInst* inst, uint32_t slot) {
    CopyInto(block, inst, slot, kOpVectorMove, OPERAND_VECTOR_TEMP);
}

void SCLegalizer::CopyToScalarRegister(SCBlock* block, SCInst* inst, uint32_t slot) {
    CopyInto(block, inst, slot, kOpScalarMove, OPERAND_SCALAR_TEMP);
}

// The one-word form reads its second source from a vector register: a
// scalar register or an inline constant there beside a vector first source
// is exchanged with it (the first source carries the one bus read or the
// constant code), through the reversed-operand twin where the operation is
// not commutative. A literal stays second: it moves to a vector register
// that repeated reads of the same literal share.
void SCLegalizer::TakeVectorSecondSource(SCInst& inst) {
    if (inst.GetNumSrcs() != 2 || inst.SrcSlotCount() != 2 || HasNarrowRead(compiler_, inst)) return;
    const SCOperand* first = inst.GetSrcOperand(0);
    const SCOperand* second = inst.GetSrcOperand(1);
    if (first == nullptr || second == nullptr || !IsVectorKind(first->kind) ||
        inst.SrcSlotSize(0) != inst.SrcSlotSize(1))
        return;
    const bool scalar = IsScalarValueKind(second->kind) && second->kind != OPERAND_LANE_MASK_TEMP;
    const bool inlineConstant = second->kind == OPERAND_IMMEDIATE && !IsVectorLiteral(compiler_, inst, 1);
    if (!scalar && !inlineConstant) return;
    uint32_t opcode = inst.opcode;
    if (SCOpcodeInfo::Row(opcode).commutative == 0) {
        uint32_t twin = 0;
        if (!ReversedTwin(opcode, twin) || SCOpcodeInfo::Row(twin).classCode != SCOpcodeInfo::Row(opcode).classCode ||
            !ir::Target(compiler_).HasOpcode(twin))
            return;
        opcode = twin;
    }
    inst.opcode = opcode;
    SwapSources01(&inst);
}

// A literal in the second source of an instruction that has a one-word
// form moves to a vector register first: the instruction then takes that
// form, which carries a literal in its first source. The rest is the
// constant-bus limit.
void SCLegalizer::LegaliseVectorAlu(SCBlock* block, SCInst* inst) {
    LegaliseNarrowReads(block, inst);
    // A select's mask or a carry-in held where no mask can be read (a
    // vector value, an immediate) goes into a lane-mask temporary first.
    if (ReadsLaneMaskInSlot2(*inst)) MaterializeMaskSource(block, inst);
    FoldNegationIntoOpcode(*inst);
    const bool capable = ShortFormCapable(compiler_, *inst);
    if (capable) TakeVectorSecondSource(*inst);
    if (capable)
        for (uint32_t i = SourceCount(*inst); i-- > 1;)
            if (IsVectorLiteral(compiler_, *inst, i) && inst->SrcSlotSize(i) <= 4) CopyToVector(block, inst, i);
    const bool shortForm = capable && (inst->GetNumSrcs() < 2 || IsVectorKind(inst->GetSrcKind(1)));
    EnforceConstantBusLimit(block, inst, !shortForm, inst->opcode != kOpBytePermute);
}

// Exports read vector registers only: a constant (as a colour the program
// never computes) is moved into one first. A colour export whose format is
// patched in later packs its channels through three spare registers.
void SCLegalizer::LegaliseExport(SCBlock* block, SCInst* inst) {
    const uint32_t format = static_cast<const SCInstExport*>(inst)->exportFormat;
    if (inst->GetDstKind(0) == OPERAND_COLOR_EXPORT && format >= 4 && format <= 8) {
        PackExportPair(block, inst, 0, format <= 6);
        PackExportPair(block, inst, 2, format <= 6);
    }
    if (inst->GetDstKind(0) == OPERAND_COLOR_EXPORT)
        for (uint32_t t = inst->GetDstCount(); t <= 3; ++t)
            inst->SetDst(t, OPERAND_VECTOR_TEMP,
                         static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_VECTOR_TEMP)), 4);
    for (uint32_t i = 0; i < inst->SrcSlotCount() && i < 4; ++i) {
        const SCOperand* op = inst->GetSrcOperand(i);
        if (op != nullptr && !IsVectorKind(op->kind) && inst->SrcSlotSize(i) <= 4) CopyToVector(block, inst, i);
    }
}

SCInst* SCLegalizer::Visit(SCBlock* block, SCInst* inst) {
    // The low 32 bits of a product are the same signed or unsigned: a
    // generation without the signed form takes the unsigned one.
    if (inst->opcode == kOpMulLowSigned && !ir::Target(compiler_).IsOpcodeNative(kOpMulLowSigned, false))
        inst->opcode = kOpMulLowUnsigned;
    if (NeedsCarryForm(compiler_, *inst)) inst = RebuildWithCarry(block, inst);
    if (IsLaneMaskPhi(*inst))
        LegaliseLaneMaskPhi(block, inst);
    else if (LegaliseInternal(block, inst))
        return inst;
    else if (inst->IsMemory() || inst->IsDataShare())
        LegaliseMemory(block, inst);
    else if (ComparesTwoImmediates(*inst))
        CopyToScalarRegister(block, inst, 1);
    else if (IsScalarAluClass(*inst))
        EnforceScalarAluLimits(block, inst);
    else if (inst->IsExport())
        LegaliseExport(block, inst);
    else if (IsPacked(*inst))
        LegalisePacked(block, inst);
    else if (IsMadConstant(*inst))
        LegaliseMadConstant(block, inst);
    else if (IsMultiplyAdd(*inst))
        inst = LegaliseMultiplyAdd(block, inst);
    else if (IsClampedOrScaledMove(compiler_, *inst))
        inst = LegaliseClampedOrScaledMove(block, inst);
    else if (IsConstantPermute(*inst)) {
        if (SCInst* move = SimplifyPermute(block, inst))
            inst = move;
        else
            LegaliseVectorAlu(block, inst);
    } else if (IsLaneAccess(*inst)) {
        LegaliseLaneAccess(block, inst);
        // A first-lane read is a one-source instruction besides.
        if (inst->opcode == kOpFirstLane) LegaliseVectorAlu(block, inst);
    } else if (inst->IsDPP() && inst->AsVectorAlu() != nullptr) {
        LegaliseDataParallel(block, inst);
    } else if (IsPlainVectorAlu(*inst)) {
        // The encoding that names a second, lane-mask result has no
        // absolute-value bits (the result's register takes their place): a
        // source with one is read through a copy carrying it.
        if (WritesLaneMaskResult(*inst))
            for (uint32_t slot = 0; slot < 3; ++slot)
                if ((inst->AsVectorAlu()->absMask >> slot) & 1u) CopyWithModifiers(block, inst, slot);
        LegaliseVectorAlu(block, inst);
    }
    return inst;
}

void SCLegalizer::Run() {
    SCCFG& cfg = *ir::CurrentCFG(compiler_);
    LegaliseScalarPhis(cfg);
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        addressComputations_.clear();
        addressData_.clear();
        literalPool_.clear();
        SCInst* visited = nullptr;
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock(), ++visitedCount_) {
            // The block's 64-bit literals first: the moves go in front of
            // the instruction, where the walk has been.
            PoolLiterals(b, inst);
            inst = Visit(b, inst);
            if (!cfg.flagWord.test(0)) LocalizeScalarSources(inst);
            // The combines among the instruction and what its rules put in
            // front of it, while they are at hand.
            for (SCInst* i = inst; i != nullptr && i != visited; i = i->PrevInBlock())
                if (i->opcode == kOpCombine) combines_.push_back(i);
            visited = inst;
        }
    }
    literalPool_.clear();
    RemoveUnreadCombines(cfg);
}

// A repair may leave a combine nothing reads (its reader took another
// value); one the program or a later pass keeps by its flags or its id
// stays. The walk collected the combines; their results are looked for
// among the sources of one more walk, only when there are some, with no use
// map of the whole program.
void SCLegalizer::RemoveUnreadCombines(SCCFG& cfg) {
    std::unordered_map<const SCOperand*, SCInst*> unread;
    for (SCInst* inst : combines_)
        if (inst->IsLinked() && (inst->flags & (SCInst::FlagRequired | SCInst::FlagMarked)) == 0 &&
            !cfg.ContainsInst(inst))
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
                if (inst->GetDst(d) != nullptr) unread.emplace(inst->GetDst(d), inst);
    combines_.clear();
    if (unread.empty()) return;
    std::unordered_set<const SCInst*> read;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                auto it = unread.find(inst->GetSrcOperand(s));
                if (it != unread.end()) read.insert(it->second);
            }
    for (const auto& [dst, combine] : unread)
        if (read.count(combine) == 0 && combine->IsLinked()) combine->block->Unlink(combine);
}

SCInst* SCLegalizer::FindIllegal(MachineSession& compiler) {
    SCCFG& cfg = *ir::CurrentCFG(compiler);
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            if (inst->IsLinked() && IllegalReason(compiler, *inst) != nullptr) return inst;
    return nullptr;
}

} // namespace sc
