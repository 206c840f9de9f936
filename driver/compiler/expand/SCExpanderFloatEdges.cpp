// Float operations whose results at zero or at the ends of the range the
// hardware leaves undefined or infinite get defined values:
//
//   t0 = op921 v0    =>   t1 = op918 v0            (reciprocal)
//                         m0 = op601.eq v0, #0
//                         t0 = op609 t1, #0, m0    (0 for a zero input)
#include "IRContext.h"
#include "SCExpander.h"
#include "SCInst.h"
#include "SCInstBuilders.h"
#include "SCInstVectorAlu.h"

namespace sc {

namespace {

constexpr uint32_t kCompareF32 = 601, kClassF32 = 598, kSelect = 609;
constexpr uint32_t kMedianF32 = 795, kMulF32 = 840, kLog = 734, kHardwareFractF32 = 710;
constexpr uint32_t kPixelStage = 1;
constexpr uint32_t kEqual = 1, kClassTest = 13;
constexpr uint32_t kMaxFinite = 0x7f7fffffu, kMinFinite = 0xff7fffffu;
// Class masks: both NaNs, negative infinity and negative denormal; and those
// with every negative class and both zeros.
constexpr uint32_t kBadFactorClasses = 23, kBadGuardClasses = 127;

void CopyOutputModifiers(const SCInst* from, SCInst* to) {
    const SCInstVectorAlu* a = from->AsVectorAlu();
    SCInstVectorAlu* b = to->AsVectorAlu();
    if (a == nullptr || b == nullptr) return;
    b->SetClamp(a->Clamp());
    b->omod = a->omod;
}

} // namespace

SCInst* SCExpander::FloatOpOfSource(SCInst* inst, uint32_t opcode, uint32_t slot) {
    SCInst* op = NewVectorInst(opcode);
    CopySrcWithModifiers(op, 0, inst, slot);
    op->SetSrcSlotSize(0, 4);
    InsertBefore(inst, op);
    return op;
}

SCInst* SCExpander::CompareSourceWith(SCInst* inst, uint32_t opcode, uint32_t condition, uint32_t slot,
                                      uint32_t value) {
    SCInst* cmp = NewCompareInst(opcode, condition);
    CopySrcWithModifiers(cmp, 0, inst, slot);
    cmp->SetSrcImmed(1, value);
    InsertBefore(inst, cmp);
    return cmp;
}

bool SCExpander::ExpandRcpClamp(SCInst* inst, uint32_t opcode) {
    SCInst* t = FloatOpOfSource(inst, opcode, 0);
    SCInst* median = Last(inst, kMedianF32);
    SetSrcFromInst(median, 0, t);
    median->SetSrcImmed(1, kMinFinite);
    median->SetSrcImmed(2, kMaxFinite);
    CopyOutputModifiers(inst, median);
    return Complete(inst, median);
}

bool SCExpander::ExpandZeroSelect(SCInst* inst, uint32_t opcode, uint32_t atZero) {
    SCInst* t = FloatOpOfSource(inst, opcode, 0);
    CopyOutputModifiers(inst, t);
    SCInst* zero = CompareSourceWith(inst, kCompareF32, kEqual, 0, 0);
    SCInst* select = Last(inst, kSelect);
    SetSrcFromInst(select, 0, t);
    select->SetSrcImmed(1, atZero);
    SetSrcFromInst(select, 2, zero);
    return Complete(inst, select);
}

bool SCExpander::ExpandRcpZero(SCInst* inst, uint32_t opcode) { return ExpandZeroSelect(inst, opcode, 0); }

bool SCExpander::ExpandLogZeroClamp(SCInst* inst) { return ExpandZeroSelect(inst, kLog, kMinFinite); }

bool SCExpander::ExpandFract(SCInst* inst, bool) {
    if (ir::CurrentStage(*compiler) != kPixelStage) return false;
    inst->opcode = kHardwareFractF32;
    return true;
}

bool SCExpander::ExpandGuardedMulF32(SCInst* inst) {
    SCInst* p = NewVectorInst(kMulF32);
    CopySrcWithModifiers(p, 0, inst, 0);
    CopySrcWithModifiers(p, 1, inst, 1);
    CopyOutputModifiers(inst, p);
    if (const SCInstVectorAlu* a = inst->AsVectorAlu()) p->AsVectorAlu()->denormMode = a->denormMode;
    InsertBefore(inst, p);
    const auto select = [&](SCInst* value, SCInst* mask, SCInst* last) {
        SCInst* s = last != nullptr ? last : NewVectorInst(kSelect);
        SetSrcFromInst(s, 0, value);
        s->SetSrcImmed(1, kMinFinite);
        SetSrcFromInst(s, 2, mask);
        if (last == nullptr) InsertBefore(inst, s);
        return s;
    };
    SCInst* e = CompareSourceWith(inst, kCompareF32, kEqual, 1, kMinFinite);
    SCInst* r1 = select(p, e, nullptr);
    SCInst* k = CompareSourceWith(inst, kClassF32, kClassTest, 1, kBadFactorClasses);
    SCInst* r2 = select(r1, k, nullptr);
    SCInst* q = CompareSourceWith(inst, kClassF32, kClassTest, 2, kBadGuardClasses);
    return Complete(inst, select(r2, q, Last(inst, kSelect)));
}

} // namespace sc
