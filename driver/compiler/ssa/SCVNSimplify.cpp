// The simplification chain of value numbering: each instruction is
// rewritten with the final numbers and constants just before its value is
// built. A rule rewrites the instruction in place, replaces it by another
// linked right after it, removes it by forwarding its destinations, or only
// records what is known of its results.
#include "SCBlock.h"
#include "CFRegion.h"
#include "SCCFG.h"
#include "SCConstantFolder.h"
#include "SCDominanceInfo.h"
#include "SCInst.h"
#include "SCInstHsaMem.h"
#include "SCInstInternal.h"
#include "SCInstScalarAlu.h"
#include "SCInstVectorAlu.h"
#include "SCOpcodeInfo.h"
#include "SCOperand.h"
#include "SCSCCVN.h"
#include "SCTargetInfo.h"
#include "IRContext.h"
#include "ImmediateConstantBuffer.h"
#include "SCInterfaceDescriptors.h"
#include "SCInterfaceTable.h"
#include "SCShaderInfo.h"
#include "support/Arena.h"

#include <bit>
#include <cstring>

namespace sc {

namespace {

constexpr uint32_t kOpCombine = 307;
constexpr uint32_t kOpPhi = 311;
constexpr uint32_t kOpUndefined = 325;
constexpr uint32_t kOpKillNonZero = 299, kOpKillZero = 300;
constexpr uint32_t kOpVectorMove = 824;
constexpr uint32_t kOpScalarMove = 447, kOpScalarMove64 = 448;
constexpr uint32_t kOpVectorAdd = 545;
constexpr uint32_t kOpMoveToRelative = 820;
// The read of an interface value: a constant buffer's descriptor is kind 5,
// the buffer's id in source 1.
constexpr uint32_t kOpInterfaceRead = 280;
constexpr uint64_t kInterfaceConstantBuffer = 5;

bool IsAddOpcode(uint32_t opcode) { return opcode == 537 || opcode == 543 || opcode == 545; }

bool IsSsaKind(uint32_t kind) { return SCOperand::IsTempKind(kind); }

bool IsVectorKind(uint32_t kind) { return kind == OPERAND_VECTOR_REG || kind == OPERAND_VECTOR_TEMP; }

// Source and output modifiers change the bits an operand gives: a rule that
// moves operands between instructions takes only plain forms.
bool PlainForm(const SCInst* inst) {
    const SCInstVectorAlu* v = inst->AsVectorAlu();
    return v == nullptr ||
           (v->omod == 0 && !v->Clamp() && v->negMask == 0 && v->absMask == 0 && v->sextMask == 0 && v->zextMask == 0);
}

bool ThreeSourceForm(const SCInst* inst) { return inst->GetNumSrcs() >= 3; }

// The instruction defining a register operand; null for anything else.
SCInst* DefinerOf(const SCOperand* op) {
    return op == nullptr || SCOperand::IsNonRegisterKind(op->kind) ? nullptr : op->Definer();
}

// A 32-bit register read whole.
bool WholeDword(const SCInst* inst, uint32_t slot) {
    const SCOperand* op = inst->GetSrcOperand(slot);
    return op != nullptr && !SCOperand::IsNonRegisterKind(op->kind) && inst->SrcSubLoc(slot) == 0 &&
           inst->SrcSlotSize(slot) == 4 && op->size == 4;
}

// Condition codes 1 EQ, 2 NE, 3 GT, 4 GE, 5 LT, 6 LE of source 0 against
// source 1; false for any other code.
bool EvaluateConditionCode(uint32_t code, uint32_t a, uint32_t b, bool isSigned, bool& holds) {
    const int32_t sa = static_cast<int32_t>(a);
    const int32_t sb = static_cast<int32_t>(b);
    switch (code) {
    case 1: holds = a == b; return true;
    case 2: holds = a != b; return true;
    case 3: holds = isSigned ? sa > sb : a > b; return true;
    case 4: holds = isSigned ? sa >= sb : a >= b; return true;
    case 5: holds = isSigned ? sa < sb : a < b; return true;
    case 6: holds = isSigned ? sa <= sb : a <= b; return true;
    default: return false;
    }
}

// The definer of a value, through a whole copy of it (a one-source combine).
const SCInst* DefinerThroughCopy(const SCOperand* op) {
    const SCInst* def = DefinerOf(op);
    if (def != nullptr && def->opcode == kOpCombine && def->SrcSlotCount() == 1 && def->SrcSubLoc(0) == 0)
        if (const SCInst* copied = DefinerOf(def->GetSrcOperand(0))) return copied;
    return def;
}

} // namespace

SC_ValueInfo* SC_SCCVN::ValueInfo(const SCOperand* op) const {
    auto it = infos_.find(op);
    return it == infos_.end() ? nullptr : it->second;
}

SC_ValueInfo* SC_SCCVN::MakeValueInfo(const SCOperand* op) {
    SC_ValueInfo*& info = infos_[op];
    if (info == nullptr) info = arena_.New<SC_ValueInfo>();
    return info;
}

bool SC_SCCVN::KnownConstant(const SCInst* inst, uint32_t slot, uint64_t& value) const {
    if (slot >= inst->SrcSlotCount()) return false;
    const SCOperand* op = inst->GetSrcOperand(slot);
    if (op == nullptr) return false;
    const uint32_t size = inst->SrcSlotSize(slot);
    const uint32_t offset = inst->SrcSubLoc(slot);
    const uint64_t mask = size >= 8 ? ~0ull : (1ull << (size * 8)) - 1;
    if (op->IsImmediate()) {
        value = (offset < 8 ? op->payload >> (offset * 8) : 0) & mask;
        return true;
    }
    const SC_ValueInfo* info = ValueInfo(op);
    if (info == nullptr || !info->isConstant || size == 0 || size > 8 || offset + size > 16) return false;
    uint8_t bytes[16];
    std::memcpy(bytes, info->constant, sizeof bytes);
    uint64_t v = 0;
    std::memcpy(&v, bytes + offset, size);
    value = v & mask;
    return true;
}

bool SC_SCCVN::HasConstantSources(const SCInst* inst) const {
    for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
        const SCOperand* op = inst->GetSrcOperand(s);
        if (op == nullptr) return false;
        // The lane-mask source of the three-source forms may be left undefined.
        if (s == 2 && (op->kind == OPERAND_UNDEFINED || op->kind == OPERAND_KIND_42)) continue;
        if (op->kind == OPERAND_LANE_MASK_TEMP && !(inst->opcode == 609 && s == 2)) return false;
        uint64_t v = 0;
        if (!KnownConstant(inst, s, v)) return false;
    }
    return true;
}

