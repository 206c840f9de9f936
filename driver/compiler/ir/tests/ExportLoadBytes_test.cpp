/*
 * Builds small graphs in which loads feed position and parameter exports, runs
 * CountExportFeedingLoadBytes on them and checks the byte totals in the stage's hardware table.
 * Stage has to run before the other helpers, because Op and Export add to the harness it creates.
 * The tests link instructions by sharing destination operands as sources, and those links are the
 * paths that lead from an export back to its loads.
 */
#include "IRTestHarness.h"
#include "SCInstExportBase.h"
#include "SCShaderInfo.h"
#include "SCStageDescriptor.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

using namespace sc;

namespace {

constexpr uint32_t kAdd = 539;
constexpr uint32_t kExport = 277;
constexpr uint32_t kBufferLoad2 = 24, kBufferLoad3 = 25, kScalarLoad = 426;
constexpr uint32_t kPositionCode = 0, kParameterCode = 6;

// A vertex-pipeline stage with its hardware records, so the statistics
// the pass adds to have a home; each call starts a fresh compiler.
class ExportLoadBytesTest : public ::testing::Test {
protected:
    SCShaderInfo* Stage(uint32_t stage) {
        harness = std::make_unique<IRTestHarness>();
        for (ShaderOutput& r : records) r = ShaderOutput{};
        harness->compiler().SetCurrentStage(stage);
        // The array has 15 elements so that the entry number indexes it directly; elements 0 to 5
        // are not registered.
        for (uint32_t e = 6; e < 15; ++e) harness->compiler().SetStageEntry(e, &records[e]);
        descriptor.hwStageWord = stage == 1 ? 5 : 4;
        return CreateShaderInfo(harness->compiler(), descriptor);
    }
    SCInst* Op(SCBlock* b, uint32_t opcode, std::initializer_list<SCInst*> sources, int size = 4) {
        SCInst* inst = harness->Add(b, harness->Def(opcode, OPERAND_VECTOR_TEMP, size));
        uint32_t i = 0;
        for (SCInst* s : sources) inst->SetSrcOperand(i++, s->GetDst(0));
        // Without sources i is still 0, so the instruction reads an immediate and a walk back
        // through operands ends here.
        if (i == 0) inst->SetSrcImmed(i, 1);
        return inst;
    }
    void Export(SCBlock* b, uint32_t code, std::initializer_list<SCInst*> data) {
        auto* exp = static_cast<SCInstExportBase*>(harness->Add(b, harness->Def(kExport, code == 0 ? 15 : 18, 16)));
        for (uint32_t& type : exp->channelType) type = code;
        uint32_t i = 0;
        // Data fills the slots from 0; those left of the four get a zero immediate, so none stays
        // unset.
        for (SCInst* d : data) exp->SetSrcOperand(i++, d->GetDst(0));
        while (i < 4) exp->SetSrcImmed(i++, 0);
    }

    std::unique_ptr<IRTestHarness> harness;
    ShaderOutput records[15] = {};
    SCStageDescriptor descriptor;
};

// Position exports count the vector loads behind them once each, however
// many paths lead there; parameter exports count theirs apart; scalar loads
// count nowhere.
TEST_F(ExportLoadBytesTest, LoadsFeedingExportsAreCountedOncePerKind) {
    for (uint32_t stage : {0u, 5u}) {
        SCOPED_TRACE(stage);
        SCShaderInfo* info = Stage(stage);
        ASSERT_NE(info->hwTable, nullptr);
        // A nonzero start shows that the pass adds to the total instead of overwriting it.
        info->hwTable->uNumPosFetchBytes = 100;
        std::vector<SCBlock*> fn = harness->Graph(2, {{0, 1}});
        SCInst* addr = Op(fn[0], kAdd, {});
        SCInst* pair = Op(fn[0], kBufferLoad2, {addr, addr}, 8);
        SCInst* triple = Op(fn[0], kBufferLoad3, {addr, addr}, 12);
        SCInst* scalar = Op(fn[0], kScalarLoad, {addr}, 8);
        SCInst* sum = Op(fn[0], kAdd, {pair, pair});
        // The pair is now reachable from the position export directly, through sum, and through
        // sum again as the second export source, yet its 8 bytes may count only once: 100 + 8 =
        // 108.
        SCInst* twice = Op(fn[0], kAdd, {sum, pair});
        SCInst* unused = Op(fn[0], kBufferLoad3, {addr, addr}, 12);
        (void)unused;
        Export(fn[1], kPositionCode, {twice, sum});
        Export(fn[1], kParameterCode, {triple, scalar});
        // The pair counts again here because the kinds are kept apart: 12 bytes of the triple plus
        // 8 of the pair give 20, without the scalar's 8.
        Export(fn[1], kParameterCode, {pair});
        harness->cfg().CountExportFeedingLoadBytes();
        EXPECT_EQ(info->hwTable->uNumPosFetchBytes, 108u);
        EXPECT_EQ(info->hwTable->uNumParamFetchBytes, 20u);
    }
}

// A value carried around a loop reaches its own definition again; the walk
// ends there. Stages other than vertex and domain record nothing.
TEST_F(ExportLoadBytesTest, CyclesEndAndOtherStagesRecordNothing) {
    for (uint32_t stage : {0u, 1u}) {
        SCOPED_TRACE(stage);
        SCShaderInfo* info = Stage(stage);
        std::vector<SCBlock*> fn = harness->Graph(2, {{0, 1}});
        SCInst* addr = Op(fn[0], kAdd, {});
        SCInst* load = Op(fn[0], kBufferLoad2, {addr, addr}, 8);
        SCInst* a = Op(fn[0], kAdd, {load});
        SCInst* b = Op(fn[0], kAdd, {a});
        // Closes the cycle once both instructions exist. Source 0 of a still reads the load, so a
        // walk from the export passes b and a, finds the 8 bytes, and must stop on meeting b
        // again.
        a->SetSrcOperand(1, b->GetDst(0));
        Export(fn[1], kPositionCode, {b});
        harness->cfg().CountExportFeedingLoadBytes();
        EXPECT_EQ(info->hwTable->uNumPosFetchBytes, stage == 0 ? 8u : 0u);
        EXPECT_EQ(info->hwTable->uNumParamFetchBytes, 0u);
    }
}

} // namespace
