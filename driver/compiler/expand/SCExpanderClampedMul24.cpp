// The 24-bit multiply and multiply-add with their result clamped to 32 bits,
// for integer forms the generation cannot clamp: the exact product in 64
// bits, then a select of the limit where its high dword is more than the
// sign of its low dword. Where the generation has the 64-bit multiply-add
// (776) the late stage builds it on that; elsewhere the early stage builds
// a 64-bit multiply (847), which the late stage expands in turn, so exactly
// one stage takes a given instruction.
//
//   t0 = op773 a, b, c clamp  (no 776)
//     =>  x = op572 a, #0, #24;  x64 = op307 x, #0;  (y64 likewise of b)
//         p = op847 x64, y64;  q = op307 c, #0;  s = op538 p, q
//         k = op607.eq #0, s[4:4];  t0 = op609 #0xffffffff, s[0:4], k
//   signed: sign-extended pieces (op571, op556 #31); the limit of the
//   product's sign where the high dword is not the low dword's sign.
#include "SCExpander.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kMadU64 = 776, kMadI64 = 764, kMul64 = 847, kAdd64 = 538, kCombine = 307;
constexpr uint32_t kExtractSigned = 571, kExtractUnsigned = 572, kShiftRightArith = 556;
constexpr uint32_t kCompareI32 = 604, kCompareU32 = 607, kSelect = 609;
constexpr uint32_t kMulI24 = 839, kMadI24 = 761;

bool IsSignedMul24(uint32_t opcode) { return opcode == kMulI24 || opcode == kMadI24; }

} // namespace

SCInst* SCExpander::Low24Of(SCInst* inst, uint32_t slot, bool isSigned) {
    SCInst* low = VectorBefore(inst, isSigned ? kExtractSigned : kExtractUnsigned);
    CopySrcWithModifiers(low, 0, inst, slot);
    low->SetSrcImmed(1, 0);
    low->SetSrcImmed(2, 24);
    return low;
}

SCInst* SCExpander::Extend24To64(SCInst* inst, uint32_t slot, bool isSigned) {
    SCInst* low = Low24Of(inst, slot, isSigned);
    SCInst* wide = NewVectorInst64(kCombine);
    SetSrcFromInst(wide, 0, low);
    if (isSigned) {
        SCInst* sign = VectorBefore(inst, kShiftRightArith);
        sign->SetSrcImmed(0, 31);
        SetSrcFromInst(sign, 1, low);
        SetSrcFromInst(wide, 1, sign);
    } else {
        wide->SetSrcImmed(1, 0);
    }
    InsertBefore(inst, wide);
    return wide;
}

SCInst* SCExpander::ExtendAddendTo64(SCInst* inst, bool isSigned) {
    SCInst* wide = NewVectorInst64(kCombine);
    CopySrcWithModifiers(wide, 0, inst, 2);
    if (isSigned) {
        SCInst* sign = VectorBefore(inst, kShiftRightArith);
        sign->SetSrcImmed(0, 31);
        CopySrcWithModifiers(sign, 1, inst, 2);
        SetSrcFromInst(wide, 1, sign);
    } else {
        wide->SetSrcImmed(1, 0);
    }
    InsertBefore(inst, wide);
    return wide;
}

bool SCExpander::ExpandUnclampableMul24(SCInst* inst, bool fullForm) {
    const SCInstVectorAlu* alu = inst->AsVectorAlu();
    if (alu == nullptr || !alu->Clamp()) return false;
    if (alu->SupportsClamp(*compiler) || target->SupportsIntegerClamp(inst->opcode)) return false;
    return ExpandClampedMul24(inst, fullForm);
}

bool SCExpander::ExpandClampedMul24(SCInst* inst, bool fullForm) {
    const bool isSigned = IsSignedMul24(inst->opcode);
    const bool hasAddend = inst->GetNumSrcs() >= 3;
    const bool has64BitMad = target->IsOpcodeSupported(kMadU64);
    // The late stage takes the targets with the 64-bit multiply-add, the
    // early stage the others.
    if (has64BitMad != fullForm) return false;
    SCInst* product = nullptr;
    if (has64BitMad) {
        SCInst* a = Low24Of(inst, 0, isSigned);
        SCInst* b = Low24Of(inst, 1, isSigned);
        SCInst* q = hasAddend ? ExtendAddendTo64(inst, isSigned) : nullptr;
        product = NewVectorInst64(isSigned ? kMadI64 : kMadU64);
        SetSrcFromInst(product, 0, a);
        SetSrcFromInst(product, 1, b);
        if (q != nullptr)
            SetSrcFromInst(product, 2, q);
        else
            product->SetSrcImmed64(2, 0);
        InsertBefore(inst, product);
    } else {
        SCInst* a = Extend24To64(inst, 0, isSigned);
        SCInst* b = Extend24To64(inst, 1, isSigned);
        product = NewVectorInst64(kMul64);
        SetSrcFromInst(product, 0, a);
        SetSrcFromInst(product, 1, b);
        InsertBefore(inst, product);
        if (hasAddend) {
            SCInst* q = ExtendAddendTo64(inst, isSigned);
            SCInst* sum = NewVectorInst64(kAdd64);
            SetSrcFromInst(sum, 0, product);
            SetSrcFromInst(sum, 1, q);
            InsertBefore(inst, sum);
            product = sum;
        }
    }
    SCOperand* wide = product->GetDst(0);
    const auto readDword = [&](SCInst* to, uint32_t slot, int32_t dword) {
        to->SetSrcOperandSub(slot, wide, 4 * dword, 4, *compiler, 0);
    };
    SCInst* result = Last(inst, kSelect);
    if (!isSigned) {
        // Fits where the high dword is 0; else all ones.
        SCInst* fits = CompareBefore(inst, kCompareU32, kCondEqual);
        fits->SetSrcImmed(0, 0);
        readDword(fits, 1, 1);
        result->SetSrcImmed(0, 0xffffffffu);
        readDword(result, 1, 0);
        SetSrcFromInst(result, 2, fits);
        return Complete(inst, result);
    }
    SCInst* negative = CompareBefore(inst, kCompareI32, kCondGreater);
    negative->SetSrcImmed(0, 0);
    readDword(negative, 1, 1);
    SCInst* limit = VectorBefore(inst, kSelect);
    limit->SetSrcImmed(0, 0x7fffffffu);
    limit->SetSrcImmed(1, 0x80000000u);
    SetSrcFromInst(limit, 2, negative);
    SCInst* lowSign = VectorBefore(inst, kShiftRightArith);
    lowSign->SetSrcImmed(0, 31);
    readDword(lowSign, 1, 0);
    // Fits where the high dword only repeats the low dword's sign.
    SCInst* fits = CompareBefore(inst, kCompareU32, kCondEqual);
    readDword(fits, 0, 1);
    SetSrcFromInst(fits, 1, lowSign);
    SetSrcFromInst(result, 0, limit);
    readDword(result, 1, 0);
    SetSrcFromInst(result, 2, fits);
    return Complete(inst, result);
}

} // namespace sc