// An instruction the graph keeps by id, or one marked for output, is found
// again by later passes: no rule removes or replaces it.
bool SC_SCCVN::Replaceable(const SCInst* inst) const {
    return inst->IsLinked() && inst->block != nullptr && !cfg_.ContainsInst(inst) &&
           (inst->flags & (SCInst::FlagMarked | SCInst::FlagRequired)) == 0;
}

void SC_SCCVN::LinkAfter(SCInst* at, SCInst* inst) {
    SCBlock::InsertAfter(at->block, at, inst);
    inst->block = at->block;
    created_.push_back(inst);
}

void SC_SCCVN::Replace(SCInst* old, SCInst* replacement, SCInst* at) {
    replacement->sourceLocation[0] = old->sourceLocation[0];
    replacement->sourceLocation[1] = old->sourceLocation[1];
    LinkAfter(at != nullptr ? at : old, replacement);
    old->block->Unlink(old);
    old->flags |= SCInst::FlagRemoved;
    simplifiedAny_ = true;
}

void SC_SCCVN::ForwardDst(SCInst* inst, uint32_t dst, SCOperand* target, uint16_t offset, uint16_t size) {
    SCOperand* d = inst->GetDst(dst);
    // An earlier record of this destination never applies to the new one.
    forwards_.At(d) = arena_.New<SC_ForwardRecord>();
    ReplaceDefinition(d, target, offset, size);
    inst->flags |= SCInst::FlagRemoved;
    simplifiedAny_ = true;
}

// A move from a register M0 places past the source with M0 known: the
// element itself. Only a combine of whole dwords has its elements at
// dword steps.
bool SC_SCCVN::FoldElementAccess(SCInst* inst) {
    if (inst->opcode == kOpMoveToRelative) {
        ForwardRelativeWrite(inst);
        return false;
    }
    if (inst->opcode != 822 || inst->GetDstCount() != 1 || inst->SrcSlotCount() < 2 || !Replaceable(inst)) return false;
    uint64_t index = 0;
    if (!KnownConstant(inst, 1, index) || !IsSsaKind(inst->GetDstKind(0))) return false;
    SCOperand* source = inst->GetSrcOperand(0);
    if (source == nullptr || SCOperand::IsNonRegisterKind(source->kind)) return false;
    const SCInst* def = DefinerOf(source);
    const uint64_t k = static_cast<uint32_t>(index) + inst->SrcSubLoc(0) / 4u;
    if (def != nullptr && def->opcode == kOpCombine) {
        if (k >= def->SrcSlotCount()) return false;
        for (uint32_t s = 0; s <= k; ++s)
            if (def->SrcSlotSize(s) != 4) return false;
        SCOperand* element = def->GetSrcOperand(static_cast<uint32_t>(k));
        if (element == nullptr || SCOperand::IsNonRegisterKind(element->kind)) return false;
        ForwardDst(inst, 0, element, def->SrcSubLoc(static_cast<uint32_t>(k)), 4);
        return true;
    }
    if (static_cast<uint32_t>(index) != 0) return false;
    ForwardDst(inst, 0, source, inst->SrcSubLoc(0), 4);
    return true;
}

