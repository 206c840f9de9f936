// Value ranges: the bounds of a result found by evaluating the instruction
// at the corners of its sources' ranges, for operations monotonic in each
// source. A corner the folder cannot evaluate, or one whose exact result
// does not fit 32 bits, records nothing: a bound of a wrapped value would
// be a wrong bound.
#include "SCConstantFolder.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCOpcodeInfo.h"
#include "SCOperand.h"
#include "SCSCCVN.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace sc {

namespace {

constexpr uint32_t kFlagByteResult = 0x80;
constexpr uint32_t kFlagByteResultAlt = 0x800;

bool ByteResult(const SCInst* inst) { return (inst->flags & (kFlagByteResult | kFlagByteResultAlt)) != 0; }

bool IsAdd(uint32_t opcode) {
    return opcode == 537 || opcode == 543 || opcode == 545 || opcode == 329 || opcode == 330;
}

bool IsShift(uint32_t opcode) {
    return opcode == 737 || opcode == 741 || opcode == 745 || opcode == 748 || opcode == 556 || opcode == 559;
}

// The shift count's source; the other is the shifted value.
uint32_t ShiftCountSlot(uint32_t opcode) { return opcode == 737 || opcode == 745 || opcode == 556 ? 0 : 1; }

void SetRange(SC_ValueInfo* info, uint64_t low, uint64_t high, uint32_t knownZeroBits) {
    info->hasRange = true;
    info->low = low;
    info->high = high;
    info->knownZeroBits = knownZeroBits;
}

} // namespace

bool SC_SCCVN::IsRangeMonotonicOpcode(const SCInst* inst) {
    switch (inst->opcode) {
    case 329:
    case 330:
    case 452:
    case 467:
    case 537:
    case 540:
    case 543:
    case 545:
    case 737:
    case 741:
    case 832:
    case 834:
    case 835:
    case 836:
    case 837:
    case 838:
    case 839:
    case 840:
    case 842:
    case 844:
    case 845:
    case 846:
    case 851: return true;
    default: return false;
    }
}

bool SC_SCCVN::IsRangeCandidate(SCInst* inst) const {
    if (!inst->IsAlu() || inst->GetDstCount() != 1 || inst->GetDst(0) == nullptr || inst->SrcSlotCount() > 3)
        return false;
    const SCInstVectorAlu* v = inst->AsVectorAlu();
    if (v != nullptr && (v->omod != 0 || v->Clamp())) return false;
    for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
        const SCOperand* op = inst->GetSrcOperand(s);
        if (op == nullptr) return false;
        const bool whole = op->IsImmediate() || (inst->SrcSubLoc(s) == 0 && inst->SrcSlotSize(s) == op->size);
        if (whole) {
            if (v != nullptr && s < 8) {
                const uint8_t bit = static_cast<uint8_t>(1u << s);
                if ((v->negMask & bit) != 0 || (v->absMask & bit) != 0 || (v->sextMask & bit) != 0 ||
                    (v->zextMask & bit) != 0)
                    return false;
            }
            continue;
        }
        if (SCOperand::IsNonRegisterKind(op->kind)) return false;
        const SCInst* def = op->Definer();
        if (def == nullptr || !ByteResult(def)) return false;
    }
    return true;
}

// The corner's value is returned through the range fields of a scratch
// record rather than written into the instruction, so nothing has to be
// put back afterwards.
bool SC_SCCVN::SubstituteRangeBound(uint32_t index, SCInst* inst, bool high) {
    corner_ = 0;
    if (index >= inst->SrcSlotCount()) return false;
    const SCOperand* op = inst->GetSrcOperand(index);
    if (op == nullptr) return false;
    const uint32_t opcode = inst->opcode;
    if (op->IsImmediate()) {
        const uint32_t value = static_cast<uint32_t>(op->payload >> (inst->SrcSubLoc(index) * 8));
        if (SCOpcodeInfo::Row(opcode).srcTypeClass == SCOpcodeInfo::TypeFloat) {
            float f;
            std::memcpy(&f, &value, sizeof f);
            if (!(f >= 0.0f) && opcode != 540) return false;
        } else if (static_cast<int32_t>(value) < 0 && !IsAdd(opcode)) {
            return false;
        }
        corner_ = value;
        return true;
    }
    const SC_ValueInfo* info = ValueInfo(op);
    if (info == nullptr) return false;
    if (info->hasRange) {
        corner_ = static_cast<uint32_t>(high ? info->high : info->low);
        return true;
    }
    // A known constant is a range of one value.
    uint64_t value = 0;
    if (info->isConstant && KnownConstant(inst, index, value)) {
        corner_ = static_cast<uint32_t>(value);
        return true;
    }
    return false;
}

