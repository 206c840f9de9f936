// Jump tables under wave control flow: the selector is one value for the
// wave, so the table becomes a chain of scalar compares, each branching to
// its case, the last case reached by a jump, every case jumping to the
// join. Checked as IR, by running the lowered graph on a wave for each
// selector, and as machine code through allocation and the assembler.
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCInstInternal.h"
#include "SCWaveEvaluator.h"
#include "core/CompilerBase.h"
#include "SCAssembler.h"
#include "ProgramListing.h"
#include "SCShaderInfo.h"
#include "SCStageDescriptor.h"
#include "legalize/SCWaveCFGen.h"
#include "SCRegisterAllocator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kJumpTable = 321;
constexpr uint32_t kMove = 824;
constexpr uint32_t kScalarMove = 447;
constexpr uint32_t kPhi = 311;

// entry (selector) -> header (the table) -> one block per case -> join
// (a phi of what each case wrote) -> exit.
struct TableGraph {
    TableGraph(IRTestHarness& h, const std::vector<int32_t>& values, uint32_t selectorKind, uint32_t selectorValue,
               bool withSelector = true) {
        const int n = static_cast<int>(values.size());
        std::vector<std::pair<int, int>> edges{{0, 1}};
        for (int j = 0; j < n; ++j) {
            edges.push_back({1, 2 + j});
            edges.push_back({2 + j, 2 + n});
        }
        edges.push_back({2 + n, 3 + n});
        std::vector<SCBlock*> fn = h.Graph(static_cast<size_t>(4 + n), edges);
        selector = h.Add(fn[0], h.Def(selectorKind == OPERAND_SCALAR_TEMP ? kScalarMove : kMove, selectorKind));
        selector->SetSrcImmed(0, selectorValue);
        header = fn[1];
        join = fn[2 + n];
        table =
            ir::NewInArena<JumpTableRegion>(ir::InstArena(h.compiler()), &ir::InstArena(h.compiler()), header, join);
        table->parent = fn[0]->region;
        for (int j = 0; j < n; ++j) table->SetCaseValue(static_cast<uint32_t>(j), values[j]);
        header->region = table;
        join->region = table;
        if (withSelector) {
            SCInst* select = h.Add(header, SCInst::Create(h.compiler(), kJumpTable));
            select->SetDst(0, OPERAND_NONE, 0, 4);
            select->SetSrcOperand(0, selector->GetDst(0));
        }
        phi = h.Add(join, h.Def(kPhi));
        for (int j = 0; j < n; ++j) {
            SCBlock* arm = fn[2 + j];
            arm->region = table;
            SCInst* wrote = h.Add(arm, h.Def(kMove));
            wrote->SetSrcImmed(0, 100 + j);
            phi->SetSrcOperand(static_cast<uint32_t>(join->PredecessorIndex(arm)), wrote->GetDst(0));
        }
        h.cfg().BuildDominators();
    }
    SCInst* selector;
    SCBlock* header;
    SCBlock* join;
    JumpTableRegion* table;
    SCInst* phi;
};

TEST(SCWaveCFGenJumpTable, BecomesAChainOfScalarTests) {
    IRTestHarness h;
    TableGraph g(h, {5, 0, 9}, OPERAND_SCALAR_TEMP, 0);
    ASSERT_EQ(SCWaveCFGen::Unsupported(h.cfg()), nullptr);
    ASSERT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), 0);
    // Tests B7-B9 follow the header; each equal compare branches on SCC
    // set to its case; the last case is a jump; each case jumps to the join.
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n  exec = op320\n  st0 = op447 #0x0\n"
                               "B1:\n"
                               "B7:\n  k6:0 = op391 st0, #0x5\n  k0:0 = op379 B2, k6:0\n"
                               "B8:\n  k6:0 = op391 st0, #0x0\n  k0:0 = op379 B3, k6:0\n"
                               "B9:\n  k0:0 = op364 B4\n"
                               "B2:\n  t1 = op824 #0x64\n  k0:0 = op364 B5\n"
                               "B3:\n  t2 = op824 #0x65\n  k0:0 = op364 B5\n"
                               "B4:\n  t3 = op824 #0x66\n  k0:0 = op364 B5\n"
                               "B5:\n  t0 = op311 t1, t2, t3\n"
                               "B6:\n  k0:0 = op404 #0x0\n");
    // The header reaches only the first test; each test reaches its case
    // and the next test; the tests dominate their cases, the header the join.
    ASSERT_EQ(g.header->SuccessorCount(), 1u);
    SCBlock* test = g.header->Successor(0);
    EXPECT_EQ(test, g.header->NextBlock());
    EXPECT_EQ(g.join->Idom(), g.header);
    for (uint32_t j = 0; j < 3; ++j) {
        ASSERT_EQ(test->region, g.table) << j;
        SCBlock* arm = test->Successor(0);
        EXPECT_EQ(arm->Idom(), test) << j;
        EXPECT_EQ(arm->PredecessorCount(), 1u) << j;
        if (j < 2) {
            ASSERT_EQ(test->SuccessorCount(), 2u) << j;
            EXPECT_EQ(test->Successor(1)->Idom(), test) << j;
            test = test->Successor(1);
        }
    }
}

