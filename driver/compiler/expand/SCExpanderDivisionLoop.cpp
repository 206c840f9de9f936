// Scalar division by a variable divisor: a shift-and-subtract loop in
// structured regions.
//
//   setup      dv = y; dd = x; z = (0 == dv) ? V0 : 0
//   zeroTest   dv == 0 ?                            -> join1 with V0
//   smallTest  dv > dd ?                            -> join2 with 0 (remainder: dd)
//   firstStep  k = clz(dv) - clz(dd); ds = dv << k; first step of dd by ds
//   loopTest   k == 0 ?                             -> join3 with the first step
//   loop       k times: d >>= 1; q = 2q + (r >= d); r -= d when it fits
//
// V0, the result of a zero divisor, is all ones for the unsigned forms and
// 0x7fffffff when a signed form hands its magnitudes over.
#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCExpander.h"
#include "SCInst.h"
#include "SCInstBuilders.h"
#include "SCScalarSequence.h"

namespace sc {

namespace {

constexpr uint32_t kDivStep = 276, kBranch = 291, kPhi = 311;
constexpr uint32_t kAddSigned = 329, kAddUnsigned = 330, kSelectUnsigned = 386, kLeadingZeros = 410;
constexpr uint32_t kShl = 431, kShr = 433, kMove = 447, kSubSigned = 492;
constexpr uint32_t kEqual = 1, kGreater = 3, kLessEqual = 6;
constexpr uint32_t kDivisionStepFlag = 0x10;

// Blocks of the expansion in layout order: each one is created right after its predecessor in this
// list, so moving an enumerator moves the block. Setup must stay first and Join1 last, because the
// surrounding code is attached to those two.
enum Blocks {
    Setup,
    ZeroTest,
    ZeroThen,
    ZeroElse,
    SmallTest,
    SmallThen,
    SmallElse,
    FirstStep,
    LoopTest,
    NoLoop,
    LoopEntry,
    LoopHeader,
    LoopBody,
    BreakTest,
    BreakPath1,
    BreakPath2,
    ContinuePath1,
    ContinuePath2,
    Latch,
    LoopExit,
    Join3,
    Join2,
    Join1,
    BlockCount
};

// A block that heads a region carries that region as its own, yet code placed in front of it lies
// outside, so the parent is returned in that case. The result may be null when no region encloses
// the block.
CFRegion* EnclosingRegion(SCBlock* n) {
    CFRegion* r = n->region;
    if (r != nullptr && r->header == n) return r->parent;
    return r;
}

// Walks outwards to the nearest while loop and takes its depth; if regions are passed but none is
// a loop, the depth is 0, which makes the new loop depth 1.
int32_t EnclosingLoopDepth(const CFRegion* r) {
    for (; r != nullptr; r = r->parent)
        if (r->IsWhileLoop()) return r->LoopDepth();
    return 0;
}

} // namespace

bool SCExpander::ExpandScalarDivisionLoop(SCInst* inst, bool remainder) {
    SCCFG* cfg = ir::CurrentCFG(*compiler);
    const uint32_t zeroDivisorValue = (inst->opcode == 400 || inst->opcode == 441) ? 0x7fffffffu : 0xffffffffu;
    const ScalarValue x = ScalarValue::Slot(inst, 0), y = ScalarValue::Slot(inst, 1);

    SCBlock* original = inst->block;
    SCBlock* tail = cfg->SplitBlockAt(original, inst);
    // Either half of the split may keep the original block object. If the tail kept it, the head
    // is the tail's first predecessor.
    SCBlock* head = tail == original ? tail->Predecessor(0) : original;
    CFRegion* outer = EnclosingRegion(tail);
    SCBlock* b[BlockCount];
    b[Setup] = cfg->NewBlockBefore(tail);
    // The head must stop leading to the tail before the new blocks are wired in, otherwise a path
    // around the division would remain.
    SCBlock::RedirectSuccessor(head, tail, b[Setup]);
    for (int i = ZeroTest; i < BlockCount; ++i) b[i] = cfg->NewBlockAfter(b[i - 1]);
    // Edges in an order that gives every join its predecessors as the phis
    // below read them: (loopEntry, latch), (loopExit, noLoop), (join3,
    // smallThen), (join2, zeroThen).
    const int edges[][2] = {{Setup, ZeroTest},        {ZeroTest, ZeroThen},    {ZeroTest, ZeroElse},
                            {ZeroElse, SmallTest},    {SmallTest, SmallThen},  {SmallTest, SmallElse},
                            {SmallElse, FirstStep},   {FirstStep, LoopTest},   {LoopTest, NoLoop},
                            {LoopTest, LoopEntry},    {LoopEntry, LoopHeader}, {LoopHeader, LoopBody},
                            {LoopBody, BreakTest},    {BreakTest, BreakPath1}, {BreakTest, ContinuePath1},
                            {BreakPath1, BreakPath2}, {BreakPath2, LoopExit},  {ContinuePath1, ContinuePath2},
                            {ContinuePath2, Latch},   {Latch, LoopHeader},     {LoopExit, Join3},
                            {NoLoop, Join3},          {Join3, Join2},          {SmallThen, Join2},
                            {Join2, Join1},           {ZeroThen, Join1}};
    // For each test block the edge listed first is the one taken when its branch condition holds,
    // for example ZeroTest to ZeroThen when the divisor is 0. Reordering a pair inverts that test.
    for (const auto& e : edges) SCBlock::AddSuccessor(b[e[0]], b[e[1]]);
    SCBlock::AddSuccessor(b[Join1], tail);

    Arena& arena = ir::InstArena(*compiler);
    auto* zeroIf = ir::NewInArena<IfThenElse>(arena, b[ZeroTest], b[Join1]);
    auto* smallIf = ir::NewInArena<IfThenElse>(arena, b[SmallTest], b[Join2]);
    auto* loopIf = ir::NewInArena<IfThenElse>(arena, b[LoopTest], b[Join3]);
    auto* loop = ir::NewInArena<WhileLoop>(arena, b[LoopHeader], b[LoopExit], b[Latch], EnclosingLoopDepth(outer) + 1);
    auto* breakIf = ir::NewInArena<IfWithBreak>(arena, b[BreakTest], b[ContinuePath2]);
    // Nesting follows control flow: zeroIf holds smallIf, which holds loopIf, then the loop, then
    // breakIf. The outermost one hangs on the region around the split point.
    zeroIf->parent = outer;
    smallIf->parent = zeroIf;
    loopIf->parent = smallIf;
    loop->parent = loopIf;
    breakIf->parent = loop;
    b[Setup]->region = outer;
    for (int i : {ZeroTest, ZeroThen, ZeroElse, Join1}) b[i]->region = zeroIf;
    for (int i : {SmallTest, SmallThen, SmallElse, FirstStep, Join2}) b[i]->region = smallIf;
    for (int i : {LoopTest, NoLoop, LoopEntry, Join3}) b[i]->region = loopIf;
    for (int i : {LoopHeader, LoopBody, Latch, LoopExit}) b[i]->region = loop;
    for (int i : {BreakTest, BreakPath1, BreakPath2, ContinuePath1, ContinuePath2}) b[i]->region = breakIf;

    const auto of = [](SCInst* i) { return ScalarValue::Of(i); };
    const auto scalar = [&](int block, uint32_t opcode, std::initializer_list<ScalarValue> values) {
        SCInst* i = NewScalarInst(opcode);
        ScalarSequence(*this, inst).SetAll(i, values);
        b[block]->Append(i);
        return i;
    };
    const auto branch = [&](int block, uint32_t cc, ScalarValue l, ScalarValue r) {
        SCInst* br = NewInstOfOpcode(*compiler, kBranch);
        br->SetDst(0, OPERAND_NONE, 0, 4);
        ScalarSequence(*this, inst).SetAll(br, {l, r});
        SetCondition(br, cc);
        b[block]->Append(br);
        cfg->FindOrAddInstById(br);
    };
    // A division step: destinations new quotient, new remainder, difference, bit.
    const auto step = [&](int block, ScalarValue q, ScalarValue r, ScalarValue d) {
        SCInst* s = NewInstOfOpcode(*compiler, kDivStep);
        for (uint32_t n = 0; n < 4; ++n)
            s->SetDst(n, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(*compiler, OPERAND_SCALAR_TEMP)),
                      4);
        ScalarSequence(*this, inst).SetAll(s, {q, r, d});
        s->flags |= kDivisionStepFlag;
        b[block]->Append(s);
        return s;
    };
    const auto dst = [](SCInst* i, uint32_t n) { return ScalarValue{nullptr, i->GetDst(n), 0, 4, 0}; };