bool SC_SCCVN::CornersOfTwoSources(SCInst* inst, uint32_t* lows, uint32_t* highs) {
    for (uint32_t s = 0; s < 2; ++s) {
        if (!SubstituteRangeBound(s, inst, false)) return false;
        lows[s] = static_cast<uint32_t>(corner_);
        if (!SubstituteRangeBound(s, inst, true)) return false;
        highs[s] = static_cast<uint32_t>(corner_);
    }
    return true;
}

bool SC_SCCVN::FoldAtCorners(SCInst* inst, const bool* high, uint64_t& result) {
    uint32_t values[2] = {0, 0};
    for (uint32_t s = 0; s < 2; ++s) {
        if (!SubstituteRangeBound(s, inst, high[s])) return false;
        values[s] = static_cast<uint32_t>(corner_);
    }
    const uint32_t opcode = inst->opcode;
    if (IsShift(opcode) && values[ShiftCountSlot(opcode)] > 31) return false; // counts are read modulo 32
    if ((opcode == 556 || opcode == 559) && static_cast<int32_t>(values[1 - ShiftCountSlot(opcode)]) < 0) return false;
    // The signed and 24-bit multiplies are monotonic only while their
    // sources keep inside the bits they read as a non-negative value.
    const uint32_t limit = opcode == 839 || opcode == 835   ? 0x800000u
                           : opcode == 846 || opcode == 837 ? 0x1000000u
                           : opcode == 834                  ? 0x80000000u
                                                            : 0;
    if (limit != 0 && (values[0] >= limit || values[1] >= limit)) return false;
    SCFoldResult r;
    if (!SCConstantFolder::TryFoldValues(*inst, values[0], values[1], r)) return false;
    if (IsAdd(opcode)) {
        // A negative immediate subtracts: the exact result must stay in
        // 0 .. 2^32 - 1 either way.
        const SCOperand* a = inst->GetSrcOperand(0);
        const SCOperand* b = inst->GetSrcOperand(1);
        const int64_t va = a->IsImmediate() ? static_cast<int32_t>(values[0]) : static_cast<int64_t>(values[0]);
        const int64_t vb = b->IsImmediate() ? static_cast<int32_t>(values[1]) : static_cast<int64_t>(values[1]);
        const int64_t exact = va + vb;
        if (exact < 0 || exact > 0xffffffffll) return false;
    } else if (r.wrapped) {
        return false;
    }
    result = static_cast<uint32_t>(r.value);
    return true;
}

