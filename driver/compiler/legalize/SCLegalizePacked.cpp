// A packed 16-bit instruction reads each logical operand as one 32-bit
// register and takes a half of it for each lane half; the machine IR gives
// every half a slot of its own (i the low, i + 1 the high). Each pair is
// rebuilt so that both halves come from one dword the encoding can read:
//
//   before:  t3 = v_pk_add_f16 t1.lo, t2.lo, #3, #5    (halves of two dwords)
//   after:   t4 = v_pack_b32_f16 t1.lo, t2.lo
//            st5 = s_mov_b32 #0x00050003
//            t3 = v_pk_add_f16 t4.lo, t4.hi, st5.lo, st5.hi
//
// Absolute values (the encoding has a negate per half only) are folded into
// masks or a pack, byte halves widened, and at most one pair reads a scalar
// register.
#include "IRContext.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCLegalizer.h"
#include "SCOpcodeInfo.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kOpScalarAnd = 338, kOpScalarOr = 467, kOpScalarShiftLeft = 431, kOpScalarMove = 447;
constexpr uint32_t kOpScalarPackHighHigh = 470, kOpScalarPackLowHigh = 471, kOpScalarPackLowLow = 472;
constexpr uint32_t kOpAnd = 553, kOpOr = 851, kOpShiftLeft = 737, kOpMove = 824, kOpPack = 854, kOpBytePermute = 855;
constexpr uint32_t kOpPackedShiftRightSigned = 863;
constexpr uint8_t kZeroByte = 0x0c;

bool IsVector(const SCOperand* op) {
    return op != nullptr && (op->kind == OPERAND_VECTOR_REG || op->kind == OPERAND_VECTOR_TEMP);
}

bool IsScalar(const SCOperand* op) {
    return op != nullptr && (op->kind == OPERAND_SCALAR_REG || op->kind == OPERAND_SCALAR_TEMP);
}

bool IsImmediate(const SCOperand* op) { return op != nullptr && op->IsImmediate(); }

bool Bit(uint8_t mask, uint32_t slot) { return slot < 8 && ((mask >> slot) & 1u) != 0; }

void SetBit(uint8_t& mask, uint32_t slot, bool on) {
    if (slot >= 8) return;
    mask = static_cast<uint8_t>(on ? mask | (1u << slot) : mask & ~(1u << slot));
}

} // namespace

// The pair rules of one packed instruction (no constant-bus pass follows:
// the rules leave at most one pair reading a scalar value).
class PackedPairs {
public:
    PackedPairs(SCLegalizer& legaliser, MachineSession& compiler, SCBlock* block, SCInstVectorAlu* inst)
        : legaliser_(legaliser), c_(compiler), block_(block), inst_(inst) {}

    // Pairs of slots, whatever number of operands the opcode's row gives.
    void Run() {
        for (uint32_t i = 0; i + 1 < inst_->SrcSlotCount(); i += 2) Pair(i, i + 1);
    }

private:
    SCOperand* Op(uint32_t s) const { return inst_->GetSrcOperand(s); }
    uint16_t Sub(uint32_t s) const { return inst_->SrcSubLoc(s); }
    bool High(uint32_t s) const { return (Sub(s) & 2u) != 0; }
    uint16_t Dword(uint32_t s) const { return static_cast<uint16_t>(Sub(s) & ~3u); }
    uint32_t Half(uint32_t s) const { return static_cast<uint32_t>(Op(s)->payload & 0xffffu); }
    uint32_t Size(uint32_t s) const { return inst_->SrcSlotSize(s) != 0 ? inst_->SrcSlotSize(s) : Op(s)->size; }
    // 1 zero-extends, 2 sign-extends the slot's value.
    int Extension(uint32_t s) const {
        if (Bit(inst_->sextMask, s)) return 2;
        return Bit(inst_->zextMask, s) ? 1 : 0;
    }
    void ClearExtension(uint32_t s) {
        SetBit(inst_->sextMask, s, false);
        SetBit(inst_->zextMask, s, false);
    }
    void ClearModifiers(uint32_t s) {
        SetBit(inst_->absMask, s, false);
        SetBit(inst_->negMask, s, false);
    }

