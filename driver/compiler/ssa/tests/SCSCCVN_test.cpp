#include "SCSCCVN.h"

#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCInstScalarMem.h"
#include "SCInstVectorAlu.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kAdd = 539; // commutative in sources 0 and 1
constexpr uint32_t kOther = 540;

// A program built block by block, numbered in place.
class Program {
public:
    void Build(size_t blocks, const std::vector<std::pair<int, int>>& edges = {}) { b_ = h.Graph(blocks, edges); }

    SCInst* Op(SCBlock* b, uint32_t opcode, std::initializer_list<SCInst*> sources) {
        SCInst* inst = h.Add(b, h.Def(opcode));
        uint32_t i = 0;
        for (SCInst* s : sources) inst->SetSrcOperand(i++, s->GetDst(0));
        return inst;
    }
    SCInst* Const(SCBlock* b, uint32_t value) {
        SCInst* inst = h.Add(b, h.Def(kAdd));
        inst->SetSrcImmed(0, value);
        inst->SetSrcImmed(1, 0);
        return inst;
    }
    SCInst* Phi(SCBlock* b, std::initializer_list<SCInst*> sources) {
        SCInst* phi = h.Def(311);
        b->Prepend(phi);
        phi->block = b;
        uint32_t i = 0;
        for (SCInst* s : sources) phi->SetSrcOperand(i++, s->GetDst(0));
        return phi;
    }
    // Keeps an instruction alive as a required output would.
    SCInst* Keep(SCInst* inst) {
        h.cfg().FindOrAddInstById(inst);
        return inst;
    }
    uint32_t Number(uint32_t optimisticRounds = 64) {
        Arena& arena = ir::PassArena(h.compiler());
        SC_SCCVN vn(h.compiler(), h.cfg(), arena);
        vn.SetOptimisticRounds(optimisticRounds);
        vn.NumberAll();
        const uint32_t merged = vn.RunDominatorValueNumbering();
        EXPECT_EQ(h.cfg().Verify(), "");
        return merged;
    }

    IRTestHarness h;
    std::vector<SCBlock*> b_;
};

class ValueNumberingTest : public ::testing::Test, protected Program {};

TEST_F(ValueNumberingTest, RepeatedExpressionIsComputedOnce) {
    Build(1);
    SCInst* x = Const(b_[0], 1);
    SCInst* y = Const(b_[0], 2);
    Op(b_[0], kAdd, {x, y});
    SCInst* again = Op(b_[0], kAdd, {y, x}); // the same sum, sources swapped
    Keep(Op(b_[0], kOther, {again, again}));
    EXPECT_EQ(Number(), 1u);
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n"
                               "  t0 = op539 #0x1, #0x0\n"
                               "  t1 = op539 #0x2, #0x0\n"
                               "  t2 = op539 t0, t1\n"
                               "  t4 = op540 t2, t2\n");
    EXPECT_FALSE(again->IsLinked());
}

// Operations whose sources may be exchanged are one value either way round:
// the integer minima and maxima, the float add; a subtract is not.
TEST_F(ValueNumberingTest, SwappedSourcesOfCommutativeOperationsAreOneValue) {
    const std::pair<uint32_t, bool> opcodes[] = {{787, true}, {790, true}, {810, true},
                                                 {813, true}, {540, true}, {965, false}};
    for (auto [opcode, commutative] : opcodes) {
        Program p;
        p.Build(1);
        SCInst* x = p.Const(p.b_[0], 1);
        SCInst* y = p.Const(p.b_[0], 2);
        SCInst* first = p.Op(p.b_[0], opcode, {x, y});
        SCInst* swapped = p.Op(p.b_[0], opcode, {y, x});
        p.Keep(p.Op(p.b_[0], kOther, {first, swapped}));
        EXPECT_EQ(p.Number(), commutative ? 1u : 0u) << opcode;
        EXPECT_EQ(swapped->IsLinked(), !commutative) << opcode;
    }
}