// A move into the register M0 places past the first destination, M0 known,
// writes one element: it is the moved value, every other element the value
// the instruction read for it. Their readers read those directly. The
// instruction stays: its first destination is still written.
void SC_SCCVN::ForwardRelativeWrite(SCInst* inst) {
    const uint32_t dsts = inst->GetDstCount();
    uint64_t index = 0;
    if (dsts < 2 || inst->SrcSlotCount() < dsts + 1 || inst->GetDst(0) == nullptr || !KnownConstant(inst, 1, index))
        return;
    const int64_t written = static_cast<int64_t>(inst->GetDst(0)->number) + static_cast<uint32_t>(index);
    for (uint32_t i = 1; i < dsts; ++i) {
        SCOperand* d = inst->GetDst(i);
        if (d == nullptr || !IsSsaKind(d->kind)) continue;
        const uint32_t slot = d->number == written ? 0 : i + 1;
        SCOperand* from = inst->GetSrcOperand(slot);
        if (from == nullptr || (SCOperand::IsNonRegisterKind(from->kind) && !from->IsImmediate())) continue;
        if (inst->SrcSlotSize(slot) != d->size) continue;
        SC_ForwardRecord* record = arena_.New<SC_ForwardRecord>();
        record->target = from;
        record->offset = inst->SrcSubLoc(slot);
        record->size = inst->SrcSlotSize(slot);
        forwards_.At(d) = record;
        unresolvedForwards_ = true;
        if (!from->IsImmediate()) {
            SC_ForwardRecord*& targetRecord = forwards_.At(from);
            if (targetRecord == nullptr) targetRecord = arena_.New<SC_ForwardRecord>();
            targetRecord->targetFlag = 1;
        }
        simplifiedAny_ = true;
    }
}

// A move into a temporary of a whole value that its definition made (or
// of an immediate) is the value: its readers read the source.
bool SC_SCCVN::ForwardMove(SCInst* inst) {
    const uint32_t op = inst->opcode;
    if (op != 63 && op != 447 && op != 448 && op != kOpVectorMove) return false;
    if (inst->GetDstCount() != 1 || inst->SrcSlotCount() != 1 || !Replaceable(inst)) return false;
    SCOperand* dst = inst->GetDst(0);
    SCOperand* src = inst->GetSrcOperand(0);
    if (dst == nullptr || src == nullptr || !(IsSsaKind(dst->kind) || dst->kind == OPERAND_OBJECT_DESCRIPTOR))
        return false;
    if (op == kOpVectorMove) {
        const SCInstVectorAlu* v = inst->AsVectorAlu();
        if (v == nullptr || v->omod != 0 || v->Clamp() || v->negMask != 0 || v->absMask != 0 || v->sextMask != 0 ||
            v->zextMask != 0 || (inst->flags & SCInst::FlagExecDependent) != 0 || inst->SrcSlotSize(0) != dst->size)
            return false;
    }
    if (inst->SrcSubLoc(0) != 0) return false;
    const SCInst* def = DefinerOf(src);
    if (!src->IsImmediate() && (def == nullptr || def->GetDstCount() == 0 || def->GetDst(0) != src)) return false;
    // Only within one register file: a vector copy of a scalar value is a
    // per-lane value of its own.
    if (!src->IsImmediate() && IsVectorKind(src->kind) != IsVectorKind(dst->kind)) return false;
    if (src->IsImmediate() && dst->kind == OPERAND_LANE_MASK_TEMP) return false;
    ForwardDst(inst, 0, src, 0, inst->SrcSlotSize(0));
    return true;
}

// Part of a register whose bytes are known is read as an immediate.
bool SC_SCCVN::ForwardConstantReads(SCInst* inst) {
    for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
        const SCOperand* op = inst->GetSrcOperand(s);
        if (op == nullptr || op->IsImmediate() || op->kind == OPERAND_BLOCK_LABEL || op->kind == OPERAND_CF_CONSTRUCT)
            continue;
        const SC_ValueInfo* info = ValueInfo(op);
        const uint32_t size = inst->SrcSlotSize(s);
        const uint32_t offset = inst->SrcSubLoc(s);
        if (info == nullptr || !info->isConstant || size >= op->size) continue;
        const bool aligned = (size == 8 && (offset == 0 || offset == 8)) ||
                             (size == 4 && offset % 4 == 0 && offset <= 12) ||
                             (size == 2 && offset % 2 == 0 && offset <= 14) || (size == 1 && offset <= 15);
        uint64_t value = 0;
        if (!aligned || !KnownConstant(inst, s, value)) continue;
        const int ext = inst->IsVectorAlu() && s < 8 ? inst->GetSrcExtend(s) : 0;
        inst->SetSrcImmedSized(s, value, static_cast<int>(size));
        if (inst->IsVectorAlu() && s < 8) inst->SetSrcExtend(s, ext);
        inst->FoldSrcModifiersIntoImmed(s, compiler_);
        simplifiedAny_ = true;
    }
    return false;
}

