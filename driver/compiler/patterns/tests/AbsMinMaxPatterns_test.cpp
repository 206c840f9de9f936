#include "HeapArenaHost.h"
#include "IRTestHarness.h"
#include "PatternRegistration.h"
#include "PeepholePatternIndex.h"
#include "SCEvaluator.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"
#include "SCPeephole.h"
#include "support/Arena.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kInput = 0;
constexpr uint32_t kCmpI32 = 604, kCmpU32 = 607, kSelect = 609, kSub = 965, kAshr = 559, kAdd = 545, kXor = 998;
constexpr uint32_t kGT = 3, kGE = 4, kLT = 5, kLE = 6, kEQ = 0;

const uint32_t kSamples[] = {0, 1, 5, 6, 7, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE};

class AbsMinMaxPatternsTest : public ::testing::Test {
public:
    AbsMinMaxPatternsTest() : arena(&host), index(arena, harness.compiler()) {}
    ~AbsMinMaxPatternsTest() override { arena.ReleaseAll(); }

    SCInst* Op(uint32_t opcode, const std::vector<SCOperand*>& sources, uint32_t kind = OPERAND_VECTOR_TEMP,
               int size = 4) {
        SCInst* inst = harness.Add(block, harness.Def(opcode, kind, size));
        for (uint32_t i = 0; i < sources.size(); ++i)
            if (sources[i] != nullptr) inst->SetSrcOperand(i, sources[i]);
        return inst;
    }
    SCOperand* Imm(uint32_t slot, SCInst* inst, uint32_t value) {
        inst->SetSrcImmed(slot, value);
        return inst->GetSrcOperand(slot);
    }
    SCInst* Compare(uint32_t opcode, uint32_t condition, SCOperand* x, SCOperand* y) {
        SCInst* cmp = Op(opcode, {x, y}, OPERAND_LANE_MASK_TEMP, 8);
        static_cast<SCInstVectorOpc*>(cmp)->compareCondition = condition;
        return cmp;
    }

    // The block's result (read by the last instruction) for every pair of
    // sample inputs.
    std::vector<uint64_t> Results(SCOperand* a, SCOperand* b, const SCOperand* result) {
        std::vector<uint64_t> out;
        for (uint32_t x : kSamples)
            for (uint32_t y : kSamples) {
                SCEvaluator evaluator;
                evaluator.SetValue(a, x);
                evaluator.SetValue(b, y);
                for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
                    if (inst->opcode != kInput && !evaluator.RunInst(*inst)) return {};
                out.push_back(evaluator.Value(result) & 0xFFFFFFFFu);
            }
        return out;
    }

    IRTestHarness harness;
    HeapArenaHost host;
    Arena arena;
    PeepholePatternIndex index;
    SCBlock* block = nullptr;
};

struct Row {
    const char* what;
    // Builds the program from the inputs a and b; returns the value a reader keeps.
    std::function<SCOperand*(AbsMinMaxPatternsTest&, SCOperand* a, SCOperand* b)> build;
    const char* after; // the result's instruction after the pass, opcodes of it and its new sources; null: unchanged
};

