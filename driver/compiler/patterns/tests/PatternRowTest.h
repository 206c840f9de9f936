#pragma once
// The frame of a pattern table: each row builds a one-block program over
// the inputs a and b, a registered reader keeps the row's result, and the
// pass either leaves the program as it was or rewrites the result's
// instruction into the row's shape, with the same values on sample inputs.
#include "HeapArenaHost.h"
#include "IRTestHarness.h"
#include "PatternRegistration.h"
#include "PeepholePatternIndex.h"
#include "ResultShape.h"
#include "SCEvaluator.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"
#include "SCPeephole.h"
#include "support/Arena.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sc {

class PatternRowTest : public ::testing::Test {
public:
    static constexpr uint32_t kInput = 0;

    PatternRowTest() : arena(&host), index(arena, harness.compiler()) {}
    ~PatternRowTest() override { arena.ReleaseAll(); }
    void SetUp() override { ASSERT_EQ(RegisterPeepholePatterns(index), ""); }

    // A fresh program: a new block holding only the inputs a and b.
    void NewProgram() {
        block = harness.Graph(1, {})[0];
        a = Op(kInput, {})->GetDst(0);
        b = Op(kInput, {})->GetDst(0);
    }
    SCInst* Op(uint32_t opcode, const std::vector<SCOperand*>& sources, uint32_t kind = OPERAND_VECTOR_TEMP,
               int size = 4) {
        SCInst* inst = harness.Add(block, harness.Def(opcode, kind, size));
        for (uint32_t i = 0; i < sources.size(); ++i)
            if (sources[i] != nullptr) inst->SetSrcOperand(i, sources[i]);
        return inst;
    }
    // A lane mask of x < k, signed 32-bit.
    SCOperand* Below(SCOperand* x, uint32_t k) {
        SCInst* cmp = Op(604, {x}, OPERAND_LANE_MASK_TEMP, 8);
        Imm(1, cmp, k);
        static_cast<SCInstVectorOpc*>(cmp)->compareCondition = 5;
        return cmp->GetDst(0);
    }
    SCOperand* Imm(uint32_t slot, SCInst* inst, uint32_t value) {
        inst->SetSrcImmed(slot, value);
        return inst->GetSrcOperand(slot);
    }

    // The result's low dword for every pair of sample inputs; empty when the
    // evaluator cannot run the block.
    std::vector<uint64_t> Results(const SCOperand* result, const std::vector<uint32_t>& samplesA,
                                  const std::vector<uint32_t>& samplesB) {
        std::vector<uint64_t> out;
        for (uint32_t x : samplesA)
            for (uint32_t y : samplesB) {
                SCEvaluator evaluator;
                evaluator.SetValue(a, x);
                evaluator.SetValue(b, y);
                for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
                    if (inst->opcode != kInput && !evaluator.RunInst(*inst)) return {};
                out.push_back(evaluator.Value(result) & 0xFFFFFFFFu);
            }
        return out;
    }

    struct Check {
        const char* what;
        const char* after; // the result's instruction after the pass; null: the program unchanged
        std::vector<std::pair<const SCOperand*, const char*>> names; // besides a and b
        std::vector<uint32_t> samplesA, samplesB;
        bool evaluate = true; // false where the evaluator does not model the instructions or their float mode
        bool floats = false; // results are floats: every NaN is the same result
        bool laneMask = false; // results are lane masks: the evaluated lane's bit
        std::vector<const char*> off = {}; // patterns switched off, by class name
    };
    // Keeps result, runs the pass and checks the row.
    void ExpectRow(SCOperand* result, const Check& c) {
        harness.cfg().FindOrAddInstById(Op(kInput, {result}));
        const auto values = [&] {
            if (!c.evaluate) return std::vector<uint64_t>{};
            std::vector<uint64_t> out = Results(result, c.samplesA, c.samplesB);
            if (c.floats)
                for (uint64_t& v : out)
                    if ((v & 0x7F800000u) == 0x7F800000u && (v & 0x007FFFFFu) != 0) v = 0x7FC00000u;
            if (c.laneMask)
                for (uint64_t& v : out) v &= 1;
            return out;
        };
        const std::vector<uint64_t> meant = values();
        ASSERT_TRUE(!c.evaluate || !meant.empty()) << c.what << ": the evaluator runs the program";
        const std::string before = DumpIR(harness.cfg());
        SCPeephole pass(harness.compiler(), index);
        for (const char* name : c.off) EXPECT_TRUE(pass.Disable(name)) << name;
        pass.Run();
        if (c.after == nullptr) {
            EXPECT_EQ(DumpIR(harness.cfg()), before) << c.what;
            return;
        }
        const SCInst* now = result->Definer();
        ASSERT_NE(now, nullptr) << c.what;
        std::vector<std::pair<const SCOperand*, const char*>> names = {{a, "a"}, {b, "b"}};
        names.insert(names.end(), c.names.begin(), c.names.end());
        EXPECT_EQ(ResultShape(*now, names), c.after) << c.what << "\n" << DumpIR(harness.cfg());
        if (c.evaluate) {
            EXPECT_EQ(values(), meant) << c.what;
        }
    }

    IRTestHarness harness;
    HeapArenaHost host;
    Arena arena;
    PeepholePatternIndex index;
    SCBlock* block = nullptr;
    SCOperand* a = nullptr;
    SCOperand* b = nullptr;
};

} // namespace sc