// A phi whose every input is one value (or the phi itself, around a loop)
// is that value; one whose every input is the same constant, undefined
// inputs aside, is that constant.
bool SC_SCCVN::SimplifyPhi(SCInst* inst) {
    if (inst->opcode != kOpPhi || inst->GetDstCount() != 1 || inst->SrcSlotCount() == 0 || !Replaceable(inst))
        return false;
    SCBlock* block = inst->block;
    if (block->funcRegion != nullptr && block->funcRegion->header == block) return false;
    SCOperand* d = inst->GetDst(0);
    if (d == nullptr || !IsSsaKind(d->kind)) return false;
    SCOperand* o = inst->GetSrcOperand(0);
    if (o == nullptr) return false;
    const uint16_t h = inst->SrcSubLoc(0);
    const uint16_t size = inst->SrcSlotSize(0);
    uint64_t constant = 0;
    const bool constantInput = KnownConstant(inst, 0, constant) && (o->IsImmediate() || IsSsaKind(o->kind));
    for (uint32_t j = 1; j < inst->SrcSlotCount(); ++j) {
        SCOperand* in = inst->GetSrcOperand(j);
        if (in == nullptr) return false;
        const SCInst* def = DefinerOf(in);
        const bool undefined = def != nullptr && def->opcode == kOpUndefined;
        if (constantInput) {
            uint64_t other = 0;
            if (undefined) continue;
            if (!KnownConstant(inst, j, other) || other != constant || !(in->IsImmediate() || IsSsaKind(in->kind)))
                return false;
            continue;
        }
        if (in == d) continue;
        if (in != o || inst->SrcSubLoc(j) != h || inst->SrcSlotSize(j) != size) return false;
    }
    if (!constantInput && (SCOperand::IsNonRegisterKind(o->kind) || !IsSsaKind(o->kind))) return false;
    // A lane mask stays a register: its readers take no immediate mask.
    if (constantInput && d->kind == OPERAND_LANE_MASK_TEMP) return false;
    if (size != d->size) return false;
    // The inputs' registers hold the constant only on their own paths: the
    // phi becomes a move of the constant itself.
    if (constantInput && !o->IsImmediate()) return ReplacePhiByMove(inst, constant);
    ForwardDst(inst, 0, o, h, size);
    return true;
}

bool SC_SCCVN::ReplacePhiByMove(SCInst* phi, uint64_t constant) {
    SCOperand* d = phi->GetDst(0);
    const bool vector = IsVectorKind(d->kind);
    if (d->size != 4 && (vector || d->size != 8)) return false;
    SCInst* move = SCInst::Create(compiler_, vector ? kOpVectorMove : d->size == 8 ? kOpScalarMove64 : kOpScalarMove);
    if (move == nullptr) return false;
    move->SetDstOperand(0, d);
    move->SetSrcImmedSized(0, constant, d->size);
    // Behind the block's last phi: the phis stay together at its top.
    SCInst* at = phi;
    while (at->NextInBlock() != nullptr && at->NextInBlock()->IsPhi()) at = at->NextInBlock();
    Replace(phi, move, at);
    return true;
}

bool SC_SCCVN::SimplifyCombine(SCInst* inst) {
    if (inst->opcode != kOpCombine || inst->GetDstCount() != 1 || inst->GetDst(0) == nullptr ||
        !IsSsaKind(inst->GetDstKind(0)) || inst->SrcSlotCount() == 0)
        return false;
    SCOperand* dst = inst->GetDst(0);
    SCOperand* first = inst->GetSrcOperand(0);
    if (first != nullptr && IsSsaKind(first->kind) && first->size >= 4) {
        // Consecutive whole-dword pieces of one value, from its first byte:
        // the value itself.
        uint32_t covered = 0;
        for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
            if (inst->GetSrcOperand(s) != first || inst->SrcSlotSize(s) < 4 || inst->SrcSubLoc(s) != covered)
                return false;
            covered += inst->SrcSlotSize(s);
        }
        if (covered != dst->size || covered > first->size || !Replaceable(inst)) return false;
        ForwardDst(inst, 0, first, 0, static_cast<uint16_t>(covered));
        return true;
    }
    uint64_t c0 = 0;
    uint64_t c1 = 0;
    if (inst->SrcSlotCount() != 2 || dst->size > 8 || inst->SrcSlotSize(0) != 4 || inst->SrcSlotSize(1) != 4 ||
        !HasConstantSources(inst) || !KnownConstant(inst, 0, c0) || !KnownConstant(inst, 1, c1))
        return false;
    SC_ValueInfo* info = MakeValueInfo(dst);
    info->isConstant = true;
    info->size = dst->size;
    info->constant[0] = (c0 & 0xffffffffu) | (c1 << 32);
    info->constant[1] = 0;
    return true;
}