    SCInst* Make(uint32_t opcode, uint32_t kind) {
        SCInst* made = SCInst::Create(c_, opcode);
        made->SetDst(0, kind, static_cast<int32_t>(ir::NextRegNumber(c_, kind)), 4);
        made->sourceLocation[0] = inst_->sourceLocation[0];
        made->sourceLocation[1] = inst_->sourceLocation[1];
        return made;
    }
    // Inserted in front and legalised like any other instruction.
    SCInst* Place(SCInst* made) {
        SCBlock::InsertBefore(block_, inst_, made);
        legaliser_.VisitMade(block_, made);
        return made;
    }
    static void ReadDword(SCInst* made, uint32_t n, SCOperand* op, uint16_t dword, MachineSession& c) {
        made->SetSrcOperandSub(n, op, dword, 4, c, 0);
    }
    SCInst* Binary(uint32_t opcode, uint32_t kind, uint32_t immediate, uint32_t s) {
        SCInst* made = Make(opcode, kind);
        made->SetSrcImmed(0, immediate);
        ReadDword(made, 1, Op(s), Dword(s), c_);
        return Place(made);
    }
    SCInst* Or(uint32_t opcode, uint32_t kind, uint32_t immediate, SCInst* value) {
        SCInst* made = Make(opcode, kind);
        made->SetSrcImmed(0, immediate);
        made->SetSrcOperand(1, value->GetDst(0));
        return Place(made);
    }
    SCInst* ToVector(SCInst* scalar) {
        SCInst* move = Make(kOpMove, OPERAND_VECTOR_TEMP);
        move->SetSrcOperand(0, scalar->GetDst(0));
        return Place(move);
    }
    // Both slots read the value's halves: slot i at byte iAt, slot u at uAt.
    void Read(uint32_t i, uint32_t u, SCInst* value, uint16_t iAt, uint16_t uAt) {
        inst_->SetSrcOperandSub(i, value->GetDst(0), iAt, 2, c_, 0);
        inst_->SetSrcOperandSub(u, value->GetDst(0), uAt, 2, c_, 0);
        ClearExtension(i);
        ClearExtension(u);
    }
    SCInst* Pack(uint32_t i, uint32_t u) {
        SCInst* pack = Make(kOpPack, OPERAND_VECTOR_TEMP);
        pack->CopySrcFrom(0, i, inst_, c_);
        pack->CopySrcFrom(1, u, inst_, c_);
        if (SCInstVectorAlu* alu = pack->AsVectorAlu()) {
            SetBit(alu->absMask, 0, Bit(inst_->absMask, i));
            SetBit(alu->absMask, 1, Bit(inst_->absMask, u));
            SetBit(alu->negMask, 0, Bit(inst_->negMask, i));
            SetBit(alu->negMask, 1, Bit(inst_->negMask, u));
            SetBit(alu->sextMask, 0, Bit(inst_->sextMask, i));
            SetBit(alu->sextMask, 1, Bit(inst_->sextMask, u));
            SetBit(alu->zextMask, 0, Bit(inst_->zextMask, i));
            SetBit(alu->zextMask, 1, Bit(inst_->zextMask, u));
        }
        return pack;
    }
    SCInst* Permute(uint32_t i, uint32_t u, SCOperand* selector) {
        SCInst* perm = Make(kOpBytePermute, OPERAND_VECTOR_TEMP);
        ReadDword(perm, 0, Op(u), Dword(u), c_);
        ReadDword(perm, 1, Op(i), Dword(i), c_);
        perm->SetSrcOperand(2, selector);
        return perm;
    }

    void Pair(uint32_t i, uint32_t u);
    bool AbsoluteBesideImmediate(uint32_t i, uint32_t u);
    bool ByteHalves(uint32_t i, uint32_t u);
    void ImmediatePair(uint32_t i, uint32_t u);
    void ImmediateAndRegister(uint32_t immediate, uint32_t reg, bool immediateFirst);
    void TwoRegisters(uint32_t i, uint32_t u);

    SCLegalizer& legaliser_;
    MachineSession& c_;
    SCBlock* block_;
    SCInstVectorAlu* inst_;
    bool scalarFree_ = true;
    SCInst* lastPack_ = nullptr;
};

