#include "SCSCCBLK.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCInstInternal.h"
#include "SCSCCVN.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kAdd = 545;
constexpr uint32_t kOther = 540;

class Walk {
public:
    explicit Walk(size_t blocks, const std::vector<std::pair<int, int>>& edges) : b(h.Graph(blocks, edges)) {}

    SCInst* Op(SCBlock* block, uint32_t opcode, std::initializer_list<SCInst*> sources) {
        SCInst* inst = h.Add(block, h.Def(opcode));
        uint32_t i = 0;
        for (SCInst* s : sources) inst->SetSrcOperand(i++, s->GetDst(0));
        return inst;
    }
    SCInst* AddImmediate(SCBlock* block, SCInst* source, uint32_t value) {
        SCInst* inst = h.Add(block, h.Def(kAdd));
        inst->SetSrcOperand(0, source->GetDst(0));
        inst->SetSrcImmed(1, value);
        return inst;
    }
    SCInst* Input(SCBlock* block, int32_t n) {
        SCInst* mov = h.Add(block, h.Def(824));
        mov->SetSrcOperand(0, InputRegister(h.compiler(), n, 4));
        return mov;
    }
    SCInst* Phi(SCBlock* block, std::initializer_list<SCInst*> sources) {
        SCInst* phi = h.Def(311);
        block->Prepend(phi);
        phi->block = block;
        uint32_t i = 0;
        for (SCInst* s : sources) phi->SetSrcOperand(i++, s->GetDst(0));
        return phi;
    }
    // A uniform compare-and-branch of x against an immediate, taken to the
    // block's first successor when the condition holds.
    SCInst* CompareBranch(SCBlock* block, uint32_t opcode, SCInst* x, uint32_t value, uint32_t condition) {
        SCInst* branch = SCInst::Create(h.compiler(), opcode);
        branch->SetSrcOperand(0, x->GetDst(0));
        branch->SetSrcImmed(1, value);
        branch->SetSrcBlock(2, block->Successor(0));
        branch->AsInternalCF()->condition = condition;
        h.Add(block, branch);
        return branch;
    }
    SCInst* Keep(SCInst* inst) {
        h.cfg().FindOrAddInstById(inst);
        kept.push_back(inst);
        return inst;
    }
    // The kept values for input 0 = x.
    std::vector<uint64_t> Evaluate(uint32_t x) {
        SCEvaluator e;
        e.SetRegister(0, x);
        e.SetRegister(1, 0x1234u);
        EXPECT_TRUE(e.Run(h.cfg())) << e.Error() << "\n" << DumpIR(h.cfg());
        std::vector<uint64_t> values;
        for (SCInst* k : kept) values.push_back(e.Value(k->GetDst(0)));
        return values;
    }
    SC_SCCVN& Number(uint32_t rounds = 64) {
        vn = std::make_unique<SC_SCCVN>(h.compiler(), h.cfg(), ir::PassArena(h.compiler()));
        vn->SetOptimisticRounds(rounds);
        vn->NumberAll();
        merged = vn->RunDominatorValueNumbering();
        EXPECT_EQ(h.cfg().Verify(), "");
        return *vn;
    }

    IRTestHarness h;
    std::vector<SCBlock*> b;
    std::vector<SCInst*> kept;
    std::unique_ptr<SC_SCCVN> vn;
    uint32_t merged = 0;
};

// B0 -> B1 (header) -> B2 (body) -> B1, B1 -> B3 (exit). The loop runs
// while i < 5.
struct CounterLoop : Walk {
    CounterLoop() : Walk(4, {{0, 1}, {1, 2}, {2, 1}, {1, 3}}) {}
};

} // namespace