// (x + q) * k is x * k + q * k, and (x + q) << k is (x << k) + (q << k):
// the constant part joins the add, where later rules find it.
bool SC_SCCVN::DistributeOverAdd(SCInst* inst) {
    const uint32_t op = inst->opcode;
    if (op != 452 && op != 737 && op != 741 && op != 842 && op != 844) return false;
    if (!inst->IsVectorAlu() || ThreeSourceForm(inst) || inst->SrcSlotCount() != 2 || inst->GetDstCount() != 1 ||
        !PlainForm(inst) || !Replaceable(inst))
        return false;
    SCOperand* dst = inst->GetDst(0);
    if (dst == nullptr || dst->kind != OPERAND_VECTOR_TEMP || dst->size != 4) return false;
    const uint32_t constantSlot = op == 737 ? 0 : 1;
    const uint32_t addSlot = 1 - constantSlot;
    uint64_t k = 0;
    if (!KnownConstant(inst, constantSlot, k) || static_cast<int32_t>(k) < 0 || !WholeDword(inst, addSlot))
        return false;
    SCInst* add = DefinerOf(inst->GetSrcOperand(addSlot));
    if (add == nullptr || !add->IsLinked() || !IsAddOpcode(add->opcode) || ThreeSourceForm(add) ||
        add->GetDst(0) != inst->GetSrcOperand(addSlot) || !PlainForm(add) || add->SrcSlotCount() < 2)
        return false;
    uint64_t q = 0;
    uint32_t other = 1;
    if (!KnownConstant(add, 0, q)) {
        if (!KnownConstant(add, 1, q)) return false;
        other = 0;
    }
    if (add->SrcSlotSize(other) != 4) return false;
    const uint32_t k32 = static_cast<uint32_t>(k);
    const uint32_t q32 = static_cast<uint32_t>(q);
    const uint32_t folded = op == 737 || op == 741 ? q32 << (k32 & 31) : q32 * k32;

    SCInst* scaled = SCInst::Create(compiler_, op);
    SCInst* sum = SCInst::Create(compiler_, kOpVectorAdd);
    if (scaled == nullptr || sum == nullptr) return false;
    scaled->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_VECTOR_TEMP)), 4);
    scaled->CopySrcFrom(addSlot, other, add, compiler_);
    scaled->SetSrcImmed(constantSlot, k32);
    sum->SetDstOperand(0, dst);
    sum->SetSrcOperand(0, scaled->GetDst(0));
    sum->SetSrcImmed(1, folded);
    sum->sourceLocation[0] = inst->sourceLocation[0];
    sum->sourceLocation[1] = inst->sourceLocation[1];
    Replace(inst, scaled);
    LinkAfter(scaled, sum);
    return true;
}

// A multiply whose sources are known to fit 24 bits takes the 24-bit form.
// The 16-bit forms keep only 16 bits of the product, so they are not taken
// for a 32-bit result.
bool SC_SCCVN::NarrowMultiply(SCInst* inst) {
    const uint32_t op = inst->opcode;
    if (op != 834 && op != 836 && op != 839 && op != 842 && op != 844) return false;
    const SCInstVectorAlu* alu = inst->AsVectorAlu();
    if (alu == nullptr || alu->Clamp() || !PlainForm(inst) || inst->GetDstCount() != 1 || inst->SrcSlotCount() != 2 ||
        !Replaceable(inst))
        return false;
    int32_t s[2] = {0, 0};
    for (uint32_t i = 0; i < 2; ++i) {
        uint64_t c = 0;
        if (KnownConstant(inst, i, c)) {
            const uint32_t a = static_cast<uint32_t>(c);
            if (a == 0 || std::has_single_bit(a)) return false;
            s[i] = static_cast<int32_t>(a) > 0 ? std::countl_zero(a) : -std::countl_one(a);
            continue;
        }
        const SCOperand* src = inst->GetSrcOperand(i);
        const SC_ValueInfo* info = src != nullptr ? ValueInfo(src) : nullptr;
        if (info == nullptr || !info->hasRange || !WholeDword(inst, i)) return false;
        s[i] = static_cast<int32_t>(info->knownZeroBits);
    }
    const auto signedNarrow = [&](int32_t t) {
        return (s[0] < -t && s[1] < -t) || (s[0] > t && s[1] < -t) || (s[1] > t && s[0] < -t);
    };
    uint32_t narrow = op;
    switch (op) {
    case 834:
        if (signedNarrow(8)) narrow = 835;
        break;
    case 836:
        if (s[0] >= 8 && s[1] >= 8) narrow = 837;
        break;
    case 839:
        if (s[0] >= 9 && s[1] >= 9) narrow = 846;
        break;
    default:
        if (s[0] > 7 && s[1] > 7)
            narrow = 846;
        else if (signedNarrow(8))
            narrow = 839;
        break;
    }
    if (narrow == op || !ir::Target(compiler_).HasOpcode(narrow)) return false;
    SCInst* replacement = SCInst::Create(compiler_, narrow);
    if (replacement == nullptr) return false;
    replacement->SetDstOperand(0, inst->GetDst(0));
    for (uint32_t i = 0; i < inst->SrcSlotCount(); ++i) replacement->CopySrcFrom(i, i, inst, compiler_);
    Replace(inst, replacement);
    return true;
}