// An absolute value on one half beside an immediate in the other: the sign
// bit of the half is masked off (and set again for a negate), the
// immediate ORed into the other half.
bool PackedPairs::AbsoluteBesideImmediate(uint32_t i, uint32_t u) {
    uint32_t masked = 0, other = 0;
    if (Bit(inst_->absMask, i) && IsImmediate(Op(u)) && !IsImmediate(Op(i))) {
        masked = i;
        other = u;
    } else if (Bit(inst_->absMask, u) && IsImmediate(Op(i)) && !IsImmediate(Op(u))) {
        masked = u;
        other = i;
    } else {
        return false;
    }
    const bool low = !High(masked);
    uint32_t q = Half(other) << (low ? 16 : 0);
    if (Bit(inst_->negMask, masked)) q |= low ? 0x8000u : 0x80000000u;
    SCInst* value = Binary(kOpAnd, OPERAND_VECTOR_TEMP, low ? 0x7fffu : 0x7fff0000u, masked);
    if (q != 0) value = Or(kOpOr, OPERAND_VECTOR_TEMP, q, value);
    const uint16_t maskedAt = low ? 0 : 2, otherAt = low ? 2 : 0;
    ClearModifiers(masked);
    Read(i, u, value, masked == i ? maskedAt : otherAt, masked == i ? otherAt : maskedAt);
    return true;
}

// Byte halves become 16-bit halves of one dword: a permute puts each byte
// at the bottom of its half (and zeros above a zero-extended one), or, when
// both are sign-extended, at the top, an arithmetic shift then bringing it
// down with its sign.
bool PackedPairs::ByteHalves(uint32_t i, uint32_t u) {
    const int extI = Size(i) == 1 && !IsImmediate(Op(i)) ? Extension(i) : 0;
    const int extU = Size(u) == 1 && !IsImmediate(Op(u)) ? Extension(u) : 0;
    const uint32_t bi = Sub(i) % 4u, bu = Sub(u) % 4u;
    if (extI == 2 && extU == 2) {
        const uint32_t selector = kZeroByte | (bi << 8) | (uint32_t{kZeroByte} << 16) | ((bu + 4) << 24);
        SCInst* perm = Permute(i, u, nullptr);
        perm->SetSrcImmed(2, selector);
        Place(perm);
        SCInst* shift = Make(kOpPackedShiftRightSigned, OPERAND_VECTOR_TEMP);
        shift->SetSrcImmed16(0, 8);
        shift->SetSrcImmed16(1, 8);
        shift->SetSrcOperandSub(2, perm->GetDst(0), 0, 2, c_, 0);
        shift->SetSrcOperandSub(3, perm->GetDst(0), 2, 2, c_, 0);
        Place(shift);
        Read(i, u, shift, 0, 2);
        return true;
    }
    if ((extI == 1 || extU == 1) && extI != 2 && extU != 2) {
        const uint32_t b1 = extI == 1 ? kZeroByte : bi + 1, b3 = extU == 1 ? kZeroByte : bu + 5;
        const uint32_t selector = bi | (b1 << 8) | ((bu + 4) << 16) | (b3 << 24);
        SCInst* perm = Permute(i, u, nullptr);
        perm->SetSrcImmed(2, selector);
        Place(perm);
        Read(i, u, perm, 0, 2);
        return true;
    }
    return false;
}

void PackedPairs::ImmediatePair(uint32_t i, uint32_t u) {
    const uint32_t s = Half(i), v = Half(u);
    const bool floatType = SCOpcodeInfo::Row(inst_->opcode).srcTypeClass == SCOpcodeInfo::TypeFloat;
    const auto signedValue = static_cast<int16_t>(s);
    const bool inlineInteger = signedValue >= -16 && signedValue <= 64;
    if (s == v && (inlineInteger || (floatType && ir::Target(c_).IsInlineConstant16(static_cast<uint16_t>(s))))) {
        if (Size(i) != 2) inst_->SetSrcImmed16(i, static_cast<uint16_t>(s));
        if (Size(u) != 2) inst_->SetSrcImmed16(u, static_cast<uint16_t>(v));
        scalarFree_ = false;
        return;
    }
    SCInst* move = scalarFree_ ? Make(kOpScalarMove, OPERAND_SCALAR_TEMP) : Make(kOpMove, OPERAND_VECTOR_TEMP);
    move->SetSrcImmed(0, (v << 16) | s);
    move->flags |= SCInst::FlagSingleUseCopy;
    scalarFree_ = false;
    Place(move);
    Read(i, u, move, 0, 2);
}

