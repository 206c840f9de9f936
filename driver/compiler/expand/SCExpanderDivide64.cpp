// 64-bit unsigned division and remainder: a float estimate of 2^64 / d,
// two Newton steps in 64-bit integer arithmetic, the dividend's product
// with it, and at most two corrections, each under an if-then-else:
//
//   division                            remainder
//   H1: d != 1 ?                        H1: d != 0 ?
//     T1: q = estimate, r = n - d*q       H2: d != 1 ?
//     H2: r >= d ?                          T2: q, r as the division's
//       T2: q += 1, r -= d                  H3: r >= d ?   T3: r -= d
//       H3: r >= d ?   T3: q += 1             H4: r >= d ?   T4: r -= d
//     J2: d == 0 ? all ones : q           E2: 0
//   E1: n                               E1: all ones
//
// A signed division hands over its magnitudes in an instruction of its own
// opcode; its zero divisor gives the largest positive value instead, for
// the sign to be applied to.
#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCExpander.h"
#include "SCInst.h"
#include "SCInstBuilders.h"

namespace sc {

namespace {

constexpr uint32_t kBranchOnMask = 284, kBranchSigned64 = 290, kBranchUnsigned = 291;
constexpr uint32_t kCombine = 307, kPhi = 311, kMaskOr = 67;
constexpr uint32_t kAddCarryIn = 536, kAddCarryOut = 537;
constexpr uint32_t kSubBorrowIn = 958, kSubBorrowOut = 959;
constexpr uint32_t kCompareI32 = 604, kCompareI64 = 605, kCompareU32 = 607, kSelect = 609;
constexpr uint32_t kMove32 = 824, kReadFirstLane = 922;

bool HasSignedResult(uint32_t opcode) { return opcode == 671 || opcode == 816 || opcode == 401; }

// The blocks of one inserted if-then-else.
struct Arms {
    SCBlock* header;
    SCBlock* then;
    SCBlock* otherwise;
    SCBlock* join;
};

Arms ArmsOf(IfThenElse* r) { return {r->header, r->header->Successor(0), r->header->Successor(1), r->closing}; }

// Where the steps of one expansion go, and how they read the dividend and
// the divisor (sources 0 and 1 of the expanded instruction, a dword each).
class Divide64 {
public:
    static constexpr int32_t kBorrowOf = -2;

    Divide64(SCExpander& e, SCInst* inst) : e_(e), inst_(inst), cfg_(ir::CurrentCFG(*e.compiler)) {}

    IfThenElse* Insert(SCBlock* block, SCInst* at) { return cfg_->InsertIfThenElse(block, at); }

    // A value and the dwords a step reads.
    struct Src {
        SCInst* inst = nullptr;
        uint32_t dword = 0;
        int32_t slot = -1; // a source of the expanded instruction, or kBorrowOf
        uint32_t imm = 0;
    };
    static Src Of(SCInst* i, uint32_t dword = 0) { return {i, dword, -1, 0}; }
    static Src N(uint32_t dword) { return {nullptr, dword, 0, 0}; }
    static Src D(uint32_t dword) { return {nullptr, dword, 1, 0}; }
    static Src Imm(uint32_t k) { return {nullptr, 0, -1, k}; }