// The constant parts of a data-share address move into the instruction's
// offset field while it holds them; the part left must be known small
// enough that the sum cannot pass 32 bits.
bool SC_SCCVN::FoldDataShareOffset(SCInst* inst) {
    if (!inst->IsDataShare() || inst->IsGlobalWaveSync() || inst->opcode == 126 || inst->opcode == 96 ||
        inst->SrcSlotCount() == 0)
        return false;
    auto* ds = static_cast<SCInstDataShare*>(inst);
    if (ds->HasTwoOffsets() || ds->gds != 0) return false;
    uint32_t f = ds->offset0;
    uint64_t a = 0;
    if (KnownConstant(inst, 0, a)) {
        if (inst->GetSrcOperand(0)->IsImmediate() && static_cast<uint32_t>(a) == 0) return false;
        if (static_cast<uint64_t>(static_cast<uint32_t>(a)) + f > 0xFFFF) return false;
        inst->SetSrcImmed(0, 0);
        ds->offset0 = static_cast<uint32_t>(a) + f;
        simplifiedAny_ = true;
        return true;
    }
    if (!WholeDword(inst, 0)) return false;
    const SCInst* add = DefinerOf(inst->GetSrcOperand(0));
    const SCInst* lastAdd = nullptr;
    uint32_t lastSlot = 0;
    while (add != nullptr && add->IsLinked() && IsAddOpcode(add->opcode) && !ThreeSourceForm(add) && PlainForm(add) &&
           add->SrcSlotCount() >= 2) {
        uint64_t w = 0;
        uint32_t other = 1;
        if (!KnownConstant(add, 0, w)) {
            if (!KnownConstant(add, 1, w)) break;
            other = 0;
        }
        uint64_t u = 0;
        const SCOperand* x = add->GetSrcOperand(other);
        if (!KnownConstant(add, other, u)) {
            const SC_ValueInfo* info = x != nullptr ? ValueInfo(x) : nullptr;
            if (info == nullptr || !info->hasRange || !WholeDword(add, other)) break;
            u = info->high;
        }
        if (static_cast<uint64_t>(static_cast<uint32_t>(w)) + f >= 0x10000 || u >= 0xFFFF0000u) break;
        f += static_cast<uint32_t>(w);
        lastAdd = add;
        lastSlot = other;
        if (x->IsImmediate()) break;
        add = DefinerOf(x);
    }
    if (lastAdd == nullptr) return false;
    inst->CopySrcFrom(0, lastSlot, lastAdd, compiler_);
    ds->offset0 = f;
    simplifiedAny_ = true;
    return true;
}

// A compare-select on two known values is a move of the chosen source; a
// compare of a value with itself compares two zeros, which a later rule can
// fold.
bool SC_SCCVN::FoldCompareSelect(SCInst* inst) {
    if (!inst->IsCompare()) return false;
    if ((inst->opcode == 384 || inst->opcode == 386) && inst->SrcSlotCount() == 4 && inst->GetDstCount() == 1 &&
        inst->GetDst(0) != nullptr && inst->GetDst(0)->size == 4 && Replaceable(inst)) {
        uint64_t a = 0;
        uint64_t b = 0;
        bool holds = false;
        if (KnownConstant(inst, 0, a) && KnownConstant(inst, 1, b) &&
            EvaluateConditionCode(inst->GetCondition(), static_cast<uint32_t>(a), static_cast<uint32_t>(b),
                                  inst->opcode == 384, holds)) {
            // A scalar result is moved by the scalar unit.
            const bool vector = IsVectorKind(inst->GetDstKind(0));
            SCInst* move = SCInst::Create(compiler_, vector ? kOpVectorMove : kOpScalarMove);
            if (move == nullptr) return false;
            move->SetDstOperand(0, inst->GetDst(0));
            move->CopySrcFrom(0, holds ? 2 : 3, inst, compiler_);
            Replace(inst, move);
            return true;
        }
    }
    const uint32_t typeClass = SCOpcodeInfo::Row(inst->opcode).srcTypeClass;
    if (inst->SrcSlotCount() >= 2 && (typeClass == 4 || typeClass == 5) && inst->opcode != 384 && inst->opcode != 386 &&
        inst->GetSrcOperand(0) != nullptr && !inst->GetSrcOperand(0)->IsImmediate() &&
        inst->GetSrcOperand(0) == inst->GetSrcOperand(1) && inst->SrcSubLoc(0) == inst->SrcSubLoc(1) &&
        inst->SrcSlotSize(0) == inst->SrcSlotSize(1) && PlainForm(inst)) {
        const int size = inst->SrcSlotSize(0);
        inst->SetSrcImmedSized(0, 0, size);
        inst->SetSrcImmedSized(1, 0, size);
        simplifiedAny_ = true;
    }
    return false;
}