// Two counters that start alike and step alike are one value: assumed equal
// while their steps are not computed yet, and found equal once they are.
// Numbered pessimistically (no optimistic round), they stay two.
TEST(BlockWalk, CountersThatStepAlikeAreOneValueOptimistically) {
    for (uint32_t rounds : {64u, 0u}) {
        CounterLoop w;
        SCInst* zero = w.Input(w.b[0], 1);
        SCInst* i = w.h.Def(311);
        SCInst* j = w.h.Def(311);
        for (SCInst* phi : {j, i}) {
            w.b[1]->Prepend(phi);
            phi->block = w.b[1];
        }
        w.CompareBranch(w.b[1], 291, i, 5, 5);
        SCInst* stepI = w.AddImmediate(w.b[2], i, 1);
        SCInst* stepJ = w.AddImmediate(w.b[2], j, 1);
        i->SetSrcOperand(0, zero->GetDst(0));
        i->SetSrcOperand(1, stepI->GetDst(0));
        j->SetSrcOperand(0, zero->GetDst(0));
        j->SetSrcOperand(1, stepJ->GetDst(0));
        SCInst* sum = w.Keep(w.Op(w.b[3], kOther, {i, j}));
        const std::vector<uint64_t> before = w.Evaluate(0);
        SC_SCCVN& vn = w.Number(rounds);
        EXPECT_EQ(w.Evaluate(0), before);
        EXPECT_EQ(vn.SettledLoops(), rounds != 0 ? 1u : 0u);
        EXPECT_EQ(vn.UnsettledLoops(), rounds != 0 ? 0u : 1u);
        EXPECT_EQ(!j->IsLinked(), rounds != 0) << rounds;
        EXPECT_EQ(!stepJ->IsLinked(), rounds != 0) << rounds;
        EXPECT_EQ(sum->GetSrcOperand(0) == sum->GetSrcOperand(1), rounds != 0) << DumpIR(w.h.cfg());
    }
}

// Counters that step differently, or start differently, stay apart; two
// phis that swap their values each pass (a = phi(x, b), b = phi(y, a)) keep
// distinct numbers, as each reads the other's value from the pass before.
TEST(BlockWalk, LoopValuesThatDifferStayApart) {
    struct Case {
        const char* name;
        uint32_t startJ; // input register of j's start (i starts from 1)
        uint32_t stepJ;
        bool swap;
    };
    const Case cases[] = {{"other step", 1, 2, false}, {"other start", 0, 1, false}, {"swapping phis", 0, 1, true}};
    for (const Case& c : cases) {
        CounterLoop w;
        SCInst* startI = w.Input(w.b[0], 1);
        SCInst* startJ = w.Input(w.b[0], static_cast<int32_t>(c.startJ));
        SCInst* n = w.h.Def(311);
        SCInst* i = w.h.Def(311);
        SCInst* j = w.h.Def(311);
        for (SCInst* phi : {j, i, n}) {
            w.b[1]->Prepend(phi);
            phi->block = w.b[1];
        }
        SCInst* zero = w.Input(w.b[0], 1);
        w.CompareBranch(w.b[1], 291, n, 0x1239u, 5);
        SCInst* stepN = w.AddImmediate(w.b[2], n, 1);
        n->SetSrcOperand(0, zero->GetDst(0));
        n->SetSrcOperand(1, stepN->GetDst(0));
        i->SetSrcOperand(0, startI->GetDst(0));
        j->SetSrcOperand(0, startJ->GetDst(0));
        if (c.swap) {
            i->SetSrcOperand(1, j->GetDst(0));
            j->SetSrcOperand(1, i->GetDst(0));
        } else {
            i->SetSrcOperand(1, w.AddImmediate(w.b[2], i, 1)->GetDst(0));
            j->SetSrcOperand(1, w.AddImmediate(w.b[2], j, c.stepJ)->GetDst(0));
        }
        SCInst* sum = w.Keep(w.Op(w.b[3], kOther, {i, j}));
        const std::vector<uint64_t> before = w.Evaluate(0);
        SC_SCCVN& vn = w.Number();
        EXPECT_EQ(w.Evaluate(0), before) << c.name;
        EXPECT_EQ(vn.SettledLoops(), 1u) << c.name;
        EXPECT_TRUE(i->IsLinked() && j->IsLinked()) << c.name;
        EXPECT_NE(sum->GetSrcOperand(0), sum->GetSrcOperand(1)) << c.name;
    }
}

