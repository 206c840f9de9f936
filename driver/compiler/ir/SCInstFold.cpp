// Folding a source through the copies that define it: moves, single-value
// phis, combine segments, sign-bit AND/OR/XOR on 16-bit halves and half
// selecting byte permutes. The slot ends up reading the operand the copies
// started from, with the skipped instructions' modifiers carried into it.
#include "IRContext.h"
#include "SCOpcodeInfo.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

// An instruction that is not a vector ALU one answers false here, since the null test runs before
// the flag is read. FoldSrcModifiersIntoImmed uses the answer to choose between a 16-bit and a
// full immediate.
bool IsMixedPrecisionUser(const SCInst& inst) {
    const SCInstVectorAlu* alu = inst.AsVectorAlu();
    return alu != nullptr && alu->IsMixedPrecision();
}

// State of one walk up the copy chain: the operand the slot would read if the walk ended now, and
// the byte offset and byte size of that read within it.
struct FoldState {
    SCOperand* op;
    int32_t subLoc;
    int32_t size;
    // The modifiers start as the user's own and are composed with those of each skipped copy that
    // has any.
    bool neg;
    bool abs;
    // 0 is no extension, 1 zero extension and 2 sign extension.
    int ext;
    // Whether the user can hold modifiers at all. When false, a copy that negates, takes an
    // absolute value or extends cannot be skipped, because its effect would have nowhere to go.
    bool mods;
    // The definition skipped most recently. Null means that no step succeeded, and Apply then
    // leaves the user as it was.
    SCInst* last;
};

// All ones over the width of a lane mask: 64 bits where the target's lane-mask temporaries take 8
// bytes, otherwise the low 32.
uint64_t LaneMaskBits(MachineSession& compiler) {
    return ir::Target(compiler).GetRegKindSize(OPERAND_LANE_MASK_TEMP) == 8 ? ~0ull : 0xffffffffull;
}

// The 16-bit half of an AND/OR/XOR constant that a 2-byte read selects.
uint32_t SelectedHalf(const SCInst& def, int32_t subLoc, uint32_t fallback) {
    // Only source 0 is searched for the constant. Callers pass a fallback that their own tests
    // reject: 0 for the AND, 0xffff for the OR and XOR, so a constant that isn't an immediate ends
    // the fold.
    const SCOperand* src0 = def.GetSrcOperand(0);
    if (src0 == nullptr || src0->kind != OPERAND_IMMEDIATE) return fallback;
    const uint32_t v = static_cast<uint32_t>(src0->payload);
    // With the constant 0x80007fff, offset 2 selects 0x8000 and offset 0 selects 0x7fff.
    return subLoc == 2 ? (v >> 16) & 0xffffu : v & 0xffffu;
}

// Folds one source slot of one user. Run seeds the state from the slot, Step moves it up one
// definition at a time, and the user itself is written only in Apply, so a chain can be followed
// before it is known whether the result is usable.
class Folder {
public:
    Folder(SCInst& user, uint32_t slot, MachineSession& compiler) : user_(user), slot_(slot), compiler_(compiler) {}

    bool Run();

private:
    bool Step(SCInst* def);
    bool ScalarSourceStep(SCInst* def);
    bool ModifierStep(SCInst* def, uint32_t q, bool mNeg, bool mAbs, int mExt);
    bool CombineStep(SCInst* def);
    bool PhiStep(SCInst* def);
    bool ScalarMoveStep(SCInst* def);
    bool VectorMoveStep(SCInst* def);
    bool BitOpStep(SCInst* def);
    bool PermuteStep(SCInst* def);
    bool Apply();

    SCInst& user_;
    uint32_t slot_;
    MachineSession& compiler_;
    FoldState s_{};
};