// Run on a wave, every lane ends with the value of the case the selector
// names, whichever lanes run; a value no case names takes the last case;
// of two cases with one value, the later one is taken.
TEST(SCWaveCFGenJumpTable, EveryLaneRunsTheCaseTheSelectorNames) {
    struct Case {
        std::vector<int32_t> values;
        uint32_t selector;
        uint64_t expected;
    };
    const Case cases[] = {
        {{5, 0, 9}, 5, 100}, {{5, 0, 9}, 0, 101}, {{5, 0, 9}, 9, 102},    {{5, 0, 9}, 7, 102},
        {{3}, 3, 100},       {{3}, 4, 100},       {{2, 1, 2, 4}, 2, 102}, {{2, 1, 2, 4}, 4, 103},
    };
    for (const Case& c : cases) {
        IRTestHarness h;
        TableGraph g(h, c.values, OPERAND_SCALAR_TEMP, c.selector);
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), 0) << c.selector;
        for (uint64_t lanes : {~0ull, 0x00ff00ff00ff00ffull, 1ull << 40}) {
            SCWaveEvaluator wave;
            ASSERT_TRUE(wave.Run(h.cfg(), lanes)) << wave.Error() << "\n" << DumpIR(h.cfg());
            for (int l = 0; l < 64; ++l)
                if ((lanes >> l) & 1)
                    EXPECT_EQ(wave.Lane(l).Value(g.phi->GetDst(0)), c.expected) << c.selector << " lane " << l << "\n"
                                                                                << DumpIR(h.cfg());
        }
    }
}

// A selector in a vector register may differ between lanes: the scalar
// chain would send the whole wave to one lane's case, so the lowering
// refuses it. A header without its table instruction is malformed.
TEST(SCWaveCFGenJumpTable, RefusesAPerLaneSelectorAndAMissingOne) {
    {
        IRTestHarness h;
        TableGraph g(h, {1, 2}, OPERAND_VECTOR_TEMP, 1);
        EXPECT_STREQ(SCWaveCFGen::Unsupported(h.cfg()), "wave control flow: jump tables on a per-lane selector");
    }
    {
        IRTestHarness h;
        TableGraph g(h, {1, 2}, OPERAND_SCALAR_TEMP, 1, false);
        EXPECT_EQ(SCWaveCFGen::Unsupported(h.cfg()), nullptr);
        EXPECT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), CompileSession::kErrorGeneric);
    }
}

// Through allocation and the assembler on the newest generation: the words,
// listed by the project's disassembler, are the compare-and-branch chain,
// the cases' moves and the jumps to the join.
TEST(SCWaveCFGenJumpTable, BecomesMachineCode) {
    IRTestHarness h(IRTestHarness::kChipFamily7);
    h.compiler().SetCurrentStage(1);
    SCStageDescriptor descriptor{};
    SCShaderInfo* info = CreateShaderInfo(h.compiler(), descriptor);
    h.compiler().SetShaderInfo(info);
    TableGraph g(h, {5, 0, 9}, OPERAND_SCALAR_TEMP, 9);
    ASSERT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), 0);
    auto* assembler = ir::PassArena(h.compiler()).New<SCAssembler>(&h.compiler());
    const int32_t code = h.compiler().RunGuarded([&] {
        SCRegisterAllocator(h.compiler(), &h.cfg()).Run();
        EXPECT_FALSE(assembler->Run());
    });
    ASSERT_EQ(code, 0) << DumpIR(h.cfg());
    // A branch's label is its distance in words past the next instruction,
    // plus one: the tests at words 2 and 4 reach the cases at words 6 and 9,
    // the last test's jump at word 5 the case at 12, and each case the
    // s_endpgm of the join's exit at 15. The phi is one register, v0.
    EXPECT_EQ(ListWords(assembler->Program(), assembler->ProgramDwords(), ZR4_ARDO4),
              "s_mov_b32 s0, 9 | s_cmp_eq_u32 s0, 5 | s_cbranch_scc1 label_0004 | s_cmp_eq_u32 s0, 0 | "
              "s_cbranch_scc1 label_0005 | s_branch label_0007 | v_mov_b32 v0, 0x00000064 | s_branch label_0007 | "
              "v_mov_b32 v0, 0x00000065 | s_branch label_0004 | v_mov_b32 v0, 0x00000066 | s_branch label_0001 | "
              "s_endpgm");
    EXPECT_EQ(info->numSgprs, 1u);
    EXPECT_EQ(info->numVgprs, 1u);
    h.compiler().SetShaderInfo(nullptr);
}

} // namespace