namespace {

// B0 -> B1 (if) -> B2 (then), B3 (else) -> B4 (join) -> B5: an if whose
// branch reads a constant, with a value of the header computed again in the
// join on a phi of the then-arm's and the header's value.
struct ConstantIf : Walk {
    explicit ConstantIf(uint32_t opcode, uint32_t condition)
        : Walk(6, {{0, 1}, {1, 2}, {1, 3}, {2, 4}, {3, 4}, {4, 5}}) {
        auto* region = ir::NewInArena<IfThenElse>(ir::InstArena(h.compiler()), b[1], b[4]);
        region->parent = b[0]->region;
        for (int k : {1, 2, 3, 4}) b[k]->region = region;
        x = Input(b[0], 0);
        inHeader = Op(b[0], kOther, {x, x});
        thenValue = AddImmediate(b[2], x, 7);
        repeatInThen = Op(b[2], kOther, {x, x});
        phi = Phi(b[4], {thenValue, x});
        inJoin = Op(b[4], kOther, {phi, phi});
        joinReader = Keep(Op(b[4], kAdd, {inJoin, x}));
        Keep(Op(b[2], kAdd, {repeatInThen, x}));
        Keep(inHeader);
        branch = SCInst::Create(h.compiler(), opcode);
        branch->SetSrcImmed(0, condition);
        h.Add(b[1], branch);
    }
    SCInst* x;
    SCInst* inHeader;
    SCInst* thenValue;
    SCInst* repeatInThen;
    SCInst* phi;
    SCInst* inJoin;
    SCInst* joinReader;
    SCInst* branch;
};

} // namespace

// A branch on a constant reaches only the successor it takes: 283 takes
// successor 1 on non-zero, 284 on zero, 293 on zero (64-bit), 294 on
// non-zero. The arm it never takes is not numbered (its repeat of the
// header's value stays), and the join's phi is the value of the arm taken.
TEST(BlockWalk, ABranchOnAConstantReachesOnlyTheSuccessorItTakes) {
    struct Case {
        uint32_t opcode, condition;
        int reached; // -1: both
    };
    const Case cases[] = {{283, 0, 0}, {283, 1, 1}, {284, 0, 1}, {284, 3, 0}, {293, 0, 1},
                          {293, 1, 0}, {294, 0, 0}, {294, 2, 1}, {287, 0, -1}};
    for (const Case& c : cases) {
        ConstantIf w(c.opcode, c.condition);
        const std::string name = std::to_string(c.opcode) + " on " + std::to_string(c.condition);
        SC_SCCVN& vn = w.Number();
        EXPECT_TRUE(vn.BlockExecutable(w.b[1]) && vn.BlockExecutable(w.b[4])) << name;
        EXPECT_EQ(vn.BlockExecutable(w.b[2]), c.reached != 1) << name;
        EXPECT_EQ(vn.BlockExecutable(w.b[3]), c.reached != 0) << name;
        // Successor 0 is the then-arm: where it cannot run, the join's phi
        // reads the header's value and its product is the header's.
        EXPECT_EQ(w.joinReader->GetSrcOperand(0) == w.inHeader->GetDst(0), c.reached == 1) << name << "\n"
                                                                                           << DumpIR(w.h.cfg());
        EXPECT_EQ(w.repeatInThen->IsLinked(), c.reached == 1) << name;
    }
}