bool Folder::Run() {
    // Most sources are defined by no copy at all: they are told apart before
    // the modifiers are read, as a fold that takes no step changes nothing.
    if (!user_.SrcDefinedByCopy(slot_)) return false;
    s_.op = user_.GetSrcOperand(slot_);
    s_.subLoc = user_.SrcSubLoc(slot_);
    s_.size = user_.SrcSlotSize(slot_);
    const SCInstVectorAlu* alu = user_.AsVectorAlu();
    // The modifier masks hold one bit per slot in eight bits, so slots from 8 up have no modifiers
    // to read.
    if (alu != nullptr && slot_ < 8) {
        s_.neg = (alu->negMask >> slot_) & 1;
        s_.abs = (alu->absMask >> slot_) & 1;
        s_.ext = user_.GetSrcExtend(slot_);
    }
    const uint32_t op = user_.opcode;
    s_.mods = alu != nullptr && op != 922 && op != 996 && op != 754 && op != 756 && !user_.IsDPP();
    if (s_.op == nullptr) return false;

    // The walk ends at the first definition that cannot be skipped, and the steps already taken
    // still count. A chain of three moves whose first move is refused folds through the other two.
    while (SCOperand::IsTempKind(s_.op->kind)) {
        SCInst* def = s_.op->Definer();
        if (def == nullptr || (def->flags & SCInst::FlagExecDependent)) break;
        const SCInstVectorAlu* defAlu = def->AsVectorAlu();
        // A definition that sign-extends its result does more than copy its source, so reading
        // past it would lose the extension.
        if (defAlu != nullptr && defAlu->resultSignExtend != 0 && defAlu->CanSignExtendResult(compiler_)) break;
        if (!Step(def)) break;
    }
    return Apply();
}

bool Folder::Step(SCInst* def) {
    switch (def->opcode) {
    case 307: return CombineStep(def);
    case 311: return PhiStep(def);
    case 63:
    case 447:
    case 448: return ScalarMoveStep(def);
    // Opcode 922 is followed only to a scalar-side or immediate source. A vector source, or none,
    // ends the walk here.
    case 922: {
        const SCOperand* src = def->GetSrcOperand(0);
        if (src != nullptr && (SCOperand::IsScalarSideKind(src->kind) || src->kind == OPERAND_IMMEDIATE))
            return ScalarSourceStep(def);
        return false;
    }
    case 823:
    case 824:
    case 825: return VectorMoveStep(def);
    case 553:
    case 851:
    case 998: return BitOpStep(def);
    case 855: return PermuteStep(def);
    default: return false;
    }
}

// Finds the segments that cover the bytes being read. The read may lie in one segment, span
// segments that adjoin in one operand, or span immediates that can be joined into a new 8-byte
// one.
bool Folder::CombineStep(SCInst* def) {
    if (def->GetDstCount() != 1) return false;
    const uint32_t n = def->SrcSlotCount();
    int32_t start = 0;
    uint32_t j = n;
    int32_t startJ = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t size = def->SrcSlotSize(i);
        // With two 4-byte segments, a 2-byte read at offset 6 skips the first (0 to 3) and stops
        // at the second with startJ 4, which leaves it 2 bytes into that segment.
        if (s_.subLoc >= start && s_.subLoc < start + size) {
            j = i;
            startJ = start;
            break;
        }
        start += size;
    }
    // The read starts beyond the last segment, so no source supplies it.
    if (j == n) return false;
    uint32_t k = j;
    int32_t end = startJ + def->SrcSlotSize(j);
    // A read longer than its first segment takes in the following ones until its end is covered;
    // running out of segments refuses the fold.
    while (s_.subLoc + s_.size > end && k + 1 < n) {
        ++k;
        end += def->SrcSlotSize(k);
    }
    if (s_.subLoc + s_.size > end) return false;

    bool contiguous = true;
    for (uint32_t i = j + 1; i <= k; ++i) {
        // Segments count as one read only if they name the same operand and each begins where the
        // one before ended, such as 4 bytes at offset 0 followed by 4 bytes at offset 4.
        if (def->GetSrcOperand(i) != def->GetSrcOperand(i - 1) ||
            def->SrcSubLoc(i) != def->SrcSubLoc(i - 1) + def->SrcSlotSize(i - 1)) {
            contiguous = false;
            break;
        }
    }
    if (contiguous) {
        SCOperand* candidate = def->GetSrcOperand(j);
        if (candidate == nullptr) return false;
        const int32_t newSub = def->SrcSubLoc(j) + (s_.subLoc - startJ);
        // A scalar-side operand must be read at a multiple of the read size: 8 bytes at offset 4
        // are refused, 4 bytes at offset 4 are accepted.
        if (SCOperand::IsScalarSideKind(candidate->kind) && s_.size != 0 && newSub % s_.size != 0) return false;
        s_.op = candidate;
        s_.subLoc = newSub;
        s_.last = def;
        return true;
    }

    // A read inside a single immediate segment has already returned above as contiguous, so this
    // part deals with reads that span segments.
    bool allImmediates = true;
    for (uint32_t i = j; i <= k; ++i) {
        const SCOperand* seg = def->GetSrcOperand(i);
        if (seg == nullptr || seg->kind != OPERAND_IMMEDIATE) allImmediates = false;
    }
    const bool aluLike = user_.IsAlu() || user_.opcode == 307 || user_.opcode == 311;
    if (!allImmediates || s_.size != 8 || user_.opcode == 681 || !aluLike) return false;
    SCOperand* imm = SCOperand::Allocate(ir::InstArena(compiler_));
    imm->kind = OPERAND_IMMEDIATE;
    imm->number = 0;
    imm->size = 8;
    // The low payload is masked so that its upper bits cannot spill into the high word. A low part
    // of 1 and a high part of 2 give 0x0000000200000001.
    imm->payload = (def->GetSrcOperand(k)->payload << 32) | (def->GetSrcOperand(j)->payload & 0xffffffffull);
    s_.op = imm;
    s_.subLoc = 0;
    s_.last = def;
    return true;
}