    // Both operands are copied once, and every later block reads the copies. The dividend's copy
    // also serves as the remainder when the divisor is larger.
    SCInst* dv = scalar(Setup, kMove, {y});
    SCInst* dd = scalar(Setup, kMove, {x});
    // This one value has three uses: the result for a zero divisor at Join1, the quotient 0 at
    // Join2, and the starting quotient of the first step. The last two are reached only with a
    // nonzero divisor, where it is 0.
    SCInst* z = scalar(Setup, kSelectUnsigned,
                       {ScalarValue::Imm(0), of(dv), ScalarValue::Imm(zeroDivisorValue), ScalarValue::Imm(0)});
    SetCondition(z, kEqual);
    branch(ZeroTest, kEqual, ScalarValue::Imm(0), of(dv));
    branch(SmallTest, kGreater, of(dv), of(dd));

    // Past both tests dd >= dv > 0, so both counts are of nonzero values and k is not negative.
    // The shift lines up the leading ones without losing a bit. For 100 / 7 the counts are 25 and
    // 29, so k = 4 and ds = 112.
    SCInst* a = scalar(FirstStep, kLeadingZeros, {of(dv)});
    SCInst* bz = scalar(FirstStep, kLeadingZeros, {of(dd)});
    SCInst* k = scalar(FirstStep, kSubSigned, {of(a), of(bz)});
    SCInst* ds = scalar(FirstStep, kShl, {of(dv), of(k)});
    SCInst* s1 = step(FirstStep, of(z), of(dd), of(ds));
    SCInst* r1 = scalar(FirstStep, kMove, {dst(s1, 1)});
    branch(LoopTest, kEqual, ScalarValue::Imm(0), of(k));