TEST_F(AbsMinMaxPatternsTest, SelectsOfComparesBecomeMinimaAndMaxima) {
    using T = AbsMinMaxPatternsTest;
    const Row rows[] = {
        {"select(0 - a, a, a >= 0)",
         [](T& t, SCOperand* a, SCOperand*) {
             SCInst* cmp = t.Compare(kCmpI32, kGE, a, nullptr);
             t.Imm(1, cmp, 0);
             SCInst* neg = t.Op(kSub, {nullptr, a});
             t.Imm(0, neg, 0);
             return t.Op(kSelect, {neg->GetDst(0), a, cmp->GetDst(0)})->GetDst(0);
         },
         "op787 a, op965"},
        {"select(0 - a, a, a > 0): GT is not GE",
         [](T& t, SCOperand* a, SCOperand*) {
             SCInst* cmp = t.Compare(kCmpI32, kGT, a, nullptr);
             t.Imm(1, cmp, 0);
             SCInst* neg = t.Op(kSub, {nullptr, a});
             t.Imm(0, neg, 0);
             return t.Op(kSelect, {neg->GetDst(0), a, cmp->GetDst(0)})->GetDst(0);
         },
         nullptr},
        {"select(a, 0 - a, a < 0)",
         [](T& t, SCOperand* a, SCOperand*) {
             SCInst* cmp = t.Compare(kCmpI32, kLT, a, nullptr);
             t.Imm(1, cmp, 0);
             SCInst* neg = t.Op(kSub, {nullptr, a});
             t.Imm(0, neg, 0);
             return t.Op(kSelect, {a, neg->GetDst(0), cmp->GetDst(0)})->GetDst(0);
         },
         "op787 a, op965"},
        {"select(a, 6, a > 5), signed",
         [](T& t, SCOperand* a, SCOperand*) {
             SCInst* cmp = t.Compare(kCmpI32, kGT, a, nullptr);
             t.Imm(1, cmp, 5);
             SCInst* sel = t.Op(kSelect, {a, nullptr, cmp->GetDst(0)});
             t.Imm(1, sel, 6);
             return sel->GetDst(0);
         },
         "op810 a, #0x6"},
        {"select(a, 6, a > 5), unsigned",
         [](T& t, SCOperand* a, SCOperand*) {
             SCInst* cmp = t.Compare(kCmpU32, kGT, a, nullptr);
             t.Imm(1, cmp, 5);
             SCInst* sel = t.Op(kSelect, {a, nullptr, cmp->GetDst(0)});
             t.Imm(1, sel, 6);
             return sel->GetDst(0);
         },
         "op813 a, #0x6"},
        {"select(a, 7, a > 5): not one above",
         [](T& t, SCOperand* a, SCOperand*) {
             SCInst* cmp = t.Compare(kCmpI32, kGT, a, nullptr);
             t.Imm(1, cmp, 5);
             SCInst* sel = t.Op(kSelect, {a, nullptr, cmp->GetDst(0)});
             t.Imm(1, sel, 7);
             return sel->GetDst(0);
         },
         nullptr},
        // The compare never holds, so the select is a; the wrapped bound is
        // the smallest value.
        {"select(a, INT_MIN, a > INT_MAX): the bound wraps",
         [](T& t, SCOperand* a, SCOperand*) {
             SCInst* cmp = t.Compare(kCmpI32, kGT, a, nullptr);
             t.Imm(1, cmp, 0x7FFFFFFF);
             SCInst* sel = t.Op(kSelect, {a, nullptr, cmp->GetDst(0)});
             t.Imm(1, sel, 0x80000000);
             return sel->GetDst(0);
         },
         nullptr},
        {"select(a, 0, a > UINT_MAX): the bound wraps",
         [](T& t, SCOperand* a, SCOperand*) {
             SCInst* cmp = t.Compare(kCmpU32, kGT, a, nullptr);
             t.Imm(1, cmp, 0xFFFFFFFF);
             SCInst* sel = t.Op(kSelect, {a, nullptr, cmp->GetDst(0)});
             t.Imm(1, sel, 0);
             return sel->GetDst(0);
         },
         nullptr},
        {"select(a, b, a > b), signed",
         [](T& t, SCOperand* a, SCOperand* b) {
             return t.Op(kSelect, {a, b, t.Compare(kCmpI32, kGT, a, b)->GetDst(0)})->GetDst(0);
         },
         "op810 a, b"},
        {"select(a, b, a >= b), unsigned",
         [](T& t, SCOperand* a, SCOperand* b) {
             return t.Op(kSelect, {a, b, t.Compare(kCmpU32, kGE, a, b)->GetDst(0)})->GetDst(0);
         },
         "op813 a, b"},
        {"select(a, b, a == b)",
         [](T& t, SCOperand* a, SCOperand* b) {
             return t.Op(kSelect, {a, b, t.Compare(kCmpI32, kEQ, a, b)->GetDst(0)})->GetDst(0);
         },
         nullptr},
        {"select(a, b, a < b)",
         [](T& t, SCOperand* a, SCOperand* b) {
             return t.Op(kSelect, {a, b, t.Compare(kCmpI32, kLT, a, b)->GetDst(0)})->GetDst(0);
         },
         "op787 a, b"},
        {"select(a, b, a <= b), unsigned",
         [](T& t, SCOperand* a, SCOperand* b) {
             return t.Op(kSelect, {a, b, t.Compare(kCmpU32, kLE, a, b)->GetDst(0)})->GetDst(0);
         },
         "op790 a, b"},
        {"select(b, a, a > b)",
         [](T& t, SCOperand* a, SCOperand* b) {
             return t.Op(kSelect, {b, a, t.Compare(kCmpI32, kGT, a, b)->GetDst(0)})->GetDst(0);
         },
         "op787 a, b"},
        {"select(b, a, a <= b)",
         [](T& t, SCOperand* a, SCOperand* b) {
             return t.Op(kSelect, {b, a, t.Compare(kCmpI32, kLE, a, b)->GetDst(0)})->GetDst(0);
         },
         "op810 a, b"},
        {"(a + (a >> 31)) xor (a >> 31)",
         [](T& t, SCOperand* a, SCOperand*) {
             SCInst* sign = t.Op(kAshr, {a});
             t.Imm(1, sign, 31);
             SCInst* sum = t.Op(kAdd, {sign->GetDst(0), a});
             return t.Op(kXor, {sum->GetDst(0), sign->GetDst(0)})->GetDst(0);
         },
         "op787 op965, a"},
        {"(a + (a >> 30)) xor (a >> 30)",
         [](T& t, SCOperand* a, SCOperand*) {
             SCInst* sign = t.Op(kAshr, {a});
             t.Imm(1, sign, 30);
             SCInst* sum = t.Op(kAdd, {sign->GetDst(0), a});
             return t.Op(kXor, {sum->GetDst(0), sign->GetDst(0)})->GetDst(0);
         },
         nullptr},
    };
    ASSERT_EQ(RegisterPeepholePatterns(index), "");
    for (const Row& row : rows) {
        block = harness.Graph(1, {})[0];
        SCOperand* a = Op(kInput, {})->GetDst(0);
        SCOperand* b = Op(kInput, {})->GetDst(0);
        SCOperand* result = row.build(*this, a, b);
        harness.cfg().FindOrAddInstById(Op(kInput, {result}));
        const std::vector<uint64_t> meant = Results(a, b, result);
        ASSERT_FALSE(meant.empty()) << row.what << ": the evaluator runs the program";
        const std::string before = DumpIR(harness.cfg());
        SCPeephole pass(harness.compiler(), index);
        pass.Run();
        if (row.after == nullptr) {
            EXPECT_EQ(DumpIR(harness.cfg()), before) << row.what;
            continue;
        }
        const SCInst* now = result->Definer();
        ASSERT_NE(now, nullptr) << row.what;
        std::string shape = "op" + std::to_string(now->opcode);
        for (uint32_t i = 0; i < now->SrcSlotCount(); ++i) {
            const SCOperand* op = now->GetSrcOperand(i);
            shape += i == 0 ? " " : ", ";
            if (op == a)
                shape += "a";
            else if (op == b)
                shape += "b";
            else if (op->IsImmediate())
                shape += "#0x" + [](uint64_t v) {
                    char buf[20];
                    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(v));
                    return std::string(buf);
                }(op->payload);
            else
                shape += "op" + std::to_string(op->Definer() ? op->Definer()->opcode : 0);
        }
        EXPECT_EQ(shape, row.after) << row.what << "\n" << DumpIR(harness.cfg());
        EXPECT_EQ(Results(a, b, result), meant) << row.what;
    }
}

} // namespace
