/*
 * Checks the machinery shared by the expansion stages, apart from what any one opcode expands to.
 * Small graphs are run through a stage, often wrapped in Recorder to log the visits, and the tests
 * look at the visit order, the returned change flag, the dominators and the remaining
 * instructions. They also cover clauses, which are instruction ranges bracketed by a begin note
 * and an end note in one block.
 */
#include "IRTestHarness.h"
#include "SCExpanderEarly.h"
#include "SCExpanderFirst.h"
#include "SCExpanderLate.h"
#include "SCInstInternal.h"
#include "SCInstVectorAlu.h"
#include "StageTestTarget.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sc;

namespace {

// Records the visited opcodes and, at opcode 545, inserts a 824 right after
// the visited instruction.
template <class Stage> class Recorder : public Stage {
public:
    using Stage::Stage;
    // The opcode is logged before anything is inserted, so seen reflects the order of visits. The
    // inserted 824 lands directly behind the visited instruction, where a stage that reads the
    // next link late will meet it and one that read it early will not. Setting changed is what
    // makes Run report true.
    void VisitVectorOp2(SCInstVectorOp2& inst) override {
        seen.push_back(inst.opcode);
        if (inst.opcode == 545) {
            // The this-> is required: the base class depends on the template parameter, so an
            // unqualified name would not be looked up in it.
            SCInst* after = this->NewVectorInst(824);
            after->SetSrcImmed(0, 1);
            SCBlock::InsertAfter(inst.block, &inst, after);
            this->changed = 1;
        }
    }
    void VisitVectorOp1(SCInstVectorOp1& inst) override { seen.push_back(inst.opcode); }
    void VisitInternalNote(SCInstInternalNote& inst) override { seen.push_back(inst.opcode); }
    std::vector<uint32_t> seen;
};

class Stages : public ::testing::Test {
protected:
    Stages() : target(UseTestTarget(h)) {}
    // Opcode 824 takes one source and the others used here take two, hence the condition. The
    // immediates 1 and 2 are the operands that appear in the expected dumps.
    SCInst* Add(SCBlock* b, uint32_t opcode) {
        SCInst* inst = h.Add(b, h.Def(opcode));
        inst->SetSrcImmed(0, 1);
        if (opcode != 824) inst->SetSrcImmed(1, 2);
        return inst;
    }
    // Kind 6 opens a clause and kind 7 closes it. For an opening note, slot is the index of the
    // source operand the clause applies to. The cast relies on Create returning the note class for
    // opcode 308.
    SCInst* Note(SCBlock* b, uint32_t kind, uint32_t slot) {
        auto* note = static_cast<SCInstInternalNote*>(SCInst::Create(h.compiler(), 308));
        note->noteKind = kind;
        note->SetSrcImmed(0, slot);
        return h.Add(b, note);
    }

