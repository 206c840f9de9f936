// Where more vector values are live than the registers less a margin of 4,
// a long-lived value whose instruction reads nothing that would then live
// longer is made again after the point of pressure; the program computes
// the same.
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "core/SCAggressiveRemat.h"

#include <gtest/gtest.h>

#include <vector>

namespace sc {
namespace {

constexpr uint32_t kMove = 824;
constexpr uint32_t kAdd = 543;

struct Program {
    SCInst* result = nullptr;
    uint32_t moves = 0;
};

// `longLived` constants read at the very end, around a middle of `crowd`
// constants each read once by a running sum.
Program Build(IRTestHarness& h, uint32_t longLived, uint32_t crowd) {
    SCBlock* b = h.Graph(1, {})[0];
    auto move = [&](uint32_t value) {
        SCInst* inst = h.Def(kMove);
        inst->SetSrcImmed(0, value);
        return h.Add(b, inst);
    };
    auto add = [&](SCInst* x, SCInst* y) {
        SCInst* inst = h.Def(kAdd);
        inst->SetSrcOperand(0, x->GetDst(0));
        inst->SetSrcOperand(1, y->GetDst(0));
        return h.Add(b, inst);
    };
    std::vector<SCInst*> kept;
    for (uint32_t i = 0; i < longLived; ++i) kept.push_back(move(1000 + i));
    std::vector<SCInst*> middle;
    for (uint32_t i = 0; i < crowd; ++i) middle.push_back(move(i));
    SCInst* sum = move(0);
    for (SCInst* value : middle) sum = add(sum, value);
    for (SCInst* value : kept) sum = add(sum, value);
    Program program;
    program.result = sum;
    for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
        program.moves += inst->opcode == kMove ? 1u : 0u;
    return program;
}

uint32_t CountMoves(SCCFG& cfg) {
    uint32_t n = 0;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            n += inst->opcode == kMove ? 1u : 0u;
    return n;
}

uint64_t Evaluate(SCCFG& cfg, const SCInst* result) {
    SCEvaluator evaluator;
    EXPECT_TRUE(evaluator.Run(cfg)) << evaluator.Error();
    return evaluator.Value(result->GetDst(0));
}

TEST(AggressiveRemat, LongLivedConstantsAreMadeAgainPastThePressure) {
    IRTestHarness before;
    const Program reference = Build(before, 8, 250);
    const uint64_t expected = Evaluate(before.cfg(), reference.result);

    IRTestHarness h;
    const Program program = Build(h, 8, 250);
    EXPECT_TRUE(SCAggressiveRemat(h.compiler()).Run());
    // Made again until no more than 252 units are live: some of the eight.
    const uint32_t moves = CountMoves(h.cfg());
    EXPECT_GT(moves, program.moves);
    EXPECT_LE(moves, program.moves + 8);
    EXPECT_EQ(h.cfg().Verify(), "");
    EXPECT_EQ(Evaluate(h.cfg(), program.result), expected);
}

// Below the limit nothing changes and the pass says so.
TEST(AggressiveRemat, NothingChangesBelowTheLimit) {
    IRTestHarness h;
    const Program program = Build(h, 8, 200);
    const std::string listing = DumpIR(h.cfg());
    EXPECT_FALSE(SCAggressiveRemat(h.compiler()).Run());
    EXPECT_EQ(DumpIR(h.cfg()), listing);
    EXPECT_EQ(CountMoves(h.cfg()), program.moves);
}

} // namespace
} // namespace sc