bool SC_SCCVN::FoldConstants(SCInst* inst) {
    if (inst->opcode == 289 || inst->opcode == 291) return FoldCompareBranch(inst);
    const uint32_t dsts = inst->GetDstCount();
    if (dsts == 0 || dsts > 2 || inst->GetDst(0) == nullptr) return false;
    if (dsts == 2 && (inst->GetDst(1) == nullptr ||
                      (inst->GetDstKind(1) != OPERAND_VCC && inst->GetDstKind(1) != OPERAND_LANE_MASK_TEMP)))
        return false;
    for (uint32_t d = 0; d < dsts; ++d)
        if (SC_ValueInfo* info = ValueInfo(inst->GetDst(d))) *info = SC_ValueInfo{};
    uint64_t a = 0;
    uint64_t b = 0;
    SCFoldResult r;
    if (!inst->IsAlu() || inst->SrcSlotCount() > 3 || !HasConstantSources(inst) || !KnownConstant(inst, 0, a) ||
        !KnownConstant(inst, 1, b) ||
        !SCConstantFolder::TryFoldValues(*inst, static_cast<uint32_t>(a), static_cast<uint32_t>(b), r))
        return false;
    SCOperand* dst = inst->GetDst(0);
    const bool laneMaskSource = inst->SrcSlotCount() == 3 && inst->GetSrcOperand(2)->kind != OPERAND_UNDEFINED &&
                                inst->GetSrcOperand(2)->kind != OPERAND_KIND_42;
    // An instruction that also writes a carry stays, its results recorded:
    // the carry is a lane mask, and its readers take no immediate mask.
    const bool removable = IsSsaKind(dst->kind) && dst->kind != OPERAND_LANE_MASK_TEMP && dsts == 1;
    const uint64_t flag = r.flag ? ~0ull : 0;
    if (removable && !laneMaskSource && Replaceable(inst)) {
        inst->SetSrcImmed(0, static_cast<uint32_t>(r.value));
        ForwardDst(inst, 0, inst->GetSrcOperand(0), 0, dst->size);
        return true;
    }
    SC_ValueInfo* info = MakeValueInfo(dst);
    info->isConstant = true;
    info->size = dst->size;
    info->constant[0] = r.value;
    if (dsts == 2) {
        SC_ValueInfo* second = MakeValueInfo(inst->GetDst(1));
        second->isConstant = true;
        second->size = inst->GetDst(1)->size;
        second->constant[0] = flag;
    }
    return false;
}

// An internal compare-and-branch on two immediates branches on its outcome.
bool SC_SCCVN::FoldCompareBranch(SCInst* inst) {
    if ((inst->opcode != 289 && inst->opcode != 291) || inst->SrcSlotCount() < 3) return false;
    SCInstInternalCF* branch = inst->AsInternalCF();
    if (branch == nullptr || !inst->GetSrcOperand(0)->IsImmediate() || !inst->GetSrcOperand(1)->IsImmediate() ||
        SCOpcodeInfo::Row(286).classCode != SCOpcodeInfo::Row(inst->opcode).classCode)
        return false;
    bool holds = false;
    if (!EvaluateConditionCode(branch->condition, static_cast<uint32_t>(inst->GetSrcOperand(0)->payload),
                               static_cast<uint32_t>(inst->GetSrcOperand(1)->payload), inst->opcode == 289, holds))
        return false;
    inst->opcode = 286;
    branch->condition = 0;
    inst->SetSrcImmed(0, holds ? 1 : 0);
    inst->RemoveSrc(1);
    simplifiedAny_ = true;
    return true;
}