    void Set(SCInst* to, uint32_t n, const Src& s) {
        if (s.slot == kBorrowOf)
            to->SetSrcOperand(n, s.inst->GetDst(1));
        else if (s.inst != nullptr)
            SetSrcDwordOf(to, n, s.inst, s.dword, *e_.compiler);
        else if (s.slot >= 0)
            to->SetSrcOperandSub(n, inst_->GetSrcOperand(s.slot), inst_->SrcSubLoc(s.slot) + 4 * s.dword, 4,
                                 *e_.compiler, 0);
        else
            to->SetSrcImmed(n, s.imm);
    }
    SCInst* Op(SCBlock* b, uint32_t opcode, std::initializer_list<Src> sources) {
        SCInst* i = e_.NewVectorInst(opcode);
        uint32_t n = 0;
        for (const Src& s : sources) Set(i, n++, s);
        SCExpander::AppendTo(b, i);
        return i;
    }
    SCInst* WithBorrowOut(SCInst* i) {
        SetDstOperandOfKind({OPERAND_LANE_MASK_TEMP, -1, -1}, *e_.compiler, i, 1);
        return i;
    }
    SCInst* Compare(SCBlock* b, uint32_t opcode, uint32_t cc, std::initializer_list<Src> sources) {
        SCInst* i = e_.NewCompareInst(opcode, cc);
        uint32_t n = 0;
        for (const Src& s : sources) Set(i, n++, s);
        SCExpander::AppendTo(b, i);
        return i;
    }
    // The 64-bit divisor compared with a 64-bit constant.
    SCInst* CompareDivisor(SCBlock* b, uint32_t cc, uint64_t k) {
        SCInst* i = e_.NewCompareInst(kCompareI64, cc);
        i->SetSrcImmed64(0, k);
        i->CopySrcFrom(1, 1, inst_, *e_.compiler);
        SCExpander::AppendTo(b, i);
        return i;
    }
    SCInst* Select(SCBlock* b, const Src& whereClear, const Src& whereSet, SCInst* mask) {
        return Op(b, kSelect, {whereClear, whereSet, Of(mask)});
    }
    SCInst* Phi(SCBlock* b, const Src& fromThen, const Src& fromElse) { return Op(b, kPhi, {fromThen, fromElse}); }
    void Branch(SCInst* br) {
        br->SetDst(0, OPERAND_NONE, 0, 4);
        cfg_->FindOrAddInstById(br);
    }
    void BranchOnMask(SCBlock* b, SCInst* mask) {
        SCInst* br = NewInstOfOpcode(*e_.compiler, kBranchOnMask);
        Set(br, 0, Of(mask));
        b->Append(br);
        Branch(br);
    }
    // The then arm runs where the value (all ones or 0) is not 0.
    void BranchOnNonZero(SCBlock* b, SCInst* value, bool scalar) {
        if (!scalar) {
            BranchOnMask(b, Compare(b, kCompareU32, kCondNotEqual, {Imm(0), Of(value)}));
            return;
        }
        SCInst* br = NewInstOfOpcode(*e_.compiler, kBranchUnsigned);
        Set(br, 0, Imm(0));
        Set(br, 1, Of(value));
        SetCondition(br, kCondNotEqual);
        b->Append(br);
        Branch(br);
    }

    // Whether source 1 is at least the divisor: all ones or 0.
    SCInst* AtLeastDivisor(SCBlock* b, SCInst* lo, SCInst* hi) {
        SCInst* low = Compare(b, kCompareU32, kCondGreaterEqual, {Of(lo), D(0)});
        SCInst* high = Compare(b, kCompareU32, kCondGreaterEqual, {Of(hi), D(1)});
        SCInst* equal = Compare(b, kCompareI32, kCondEqual, {Of(hi), D(1)});
        SCInst* byHigh = Select(b, Imm(0), Imm(0xffffffffu), high);
        SCInst* byLow = Select(b, Imm(0), Imm(0xffffffffu), low);
        return Select(b, Of(byHigh), Of(byLow), equal);
    }

    // The estimate and the first remainder, in one block.
    struct Estimate {
        SCInst* qLo;
        SCInst* qHi;
        SCInst* rLo; // borrow out: the borrow of the whole subtract's low dword
        SCInst* rMid;
        SCInst* rHi;
        SCInst* reaches; // all ones where the remainder is at least the divisor
    };
    Estimate MainSequence(SCBlock* b) {
        SCInst* rHi = nullptr;
        SCInst* rLo = e_.EmitReciprocal64(b, inst_, rHi);
        SCInst* negLo = WithBorrowOut(Op(b, kSubBorrowOut, {Imm(0), D(0)}));
        SCInst* negHi = Op(b, kSubBorrowIn, {Imm(0), D(1), Borrow(negLo)});
        SCInst *hi1 = nullptr, *hi2 = nullptr, *hi3 = nullptr, *hiNc = nullptr, *unused = nullptr;
        SCInst* mulLo1 = e_.EmitMul64Lo(b, negLo, negHi, rLo, rHi, hi1);
        SCInst* mulHi1Hi = nullptr;
        SCInst* mulHi1 = e_.EmitMul64Hi(b, rLo, rHi, mulLo1, hi1, mulHi1Hi);
        SCInst* add1Hi = nullptr;
        SCInst* add1 = e_.EmitAdd64(b, rLo, rHi, mulHi1, mulHi1Hi, add1Hi, hiNc, false);
        SCInst* mulLo2 = e_.EmitMul64Lo(b, negLo, negHi, add1, add1Hi, hi2);
        SCInst* mulHi2Hi = nullptr;
        SCInst* mulHi2 = e_.EmitMul64Hi(b, add1, add1Hi, mulLo2, hi2, mulHi2Hi);
        SCInst* add2Hi = nullptr;
        SCInst* add2 = e_.EmitAdd64(b, add1, hiNc, mulHi2, mulHi2Hi, add2Hi, unused, true);
        SCInst* nl = Op(b, kMove32, {N(0)});
        SCInst* nh = Op(b, kMove32, {N(1)});
        SCInst* qHi = nullptr;
        SCInst* qLo = e_.EmitMul64Hi(b, nl, nh, add2, add2Hi, qHi);
        SCInst* dl = Op(b, kMove32, {D(0)});
        SCInst* dh = Op(b, kMove32, {D(1)});
        SCInst* mul3Lo = e_.EmitMul64Lo(b, dl, dh, qLo, qHi, hi3);
        SCInst* subLo = WithBorrowOut(Op(b, kSubBorrowOut, {N(0), Of(mul3Lo)}));
        SCInst* subMid = WithBorrowOut(Op(b, kSubBorrowOut, {N(1), Of(hi3)}));
        SCInst* subHi = Op(b, kSubBorrowIn, {N(1), Of(hi3), Borrow(subLo)});
        return {qLo, qHi, subLo, subMid, subHi, AtLeastDivisor(b, subLo, subHi)};
    }
    // A remainder one divisor smaller: `mid` is the high dword before the
    // borrow of `lo`'s subtract, `lo` the low dword with its borrow.
    struct Remainder {
        SCInst* lo;
        SCInst* mid;
        SCInst* hi;
    };
    Remainder LessDivisor(SCBlock* b, SCInst* lo, SCInst* mid) {
        SCInst* nextLo = WithBorrowOut(Op(b, kSubBorrowOut, {Of(lo), D(0)}));
        SCInst* nextMid = Op(b, kSubBorrowIn, {Of(mid), D(1), Borrow(lo)});
        SCInst* nextHi = Op(b, kSubBorrowIn, {Of(nextMid), Imm(0), Borrow(nextLo)});
        return {nextLo, nextMid, nextHi};
    }
    // q + 1 as a pair.
    std::pair<SCInst*, SCInst*> Increment(SCBlock* b, SCInst* lo, SCInst* hi) {
        SCInst* nextLo = WithBorrowOut(Op(b, kAddCarryOut, {Of(lo), Imm(1)}));
        SCInst* nextHi = Op(b, kAddCarryIn, {Of(hi), Imm(0), Borrow(nextLo)});
        return {nextLo, nextHi};
    }
    // The carry or borrow lane mask an add or subtract writes.
    static Src Borrow(SCInst* i) { return {i, 0, kBorrowOf, 0}; }