bool Folder::PhiStep(SCInst* def) {
    const int i = def->PhiSingleSource();
    if (i < 0) return false;
    const uint32_t d = def->GetDstKind(0);
    const uint32_t s = def->GetSrcKind(static_cast<uint32_t>(i));
    const bool vectorDst = SCOperand::IsVectorSideKind(d);
    // A vector phi with one source slot isn't skipped when that source is scalar-side, and a
    // scalar phi isn't skipped to a vector-side source unless the user is itself a phi. Otherwise
    // the fold would change which register side the user reads.
    const bool ok = (vectorDst && (def->SrcSlotCount() > 1 || !SCOperand::IsScalarSideKind(s))) ||
                    (SCOperand::IsScalarSideKind(d) && (!SCOperand::IsVectorSideKind(s) || user_.IsPhi()));
    if (!ok) return false;
    s_.op = def->GetSrcOperand(static_cast<uint32_t>(i));
    s_.subLoc += def->SrcSubLoc(static_cast<uint32_t>(i));
    s_.last = def;
    return true;
}

// Decides whether a non-scalar user may look through a move into a lane-mask kind. It may if the
// source is lane-mask-like too, or is an immediate with all mask bits equal: with 32-bit masks, 0
// and 0xffffffff pass and 1 does not.
bool Folder::ScalarMoveStep(SCInst* def) {
    const SCOperand* src = def->GetSrcOperand(0);
    bool qualifies = user_.IsScalarInst() || !SCOperand::IsLaneMaskLikeKind(def->GetDstKind(0));
    if (!qualifies && src != nullptr && SCOperand::IsLaneMaskLikeKind(src->kind)) qualifies = true;
    if (!qualifies && src != nullptr && src->kind == OPERAND_IMMEDIATE) {
        const uint64_t v = src->payload & LaneMaskBits(compiler_);
        qualifies = v == 0 || v == LaneMaskBits(compiler_);
    }
    return qualifies && ScalarSourceStep(def);
}

bool Folder::ScalarSourceStep(SCInst* def) {
    SCOperand* src = def->GetSrcOperand(0);
    if (src == nullptr) return false;
    // A phi takes a register source only if that operand is destination 0 of its own definer.
    // Operands that are not registers need no definer and skip the test.
    if (user_.IsPhi() && !SCOperand::IsNonRegisterKind(src->kind)) {
        SCInst* srcDef = src->Definer();
        if (srcDef == nullptr || srcDef->GetDst(0) != src) return false;
    }
    s_.op = src;
    // Offsets add up along the chain: a read 2 bytes into a move that itself reads at offset 4
    // becomes a read at offset 6.
    s_.subLoc += def->SrcSubLoc(0);
    s_.last = def;
    return true;
}

bool Folder::VectorMoveStep(SCInst* def) {
    const SCInstVectorAlu* mov = def->AsVectorAlu();
    if (mov == nullptr) return false;
    if (user_.IsAlu()) {
        // An ALU user looks through opcode 823 only when its slot reads 2 bytes.
        if (def->opcode == 823 && user_.GetSrcSize(slot_, compiler_) != 2) return false;
    } else {
        const SCOperand* d = def->GetDst(0);
        // For users outside the ALU, a move whose source is narrower than its destination is kept,
        // because the user would otherwise read bytes the source does not supply.
        if (d != nullptr && def->SrcSlotSize(0) < d->size) return false;
    }
    // An output modifier or a clamp changes the moved value, and a source slot has no way to
    // express either.
    if (def->GetDstCount() != 1 || def->SrcSlotCount() != 1 || mov->omod != 0 || mov->Clamp()) return false;
    const int mExt = (mov->sextMask & 1) ? 2 : (mov->zextMask & 1) ? 1 : 0;
    const bool mNeg = mov->negMask & 1;
    const bool mAbs = mov->absMask & 1;
    // A sign-extended source narrower than a read of under 4 bytes, such as 1 byte read as 2, can
    // be skipped only if the user's slot already sign-extends.
    if (mExt == 2 && s_.size < 4 && s_.size > def->SrcSlotSize(0) && !(s_.mods && user_.GetSrcExtend(slot_) == 2))
        return false;
    return ModifierStep(def, 0, mNeg, mAbs, mExt);
}