namespace {

// B1: x; if x <t> v (B2, else B6). B2: c; if x <b> u (B3, else B4).
// B4: e. B5: the inner join. B6: the outer join. Each if is taken to its
// first successor when its compare holds.
struct NestedIfs : Walk {
    NestedIfs(uint32_t outerOpcode, uint32_t t, uint32_t v, uint32_t innerOpcode, uint32_t b, uint32_t u)
        : Walk(8, {{0, 1}, {1, 2}, {1, 6}, {2, 3}, {2, 4}, {3, 5}, {4, 5}, {5, 6}, {6, 7}}) {
        Arena& arena = ir::InstArena(h.compiler());
        std::vector<SCBlock*>& k = this->b;
        auto* outer = ir::NewInArena<IfThenElse>(arena, k[1], k[6]);
        auto* inner = ir::NewInArena<IfThenElse>(arena, k[2], k[5]);
        outer->parent = k[0]->region;
        inner->parent = outer;
        k[1]->region = outer;
        k[6]->region = outer;
        for (int n : {2, 3, 4, 5}) k[n]->region = inner;
        x = Input(k[1], 0);
        CompareBranch(k[1], outerOpcode, x, v, t);
        c = AddImmediate(k[2], x, 100);
        CompareBranch(k[2], innerOpcode, x, u, b);
        e = AddImmediate(k[4], x, 200);
        SCInst* p = Phi(k[5], {c, e});
        SCInst* r = AddImmediate(k[5], p, 1);
        SCInst* out = Phi(k[6], {x, r});
        Keep(Op(k[6], kOther, {out, out}));
    }
    SCInst* x;
    SCInst* c;
    SCInst* e;
};

} // namespace

// The outcome of a dominating compare of the same value decides an inner
// if's edge: inside x == 5 the test x == 5 holds and x == 6 fails; inside
// x < 3 the test x < 10 holds, but inside x < 10 the test x < 3 may go
// either way. A fact of one signedness says nothing of a compare of the
// other. Every program evaluates as before on inputs around the bounds.
TEST(BlockWalk, ADominatingCompareDecidesAnInnerIf) {
    constexpr uint32_t kEq = 1, kNe = 2, kGt = 3, kGe = 4, kLt = 5, kLe = 6;
    struct Case {
        const char* name;
        uint32_t outerOpcode, t, v, innerOpcode, b, u;
        bool thenReached, elseReached;
    };
    const Case cases[] = {
        {"x == 5 inside x == 5", 289, kEq, 5, 289, kEq, 5, true, false},
        {"x != 5 inside x == 5", 289, kEq, 5, 289, kNe, 5, false, true},
        {"x == 6 inside x == 5", 289, kEq, 5, 289, kEq, 6, false, true},
        {"x != 6 inside x == 5", 289, kEq, 5, 289, kNe, 6, true, false},
        {"x == 6 inside x != 5", 289, kNe, 5, 289, kEq, 6, true, true},
        {"x < 10 inside x < 3", 289, kLt, 3, 289, kLt, 10, true, false},
        {"x < 3 inside x < 10", 289, kLt, 10, 289, kLt, 3, true, true},
        {"x > 3 inside x < 3", 289, kLt, 3, 289, kGt, 3, false, true},
        {"x > 2 inside x < 3 (no integer steps)", 289, kLt, 3, 289, kGt, 2, true, true},
        {"x >= 3 inside x < 3", 289, kLt, 3, 289, kGe, 3, false, true},
        {"x <= 3 inside x < 3", 289, kLt, 3, 289, kLe, 3, true, false},
        {"x < 3 inside x <= 3", 289, kLe, 3, 289, kLt, 3, true, true},
        {"x >= 3 inside x > 3", 289, kGt, 3, 289, kGe, 3, true, false},
        {"x > 4 inside x >= 4", 289, kGe, 4, 289, kGt, 4, true, true},
        {"x > 3 inside x >= 4", 289, kGe, 4, 289, kGt, 3, true, false},
        {"x == 5 inside x < 10 (mixed)", 289, kLt, 10, 289, kEq, 5, true, true},
        {"unsigned x < 10 inside signed x < 3", 289, kLt, 3, 291, kLt, 10, true, true},
        {"unsigned x < 10 inside unsigned x < 3", 291, kLt, 3, 291, kLt, 10, true, false},
    };
    for (const Case& c : cases) {
        NestedIfs w(c.outerOpcode, c.t, c.v, c.innerOpcode, c.b, c.u);
        std::vector<std::vector<uint64_t>> before;
        const uint32_t inputs[] = {0, 2, 3, 4, 5, 6, 9, 10, 11, 0xfffffffeu};
        for (uint32_t in : inputs) before.push_back(w.Evaluate(in));
        SC_SCCVN& vn = w.Number();
        EXPECT_TRUE(vn.BlockExecutable(w.b[2]) && vn.BlockExecutable(w.b[5]) && vn.BlockExecutable(w.b[6])) << c.name;
        EXPECT_EQ(vn.BlockExecutable(w.b[3]), c.thenReached) << c.name;
        EXPECT_EQ(vn.BlockExecutable(w.b[4]), c.elseReached) << c.name;
        for (size_t k = 0; k < before.size(); ++k)
            EXPECT_EQ(w.Evaluate(inputs[k]), before[k]) << c.name << " x = " << inputs[k];
    }
}