    // Source 0 of these phis comes from LoopEntry; source 1, from the latch, can be set only once
    // the body's instructions exist.
    SCInst* kp = scalar(LoopHeader, kPhi, {of(k)});
    SCInst* dp = scalar(LoopHeader, kPhi, {of(ds)});
    SCInst* qp = scalar(LoopHeader, kPhi, {dst(s1, 0)});
    SCInst* rp = scalar(LoopHeader, kPhi, {of(r1)});
    // Doubling frees the low bit for the step to fill. Continuing 100 / 7 from q = 0, r = 100: d =
    // 56 gives q 1, r 44; d = 28 gives 3, 16; d = 14 gives 7, 2; d = 7 does not fit and gives 14,
    // 2.
    SCInst* q2 = scalar(LoopBody, kAddUnsigned, {of(qp), of(qp)});
    SCInst* d2 = scalar(LoopBody, kShr, {of(dp), ScalarValue::Imm(1)});
    SCInst* s2 = step(LoopBody, of(q2), of(rp), of(d2));
    SCInst* r2 = scalar(LoopBody, kMove, {dst(s2, 1)});
    SCInst* k2 = scalar(LoopBody, kAddSigned, {of(kp), ScalarValue::Imm(0xffffffffu)});
    SetSrcFromInst(kp, 1, k2);
    SetSrcFromInst(dp, 1, d2);
    qp->SetSrcOperand(1, s2->GetDst(0));
    SetSrcFromInst(rp, 1, r2);
    // The test sits at the bottom and the loop is entered only with k >= 1, so the body runs
    // exactly k times and the last step uses the unshifted divisor.
    branch(BreakTest, kLessEqual, of(k2), ScalarValue::Imm(0));

    SCInst* j3 = remainder ? scalar(Join3, kPhi, {of(r2), of(r1)}) : scalar(Join3, kPhi, {dst(s2, 0), dst(s1, 0)});
    // With a divisor above the dividend, as in 5 / 9, the remainder is the dividend 5 and the
    // quotient is 0.
    SCInst* j2 = scalar(Join2, kPhi, {of(j3), remainder ? of(dd) : of(z)});
    SCInst* j1 = Last(inst, kPhi);
    // A zero divisor yields the same value whether the quotient or the remainder is wanted.
    ScalarSequence(*this, inst).SetAll(j1, {of(j2), of(z)});
    b[Join1]->Append(j1);
    TransferDebugEntries(inst, j1);
    j1->sourceLocation[0] = inst->sourceLocation[0];
    j1->sourceLocation[1] = inst->sourceLocation[1];
    // The operands are read through this instruction while the sequence is built, so it is
    // unlinked only after its debug entries and source location have moved to the final phi.
    inst->block->Unlink(inst);
    // Dominators are rebuilt last, when all new blocks and edges are in place.
    cfg->BuildDominators();
    return true;
}

} // namespace sc