// Treats a bitwise operation on a 16-bit float as a sign modifier: AND with 0x7fff is an absolute
// value, XOR with 0x8000 a negation, and OR with 0x8000 both, giving -|x|. AND with 0xffff, and OR
// or XOR with 0, are plain copies. The value itself is source 1.
bool Folder::BitOpStep(SCInst* def) {
    if (user_.SrcSlotSize(slot_) != 2) return false;
    bool mNeg = false;
    bool mAbs = false;
    if (def->opcode == 553) {
        const uint32_t v = SelectedHalf(*def, s_.subLoc, 0);
        if (v == 0x7fff)
            mAbs = true;
        else if (v != 0xffff)
            return false;
    } else {
        const uint32_t v = SelectedHalf(*def, s_.subLoc, 0xffff);
        if (v == 0x8000) {
            mNeg = true;
            mAbs = def->opcode == 851;
        } else if (v != 0) {
            return false;
        }
    }
    return ModifierStep(def, 1, mNeg, mAbs, 0);
}

bool Folder::PermuteStep(SCInst* def) {
    const SCOperand* selector = def->GetSrcOperand(2);
    if (selector == nullptr || selector->kind != OPERAND_IMMEDIATE || user_.SrcSlotSize(slot_) != 2) return false;
    uint32_t half;
    // With selector 0x05040100, a read at offset 2 sees 0x0504 and goes on to source 0, while a
    // read at offset 0 sees 0x0100 and goes on to source 1.
    if (s_.subLoc == 2)
        half = static_cast<uint32_t>(selector->payload >> 16) & 0xffffu;
    else if (s_.subLoc == 0)
        half = static_cast<uint32_t>(selector->payload) & 0xffffu;
    else
        return false;
    uint32_t q;
    if (half == 0x0504)
        q = 0;
    else if (half == 0x0100)
        q = 1;
    else
        return false;
    const SCInstVectorAlu* perm = def->AsVectorAlu();
    if (perm != nullptr && (perm->omod != 0 || perm->Clamp())) return false;
    // Both accepted patterns pick the low two bytes of their source, so the read starts at offset
    // 0 whichever half of the result it used.
    s_.subLoc = 0;
    return ModifierStep(def, q, false, false, def->GetSrcExtend(q));
}

// Moves the state to source q of a vector definition and composes that definition's modifiers with
// those gathered so far. The gathered ones are applied later than the new ones, since the walk
// runs from the user backwards.
bool Folder::ModifierStep(SCInst* def, uint32_t q, bool mNeg, bool mAbs, int mExt) {
    if (def->IsScalarInst()) return ScalarSourceStep(def);
    if (def->opcode == 824 || def->opcode == 825) {
        const SCOperand* d = def->GetDst(0);
        // The sign bit is in the top byte of the result. A read that ends below it, such as 2
        // bytes at offset 0 of a 4-byte result, doesn't see the negation or absolute value, so
        // they are dropped.
        if (d != nullptr && s_.subLoc + s_.size != d->size) {
            mNeg = false;
            mAbs = false;
        }
    } else if (user_.IsAlu() && def->SrcSlotSize(q) < s_.size) {
        s_.size = def->SrcSlotSize(q);
    }
    const bool floatUser = SCOpcodeInfo::Row(user_.opcode).srcTypeClass == SCOpcodeInfo::TypeFloat;
    // Negation and absolute value work on a float's sign bit, so a user whose sources are not
    // float-typed cannot take them over.
    if ((mNeg || mAbs) && (!s_.mods || !floatUser)) return false;
    if (mExt != 0 && !s_.mods) return false;
    SCOperand* src = def->GetSrcOperand(q);
    if (src == nullptr) return false;
    s_.op = src;
    s_.subLoc += def->SrcSubLoc(q);
    if (s_.mods) {
        if (mExt == 1 || mExt == 2) {
            s_.ext = mExt;
            s_.size = def->SrcSlotSize(q);
        }
        // An absolute value already gathered hides any sign change beneath it: |-x| equals |x|.
        // Without one, two negations cancel, and a new absolute value goes under the gathered
        // negation.
        if (!s_.abs) {
            if (mNeg) s_.neg = !s_.neg;
            if (mAbs) s_.abs = true;
        }
    }
    s_.last = def;
    return true;
}

