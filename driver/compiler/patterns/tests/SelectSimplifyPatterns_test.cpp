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

namespace {

// An operation of a select of two immediates and an immediate k: one select
// of the two results, each arm computed as the operation would.
struct FoldRow {
    const char* what;
    uint32_t k0, k1;
    uint32_t opcode;
    int64_t k; // -1: a one-source operation
    bool kFirst;
    const char* after; // null: unchanged
};

const FoldRow kFoldRows[] = {
    {"0x00ff00ff and select(0x0000ffff, 0xffff0000)", 0x0000FFFF, 0xFFFF0000, 553, 0x00FF00FF, true,
     "op609 #0xff, #0xff0000, m"},
    {"select(0xffffffff, 5) + 1 wraps", 0xFFFFFFFF, 5, 545, 1, false, "op609 #0x0, #0x6, m"},
    {"10 - select(3, 4)", 3, 4, 965, 10, true, "op609 #0x7, #0x6, m"},
    {"select(3, 4) - 10", 3, 4, 965, 10, false, "op609 #0xfffffff9, #0xfffffffa, m"},
    {"not select(0, 0x0f0f0f0f)", 0, 0x0F0F0F0F, 849, -1, false, "op609 #0xffffffff, #0xf0f0f0f0, m"},
    {"select(1, 2) or 4", 1, 2, 851, 4, false, "op609 #0x5, #0x6, m"},
    {"select(1, 2) xor 3", 1, 2, 998, 3, false, "op609 #0x2, #0x1, m"},
    {"signed select(0xffffffff, 7) to float", 0xFFFFFFFF, 7, 626, -1, false, "op609 #0xbf800000, #0x40e00000, m"},
    {"unsigned select(0xffffffff, 16777217) to float", 0xFFFFFFFF, 16777217, 627, -1, false,
     "op609 #0x4f800000, #0x4b800000, m"},
    {"float add: not folded here", 0x3F800000, 0x40000000, 540, 0x3F000000, false, nullptr},
};

TEST(SelectSimplifyPatterns, OperationsOfImmediateSelectsFoldIntoTheArms) {
    for (const FoldRow& row : kFoldRows) {
        IRTestHarness harness;
        HeapArenaHost host;
        Arena arena(&host);
        PeepholePatternIndex index(arena, harness.compiler());
        ASSERT_EQ(RegisterPeepholePatterns(index), "");
        SCBlock* block = harness.Graph(1, {})[0];
        SCOperand* a = harness.Add(block, harness.Def(kInput))->GetDst(0);
        SCInst* cmp = harness.Add(block, harness.Def(kCompare, OPERAND_LANE_MASK_TEMP, 8));
        cmp->SetSrcOperand(0, a);
        cmp->SetSrcImmed(1, 7);
        static_cast<SCInstVectorOpc*>(cmp)->compareCondition = 0;
        SCOperand* m = cmp->GetDst(0);
        SCInst* sel = harness.Add(block, harness.Def(kSelect));
        sel->SetSrcImmed(0, row.k0);
        sel->SetSrcImmed(1, row.k1);
        sel->SetSrcOperand(2, m);
        SCInst* op = harness.Add(block, harness.Def(row.opcode));
        const uint32_t selectSlot = row.k >= 0 && row.kFirst ? 1 : 0;
        op->SetSrcOperand(selectSlot, sel->GetDst(0));
        if (row.k >= 0) op->SetSrcImmed(1 - selectSlot, static_cast<uint32_t>(row.k));
        SCOperand* result = op->GetDst(0);
        SCInst* reader = harness.Add(block, harness.Def(kInput));
        reader->SetSrcOperand(0, result);
        harness.cfg().FindOrAddInstById(reader);
        auto results = [&] {
            std::vector<uint64_t> out;
            for (uint64_t x : {7u, 8u}) {
                SCEvaluator evaluator;
                evaluator.SetValue(a, x);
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
            EXPECT_EQ(ResultShape(*now, {{m, "m"}}), row.after) << row.what << "\n" << DumpIR(harness.cfg());
            EXPECT_EQ(results(), meant) << row.what;
        }
        arena.ReleaseAll();
    }
}

} // namespace
