#include "HeapArenaHost.h"
#include "IRTestHarness.h"
#include "PatternRegistration.h"
#include "PeepholePatternIndex.h"
#include "ResultShape.h"
#include "SCEvaluator.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "SCPeephole.h"
#include "support/Arena.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kInput = 0, kCompare = 604, kSelect = 609, kAnd = 553;
constexpr uint64_t kLaneMaskOnes = ~uint64_t{0};
constexpr int64_t kMaskM = -5;

// One select, or an AND of a select and a value; the arms and the lane mask
// are the inputs a, b and the compare m = (a == b) unless given as immediates.
struct Row {
    const char* what;
    int64_t arm0, arm1; // immediates, or -2 for a and -3 for b
    int64_t mask; // an immediate lane mask, or -1 for m
    bool anded; // the select's result ANDed with a (S0 first unless swapped)
    bool andSwapped;
    const char* after; // the result's instruction after the pass; null: unchanged
};

const Row kRows[] = {
    {"select(a, a, m)", -2, -2, kMaskM, false, false, "op824 a"},
    {"select(a, b, m)", -2, -3, kMaskM, false, false, nullptr},
    {"select(a, b, 0)", -2, -3, 0, false, false, "op824 a"},
    {"select(a, b, all ones)", -2, -3, static_cast<int64_t>(kLaneMaskOnes), false, false, "op824 b"},
    {"select(a, b, 1): not a constant mask", -2, -3, 1, false, false, nullptr},
    {"select(0, 0xffffffff, m) and a", 0, 0xFFFFFFFF, kMaskM, true, false, "op609 #0x0, a, m"},
    {"a and select(0, 0xffffffff, m)", 0, 0xFFFFFFFF, kMaskM, true, true, "op609 #0x0, a, m"},
    {"select(0xffffffff, 0, m) and a", 0xFFFFFFFF, 0, kMaskM, true, false, "op609 a, #0x0, m"},
    {"select(0, 1, m) and a: not all ones", 0, 1, kMaskM, true, false, nullptr},
};

TEST(SelectSimplifyPatterns, SelectsNotHangingOnTheirMaskBecomeMovesAndMaskAndsSelects) {
    for (const Row& row : kRows) {
        IRTestHarness harness;
        HeapArenaHost host;
        Arena arena(&host);
        PeepholePatternIndex index(arena, harness.compiler());
        ASSERT_EQ(RegisterPeepholePatterns(index), "");
        SCBlock* block = harness.Graph(1, {})[0];
        SCOperand* a = harness.Add(block, harness.Def(kInput))->GetDst(0);
        SCOperand* b = harness.Add(block, harness.Def(kInput))->GetDst(0);
        SCInst* cmp = harness.Add(block, harness.Def(kCompare, OPERAND_LANE_MASK_TEMP, 8));
        cmp->SetSrcOperand(0, a);
        cmp->SetSrcOperand(1, b);
        static_cast<SCInstVectorOpc*>(cmp)->compareCondition = 0; // equal: no minimum or maximum
        SCOperand* m = cmp->GetDst(0);
        SCInst* sel = harness.Add(block, harness.Def(kSelect));
        const int64_t arms[2] = {row.arm0, row.arm1};
        for (uint32_t i = 0; i < 2; ++i) {
            if (arms[i] == -2)
                sel->SetSrcOperand(i, a);
            else if (arms[i] == -3)
                sel->SetSrcOperand(i, b);
            else
                sel->SetSrcImmed(i, static_cast<uint32_t>(arms[i]));
        }
        if (row.mask == kMaskM)
            sel->SetSrcOperand(2, m);
        else
            sel->SetSrcImmed64(2, static_cast<uint64_t>(row.mask));
        SCInst* last = sel;
        if (row.anded) {
            last = harness.Add(block, harness.Def(kAnd));
            last->SetSrcOperand(row.andSwapped ? 1 : 0, sel->GetDst(0));
            last->SetSrcOperand(row.andSwapped ? 0 : 1, a);
        }
        SCOperand* result = last->GetDst(0);
        SCInst* reader = harness.Add(block, harness.Def(kInput));
        reader->SetSrcOperand(0, result);
        harness.cfg().FindOrAddInstById(reader);
        // The result for sample inputs, on a lane with m set and one with it clear.
        auto results = [&] {
            std::vector<uint64_t> out;
            for (uint64_t x : {7u, 0x80000000u})
                for (uint64_t y : {3u, 0xFFFFFFFFu, 9u}) {
                    SCEvaluator evaluator;
                    evaluator.SetValue(a, x);
                    evaluator.SetValue(b, y);
                    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
                        if (inst->opcode != kInput && !evaluator.RunInst(*inst)) return std::vector<uint64_t>{};
                    out.push_back(evaluator.Value(result) & 0xFFFFFFFFu);
                }
            return out;
        };
        const std::vector<uint64_t> meant = results();
        ASSERT_FALSE(meant.empty()) << row.what;
        const std::string before = DumpIR(harness.cfg());
        SCPeephole(harness.compiler(), index).Run();
        if (row.after == nullptr) {
            EXPECT_EQ(DumpIR(harness.cfg()), before) << row.what;
        } else {
            const SCInst* now = result->Definer();
            ASSERT_NE(now, nullptr) << row.what;
            const std::string shape = ResultShape(*now, {{a, "a"}, {b, "b"}, {m, "m"}});
            EXPECT_EQ(shape, row.after) << row.what << "\n" << DumpIR(harness.cfg());
            EXPECT_EQ(results(), meant) << row.what;
        }
        arena.ReleaseAll();
    }
}

} // namespace
