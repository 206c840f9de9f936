#include "PatternRowTest.h"
#include "SCInstVectorAlu.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kCompare = 604, kSelect = 609, kAnd = 553, kAddF32 = 540, kMulF32 = 832;
constexpr uint64_t kLaneMaskOnes = ~uint64_t{0};
constexpr int64_t kMaskM = -5;
constexpr int64_t kArmA = -2, kArmB = -3, kArmMinusA = -4;
// Float-mode codes: both denormal kinds kept, inputs flushed, results flushed.
constexpr uint8_t kKeepBoth = 4, kFlushInputs = 3, kFlushResults = 2;

class SelectSimplifyPatternsTest : public PatternRowTest {
protected:
    // m = (a == b), a lane mask no minimum or maximum pattern reads.
    SCOperand* MaskOf(SCOperand* x, SCOperand* y) {
        SCInst* cmp = Op(kCompare, {x, y}, OPERAND_LANE_MASK_TEMP, 8);
        static_cast<SCInstVectorOpc*>(cmp)->compareCondition = 0;
        return cmp->GetDst(0);
    }
};

// One select, or an AND of a select and a value; the arms and the lane mask
// are the inputs a, b and the compare m unless given as immediates.
struct Row {
    const char* what;
    int64_t arm0, arm1; // immediates, or kArmA, kArmB, kArmMinusA (a read negated)
    int64_t mask; // an immediate lane mask, or kMaskM
    bool anded; // the select's result ANDed with a (the select first unless swapped)
    bool andSwapped;
    const char* after; // the result's instruction after the pass; null: unchanged
};

TEST_F(SelectSimplifyPatternsTest, SelectsNotHangingOnTheirMaskBecomeMovesAndMaskAndsSelects) {
    const Row rows[] = {
        {"select(a, a, m)", kArmA, kArmA, kMaskM, false, false, "op824 a"},
        {"select(a, b, m)", kArmA, kArmB, kMaskM, false, false, nullptr},
        {"select(a, -a, m): a negated arm is another value", kArmA, kArmMinusA, kMaskM, false, false, nullptr},
        {"select(a, b, 0)", kArmA, kArmB, 0, false, false, "op824 a"},
        {"select(a, b, all ones)", kArmA, kArmB, static_cast<int64_t>(kLaneMaskOnes), false, false, "op824 b"},
        {"select(a, b, 1): not a constant mask", kArmA, kArmB, 1, false, false, nullptr},
        {"select(0, 0xffffffff, m) and a", 0, 0xFFFFFFFF, kMaskM, true, false, "op609 #0x0, a, m"},
        {"a and select(0, 0xffffffff, m)", 0, 0xFFFFFFFF, kMaskM, true, true, "op609 #0x0, a, m"},
        {"select(0xffffffff, 0, m) and a", 0xFFFFFFFF, 0, kMaskM, true, false, "op609 a, #0x0, m"},
        {"select(0, 1, m) and a: not all ones", 0, 1, kMaskM, true, false, nullptr},
    };
    for (const Row& row : rows) {
        NewProgram();
        SCOperand* m = MaskOf(a, b);
        SCInst* sel = Op(kSelect, {});
        const int64_t arms[2] = {row.arm0, row.arm1};
        for (uint32_t i = 0; i < 2; ++i) {
            if (arms[i] == kArmA || arms[i] == kArmMinusA)
                sel->SetSrcOperand(i, a);
            else if (arms[i] == kArmB)
                sel->SetSrcOperand(i, b);
            else
                Imm(i, sel, static_cast<uint32_t>(arms[i]));
            if (arms[i] == kArmMinusA) sel->AsVectorAlu()->negMask |= static_cast<uint8_t>(1u << i);
        }
        if (row.mask == kMaskM)
            sel->SetSrcOperand(2, m);
        else
            sel->SetSrcImmed64(2, static_cast<uint64_t>(row.mask));
        SCInst* last = sel;
        if (row.anded) {
            last = Op(kAnd, {});
            last->SetSrcOperand(row.andSwapped ? 1 : 0, sel->GetDst(0));
            last->SetSrcOperand(row.andSwapped ? 0 : 1, a);
        }
        // Sample lanes with m set and with it clear.
        ExpectRow(last->GetDst(0), {row.what, row.after, {{m, "m"}}, {7u, 0x80000000u}, {3u, 0xFFFFFFFFu, 7u}});
    }
}

// The compare a select no longer reads once it is a move goes with the
// dead, unless the graph refers to it.
TEST_F(SelectSimplifyPatternsTest, ADeadSourceTheGraphRefersToStays) {
    for (const bool registered : {false, true}) {
        NewProgram();
        SCOperand* m = MaskOf(a, b);
        SCInst* cmp = m->Definer();
        if (registered) harness.cfg().FindOrAddInstById(cmp);
        SCInst* sel = Op(kSelect, {a, a, m});
        ExpectRow(sel->GetDst(0), {"select(a, a, m)", "op824 a", {{m, "m"}}, {7u}, {3u}});
        EXPECT_EQ(cmp->block == block, registered) << registered << "\n" << DumpIR(harness.cfg());
    }
}

// An operation of a select of two immediates and an immediate k: one select
// of the two results, each arm computed as the operation would.
struct FoldRow {
    const char* what;
    uint32_t k0, k1;
    uint32_t opcode;
    int64_t k; // -1: a one-source operation; -2: a register instead of k
    bool kFirst;
    const char* after; // null: unchanged
    uint8_t floatMode = 0; // the operation's, when not 0
    bool clamped = false;
    bool callerRoundsUpward = false;
};

