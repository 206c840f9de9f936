// Bit scans of 16-bit and 64-bit values from the 32-bit scans 689 (signed,
// from the high end), 692 (unsigned, from the high end) and 695 (from the
// low end), which answer -1 for a value without the sought bit.
//
//   t0 = op696 v0            zl = op604.eq #0, v0[0:4]; zh = op604.eq #0, v0[4:4]
//                     =>     sl = op695 v0[0:4]; sh = op695 v0[4:4]; ah = op545 #32, sh
//                            r = op609 sl, ah, zl; both = op60 zl, zh
//                            t0 = op609 r, #-1, both
#include "IRContext.h"
#include "SCBlock.h"
#include "SCExpander.h"
#include "SCInst.h"
#include "SCInstBuilders.h"

namespace sc {

namespace {

constexpr uint32_t kAdd = 545, kAnd = 553, kCompare = 604, kSelect = 609;
constexpr uint32_t kMaskAnd = 60, kMaskOr = 67, kShiftLeftRev = 737, kNot = 849;
constexpr uint32_t kScanHighSigned = 689, kScanHigh = 692, kScanLow = 695;
constexpr uint32_t kEqual = 1, kGreater = 3;

} // namespace

SCInst* SCExpander::VectorBefore(SCInst* before, uint32_t opcode) {
    SCInst* inst = NewVectorInst(opcode);
    InsertBefore(before, inst);
    return inst;
}

SCInst* SCExpander::CompareBefore(SCInst* before, uint32_t opcode, uint32_t condition) {
    SCInst* inst = NewCompareInst(opcode, condition);
    InsertBefore(before, inst);
    return inst;
}

SCInst* SCExpander::Last(SCInst* expanded, uint32_t opcode) {
    SCInst* last = NewInstOfOpcode(*compiler, opcode);
    last->SetDstOperand(0, expanded->GetDst(0));
    return last;
}

bool SCExpander::Complete(SCInst* expanded, SCInst* last) {
    TransferDebugEntries(expanded, last);
    FinishReplacement(expanded, last);
    return true;
}

namespace {

// Source 0 of the instruction read as `size` bytes at its sub-location.
void ReadSource(MachineSession& c, SCInst* to, uint32_t slot, const SCInst* from, int size, int extend, int dword) {
    const SCOperand* op = from->GetSrcOperand(0);
    if (op != nullptr && op->IsImmediate()) extend = 0;
    to->SetSrcOperandSub(slot, from->GetSrcOperand(0), from->SrcSubLoc(0) + 4 * dword, size, c, extend);
}

void Select(SCInst* select, SCInst* whenFalse, SCInst* whenTrue, SCInst* mask) {
    SetSrcFromInst(select, 0, whenFalse);
    SetSrcFromInst(select, 1, whenTrue);
    SetSrcFromInst(select, 2, mask);
}

} // namespace

bool SCExpander::ExpandFindFirstBitLow16(SCInst* inst) {
    SCInst* t = VectorBefore(inst, kScanLow);
    ReadSource(*compiler, t, 0, inst, 2, 0, 0);
    SCInst* result = Last(inst, kAnd);
    result->SetSrcImmed(0, 0xffff);
    SetSrcFromInst(result, 1, t);
    return Complete(inst, result);
}

bool SCExpander::ExpandFindFirstBitHigh16(SCInst* inst) {
    SCInst* w = VectorBefore(inst, kShiftLeftRev);
    w->SetSrcImmed(0, 16);
    w->CopySrcFrom(1, 0, inst, *compiler);
    SCInst* t = VectorBefore(inst, kScanHigh);
    SetSrcFromInst(t, 0, w);
    SCInst* result = Last(inst, kAnd);
    result->SetSrcImmed(0, 0xffff);
    SetSrcFromInst(result, 1, t);
    return Complete(inst, result);
}

bool SCExpander::ExpandFindFirstBitHighSigned16(SCInst* inst) {
    SCInst* zero = CompareBefore(inst, kCompare, kEqual);
    zero->SetSrcImmed(0, 0);
    ReadSource(*compiler, zero, 1, inst, 2, 2, 0);
    SCInst* allOnes = CompareBefore(inst, kCompare, kEqual);
    allOnes->SetSrcImmed(0, 0xffffffffu);
    ReadSource(*compiler, allOnes, 1, inst, 2, 2, 0);
    SCInst* either = NewMaskInst(kMaskOr);
    SetSrcFromInst(either, 0, zero);
    SetSrcFromInst(either, 1, allOnes);
    InsertBefore(inst, either);
    SCInst* w = VectorBefore(inst, kShiftLeftRev);
    w->SetSrcImmed(0, 16);
    w->CopySrcFrom(1, 0, inst, *compiler);
    SCInst* t = VectorBefore(inst, kScanHighSigned);
    SetSrcFromInst(t, 0, w);
    SCInst* result = Last(inst, kSelect);
    SetSrcFromInst(result, 0, t);
    result->SetSrcImmed(1, 0xffff);
    SetSrcFromInst(result, 2, either);
    return Complete(inst, result);
}

bool SCExpander::ExpandFindFirstBitLow64(SCInst* inst) {
    SCInst* zl = CompareBefore(inst, kCompare, kEqual);
    zl->SetSrcImmed(0, 0);
    ReadSource(*compiler, zl, 1, inst, 4, 0, 0);
    SCInst* zh = CompareBefore(inst, kCompare, kEqual);
    zh->SetSrcImmed(0, 0);
    ReadSource(*compiler, zh, 1, inst, 4, 0, 1);
    SCInst* sl = VectorBefore(inst, kScanLow);
    ReadSource(*compiler, sl, 0, inst, 4, 0, 0);
    SCInst* sh = VectorBefore(inst, kScanLow);
    ReadSource(*compiler, sh, 0, inst, 4, 0, 1);
    SCInst* ah = VectorBefore(inst, kAdd);
    ah->SetSrcImmed(0, 32);
    SetSrcFromInst(ah, 1, sh);
    SCInst* r = VectorBefore(inst, kSelect);
    Select(r, sl, ah, zl);
    SCInst* both = NewMaskInst(kMaskAnd);
    SetSrcFromInst(both, 0, zl);
    SetSrcFromInst(both, 1, zh);
    InsertBefore(inst, both);
    SCInst* result = Last(inst, kSelect);
    SetSrcFromInst(result, 0, r);
    result->SetSrcImmed(1, 0xffffffffu);
    SetSrcFromInst(result, 2, both);
    return Complete(inst, result);
}

namespace {

// Scan from the high end of (high, low) given as instructions or, when null,
// as the halves of the expanded instruction's source 0: the scan of the high
// half, 32 plus that of the low half when the high one is zero, -1 when both
// are.
struct HighScan {
    SCExpander& e;
    SCInst* inst;
    void Half(SCInst* to, uint32_t slot, SCInst* value, int dword) {
        if (value != nullptr)
            SetSrcFromInst(to, slot, value);
        else
            ReadSource(*e.compiler, to, slot, inst, 4, 0, dword);
    }
    bool Run(SCInst* low, SCInst* high) {
        SCInst* zl = e.CompareBefore(inst, kCompare, kEqual);
        zl->SetSrcImmed(0, 0);
        Half(zl, 1, low, 0);
        SCInst* zh = e.CompareBefore(inst, kCompare, kEqual);
        zh->SetSrcImmed(0, 0);
        Half(zh, 1, high, 1);
        SCInst* sl = e.VectorBefore(inst, kScanHigh);
        Half(sl, 0, low, 0);
        SCInst* sh = e.VectorBefore(inst, kScanHigh);
        Half(sh, 0, high, 1);
        SCInst* al = e.VectorBefore(inst, kAdd);
        al->SetSrcImmed(0, 32);
        SetSrcFromInst(al, 1, sl);
        SCInst* r = e.VectorBefore(inst, kSelect);
        Select(r, sh, al, zh);
        SCInst* both = e.NewMaskInst(kMaskAnd);
        SetSrcFromInst(both, 0, zl);
        SetSrcFromInst(both, 1, zh);
        SCExpander::InsertBefore(inst, both);
        SCInst* result = e.Last(inst, kSelect);
        SetSrcFromInst(result, 0, r);
        result->SetSrcImmed(1, 0xffffffffu);
        SetSrcFromInst(result, 2, both);
        return e.Complete(inst, result);
    }
};

} // namespace

bool SCExpander::ExpandFindFirstBitHigh64(SCInst* inst) { return HighScan{*this, inst}.Run(nullptr, nullptr); }

bool SCExpander::ExpandFindFirstBitHighSigned64(SCInst* inst) {
    SCInst* nl = VectorBefore(inst, kNot);
    ReadSource(*compiler, nl, 0, inst, 4, 0, 0);
    SCInst* nh = VectorBefore(inst, kNot);
    ReadSource(*compiler, nh, 0, inst, 4, 0, 1);
    SCInst* negative = CompareBefore(inst, kCompare, kGreater);
    negative->SetSrcImmed(0, 0);
    ReadSource(*compiler, negative, 1, inst, 4, 0, 1);
    // A negative value is inverted, so the scan finds the first bit that
    // differs from the sign.
    SCInst* vl = VectorBefore(inst, kSelect);
    ReadSource(*compiler, vl, 0, inst, 4, 0, 0);
    SetSrcFromInst(vl, 1, nl);
    SetSrcFromInst(vl, 2, negative);
    SCInst* vh = VectorBefore(inst, kSelect);
    ReadSource(*compiler, vh, 0, inst, 4, 0, 1);
    SetSrcFromInst(vh, 1, nh);
    SetSrcFromInst(vh, 2, negative);
    return HighScan{*this, inst}.Run(vl, vh);
}

} // namespace sc