    // The result pair takes the expanded instruction's place after the
    // outermost join; a scalar one reads the lanes' value into scalars.
    bool Finish(SCInst* lo, SCInst* hi) {
        if (inst_->IsScalarInst()) {
            lo = ReadScalar(lo);
            hi = ReadScalar(hi);
        }
        SCInst* combine = SCInst::Create(*e_.compiler, kCombine);
        SCOperand* result = GetFirstDst(inst_);
        result->size = 8;
        combine->SetDstOperand(0, result);
        SetSrcFromInst(combine, 0, lo);
        SetSrcFromInst(combine, 1, hi);
        e_.RemapDebugEntries(inst_, lo, hi);
        SCExpander::InsertBefore(inst_, combine);
        combine->sourceLocation[0] = inst_->sourceLocation[0];
        combine->sourceLocation[1] = inst_->sourceLocation[1];
        inst_->block->Unlink(inst_);
        return true;
    }
    SCInst* ReadScalar(SCInst* value) {
        SCInst* read = e_.NewScalarInst(kReadFirstLane);
        SetSrcFromInst(read, 0, value);
        SCExpander::InsertBefore(inst_, read);
        return read;
    }

    SCExpander& e_;
    SCInst* inst_;
    SCCFG* cfg_;
};

} // namespace

bool SCExpander::ExpandUDiv64(SCInst* inst) {
    const SCOperand* divisor = inst->GetSrcOperand(1);
    if (divisor != nullptr && divisor->IsImmediate() && !inst->IsScalarInst() &&
        ExpandUDiv64ByConstant(inst, divisor->payload))
        return true;
    const bool scalar = inst->IsScalarInst();
    Divide64 d(*this, inst);
    using S = Divide64;
    const Arms r1 = ArmsOf(d.Insert(inst->block, inst));
    const Arms r2 = ArmsOf(d.Insert(r1.then, nullptr));
    const Arms r3 = ArmsOf(d.Insert(r2.then, nullptr));

    if (scalar) {
        SCInst* br = NewInstOfOpcode(*compiler, kBranchSigned64);
        br->SetSrcImmed64(0, 1);
        br->CopySrcFrom(1, 1, inst, *compiler);
        SetCondition(br, kCondNotEqual);
        r1.header->Append(br);
        d.Branch(br);
    } else {
        d.BranchOnMask(r1.header, d.CompareDivisor(r1.header, kCondNotEqual, 1));
    }
    const S::Estimate est = d.MainSequence(r1.then);
    d.BranchOnNonZero(r2.header, est.reaches, scalar);

    const S::Remainder sub2 = d.LessDivisor(r2.then, est.rLo, est.rMid);
    const auto [add3Lo, add3Hi] = d.Increment(r2.then, est.qLo, est.qHi);
    SCInst* again = d.AtLeastDivisor(r2.then, sub2.lo, sub2.hi);
    d.BranchOnNonZero(r3.header, again, scalar);
    const auto [add4Lo, add4Hi] = d.Increment(r3.then, add3Lo, add3Hi);

    SCInst* selLo = d.Phi(r3.join, S::Of(add4Lo), S::Of(add3Lo));
    SCInst* selHi = d.Phi(r3.join, S::Of(add4Hi), S::Of(add3Hi));
    SCInst* divLo = d.Phi(r2.join, S::Of(selLo), S::Of(est.qLo));
    SCInst* divHi = d.Phi(r2.join, S::Of(selHi), S::Of(est.qHi));
    SCInst* nonZero = d.CompareDivisor(r2.join, kCondNotEqual, 0);
    SCInst* x = d.Select(r2.join, S::Imm(0xffffffffu), S::Of(divLo), nonZero);
    SCInst* y =
        d.Select(r2.join, S::Imm(HasSignedResult(inst->opcode) ? 0x7fffffffu : 0xffffffffu), S::Of(divHi), nonZero);
    SCInst* lo = d.Phi(r1.join, S::Of(x), S::N(0));
    SCInst* hi = d.Phi(r1.join, S::Of(y), S::N(1));
    return d.Finish(lo, hi);
}

bool SCExpander::ExpandURem64(SCInst* inst) {
    Divide64 d(*this, inst);
    using S = Divide64;
    const Arms r1 = ArmsOf(d.Insert(inst->block, inst));
    const Arms r2 = ArmsOf(d.Insert(r1.then, nullptr));
    const Arms r3 = ArmsOf(d.Insert(r2.then, nullptr));
    const Arms r4 = ArmsOf(d.Insert(r3.then, nullptr));

    SCInst* notOne = d.Compare(r1.header, kCompareI32, kCondNotEqual, {S::Imm(1), S::D(0)});
    SCInst* highSet = d.Compare(r1.header, kCompareI32, kCondNotEqual, {S::Imm(0), S::D(1)});
    SCInst* lowSet = d.Compare(r1.header, kCompareI32, kCondNotEqual, {S::Imm(0), S::D(0)});
    SCInst* nonZero = NewMaskInst(kMaskOr);
    d.Set(nonZero, 0, S::Of(highSet));
    d.Set(nonZero, 1, S::Of(lowSet));
    AppendTo(r1.header, nonZero);
    d.BranchOnMask(r1.header, nonZero);
    SCInst* notUnit = NewMaskInst(kMaskOr);
    d.Set(notUnit, 0, S::Of(highSet));
    d.Set(notUnit, 1, S::Of(notOne));
    AppendTo(r1.then, notUnit);
    d.BranchOnMask(r2.header, notUnit);

    const S::Estimate est = d.MainSequence(r2.then);
    d.BranchOnNonZero(r3.header, est.reaches, false);
    const S::Remainder sub2 = d.LessDivisor(r3.then, est.rLo, est.rMid);
    SCInst* again = d.AtLeastDivisor(r3.then, sub2.lo, sub2.hi);
    d.BranchOnNonZero(r4.header, again, false);
    const S::Remainder sub3 = d.LessDivisor(r4.then, sub2.lo, sub2.mid);

    SCInst* rLo = d.Phi(r4.join, S::Of(sub3.lo), S::Of(sub2.lo));
    SCInst* rHi = d.Phi(r4.join, S::Of(sub3.hi), S::Of(sub2.hi));
    SCInst* sLo = d.Phi(r3.join, S::Of(rLo), S::Of(est.rLo));
    SCInst* sHi = d.Phi(r3.join, S::Of(rHi), S::Of(est.rHi));
    SCInst* z0 = d.Op(r2.otherwise, kMove32, {S::Imm(0)});
    SCInst* z1 = d.Op(r2.otherwise, kMove32, {S::Imm(0)});
    SCInst* tLo = d.Phi(r2.join, S::Of(sLo), S::Of(z0));
    SCInst* tHi = d.Phi(r2.join, S::Of(sHi), S::Of(z1));
    SCInst* m0 = d.Op(r1.otherwise, kMove32, {S::Imm(0xffffffffu)});
    SCInst* m1 = d.Op(r1.otherwise, kMove32, {S::Imm(HasSignedResult(inst->opcode) ? 0x7fffffffu : 0xffffffffu)});
    SCInst* lo = d.Phi(r1.join, S::Of(tLo), S::Of(m0));
    SCInst* hi = d.Phi(r1.join, S::Of(tHi), S::Of(m1));
    return d.Finish(lo, hi);
}

} // namespace sc