    // Must stay declared before target: members are initialised in declaration order, and target
    // is bound to what UseTestTarget returns for this harness.
    IRTestHarness h;
    StageTestTarget& target;
};

TEST_F(Stages, EmptyGraphsChangeNothing) {
    h.Graph(2, {{0, 1}});
    SCExpanderLate late(h.compiler());
    EXPECT_FALSE(late.Run());
    SCExpander base(h.compiler());
    EXPECT_FALSE(base.Run());
    SCExpanderFirst first(h.compiler());
    EXPECT_FALSE(first.Run());
    // The dominator is still null because no run reported a change;
    // AChangingRunRebuildsTheDominators shows the opposite case.
    EXPECT_EQ(h.cfg().FirstBlock()->NextBlock()->Idom(), nullptr) << "no dominator rebuild without a change";
}

TEST_F(Stages, InstructionsInsertedAfterTheVisitedOneAreVisitedOnlyByTheFirstStage) {
    {
        SCBlock* b = h.Graph(1, {})[0];
        Add(b, 545);
        Add(b, 559);
        Recorder<SCExpander> base(h.compiler());
        EXPECT_TRUE(base.Run());
        EXPECT_EQ(base.seen, (std::vector<uint32_t>{545, 559}));
    }
    // A second harness is needed because the first graph already contains the inserted 824, which
    // would then be visited as an ordinary instruction.
    IRTestHarness other;
    UseTestTarget(other);
    SCBlock* b = other.Graph(1, {})[0];
    for (uint32_t op : {545u, 559u}) {
        SCInst* inst = other.Add(b, other.Def(op));
        inst->SetSrcImmed(0, 1);
        inst->SetSrcImmed(1, 2);
    }
    Recorder<SCExpanderFirst> first(other.compiler());
    EXPECT_TRUE(first.Run());
    EXPECT_EQ(first.seen, (std::vector<uint32_t>{545, 824, 559}));
}

TEST_F(Stages, AChangingRunRebuildsTheDominators) {
    auto blocks = h.Graph(2, {{0, 1}});
    Add(blocks[0], 545);
    Recorder<SCExpanderLate> late(h.compiler());
    EXPECT_TRUE(late.Run());
    EXPECT_EQ(blocks[1]->Idom(), blocks[0]);
}

// All sources are immediates and therefore uniform, so the clause needs no loop and only its two
// notes disappear. The 824 inserted during the visit is printed second but named t3, because t0 to
// t2 were taken when the graph was built.
TEST_F(Stages, AClauseOnAUniformSourceLosesItsNotesAndIsVisitedInPlace) {
    SCBlock* b = h.Graph(1, {})[0];
    Note(b, 6, 1);
    Add(b, 545);
    Add(b, 559);
    Note(b, 7, 0);
    Add(b, 748);
    Recorder<SCExpanderLate> late(h.compiler());
    EXPECT_TRUE(late.Run());
    EXPECT_EQ(late.seen, (std::vector<uint32_t>{545, 559, 748})) << "removed notes are not offered";
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n"
                               "  t0 = op545 #0x1, #0x2\n"
                               "  t3 = op824 #0x1\n"
                               "  t1 = op559 #0x1, #0x2\n"
                               "  t2 = op748 #0x1, #0x2\n");
}

// The two notes sit in different blocks, so they do not pair up. Both are visited as plain
// instructions, stay in place, and the run reports no change.
TEST_F(Stages, ABeginNoteWithoutItsEndInTheBlockIsNoClause) {
    auto blocks = h.Graph(2, {{0, 1}});
    Note(blocks[0], 6, 0);
    Add(blocks[0], 559);
    Note(blocks[1], 7, 0);
    Recorder<SCExpanderLate> late(h.compiler());
    EXPECT_FALSE(late.Run());
    EXPECT_EQ(late.seen, (std::vector<uint32_t>{308, 559, 308}));
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n"
                               "  k0:0 = op308 #0x0\n"
                               "  t0 = op559 #0x1, #0x2\n"
                               "B1:\n"
                               "  k0:0 = op308 #0x0\n");
}

TEST_F(Stages, AClauseOnAPerLaneSourceStopsTheCompileUntilItsLoopCanBeBuilt) {
    SCBlock* b = h.Graph(1, {})[0];
    Note(b, 6, 1);
    SCInst* use = Add(b, 559);
    SCInst* value = SCInst::Create(h.compiler(), 824);
    value->SetDst(0, OPERAND_VECTOR_TEMP, 40, 4);
    value->SetSrcImmed(0, 0);
    // The definition goes in front of the begin note, so the clause encloses the use but not the
    // value. Source 1 of the use, the slot named by that note, then reads a vector temporary,
    // which may differ per lane.
    SCBlock::InsertBefore(b, b->FirstInst(), value);
    SetSrcFromInst(use, 1, value);
    Note(b, 7, 0);
    SCExpanderLate late(h.compiler());
    // The stage gives up by raising a compile error, so it is run under the guard, which turns
    // that into a returned code.
    EXPECT_EQ(h.compiler().RunGuarded([&] { late.Run(); }), CompileSession::kErrorNotSupported);
}

TEST_F(Stages, TheEarlyStageMapsUsesForTheGeometryStageOnly) {
    SCBlock* b = h.Graph(1, {})[0];
    SCInst* def = Add(b, 824);
    SCInst* use = h.Add(b, h.Def(545));
    SetSrcFromInst(use, 0, def);
    use->SetSrcImmed(1, 0);
    for (uint32_t stage : {0u, 1u, 2u, 3u, 4u, 5u}) {
        // The stage number has to be set before the expander is constructed, since the use map is
        // inspected before Run is called. One graph can serve all six stages because each run
        // leaves it unchanged.
        h.compiler().SetCurrentStage(stage);
        SCExpanderEarly early(h.compiler());
        EXPECT_EQ(early.useMap.Size() != 0, stage == 2) << stage;
        EXPECT_FALSE(early.Run());
    }
}

} // namespace