namespace {

// B1: x; if x < v (B2, else B8). B2 -> B3 -> B4: if x < u (B5, else B6).
// B7: the inner join. B8: the outer join. The outer fact lies two dominators
// above the inner if, with a block between that no condition governs. A
// bound named y is a register read from input 1 in block `yBlock`.
struct FarFact : Walk {
    FarFact(bool outerReadsY, bool innerReadsY, int yBlock)
        : Walk(10, {{0, 1}, {1, 2}, {1, 8}, {2, 3}, {3, 4}, {4, 5}, {4, 6}, {5, 7}, {6, 7}, {7, 8}, {8, 9}}) {
        constexpr uint32_t kLt = 5;
        Arena& arena = ir::InstArena(h.compiler());
        std::vector<SCBlock*>& k = this->b;
        auto* outer = ir::NewInArena<IfThenElse>(arena, k[1], k[8]);
        auto* inner = ir::NewInArena<IfThenElse>(arena, k[4], k[7]);
        outer->parent = k[0]->region;
        inner->parent = outer;
        for (int n : {1, 2, 3, 8}) k[n]->region = outer;
        for (int n : {4, 5, 6, 7}) k[n]->region = inner;
        x = Input(k[1], 0);
        SCInst* y = Input(k[static_cast<size_t>(yBlock)], 1);
        SCInst* outerIf = CompareBranch(k[1], 289, x, 3, kLt);
        if (outerReadsY) outerIf->SetSrcOperand(1, y->GetDst(0));
        Keep(Op(k[3], kAdd, {x, y}));
        SCInst* innerIf = CompareBranch(k[4], 289, x, 10, kLt);
        if (innerReadsY) innerIf->SetSrcOperand(1, y->GetDst(0));
        SCInst* t = AddImmediate(k[5], x, 1);
        SCInst* e = AddImmediate(k[6], x, 2);
        SCInst* p = Phi(k[7], {t, e});
        SCInst* out = Phi(k[8], {x, p});
        Keep(Op(k[8], kOther, {out, out}));
    }
    SCInst* x;
};

} // namespace