// Each case holds one difference that makes two otherwise equal
// instructions distinct values: nothing may be merged.
TEST_F(ValueNumberingTest, DifferentValuesStay) {
    struct Case {
        const char* name;
        void (*differ)(SCInst* second);
    };
    const Case cases[] = {
        {"negated source", [](SCInst* s) { s->AsVectorAlu()->negMask = 1; }},
        {"absolute source", [](SCInst* s) { s->AsVectorAlu()->absMask = 2; }},
        {"clamped result", [](SCInst* s) { s->AsVectorAlu()->SetClamp(true); }},
        {"output modifier", [](SCInst* s) { s->AsVectorAlu()->omod = 1; }},
        {"denormal mode", [](SCInst* s) { s->AsVectorAlu()->denormMode = 3; }},
        {"reads the exec mask", [](SCInst* s) { s->flags |= SCInst::FlagExecDependent; }},
        {"required", [](SCInst* s) { s->flags |= SCInst::FlagRequired; }},
        {"marked", [](SCInst* s) { s->flags |= SCInst::FlagMarked; }},
        {"other opcode", [](SCInst* s) { s->opcode = kOther; }},
        {"second source offset", [](SCInst* s) { s->SetSrcByteOffset(1, 4); }},
    };
    for (const Case& c : cases) {
        Program p;
        p.Build(1);
        SCBlock* b = p.b_[0];
        SCInst* x = p.Const(b, 1);
        SCInst* y = p.h.Add(b, p.h.Def(kAdd, OPERAND_VECTOR_TEMP, 8));
        y->SetSrcImmed(0, 2);
        y->SetSrcImmed(1, 0);
        SCInst* first = p.Op(b, kAdd, {x, y});
        SCInst* second = p.Op(b, kAdd, {x, y});
        c.differ(second);
        p.Keep(p.Op(b, kOther, {first, second}));
        const std::string before = DumpIR(p.h.cfg());
        EXPECT_EQ(p.Number(), 0u) << c.name;
        EXPECT_EQ(DumpIR(p.h.cfg()), before) << c.name;
    }
}

// Two scalar loads of one constant-buffer element through one descriptor,
// registered as the expansion registers every load: the second reads the
// first's registers only where nothing can have changed the memory between
// them. Each case changes one thing about that program.
TEST_F(ValueNumberingTest, RepeatedScalarLoadsOfUnchangingMemory) {
    struct Case {
        const char* name;
        bool merged;
        void (*change)(Program& p, SCInst* second);
    };
    const Case cases[] = {
        {"nothing writes memory", true, [](Program&, SCInst*) {}},
        {"the shader stores", false,
         [](Program& p, SCInst*) {
             SCInst* store = p.h.Add(p.b_[0], SCInst::Create(p.h.compiler(), 372));
             store->SetDst(0, OPERAND_NONE, 0, 4);
             store->SetSrcImmed(0, 0);
         }},
        {"a coherent load", false, [](Program&, SCInst* s) { static_cast<SCInstScalarMemLoad*>(s)->glc = 1; }},
        {"another element", false, [](Program&, SCInst* s) { s->SetSrcImmed(1, 32); }},
        {"another descriptor", false,
         [](Program& p, SCInst* s) {
             SCInst* other = p.h.Add(p.b_[0], p.h.Def(280, OPERAND_SCALAR_TEMP, 16));
             other->SetSrcImmed(0, 5);
             other->SetSrcImmed(1, 1);
             other->SetSrcImmed(2, 0);
             s->SetSrcOperand(0, other->GetDst(0));
         }},
    };
    for (const Case& c : cases) {
        Program p;
        p.Build(1);
        SCBlock* b = p.b_[0];
        SCInst* descriptor = p.h.Add(b, p.h.Def(280, OPERAND_SCALAR_TEMP, 16));
        for (uint32_t s = 0; s < 3; ++s) descriptor->SetSrcImmed(s, s == 0 ? 5 : 0);
        SCInst* loads[2];
        for (SCInst*& load : loads) {
            load = p.Keep(p.h.Add(b, p.h.Def(371, OPERAND_SCALAR_TEMP, 16)));
            load->SetSrcOperand(0, descriptor->GetDst(0));
            load->SetSrcImmed(1, 16);
            load->SetSrcImmed(2, 0);
        }
        c.change(p, loads[1]);
        SCInst* reader = p.Keep(p.h.Add(b, p.h.Def(kOther)));
        reader->SetSrcOperandSub(0, loads[0]->GetDst(0), 4, 4, p.h.compiler(), 0);
        reader->SetSrcOperandSub(1, loads[1]->GetDst(0), 4, 4, p.h.compiler(), 0);
        EXPECT_EQ(p.Number(), c.merged ? 1u : 0u) << c.name;
        EXPECT_EQ(loads[1]->IsLinked(), !c.merged) << c.name;
        EXPECT_EQ(p.h.cfg().ContainsInst(loads[1]), !c.merged) << c.name << ": a removed load is no longer kept";
        EXPECT_EQ(reader->GetSrcOperand(1), loads[c.merged ? 0 : 1]->GetDst(0)) << c.name;
        EXPECT_EQ(reader->SrcSubLoc(1), 4u) << c.name << ": the reader keeps its dword";
    }
}