bool SC_SCCVN::PropagateRange(SCInst* inst) {
    if (inst->GetDstCount() == 0 || inst->GetDst(0) == nullptr) return false;
    SCOperand* dst = inst->GetDst(0);
    if (ByteResult(inst)) {
        SetRange(MakeValueInfo(dst), 0, 256, 24);
        return true;
    }
    const uint32_t opcode = inst->opcode;
    if (opcode == 609 && inst->SrcSlotCount() >= 2) {
        uint32_t lows[2];
        uint32_t highs[2];
        if (!CornersOfTwoSources(inst, lows, highs)) return false;
        SetRange(MakeValueInfo(dst), std::min(lows[0], lows[1]), std::max(highs[0], highs[1]), 0);
        return true;
    }
    if (opcode == 813 || opcode == 790) {
        uint64_t a = 0;
        uint64_t b = 0;
        const bool ka = KnownConstant(inst, 0, a);
        const bool kb = KnownConstant(inst, 1, b);
        if (!ka && !kb) return false;
        const bool minimum = opcode == 813;
        uint64_t low = 0;
        uint64_t high = 0;
        if (ka && kb) {
            low = high = minimum ? std::min(a, b) : std::max(a, b);
        } else {
            const uint64_t k = ka ? a : b;
            low = minimum ? 0 : k;
            high = minimum ? k : 0xFFFFFFFFu;
        }
        SetRange(MakeValueInfo(dst), low, high, 0);
        return true;
    }
    if (!IsRangeCandidate(inst)) return false;
    if (opcode == 467 || opcode == 851) {
        // An or is not monotonic (1 | 2 is above 2 | 2): it is at least
        // the larger low bound and sets no bit above the highest bit either
        // high bound sets.
        uint32_t lows[2];
        uint32_t highs[2];
        if (!CornersOfTwoSources(inst, lows, highs)) return false;
        const uint32_t top = highs[0] | highs[1];
        const uint32_t high = top == 0 ? 0 : 0xFFFFFFFFu >> std::countl_zero(top);
        SetRange(MakeValueInfo(dst), std::max(lows[0], lows[1]), high, 0);
        return true;
    }
    if (IsRangeMonotonicOpcode(inst)) {
        if (inst->SrcSlotCount() != 2) return false;
        const bool lowCorner[2] = {false, false};
        const bool highCorner[2] = {true, true};
        uint64_t low = 0;
        uint64_t high = 0;
        if (!FoldAtCorners(inst, lowCorner, low) || !FoldAtCorners(inst, highCorner, high) || low > high) return false;
        SetRange(MakeValueInfo(dst), low, high, 0);
        return true;
    }
    switch (opcode) {
    case 338:
    case 553: {
        uint32_t h = 0xFFFFFFFFu;
        for (uint32_t s = 0; s < inst->SrcSlotCount() && s < 2; ++s) {
            if (!SubstituteRangeBound(s, inst, true)) return false;
            h = std::min(h, static_cast<uint32_t>(corner_));
        }
        SetRange(MakeValueInfo(dst), 0, h, h == 0 ? 0 : static_cast<uint32_t>(std::countl_zero(h)));
        return true;
    }
    case 492:
    case 556:
    case 559:
    case 745:
    case 748:
    case 959:
    case 962: {
        // Increasing in the value, decreasing in the amount taken away: a
        // shift whose count comes first has its value in source 1.
        const bool countFirst = opcode == 556 || opcode == 745;
        const uint32_t up = countFirst ? 1 : 0;
        bool corners[2];
        corners[up] = false;
        corners[1 - up] = true;
        uint64_t low = 0;
        if (!FoldAtCorners(inst, corners, low)) return false;
        const uint32_t resultClass = SCOpcodeInfo::Row(opcode).resultTypeClass;
        if (resultClass == SCOpcodeInfo::TypeSigned && static_cast<int32_t>(low) < 0) return false;
        if (resultClass == SCOpcodeInfo::TypeFloat) {
            float f;
            const uint32_t bits = static_cast<uint32_t>(low);
            std::memcpy(&f, &bits, sizeof f);
            if (f < 0.0f) return false;
        }
        corners[up] = true;
        corners[1 - up] = false;
        uint64_t high = 0;
        if (!FoldAtCorners(inst, corners, high) || low > high) return false;
        SetRange(MakeValueInfo(dst), low, high, 0);
        return true;
    }
    case 572: {
        if (inst->SrcSlotCount() < 3 || !SubstituteRangeBound(2, inst, true)) return false;
        // The width is read modulo 32: a bound past 31 says no more than 31.
        const uint32_t w = corner_ > 31 ? 31 : static_cast<uint32_t>(corner_);
        uint32_t zeros = 0;
        if (SubstituteRangeBound(1, inst, true) && w != 0 && corner_ <= 31 && w + static_cast<uint32_t>(corner_) < 32)
            zeros = 32 - w;
        SetRange(MakeValueInfo(dst), 0, (1ull << w) - 1, zeros);
        return true;
    }
    default: return false;
    }
}

} // namespace sc