// A fact decides an if however far above it the fact's block is, past
// blocks no condition governs: inside x < 3 the test x < 10 holds, and
// inside x < y the test x < y. A bound defined below the fact is not
// decided by it.
TEST(BlockWalk, AFactFarAboveDecidesAnInnerIf) {
    struct Case {
        const char* name;
        bool outerReadsY, innerReadsY;
        int yBlock;
        bool elseReached;
    };
    const Case cases[] = {
        {"x < 10 inside x < 3", false, false, 1, false},
        {"x < y inside x < y", true, true, 1, false},
        {"x < y inside x < 3, y defined below the fact", false, true, 3, true},
    };
    for (const Case& c : cases) {
        FarFact w(c.outerReadsY, c.innerReadsY, c.yBlock);
        const uint32_t inputs[] = {0, 2, 3, 9, 10, 11};
        std::vector<std::vector<uint64_t>> before;
        for (uint32_t in : inputs) before.push_back(w.Evaluate(in));
        SC_SCCVN& vn = w.Number();
        EXPECT_TRUE(vn.BlockExecutable(w.b[3]) && vn.BlockExecutable(w.b[5]) && vn.BlockExecutable(w.b[7])) << c.name;
        EXPECT_EQ(vn.BlockExecutable(w.b[6]), c.elseReached) << c.name << "\n" << DumpIR(w.h.cfg());
        for (size_t k = 0; k < before.size(); ++k)
            EXPECT_EQ(w.Evaluate(inputs[k]), before[k]) << c.name << " x = " << inputs[k];
    }
}

namespace {

// B1: x; if x <b> y (B2, else the join B4). B2: a = x + 100. B3: c = x + 200.
// B4: the join of x and c.
struct EqualityIf : Walk {
    EqualityIf(uint32_t opcode, uint32_t b, bool registerY)
        : Walk(6, {{0, 1}, {1, 2}, {1, 4}, {2, 3}, {3, 4}, {4, 5}}) {
        Arena& arena = ir::InstArena(h.compiler());
        std::vector<SCBlock*>& k = this->b;
        auto* region = ir::NewInArena<IfThenElse>(arena, k[1], k[4]);
        region->parent = k[0]->region;
        for (int n : {1, 2, 3, 4}) k[n]->region = region;
        x = Input(k[1], 0);
        y = Input(k[1], 1);
        SCInst* branch = CompareBranch(k[1], opcode, x, 5, b);
        if (registerY) branch->SetSrcOperand(1, y->GetDst(0));
        a = Keep(AddImmediate(k[2], x, 100));
        c = Keep(AddImmediate(k[3], x, 200));
        SCInst* out = Phi(k[4], {x, c});
        Keep(Op(k[4], kOther, {out, out}));
    }
    SCInst* x;
    SCInst* y;
    SCInst* a;
    SCInst* c;
};

} // namespace

// Below the then-arm's first block of an if on x == y, x reads y (a
// constant y is then known); the first block itself is unchanged, and so is
// everything under x != y, whose then-arm is where x and y differ. Every
// program evaluates as before.
TEST(BlockWalk, AnEqualityHoldsBelowTheEdgeItIsTestedOn) {
    constexpr uint32_t kEq = 1, kNe = 2;
    struct Case {
        const char* name;
        uint32_t opcode, b;
        bool registerY;
        const char* below; // what c reads, after the walk
    };
    const Case cases[] = {
        {"x == 5", 289, kEq, false, "#0x5"},
        {"unsigned x == 5", 291, kEq, false, "#0x5"},
        {"x == y", 289, kEq, true, "y"},
        {"x != 5: unchanged", 289, kNe, false, "x"},
    };
    for (const Case& c : cases) {
        EqualityIf w(c.opcode, c.b, c.registerY);
        const uint32_t inputs[] = {5, 0x1234u, 7};
        std::vector<std::vector<uint64_t>> before;
        for (uint32_t in : inputs) before.push_back(w.Evaluate(in));
        w.Number();
        const SCOperand* read = w.c->GetSrcOperand(0);
        const std::string what = read->kind == OPERAND_IMMEDIATE ? "#0x" + std::to_string(read->payload)
                                 : read == w.y->GetDst(0)        ? "y"
                                 : read == w.x->GetDst(0)        ? "x"
                                                                 : "?";
        EXPECT_EQ(what, c.below) << c.name << "\n" << DumpIR(w.h.cfg());
        EXPECT_EQ(w.a->GetSrcOperand(0), w.x->GetDst(0)) << c.name;
        for (size_t k = 0; k < before.size(); ++k)
            EXPECT_EQ(w.Evaluate(inputs[k]), before[k]) << c.name << " x = " << inputs[k];
    }
}