bool Folder::Apply() {
    if (s_.last == nullptr || s_.op == nullptr) return false;
    // A vector memory access reads its address from vector registers only,
    // and a buffer store or atomic its data: an immediate or scalar stays in
    // the register it was copied to.
    const bool vectorSlot =
        slot_ == 0 || (slot_ == 2 && user_.IsBufferMemory() && (user_.IsStore() || user_.IsAtomic()));
    if (user_.IsVectorMemory() && vectorSlot && !SCOperand::IsVectorSideKind(s_.op->kind)) return false;
    // A data-share access reads address and data from vector registers, and
    // the limit in M0 stays the move that writes M0.
    if (user_.IsDataShare() && !SCOperand::IsVectorSideKind(s_.op->kind)) return false;
    int recorded;
    // A condition source is as wide as a lane mask, so the immediate is cut to that width before
    // it is stored.
    if (s_.op->kind == OPERAND_IMMEDIATE && user_.IsConditionSrc(compiler_, slot_)) {
        user_.SetSrcImmed64(slot_, s_.op->payload & LaneMaskBits(compiler_));
        recorded = s_.ext;
    } else if (s_.op->kind == OPERAND_IMMEDIATE && s_.op->size == 4 && s_.size < 4) {
        user_.SetSrcOperandKeep(slot_, s_.op, compiler_);
        recorded = 0;
    } else {
        user_.SetSrcOperandSub(slot_, s_.op, s_.subLoc, s_.size, compiler_, 0);
        const bool wideImmediate = s_.op->kind == OPERAND_IMMEDIATE && s_.op->size > s_.size;
        // The read size decides only whether an extension stays.
        recorded = s_.ext == 0 || wideImmediate ? 0 : s_.ext;
        // An extension matters only while fewer bytes are read than the slot takes: 2 bytes into a
        // 4-byte slot keep it, 4 bytes into a 4-byte slot do not.
        if (recorded != 0) {
            const int r = user_.GetSrcSize(slot_, compiler_);
            if (r != 0 && s_.size >= r) recorded = 0;
        }
    }
    SCInstVectorAlu* alu = user_.AsVectorAlu();
    if (s_.mods && alu != nullptr && slot_ < 8) {
        const uint8_t bit = static_cast<uint8_t>(1u << slot_);
        // The bits are overwritten, not merged, because the state started from the slot's own
        // modifiers and already contains them.
        alu->negMask = static_cast<uint8_t>(s_.neg ? (alu->negMask | bit) : (alu->negMask & ~bit));
        alu->absMask = static_cast<uint8_t>(s_.abs ? (alu->absMask | bit) : (alu->absMask & ~bit));
        user_.SetSrcExtend(slot_, recorded);
    }
    // This must follow the mask updates above, as the call takes the modifiers from the
    // instruction. It does nothing when the new source is a register.
    if (s_.neg || s_.abs || recorded != 0) user_.FoldSrcModifiersIntoImmed(slot_, compiler_);
    return true;
}

} // namespace

// A cheap test of the nearest definer's opcode alone. The step for that opcode can still refuse,
// so true doesn't promise a fold.
bool SCInst::SrcDefinedByCopy(uint32_t slot) const {
    const SCOperand* op = GetSrcOperand(slot);
    return op != nullptr && SCOperand::IsTempKind(op->kind) && op->Definer() != nullptr &&
           IsCopyStep(op->Definer()->opcode);
}

// Returns true only if the slot was rewritten. A slot past the source count gives false.
bool SCInst::FoldSrcThroughCopies(uint32_t slot, MachineSession& compiler) {
    if (slot >= SrcSlotCount()) return false;
    return Folder(*this, slot, compiler).Run();
}

