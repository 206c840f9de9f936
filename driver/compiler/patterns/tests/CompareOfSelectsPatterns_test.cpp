#include "PatternRowTest.h"
#include "SCInstVectorAlu.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

constexpr uint32_t kCmpI32 = 604, kCmpU32 = 607, kCmpI64 = 605, kCmpF32 = 601, kSelect = 609;
constexpr uint32_t kEQ = 1, kNE = 2, kGT = 3, kGE = 4, kLT = 5, kLE = 6;
constexpr uint32_t kOne = 0x3F800000, kNaN = 0x7FC00000;
constexpr int64_t kRegister = -1; // the arm is the input a, not an immediate

using CompareOfSelectsPatternsTest = PatternRowTest;

struct Row {
    const char* what;
    int64_t a0, a1, b0, b1; // the arms of select(a0, a1, c0) and select(b0, b1, c1)
    uint32_t opcode, condition;
    const char* after; // the compare's instruction after the pass; null: unchanged
};

// The compare's result in a lane is one of four values picked by the lane's
// bits of c0 and c1; each table has its one lane-mask form.
TEST_F(CompareOfSelectsPatternsTest, ACompareOfTwoImmediateSelectsIsALaneMaskOperationOfTheirMasks) {
    const Row rows[] = {
        {"select(0, 1) == select(0, 1): the masks agree", 0, 1, 0, 1, kCmpI32, kEQ, "op69 c0, c1"},
        {"select(0, 1) != select(0, 1): the masks differ", 0, 1, 0, 1, kCmpI32, kNE, "op70 c0, c1"},
        {"select(1, 2) == select(5, 6): never", 1, 2, 5, 6, kCmpI32, kEQ, "op63 #0x0"},
        {"select(1, 2) != select(5, 6): always, 64 lanes", 1, 2, 5, 6, kCmpI32, kNE, "op63 #0xffffffffffffffff"},
        {"select(0, 1) > select(0, 0): c0", 0, 1, 0, 0, kCmpI32, kGT, "op63 c0"},
        {"select(0, 0) < select(0, 1): c1", 0, 0, 0, 1, kCmpI32, kLT, "op63 c1"},
        {"select(0, 1) < select(0, 1): c1 and not c0, the second first", 0, 1, 0, 1, kCmpI32, kLT, "op61 c1, c0"},
        {"select(0, 1) == select(0, 0): not c0", 0, 1, 0, 0, kCmpI32, kEQ, "op66 c0"},
        {"select(0, 0) == select(0, 1): not c1", 0, 0, 0, 1, kCmpI32, kEQ, "op66 c1"},
        {"unsigned select(0, 5) > select(9, 1): both", 0, 5, 9, 1, kCmpU32, kGT, "op60 c0, c1"},
        {"select(0, 1) < select(1, 0): neither", 0, 1, 1, 0, kCmpI32, kLT, "op65 c0, c1"},
        {"select(0, 1) != select(2, 1): not both", 0, 1, 2, 1, kCmpI32, kNE, "op64 c0, c1"},
        {"select(0, 2) > select(1, 3): c0 and not c1", 0, 2, 1, 3, kCmpI32, kGT, "op61 c0, c1"},
        {"select(0, 1) <= select(0, 1): c1 or not c0, the second first", 0, 1, 0, 1, kCmpI32, kLE, "op68 c1, c0"},
        {"select(0, 1) >= select(0, 1): c0 or not c1", 0, 1, 0, 1, kCmpI32, kGE, "op68 c0, c1"},
        {"select(0, 1) != select(0, 2): either", 0, 1, 0, 2, kCmpI32, kNE, "op67 c0, c1"},
        {"a float select of NaN: an ordered equality is false where it is chosen", 0, kNaN, 0, 0, kCmpF32, kEQ,
         "op66 c0"},
        {"a float select of NaN: not-equal holds where it is chosen", 0, kNaN, 0, 0, kCmpF32, kNE, "op63 c0"},
        {"float select(0.0, 1.0) == select(0.0, 1.0)", 0, kOne, 0, kOne, kCmpF32, kEQ, "op69 c0, c1"},
        {"unsigned select(0, 0xffffffff) > select(1, 1): c0", 0, 0xFFFFFFFF, 1, 1, kCmpU32, kGT, "op63 c0"},
        {"signed select(0, -1) > select(1, 1): never", 0, 0xFFFFFFFF, 1, 1, kCmpI32, kGT, "op63 #0x0"},
        {"an arm in a register", kRegister, 1, 0, 1, kCmpI32, kEQ, nullptr},
        {"a 64-bit compare", 0, 1, 0, 1, kCmpI64, kEQ, nullptr},
    };
    for (const Row& row : rows) {
        NewProgram();
        SCOperand* c0 = Below(a, 5);
        SCOperand* c1 = Below(b, 5);
        SCInst* s0 = Op(kSelect, {nullptr, nullptr, c0});
        SCInst* s1 = Op(kSelect, {nullptr, nullptr, c1});
        const int64_t arms[4] = {row.a0, row.a1, row.b0, row.b1};
        for (uint32_t i = 0; i < 4; ++i) {
            SCInst* sel = i < 2 ? s0 : s1;
            if (arms[i] == kRegister)
                sel->SetSrcOperand(i % 2, a);
            else
                Imm(i % 2, sel, static_cast<uint32_t>(arms[i]));
        }
        SCInst* cmp = Op(row.opcode, {s0->GetDst(0), s1->GetDst(0)}, OPERAND_LANE_MASK_TEMP, 8);
        static_cast<SCInstVectorOpc*>(cmp)->compareCondition = row.condition;
        Check check{row.what, row.after, {{c0, "c0"}, {c1, "c1"}}, {0u, 9u}, {0u, 9u}};
        check.laneMask = true;
        // A select of one immediate twice would be a move first.
        check.off = {"PatternCndmaskToMov"};
        // The evaluator compares 64-bit values of two dwords it does not have.
        check.evaluate = row.opcode != kCmpI64;
        ExpectRow(cmp->GetDst(0), check);
    }
}

} // namespace
