/*
 * Checks what a stage compile has built once its expansion step is done, on the direct path and on
 * the front-end path. A helper object drives the compiler through its setup calls in a fixed
 * order, expands a tiny assembled pixel program and keeps the result code. The tests then read
 * graph, table and instruction pointers through the compiler, so they use them only while the
 * helper object lives.
 */
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "ir/CFRegion.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInterfaceTable.h"
#include "ir/SCOperand.h"
#include "ir/SCShaderInfo.h"
#include "ir/SCTargetInfo.h"
#include "tools/FakeClient.h"
#include "tools/ILAssembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sc;

namespace {

// Runs the first steps of a stage compile (up to the expanded graph) on a
// program of declarations alone, which needs no instruction of either path.
struct FrameRun {
    explicit FrameRun(uint32_t chip, bool frontEnd) : compiler(client.Create(chip)) {
        std::string error;
        ILAssembler assembler;
        EXPECT_TRUE(assembler.Assemble("il_ps_2_0\ndcl_literal l0, 0, 0, 0, 0\nendmain\nend\n", tokens, error))
            << error;
        input.tokens = tokens.data();
        input.tokenCount = static_cast<uint32_t>(tokens.size());
        compiler->ResetArenas(true);
        compiler->ResetCompileState();
        compiler->SetCurrentStage(1);
        compiler->BuildStageOptions(nullptr);
        compiler->InitialiseControl();
        // Added after InitialiseControl, which leaves this flag clear for the default options, and
        // before ExpandStage, whose path depends on it.
        if (frontEnd) compiler->Control()->modeFlags |= kModeFrontEnd;
        code = compiler->RunGuarded([&] { compiler->ExpandStage(&input); });
    }
    ~FrameRun() {
        // Reset(false) drops the arenas while the compiler still exists. The client is a member,
        // so it is destroyed after this body and outlives both calls.
        compiler->Reset(false);
        DestroyCompiler(compiler);
    }

    FakeClient client;
    Compiler* compiler;
    // input.tokens points into this vector, so it must not be resized or reassigned once the
    // constructor has set that pointer.
    std::vector<uint32_t> tokens;
    ShaderInput input{};
    int32_t code = 0;
};

TEST(CompileStageFrame, DirectPathBuildsEntryBodyAndExitInOneFunction) {
    for (uint32_t chip : {11u, 14u, 16u}) {
        FrameRun run(chip, false);
        ASSERT_EQ(run.code, 0) << chip;
        SCCFG* cfg = run.compiler->MachineCFG();
        ASSERT_NE(cfg, nullptr);
        ASSERT_NE(run.compiler->TargetInfo(), nullptr);
        EXPECT_EQ(static_cast<uint32_t>(run.compiler->TargetInfo()->Family()), run.compiler->Family());
        ASSERT_NE(run.compiler->ShaderInfo(), nullptr);
        // An ASSERT, because the lines below dereference the blocks and walk the chain from entry
        // through body to exit.
        ASSERT_EQ(cfg->CountBlocks(), 3u);
        SCBlock* entry = cfg->FirstBlock();
        SCBlock* exit = cfg->LastBlock();
        ASSERT_EQ(entry->SuccessorCount(), 1u);
        SCBlock* body = entry->Successor(0);
        ASSERT_EQ(body->SuccessorCount(), 1u);
        EXPECT_EQ(body->Successor(0), exit);
        FuncRegion* function = cfg->FirstFunction();
        ASSERT_NE(function, nullptr);
        EXPECT_EQ(cfg->NextFunction(function), nullptr);
        EXPECT_EQ(cfg->MainFuncEntry(), entry);
        EXPECT_EQ(cfg->MainFuncExit(), exit);
        for (SCBlock* block : {entry, body, exit}) EXPECT_EQ(block->region, function);
        EXPECT_EQ(cfg->Verify(), "");
    }
}

TEST(CompileStageFrame, EntryBlockHoldsTheTableBaseAndTheInputRegister) {
    FrameRun run(14, false);
    ASSERT_EQ(run.code, 0);
    SCCFG* cfg = run.compiler->MachineCFG();
    SCInterfaceTable* table = run.compiler->InterfaceTable();
    ASSERT_NE(table, nullptr);
    SCInst* base = table->GetKindDescriptor(13)->valueInst;
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->opcode, 307u);
    EXPECT_EQ(base->GetDst(0)->kind, static_cast<uint32_t>(OPERAND_SCALAR_TEMP));
    EXPECT_EQ(base->GetDst(0)->size, 8);
    SCInst* input = cfg->markedInstB;
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->opcode, 320u);
    EXPECT_EQ(input->GetDst(0)->kind, static_cast<uint32_t>(OPERAND_SCALAR_REG));
    EXPECT_EQ(input->GetDst(0)->number, 0);
    // Both in the entry block, the table base first.
    SCBlock* entry = cfg->FirstBlock();
    EXPECT_EQ(base->block, entry);
    EXPECT_EQ(input->block, entry);
    // A direct link, which also shows that no instruction sits between the two.
    EXPECT_EQ(base->next, input);
}

// With the front-end flag set, expansion still ends with code 0 but leaves the machine graph and
// the interface table null; the graph is reached through GetFrontEndCFG instead.
TEST(CompileStageFrame, FrontEndPathMakesNoMachineGraph) {
    FrameRun run(14, true);
    ASSERT_EQ(run.code, 0);
    EXPECT_EQ(run.compiler->MachineCFG(), nullptr);
    EXPECT_EQ(run.compiler->InterfaceTable(), nullptr);
    EXPECT_NE(run.compiler->GetFrontEndCFG(), nullptr);
}

} // namespace
