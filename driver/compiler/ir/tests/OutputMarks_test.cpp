#include "IRTestHarness.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace sc;

namespace {

constexpr uint32_t kAdd = 539;
constexpr uint32_t kExport = 277;
constexpr uint32_t kIfNonZero = 284;

bool Marked(const SCInst* inst) { return (inst->flags & SCInst::FlagMarked) != 0; }

class OutputMarksTest : public ::testing::Test {
protected:
    OutputMarksTest() { h.compiler().SetCurrentStage(0); }

    SCInst* Op(SCBlock* b, std::initializer_list<SCInst*> sources) {
        SCInst* inst = h.Add(b, h.Def(kAdd));
        uint32_t i = 0;
        for (SCInst* s : sources) inst->SetSrcOperand(i++, s->GetDst(0));
        if (i == 0) inst->SetSrcImmed(i++, 1);
        return inst;
    }
    // An export to a target of the given kind, registered as the expansion
    // registers its stores; `data` lands in source `slot`.
    SCInst* Export(SCBlock* b, uint32_t kind, SCInst* data, uint32_t slot) {
        SCInst* inst = h.Add(b, h.Def(kExport, kind, 16));
        for (uint32_t i = 0; i < slot; ++i) inst->SetSrcImmed(i, 0);
        inst->SetSrcOperand(slot, data->GetDst(0));
        h.cfg().FindOrAddInstById(inst);
        return inst;
    }
    IRTestHarness h;
};

// The position's whole chain is marked, nothing else.
TEST_F(OutputMarksTest, PositionChainIsMarkedAndUnrelatedCodeIsNot) {
    std::vector<SCBlock*> fn = h.Graph(1, {});
    SCInst* a = Op(fn[0], {});
    SCInst* b = Op(fn[0], {a});
    SCInst* c = Op(fn[0], {b, a});
    SCInst* unrelated = Op(fn[0], {a});
    SCInst* pos = Export(fn[0], OPERAND_POSITION_EXPORT, c, 0);
    Export(fn[0], OPERAND_PARAM_EXPORT, unrelated, 0);
    h.cfg().FinishTranslatedCFG();
    for (SCInst* inst : {a, b, c, pos}) EXPECT_TRUE(Marked(inst)) << inst->id;
    EXPECT_FALSE(Marked(unrelated));
}

// A marked value computed in one arm of an if marks the header's branch and
// through it the condition.
TEST_F(OutputMarksTest, BranchDecidingAMarkedValueIsMarked) {
    std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
    SCInst* cond = Op(fn[0], {});
    SCInst* other = Op(fn[0], {});
    h.cfg().BuildDominators();
    IfThenElse* region = h.cfg().InsertIfThenElse(fn[0], nullptr);
    SCInst* branch = h.Add(region->header, SCInst::Create(h.compiler(), kIfNonZero));
    branch->SetSrcOperand(0, cond->GetDst(0));
    SCInst* inThen = Op(region->header->Successor(0), {});
    Export(region->closing, OPERAND_POSITION_EXPORT, inThen, 0);
    h.cfg().FinishTranslatedCFG();
    EXPECT_TRUE(Marked(inThen));
    EXPECT_TRUE(Marked(branch));
    EXPECT_TRUE(Marked(cond));
    EXPECT_FALSE(Marked(other));
}

// Stores of other kinds make roots only by their own rules: a stream-out
// store that is not marked adds nothing; an export-stage store marks its data
// only when the vertex stage runs as the export stage.
TEST(OutputMarks, StoreKindsFollowTheirRootRules) {
    constexpr uint32_t kStreamOut = 19;
    constexpr uint32_t kExportStage = 22;
    struct Case {
        const char* what;
        uint32_t kind;
        uint32_t slot;
        bool markStore;
        bool expectData;
    };
    const Case cases[] = {
        {"stream-out store, unmarked", kStreamOut, 1, false, false},
        {"stream-out store, marked", kStreamOut, 1, true, true},
        {"export-stage store, vertex stage running as vertex stage", kExportStage, 2, false, false},
        {"export-stage store, marked", kExportStage, 2, true, true},
    };
    for (const Case& c : cases) {
        IRTestHarness local;
        local.compiler().SetCurrentStage(0);
        std::vector<SCBlock*> fn = local.Graph(1, {});
        SCInst* data = local.Add(fn[0], local.Def(kAdd));
        data->SetSrcImmed(0, 1);
        SCInst* store = local.Add(fn[0], local.Def(kExport, c.kind, 16));
        for (uint32_t i = 0; i < c.slot; ++i) store->SetSrcImmed(i, 0);
        store->SetSrcOperand(c.slot, data->GetDst(0));
        if (c.markStore) store->flags |= SCInst::FlagMarked;
        local.cfg().FindOrAddInstById(store);
        local.cfg().FinishTranslatedCFG();
        EXPECT_EQ(Marked(data), c.expectData) << c.what;
    }
}

} // namespace