// Applies a slot's modifiers to the bits of its immediate and clears them, in the order extension,
// absolute value, negation. A slot that holds no immediate, or a user that is not a vector ALU
// instruction, is left alone.
void SCInst::FoldSrcModifiersIntoImmed(uint32_t slot, MachineSession& compiler) {
    if (!(IsVectorInst() && IsAlu())) return;
    const SCOperand* imm = GetSrcOperand(slot);
    if (imm == nullptr || imm->kind != OPERAND_IMMEDIATE) return;
    const int e = GetSrcReadExtend(slot, compiler, true, SrcSlotSize(slot));
    if (e != 0) {
        const uint32_t v =
            ExtractImmediatePart(static_cast<uint32_t>(imm->payload), e, SrcSubLoc(slot), SrcSlotSize(slot));
        if (IsMixedPrecisionUser(*this) && SrcSlotSize(slot) == 2)
            SetSrcImmed16(slot, static_cast<uint16_t>(v));
        else
            SetSrcImmed(slot, v);
    }
    SCInstVectorAlu* alu = AsVectorAlu();
    if (alu == nullptr || slot >= 8) return;
    const uint8_t bit = static_cast<uint8_t>(1u << slot);
    alu->sextMask &= static_cast<uint8_t>(~bit);
    alu->zextMask &= static_cast<uint8_t>(~bit);
    const bool neg = alu->negMask & bit;
    const bool abs = alu->absMask & bit;
    if (!neg && !abs) return;
    alu->negMask &= static_cast<uint8_t>(~bit);
    alu->absMask &= static_cast<uint8_t>(~bit);
    const int r = GetSrcSize(slot, compiler);
    // The operand is fetched again because the extension step above may have replaced the
    // immediate.
    uint64_t bits = GetSrcOperand(slot)->payload;
    if (r == 2) {
        uint32_t low = static_cast<uint32_t>(bits);
        if (abs) low &= ~0x8000u;
        if (neg) low ^= 0x8000u;
        SetSrcImmedFloatBits(slot, low);
    } else if (r == 4) {
        // Negating 1.0, 0x3f800000, gives 0xbf800000. With both modifiers the sign is cleared
        // first and then flipped, so the result is negative whatever the sign was.
        uint32_t low = static_cast<uint32_t>(bits);
        if (abs) low &= ~0x80000000u;
        if (neg) low ^= 0x80000000u;
        SetSrcImmedFloatBits(slot, low);
    } else if (r == 8) {
        if (abs) bits &= ~(1ull << 63);
        if (neg) bits ^= 1ull << 63;
        SetSrcImmedSized(slot, bits, 8);
    }
}

// Returns the slot of the one value a phi can produce, or -1 if its sources differ or none
// qualifies. Sources that are null or the phi's own result are passed over, so a phi of (itself,
// a, a) answers 1.
int SCInst::PhiSingleSource() const {
    const SCOperand* self = GetDst(0);
    int answer = -1;
    for (uint32_t i = 0; i < SrcSlotCount(); ++i) {
        const SCOperand* op = GetSrcOperand(i);
        if (op == nullptr || op == self) continue;
        if (answer < 0) {
            answer = static_cast<int>(i);
            continue;
        }
        const SCOperand* first = GetSrcOperand(static_cast<uint32_t>(answer));
        // Two separate immediate operands with equal payloads count as the same value; registers
        // must be the same operand. The offsets read must also agree.
        const bool same = op == first || (op->kind == OPERAND_IMMEDIATE && first->kind == OPERAND_IMMEDIATE &&
                                          op->payload == first->payload);
        if (!same || SrcSubLoc(i) != SrcSubLoc(static_cast<uint32_t>(answer))) return -1;
    }
    return answer;
}

// Turns a combine of two 4-byte immediates with an 8-byte result into a combine of one 8-byte
// immediate. Source 0 is the low word: 0xffffffff and 0 give 0x00000000ffffffff. The opcode stays,
// and other shapes return false unchanged.
bool SCInst::FoldCombineOfImmediates() {
    if (opcode != 307 || GetDstCount() != 1 || GetDst(0) == nullptr || GetDst(0)->size != 8 || SrcSlotCount() != 2)
        return false;
    const SCOperand* lo = GetSrcOperand(0);
    const SCOperand* hi = GetSrcOperand(1);
    if (lo == nullptr || hi == nullptr || lo->kind != OPERAND_IMMEDIATE || hi->kind != OPERAND_IMMEDIATE ||
        SrcSlotSize(0) != 4 || SrcSlotSize(1) != 4)
        return false;
    // Both payloads are read before source 0 is overwritten on the next line.
    const uint64_t value = (hi->payload << 32) | (lo->payload & 0xffffffffull);
    SetSrcImmed64(0, value);
    RemoveSrc(1);
    return true;
}

} // namespace sc