// The blocks strictly below the then-arm's first block are the whole
// chain under it, however deep, and none past it: the else arm (the next
// block in a walk of the dominator tree after that chain), the join and
// what follows still read x.
//
//   B0 -> B1 (if x == 5) -> B2 -> B3 -> B4 -> B6 (join) -> B7
//                        -> B5 (else)          -> B6
TEST(BlockWalk, AnEqualityReachesEveryBlockBelowTheEdgeAndNoneBeside) {
    constexpr uint32_t kEq = 1;
    Walk w(8, {{0, 1}, {1, 2}, {1, 5}, {2, 3}, {3, 4}, {4, 6}, {5, 6}, {6, 7}});
    auto* region = ir::NewInArena<IfThenElse>(ir::InstArena(w.h.compiler()), w.b[1], w.b[6]);
    region->parent = w.b[0]->region;
    for (int n = 1; n <= 6; ++n) w.b[static_cast<size_t>(n)]->region = region;
    SCInst* x = w.Input(w.b[1], 0);
    w.CompareBranch(w.b[1], 289, x, 5, kEq);
    std::vector<SCInst*> reads;
    for (uint32_t n = 2; n <= 7; ++n) reads.push_back(w.Keep(w.AddImmediate(w.b[n], x, 100 + n)));
    const uint32_t inputs[] = {5, 7};
    std::vector<std::vector<uint64_t>> before;
    for (uint32_t in : inputs) before.push_back(w.Evaluate(in));
    w.Number();
    for (uint32_t n = 2; n <= 7; ++n) {
        const SCOperand* read = reads[n - 2]->GetSrcOperand(0);
        const bool below = n == 3 || n == 4;
        if (below)
            EXPECT_TRUE(read->kind == OPERAND_IMMEDIATE && read->payload == 5) << "B" << n << "\n" << DumpIR(w.h.cfg());
        else
            EXPECT_EQ(read, x->GetDst(0)) << "B" << n << "\n" << DumpIR(w.h.cfg());
    }
    for (size_t k = 0; k < before.size(); ++k) EXPECT_EQ(w.Evaluate(inputs[k]), before[k]) << "x = " << inputs[k];
}

// Equalities chain: a read that x == y made a read of y is found again
// when y is tested further down, even though an earlier edge had already
// looked at y's reads (before that read was y's).
//
//   B1: if y == 9 -> B2 -> B3       B3: if x == y -> B4 ... B8 (join)
//   B4: if y == 5 -> B5 -> B6 (c = x + 200) -> B7 (join) -> B8 -> B9
TEST(BlockWalk, AReadAnEqualityRewroteIsFoundByTheNextEqualityBelow) {
    constexpr uint32_t kEq = 1;
    Walk w(10, {{0, 1}, {1, 2}, {1, 3}, {2, 3}, {3, 4}, {3, 8}, {4, 5}, {4, 7}, {5, 6}, {6, 7}, {7, 8}, {8, 9}});
    Arena& arena = ir::InstArena(w.h.compiler());
    auto* first = ir::NewInArena<IfThenElse>(arena, w.b[1], w.b[3]);
    auto* outer = ir::NewInArena<IfThenElse>(arena, w.b[3], w.b[8]);
    auto* nested = ir::NewInArena<IfThenElse>(arena, w.b[4], w.b[7]);
    first->parent = outer->parent = w.b[0]->region;
    nested->parent = outer;
    for (int n : {1, 2}) w.b[static_cast<size_t>(n)]->region = first;
    for (int n : {3, 8}) w.b[static_cast<size_t>(n)]->region = outer;
    for (int n : {4, 5, 6, 7}) w.b[static_cast<size_t>(n)]->region = nested;
    SCInst* x = w.Input(w.b[1], 0);
    SCInst* y = w.Input(w.b[1], 1);
    w.CompareBranch(w.b[1], 289, y, 9, kEq);
    w.Keep(w.AddImmediate(w.b[2], y, 1));
    w.CompareBranch(w.b[3], 289, x, 0, kEq)->SetSrcOperand(1, y->GetDst(0));
    w.CompareBranch(w.b[4], 289, y, 5, kEq);
    SCInst* c = w.Keep(w.AddImmediate(w.b[6], x, 200));
    SCInst* inner = w.Phi(w.b[7], {x, c});
    SCInst* out = w.Phi(w.b[8], {x, inner});
    w.Keep(w.Op(w.b[8], kOther, {out, out}));
    const uint32_t inputs[] = {0x1234u, 5};
    std::vector<std::vector<uint64_t>> before;
    for (uint32_t in : inputs) before.push_back(w.Evaluate(in));
    w.Number();
    const SCOperand* read = c->GetSrcOperand(0);
    EXPECT_TRUE(read->kind == OPERAND_IMMEDIATE && read->payload == 5) << DumpIR(w.h.cfg());
    for (size_t k = 0; k < before.size(); ++k) EXPECT_EQ(w.Evaluate(inputs[k]), before[k]) << "x = " << inputs[k];
}