TEST_F(ValueNumberingTest, RegisteredInstructionIsNeverRemoved) {
    Build(1);
    SCInst* x = Const(b_[0], 1);
    Keep(Op(b_[0], kAdd, {x, x}));
    SCInst* second = Keep(Op(b_[0], kAdd, {x, x}));
    EXPECT_EQ(Number(), 0u);
    EXPECT_TRUE(second->IsLinked());
}

// B0 -> B1, B2 -> B3: the header dominates everything, the arms only
// themselves.
TEST_F(ValueNumberingTest, OnlyDominatingComputationsAreReused) {
    Build(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
    SCInst* x = Const(b_[0], 1);
    SCInst* inHeader = Op(b_[0], kOther, {x, x});
    SCInst* inThen = Op(b_[1], kOther, {x, x}); // the header's value
    SCInst* thenOnly = Op(b_[1], kAdd, {x, inHeader});
    SCInst* elseOnly = Op(b_[2], kAdd, {x, inHeader}); // the sibling's value is not available
    SCInst* join = Op(b_[3], kAdd, {inHeader, x}); // neither arm dominates the join
    Keep(Op(b_[1], kOther, {inThen, thenOnly}));
    Keep(Op(b_[2], kOther, {elseOnly, elseOnly}));
    Keep(Op(b_[3], kOther, {join, join}));
    EXPECT_EQ(Number(), 1u);
    EXPECT_FALSE(inThen->IsLinked());
    EXPECT_TRUE(thenOnly->IsLinked());
    EXPECT_TRUE(elseOnly->IsLinked());
    EXPECT_TRUE(join->IsLinked());
    EXPECT_EQ(DumpInst(*b_[1]->LastInst()), "t6 = op540 t1, t3");
}

// The code-motion modes merge during the walk, without the scoped step:
// into the latest holder of a number when its block dominates. A holder in
// one arm hides nothing from the other arm or the join (B0 -> B1, B2 -> B3).
TEST_F(ValueNumberingTest, CodeMotionModesMergeIntoADominatingHolderDuringTheWalk) {
    Build(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
    SCInst* x = Const(b_[0], 1);
    SCInst* inHeader = Op(b_[0], kOther, {x, x});
    SCInst* inThen = Op(b_[1], kOther, {x, x});
    SCInst* thenOnly = Op(b_[1], kAdd, {x, inHeader});
    SCInst* elseOnly = Op(b_[2], kAdd, {x, inHeader});
    SCInst* join = Op(b_[3], kAdd, {inHeader, x});
    SCInst* thenReader = Keep(Op(b_[1], kOther, {inThen, thenOnly}));
    Keep(Op(b_[2], kOther, {elseOnly, elseOnly}));
    Keep(Op(b_[3], kOther, {join, join}));
    Arena& arena = ir::PassArena(h.compiler());
    SC_SCCVN vn(h.compiler(), h.cfg(), arena);
    vn.EnableMotionMerging();
    vn.NumberAll();
    EXPECT_EQ(h.cfg().Verify(), "");
    EXPECT_EQ(vn.MergedForMotion(), 1u) << DumpIR(h.cfg());
    EXPECT_FALSE(inThen->IsLinked());
    EXPECT_EQ(thenReader->GetSrcOperand(0), inHeader->GetDst(0));
    EXPECT_TRUE(thenOnly->IsLinked());
    EXPECT_TRUE(elseOnly->IsLinked());
    EXPECT_TRUE(join->IsLinked());
}

// B0 -> B1 (loop header) -> B2 (body) -> B1, B1 -> B3. Two counters that
// step alike are one value, but a loop numbered pessimistically (as one
// whose optimistic rounds do not settle is) never assumes so; what is
// computed from one value in the body is still shared.
TEST_F(ValueNumberingTest, LoopValuesAreNumberedPessimistically) {
    Build(4, {{0, 1}, {1, 2}, {2, 1}, {1, 3}});
    SCInst* zero = Const(b_[0], 0);
    SCInst* one = Const(b_[0], 1);
    SCInst* step1 = h.Def(kAdd);
    SCInst* step2 = h.Def(kAdd);
    SCInst* i = Phi(b_[1], {zero, step1});
    SCInst* j = Phi(b_[1], {zero, step2});
    h.Add(b_[2], step1);
    step1->SetSrcOperand(0, i->GetDst(0));
    step1->SetSrcOperand(1, one->GetDst(0));
    h.Add(b_[2], step2);
    step2->SetSrcOperand(0, j->GetDst(0));
    step2->SetSrcOperand(1, one->GetDst(0));
    SCInst* twice = Op(b_[2], kOther, {step1, step1});
    SCInst* again = Op(b_[2], kOther, {step1, step1});
    Keep(Op(b_[3], kOther, {i, j}));
    Keep(Op(b_[2], kOther, {twice, again}));
    EXPECT_EQ(Number(0), 1u);
    EXPECT_TRUE(i->IsLinked());
    EXPECT_TRUE(j->IsLinked());
    EXPECT_TRUE(step2->IsLinked());
    EXPECT_FALSE(again->IsLinked());
    EXPECT_EQ(DumpInst(*b_[2]->LastInst()), "t9 = op540 t6, t6") << "the repeated product reads the first one";
}

// A phi is one value with a phi of the same inputs in its own block only:
// the two share a hash there, and a loop's phis of equal inputs in other
// blocks hash apart, or each lookup compared against every one of them.
TEST_F(ValueNumberingTest, APhiMeetsItsCopyInItsOwnBlockAlone) {
    constexpr int kBlocks = 64;
    std::vector<std::pair<int, int>> chain;
    for (int n = 0; n + 1 < kBlocks; ++n) chain.emplace_back(n, n + 1);
    Build(kBlocks, chain);
    SCInst* zero = Const(b_[0], 0);
    SCInst* one = Const(b_[0], 1);
    SC_SCCVN vn(h.compiler(), h.cfg(), ir::PassArena(h.compiler()));
    std::set<uint32_t> hashes;
    for (int n = 1; n < kBlocks; ++n) {
        const SC_CurrentValue* first = vn.BuildCurrentValue(Phi(b_[n], {zero, one}), 0);
        const SC_CurrentValue* copy = vn.BuildCurrentValue(Phi(b_[n], {zero, one}), 0);
        EXPECT_EQ(first->hash, copy->hash) << "B" << n;
        EXPECT_EQ(ValueKeyCompare(*first->key, *copy->key), 0) << "B" << n;
        hashes.insert(first->hash);
    }
    EXPECT_EQ(hashes.size(), static_cast<size_t>(kBlocks - 1));
}

// A loop's optimistic rounds, as the walk runs them: from the third round on
// a destination's value is built where its value of two rounds ago was, and
// the round before's value, which the destination still holds while the next
// is built, stays as it was.
TEST_F(ValueNumberingTest, ALoopRoundBuildsInTheRoomOfTheRoundBeforeLast) {
    Build(4, {{0, 1}, {1, 2}, {2, 1}, {1, 3}});
    SCInst* zero = Const(b_[0], 0);
    SCInst* one = Const(b_[0], 1);
    SCInst* step = h.Def(kAdd);
    SCInst* i = Phi(b_[1], {zero, step});
    h.Add(b_[2], step);
    step->SetSrcOperand(0, i->GetDst(0));
    step->SetSrcOperand(1, one->GetDst(0));
    Keep(Op(b_[3], kOther, {i, i}));
    SC_SCCVN vn(h.compiler(), h.cfg(), ir::PassArena(h.compiler()));
    vn.UseValidTable();
    for (SCInst* inst : {zero, one}) vn.ProcessInst(inst);
    // What each round's value held when it was built.
    struct Seen {
        const SC_CurrentValue* value;
        int32_t number;
        uint32_t round;
        uint32_t hash;
    };
    std::vector<Seen> rounds;
    const int32_t next = vn.GetNextValue();
    for (int round = 0; round < 4; ++round) {
        vn.UseOptimisticTable();
        vn.SetNextValue(next);
        vn.ProcessInst(i);
        vn.ProcessInst(step);
        const SC_CurrentValue* built = vn.CurrentValue(step->GetDst(0));
        ASSERT_NE(built, nullptr);
        if (!rounds.empty()) {
            const Seen& before = rounds.back();
            EXPECT_NE(built, before.value) << "round " << round;
            EXPECT_EQ(before.value->round, before.round) << "round " << round << ": the round before was written over";
            EXPECT_EQ(before.value->valueNumber, before.number) << "round " << round;
            EXPECT_EQ(before.value->hash, before.hash) << "round " << round;
            EXPECT_EQ(before.value->dst, step->GetDst(0)) << "round " << round;
        }
        if (rounds.size() >= 2) EXPECT_EQ(built, rounds[rounds.size() - 2].value) << "round " << round;
        rounds.push_back({built, built->valueNumber, built->round, built->hash});
    }
    // The final numbering keeps its values: none takes a round's room.
    vn.UseValidTable();
    vn.ProcessInst(i);
    vn.ProcessInst(step);
    for (const Seen& r : rounds) EXPECT_NE(vn.CurrentValue(step->GetDst(0)), r.value);
}

// The scoped step merges by the numbers destinations hold at its start,
// counted as they were given: a destination numbered again is counted by
// its new number, and a number whose first taker was removed is still
// shared by the two that hold it after.
TEST_F(ValueNumberingTest, NumbersTakenAfterRenumberingOrRemovalAreShared) {
    for (const bool removal : {false, true}) {
        Program p;
        p.Build(1);
        SCBlock* b = p.b_[0];
        SCInst* x = p.Const(b, 1);
        SCInst* y = p.Const(b, 2);
        SCInst* sum = p.Op(b, kAdd, {x, y});
        SCInst* other = p.Op(b, kOther, {x, y});
        SC_SCCVN vn(p.h.compiler(), p.h.cfg(), ir::PassArena(p.h.compiler()));
        vn.UseValidTable();
        for (SCInst* inst : {x, y, sum, other}) vn.ProcessInst(inst);
        SCInst* taker = other;
        if (removal) {
            // A copy of the sum takes its number and goes; a later one takes
            // the number again.
            SCInst* copy = p.Op(b, kAdd, {x, y});
            vn.ProcessInst(copy);
            b->Unlink(copy);
            taker = p.Op(b, kAdd, {x, y});
        } else {
            other->opcode = kAdd; // rewritten into the same sum
        }
        vn.ProcessInst(taker);
        p.Keep(p.Op(b, kOther, {sum, taker}));
        EXPECT_EQ(vn.RunDominatorValueNumbering(), 1u) << (removal ? "removal" : "renumbering");
        EXPECT_TRUE(sum->IsLinked());
        EXPECT_FALSE(taker->IsLinked());
    }
}

} // namespace

namespace {

// Random straight-line programs over three inputs, drawn from a small pool
// of operands so that many expressions repeat, some with a source negated:
// the kept results evaluate alike before and after numbering.
TEST(ValueNumberingRandom, ProgramsKeepTheirResults) {
    constexpr uint32_t kOps[] = {545, 553, 851, 998, 965, 737, 787, 844, 540};
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    uint32_t mergedTotal = 0;
    for (int round = 0; round < 200; ++round) {
        Program p;
        p.Build(1);
        SCBlock* b = p.b_[0];
        std::vector<SCInst*> pool;
        for (int32_t n = 0; n < 3; ++n) {
            SCInst* mov = p.h.Add(b, p.h.Def(824));
            mov->SetSrcOperand(0, InputRegister(p.h.compiler(), n, 4));
            pool.push_back(mov);
        }
        std::vector<SCInst*> all;
        for (int i = 0; i < 30; ++i) {
            const uint32_t opcode = kOps[next(sizeof(kOps) / sizeof(kOps[0]))];
            SCInst* inst = p.h.Add(b, p.h.Def(opcode));
            for (uint32_t s = 0; s < 2; ++s) {
                if (next(5) == 0)
                    inst->SetSrcImmed(s, next(3));
                else
                    inst->SetSrcOperand(s, pool[next(static_cast<uint32_t>(pool.size()))]->GetDst(0));
            }
            if (opcode == 540 && next(4) == 0) inst->AsVectorAlu()->negMask = static_cast<uint8_t>(1 + next(3));
            // Few new values join the pool, so operands recur.
            if (next(3) == 0) pool.push_back(inst);
            all.push_back(inst);
        }
        std::vector<SCInst*> kept;
        for (size_t i = 0; i < all.size(); i += 4) kept.push_back(p.Keep(all[i]));
        for (SCInst* inst : all) ASSERT_TRUE(SCEvaluator::Knows(inst->opcode)) << inst->opcode;
        auto evaluate = [&]() {
            SCEvaluator e;
            for (int32_t n = 0; n < 3; ++n) e.SetRegister(n, 0x40000000u + 0x1357u * static_cast<uint32_t>(n + 1));
            EXPECT_TRUE(e.Run(p.h.cfg())) << e.Error();
            std::vector<uint64_t> values;
            for (SCInst* k : kept) values.push_back(e.Value(k->GetDst(0)));
            return values;
        };
        const std::vector<uint64_t> before = evaluate();
        const std::string program = DumpIR(p.h.cfg());
        mergedTotal += p.Number();
        EXPECT_EQ(evaluate(), before) << program << "\nbecame\n" << DumpIR(p.h.cfg());
        for (SCInst* k : kept) EXPECT_TRUE(k->IsLinked());
    }
    EXPECT_GT(mergedTotal, 0u) << "the programs repeat expressions: some must be merged";
}

} // namespace