// A kill that always fires inside an arm of an if kills the lanes that
// took the arm: it becomes a kill on the if's own condition, taken the way
// that leads to the arm. An arm the header's successors neither are nor
// dominate is left alone.
bool SC_SCCVN::RedirectBranchCondition(SCInst* inst) {
    if ((inst->opcode != kOpKillNonZero && inst->opcode != kOpKillZero) || inst->SrcSlotCount() == 0 ||
        inst->block == nullptr)
        return false;
    const CFRegion* region = inst->block->region;
    if (region == nullptr || (!region->IsIfThenElse() && !region->IsIfWithBreak()) || region->header == nullptr)
        return false;
    SCBlock* header = region->header;
    const SCInst* branch = header->LastInst();
    if (branch == nullptr || (branch->opcode != 283 && branch->opcode != 284) || branch->SrcSlotCount() == 0 ||
        header->SuccessorCount() != 2)
        return false;
    SCOperand* condition = branch->GetSrcOperand(0);
    if (condition == nullptr || SCOperand::IsNonRegisterKind(condition->kind)) return false;
    uint64_t r = 0;
    if (!KnownConstant(inst, 0, r)) return false;
    const bool fires = inst->opcode == kOpKillZero ? static_cast<uint32_t>(r) == 0 : static_cast<uint32_t>(r) != 0;
    if (!fires) return false;
    SCDominanceInfo& dom = Dominance();
    const auto leadsTo = [&](uint32_t successor) {
        SCBlock* s = header->Successor(successor);
        return s == inst->block || dom.Dominates(s, inst->block);
    };
    // 284 runs its first successor where the condition is not zero, 283
    // where it is zero.
    uint32_t opcode = 0;
    if (leadsTo(0))
        opcode = branch->opcode == 284 ? kOpKillNonZero : kOpKillZero;
    else if (leadsTo(1))
        opcode = branch->opcode == 284 ? kOpKillZero : kOpKillNonZero;
    else
        return false;
    inst->opcode = opcode;
    inst->CopySrcFrom(0, 0, branch, compiler_);
    simplifiedAny_ = true;
    return true;
}

// The descriptor the driver passes for the immediate constant buffer: its
// interface read while the reads stand, then the entry value the interface
// table made for it (the user-data registers it arrives in).
bool SC_SCCVN::IsImmediateConstantDescriptor(const SCOperand* resource) const {
    const SCInst* def = DefinerThroughCopy(resource);
    if (def == nullptr) return false;
    const int32_t id = ir::ImmediateConstantBufferId(compiler_);
    if (def->opcode == kOpInterfaceRead) {
        uint64_t kind = 0, read = 0, index = 0;
        return def->SrcSlotCount() >= 3 && KnownConstant(def, 0, kind) && kind == kInterfaceConstantBuffer &&
               KnownConstant(def, 1, read) && static_cast<int64_t>(read) == id && KnownConstant(def, 2, index) &&
               index == 0;
    }
    const SCInterfaceTable* table = compiler_.InterfaceTable();
    const SCInterfaceIdDescriptor* entry =
        table != nullptr && id >= 0 ? table->FindEntry(kInterfaceConstantBuffer, static_cast<uint32_t>(id)) : nullptr;
    return entry != nullptr && entry->valueInst == def;
}

// The driver binds the immediate constant buffer's values as the buffer of
// its id, so a load of that buffer at a known byte offset reads the values
// the stage carries. Only a load whose every byte lies inside them: past
// them the hardware's range check gives zeros the data does not hold.
bool SC_SCCVN::LoadConstantBufferValue(SCInst* inst) {
    if (!inst->IsBufferMemory() || !inst->IsLoad() || inst->GetDstCount() != 1 || inst->SrcSlotCount() < 3)
        return false;
    const auto* load = static_cast<const SCInstMemBuf*>(inst);
    if (load->UsesLds() || load->tfe != 0 || load->idxen != 0 || load->offen != 1 || load->addr64 != 0) return false;
    const SCShaderInfo* info = ir::ShaderInfo(compiler_);
    SCOperand* dst = inst->GetDst(0);
    uint64_t offset = 0, added = 0;
    if (info == nullptr || info->embeddedData == nullptr || dst == nullptr || !IsSsaKind(dst->kind) || dst->size == 0 ||
        dst->size > 16 || dst->size % 4 != 0 || !KnownConstant(inst, 0, offset) || !KnownConstant(inst, 1, added) ||
        !IsImmediateConstantDescriptor(inst->GetSrcOperand(2)))
        return false;
    const uint64_t first = (offset & 0xffffffffu) + (added & 0xffffffffu) + load->offset;
    if (first % 4 != 0 || first + dst->size > info->embeddedDataBytes) return false;
    SC_ValueInfo* value = MakeValueInfo(dst);
    *value = SC_ValueInfo{};
    value->isConstant = true;
    value->size = dst->size;
    std::memcpy(value->constant, static_cast<const uint8_t*>(info->embeddedData) + first, dst->size);
    return true;
}

bool SC_SCCVN::Simplify(SCInst* inst) {
    created_.clear();
    if (FoldElementAccess(inst)) return true;
    ForwardConstantReads(inst);
    if (ForwardMove(inst) || SimplifyPhi(inst) || SimplifyCombine(inst) || DistributeOverAdd(inst) ||
        NarrowMultiply(inst) || FoldDataShareOffset(inst) || FoldCompareSelect(inst))
        return true;
    if (LoadConstantBufferValue(inst) || RedirectBranchCondition(inst) || RemoveUndefOp277(inst) ||
        ApplyAlgebraicRules(inst))
        return true;
    if (FoldConstants(inst)) return true;
    PropagateRange(inst);
    return false;
}

} // namespace sc