// One immediate half and one register half: the register's half is moved
// to its place (a shift up, or a mask keeping it where it is) and the
// immediate ORed into the other half, or the other half left zero. A scalar
// register is worked on by the scalar unit while the instruction's scalar
// read is free.
void PackedPairs::ImmediateAndRegister(uint32_t immediate, uint32_t reg, bool immediateFirst) {
    const uint32_t value = Half(immediate);
    const bool high = High(reg);
    const bool scalar = IsScalar(Op(reg));
    const uint32_t i = immediateFirst ? immediate : reg, u = immediateFirst ? reg : immediate;
    // Where the register's half lands and where the immediate's: with a
    // value to OR in, the register's half goes up (a shift up from the low
    // half, a mask in the high one) and the immediate takes the low half.
    if (value != 0) {
        SCInst* placed = nullptr;
        if (scalar && scalarFree_) {
            placed = high ? Binary(kOpScalarAnd, OPERAND_SCALAR_TEMP, 0xffff0000u, reg) : nullptr;
            if (placed == nullptr) {
                SCInst* shift = Make(kOpScalarShiftLeft, OPERAND_SCALAR_TEMP);
                ReadDword(shift, 0, Op(reg), Dword(reg), c_);
                shift->SetSrcImmed(1, 16);
                placed = Place(shift);
            }
            placed = Or(kOpScalarOr, OPERAND_SCALAR_TEMP, value, placed);
            scalarFree_ = false;
        } else {
            if (high) {
                placed = Binary(kOpAnd, OPERAND_VECTOR_TEMP, 0xffff0000u, reg);
            } else {
                placed = Binary(kOpShiftLeft, OPERAND_VECTOR_TEMP, 16, reg);
            }
            placed = Or(kOpOr, OPERAND_VECTOR_TEMP, value, placed);
        }
        Read(i, u, placed, reg == i ? 2 : 0, reg == i ? 0 : 2);
        return;
    }
    // The immediate is 0: only the register's half is kept, in place.
    const uint32_t keep = high ? 0xffff0000u : 0xffffu;
    SCInst* kept = nullptr;
    if (scalar) {
        kept = Binary(kOpScalarAnd, OPERAND_SCALAR_TEMP, keep, reg);
        if (scalarFree_)
            scalarFree_ = false;
        else
            kept = ToVector(kept);
    } else {
        kept = Binary(kOpAnd, OPERAND_VECTOR_TEMP, keep, reg);
    }
    const uint16_t regAt = high ? 2 : 0, zeroAt = high ? 0 : 2;
    Read(i, u, kept, reg == i ? regAt : zeroAt, reg == i ? zeroAt : regAt);
}

void PackedPairs::TwoRegisters(uint32_t i, uint32_t u) {
    const bool rh = High(i), qh = High(u);
    const bool negated = Bit(inst_->negMask, i) || Bit(inst_->negMask, u);
    const bool bothScalar = IsScalar(Op(i)) && IsScalar(Op(u));
    if (bothScalar && !negated) {
        uint32_t opcode = kOpScalarPackLowLow;
        uint32_t first = i, second = u;
        uint16_t iAt = 0, uAt = 2;
        if (rh && qh) {
            opcode = kOpScalarPackHighHigh;
        } else if (!rh && qh) {
            opcode = kOpScalarPackLowHigh;
        } else if (rh && !qh) {
            opcode = kOpScalarPackLowHigh;
            first = u;
            second = i;
            iAt = 2;
            uAt = 0;
        }
        SCInst* pack = Make(opcode, OPERAND_SCALAR_TEMP);
        ReadDword(pack, 0, Op(first), Dword(first), c_);
        ReadDword(pack, 1, Op(second), Dword(second), c_);
        Place(pack);
        if (scalarFree_)
            scalarFree_ = false;
        else
            pack = ToVector(pack);
        Read(i, u, pack, iAt, uAt);
        return;
    }
    const bool floatResult = SCOpcodeInfo::Row(inst_->opcode).resultTypeClass == SCOpcodeInfo::TypeFloat;
    if (!floatResult) {
        // Two negated scalar halves: one goes through a vector register, so
        // the permute reads one scalar value at most.
        if (bothScalar) {
            const uint32_t copied = rh && !qh ? u : i;
            SCInst* move = Make(kOpMove, OPERAND_VECTOR_TEMP);
            ReadDword(move, 0, Op(copied), Dword(copied), c_);
            Place(move);
            inst_->SetSrcOperandSub(copied, move->GetDst(0), static_cast<uint16_t>(Sub(copied) % 4u), 2, c_, 0);
        }
        const uint32_t low = rh ? 0x0302u : 0x0100u, high = qh ? 0x0706u : 0x0504u;
        const bool bothVector = IsVector(Op(i)) && IsVector(Op(u));
        SCInst* selector =
            Make(bothVector ? kOpScalarMove : kOpMove, bothVector ? OPERAND_SCALAR_TEMP : OPERAND_VECTOR_TEMP);
        selector->SetSrcImmed(0, low | (high << 16));
        Place(selector);
        Read(i, u, Place(Permute(i, u, selector->GetDst(0))), 0, 2);
        return;
    }
    if (bothScalar) {
        SCInst* move = Make(kOpMove, OPERAND_VECTOR_TEMP);
        ReadDword(move, 0, Op(i), Dword(i), c_);
        Place(move);
        inst_->SetSrcOperandSub(i, move->GetDst(0), static_cast<uint16_t>(Sub(i) % 4u), 2, c_, 0);
    }
    const bool absolute = Bit(inst_->absMask, i) || Bit(inst_->absMask, u);
    if (lastPack_ != nullptr && !absolute && lastPack_->GetSrcOperand(0) == Op(i) &&
        lastPack_->SrcSubLoc(0) == Sub(i) && lastPack_->GetSrcOperand(1) == Op(u) &&
        lastPack_->SrcSubLoc(1) == Sub(u)) {
        Read(i, u, lastPack_, 0, 2);
        return;
    }
    SCInst* pack = Pack(i, u);
    if (absolute) {
        ClearModifiers(i);
        ClearModifiers(u);
    } else {
        pack->AsVectorAlu()->negMask = 0;
        lastPack_ = pack;
    }
    Place(pack);
    Read(i, u, pack, 0, 2);
}