TEST_F(SelectSimplifyPatternsTest, OperationsOfImmediateSelectsFoldIntoTheArms) {
    const FoldRow rows[] = {
        {"0x00ff00ff and select(0x0000ffff, 0xffff0000)", 0x0000FFFF, 0xFFFF0000, 553, 0x00FF00FF, true,
         "op609 #0xff, #0xff0000, m"},
        {"select(0xffffffff, 5) + 1 wraps", 0xFFFFFFFF, 5, 545, 1, false, "op609 #0x0, #0x6, m"},
        {"10 - select(3, 4)", 3, 4, 965, 10, true, "op609 #0x7, #0x6, m"},
        {"select(3, 4) - 10", 3, 4, 965, 10, false, "op609 #0xfffffff9, #0xfffffffa, m"},
        {"not select(0, 0x0f0f0f0f)", 0, 0x0F0F0F0F, 849, -1, false, "op609 #0xffffffff, #0xf0f0f0f0, m"},
        {"select(1, 2) or 4", 1, 2, 851, 4, false, "op609 #0x5, #0x6, m"},
        {"select(1, 2) xor 3", 1, 2, 998, 3, false, "op609 #0x2, #0x1, m"},
        {"select(1, 2) xor a: no immediate", 1, 2, 998, -2, false, nullptr},
        {"signed select(0xffffffff, 7) to float", 0xFFFFFFFF, 7, 626, -1, false, "op609 #0xbf800000, #0x40e00000, m"},
        {"unsigned select(0xffffffff, 16777217) to float", 0xFFFFFFFF, 16777217, 627, -1, false,
         "op609 #0x4f800000, #0x4b800000, m"},
        {"select(1.0, 2.0) + 0.5", 0x3F800000, 0x40000000, kAddF32, 0x3F000000, false,
         "op609 #0x3fc00000, #0x40200000, m"},
        {"0.5 + select(1.0, 2.0)", 0x3F800000, 0x40000000, kAddF32, 0x3F000000, true,
         "op609 #0x3fc00000, #0x40200000, m"},
        {"select(1.0, 2.0) * 0.5", 0x3F800000, 0x40000000, kMulF32, 0x3F000000, false,
         "op609 #0x3f000000, #0x3f800000, m"},
        {"select(1.0, 2.0) + a: no immediate", 0x3F800000, 0x40000000, kAddF32, -2, false, nullptr},
        {"a clamped add keeps its clamp", 0x3F800000, 0x40000000, kAddF32, 0x3F000000, false, nullptr, 0, true},
        // 1 + 2^-30 rounds to 1.0 to nearest, never by the rounding the caller
        // of the compiler left set.
        {"select(1.0, 2.0) + 2^-30 under a caller's upward rounding", 0x3F800000, 0x40000000, kAddF32, 0x30800000,
         false, "op609 #0x3f800000, #0x40000000, m", 0, false, true},
        {"denormal times 2.0, denormals kept", 0x00000001, 0x3F800000, kMulF32, 0x40000000, false,
         "op609 #0x2, #0x40000000, m", kKeepBoth},
        {"denormal times 2.0, inputs flushed", 0x00000001, 0x3F800000, kMulF32, 0x40000000, false,
         "op609 #0x0, #0x40000000, m", kFlushInputs},
        {"denormal times 2.0, results flushed", 0x00000001, 0x3F800000, kMulF32, 0x40000000, false,
         "op609 #0x0, #0x40000000, m", kFlushResults},
        {"negative denormal times 2.0, inputs flushed", 0x80000001, 0x3F800000, kMulF32, 0x40000000, false,
         "op609 #0x80000000, #0x40000000, m", kFlushInputs},
    };
    for (const FoldRow& row : rows) {
        NewProgram();
        SCInst* cmp = Op(kCompare, {a}, OPERAND_LANE_MASK_TEMP, 8);
        Imm(1, cmp, 7);
        static_cast<SCInstVectorOpc*>(cmp)->compareCondition = 0;
        SCOperand* m = cmp->GetDst(0);
        SCInst* sel = Op(kSelect, {nullptr, nullptr, m});
        Imm(0, sel, row.k0);
        Imm(1, sel, row.k1);
        SCInst* op = Op(row.opcode, {});
        const uint32_t selectSlot = row.k != -1 && row.kFirst ? 1 : 0;
        op->SetSrcOperand(selectSlot, sel->GetDst(0));
        if (row.k >= 0) Imm(1 - selectSlot, op, static_cast<uint32_t>(row.k));
        if (row.k == -2) op->SetSrcOperand(1 - selectSlot, b);
        if (row.floatMode != 0) op->AsVectorAlu()->denormMode = row.floatMode;
        if (row.clamped) op->AsVectorAlu()->SetClamp(true);
        // The evaluator keeps denormals and rounds as the thread does; the
        // other rows state their arms.
        const bool evaluate = (row.floatMode == 0 || row.floatMode == kKeepBoth) && !row.callerRoundsUpward;
        std::fenv_t saved;
        std::fegetenv(&saved);
        if (row.callerRoundsUpward) std::fesetround(FE_UPWARD);
        ExpectRow(op->GetDst(0), {row.what, row.after, {{m, "m"}}, {7u, 8u}, {0x3F800000u}, evaluate});
        std::fesetenv(&saved);
    }
}

} // namespace