// After the walk the graph drops what can never run: the arm a constant
// branch never takes goes with the branch, the conditional's blocks join
// the enclosing region, and the join's phi keeps the input of the arm
// taken; the join computes what it did. A branch that takes both arms (no
// single run to compare) leaves the graph as it was.
TEST(BlockWalk, TheArmThatNeverRunsIsTakenOut) {
    struct Case {
        uint32_t opcode, condition;
        int dead; // the arm taken out, -1 none
    };
    const Case cases[] = {{283, 0, 3}, {283, 1, 2}, {287, 0, -1}};
    for (const Case& c : cases) {
        ConstantIf w(c.opcode, c.condition);
        const std::string name = std::to_string(c.opcode) + " on " + std::to_string(c.condition);
        auto joinValue = [&](uint32_t x) {
            SCEvaluator e;
            e.SetRegister(0, x);
            EXPECT_TRUE(e.Run(w.h.cfg())) << e.Error() << "\n" << DumpIR(w.h.cfg());
            return e.Value(w.joinReader->GetDst(0));
        };
        const uint64_t before = c.dead >= 0 ? joinValue(0x40400000u) : 0;
        SC_SCCVN& vn = w.Number();
        const CFRegion* outer = w.b[0]->region;
        const bool changed =
            w.h.cfg().RemoveUnexecutedBlocks([&vn](const SCBlock* b) { return vn.BlockExecutable(b); });
        EXPECT_EQ(changed, c.dead >= 0) << name;
        w.h.cfg().BuildDominators();
        EXPECT_EQ(w.h.cfg().Verify(), "") << name << "\n" << DumpIR(w.h.cfg());
        bool listed[6] = {};
        for (SCBlock* b = w.h.cfg().FirstBlock(); b != nullptr; b = b->NextBlock())
            for (int k = 0; k < 6; ++k) listed[k] = listed[k] || b == w.b[static_cast<size_t>(k)];
        for (int k = 0; k < 6; ++k) EXPECT_EQ(listed[k], k != c.dead) << name << " block " << k;
        EXPECT_EQ(w.branch->IsLinked(), c.dead < 0) << name;
        EXPECT_EQ(w.b[1]->region == outer && w.b[4]->region == outer, c.dead >= 0) << name;
        EXPECT_EQ(w.phi->SrcSlotCount(), c.dead >= 0 ? 1u : 2u) << name;
        if (c.dead >= 0) EXPECT_EQ(joinValue(0x40400000u), before) << name;
    }
}