void PackedPairs::Pair(uint32_t i, uint32_t u) {
    if (Op(i) == nullptr || Op(u) == nullptr) return;
    if (AbsoluteBesideImmediate(i, u)) return;
    const bool immI = IsImmediate(Op(i)), immU = IsImmediate(Op(u));
    if ((Bit(inst_->absMask, i) || Bit(inst_->absMask, u)) && !immI && !immU) {
        SCInst* pack = Pack(i, u);
        ClearModifiers(i);
        ClearModifiers(u);
        Place(pack);
        Read(i, u, pack, 0, 2);
        return;
    }
    if (ByteHalves(i, u)) return;
    if (!immI && !immU && Op(i) == Op(u) && Dword(i) == Dword(u)) {
        if (IsVector(Op(i))) return;
        if (scalarFree_) {
            scalarFree_ = false;
            return;
        }
        SCInst* move = Make(kOpMove, OPERAND_VECTOR_TEMP);
        ReadDword(move, 0, Op(i), Dword(i), c_);
        Place(move);
        Read(i, u, move, static_cast<uint16_t>(Sub(i) % 4u), static_cast<uint16_t>(Sub(u) % 4u));
        return;
    }
    if (immI && immU) return ImmediatePair(i, u);
    if (immI) return ImmediateAndRegister(i, u, true);
    if (immU) return ImmediateAndRegister(u, i, false);
    TwoRegisters(i, u);
}

// After the rules every pair reads halves of one dword (or two equal
// inline immediates), no half an absolute value, one pair at most a scalar
// value.
const char* SCLegalizer::IllegalPackedOperand(MachineSession& c, const SCInst& inst) {
    const SCInstVectorAlu* alu = inst.AsVectorAlu();
    const uint32_t count = inst.SrcSlotCount();
    const SCOperand* scalar = nullptr;
    for (uint32_t i = 0; i + 1 < count; i += 2) {
        const SCOperand* a = inst.GetSrcOperand(i);
        const SCOperand* b = inst.GetSrcOperand(i + 1);
        if (a == nullptr || b == nullptr) continue;
        if (alu != nullptr && (Bit(alu->absMask, i) || Bit(alu->absMask, i + 1))) return "packed absolute value";
        if (a->IsImmediate() || b->IsImmediate()) {
            const bool inlinePair = a->IsImmediate() && b->IsImmediate() &&
                                    (a->payload & 0xffffu) == (b->payload & 0xffffu) && !IsVectorLiteral(c, inst, i) &&
                                    !IsVectorLiteral(c, inst, i + 1);
            if (!inlinePair) return "packed halves of two values";
            continue;
        }
        if (a != b || (inst.SrcSubLoc(i) & ~3u) != (inst.SrcSubLoc(i + 1) & ~3u)) return "packed halves of two values";
        if (IsScalar(a)) {
            if (scalar != nullptr && scalar != a) return "packed scalar reads";
            scalar = a;
        }
    }
    return nullptr;
}

void SCLegalizer::LegalisePacked(SCBlock* block, SCInst* inst) {
    PackedPairs(*this, compiler_, block, inst->AsVectorAlu()).Run();
}

void SCLegalizer::VisitMade(SCBlock* block, SCInst* made) { Visit(block, made); }

} // namespace sc
