/*
 * Checks how SimplifyIfConditions handles an if whose branch tests a compare of a select on a lane
 * mask: the branch is made to read the mask directly, and the compare may move from the header to
 * its predecessor. IfFixture builds the graph, the if region and the mask, select, compare, branch
 * chain, and a Shape value varies one part of it. The tests run the pass on the finished graph,
 * then look at the branch's source, the compare's block and the last instruction of the blocks.
 */
#include "CFRegion.h"
#include "IRTestHarness.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

constexpr uint32_t kBranch = 375;

// Plain keeps the whole chain in the header. OtherCondition, OtherSelectConstant, NoBranch and
// NoPredecessor each break something the pass requires, so it must change nothing. The remaining
// shapes are still rewritten and differ in where the compare ends up.
enum class Shape {
    Plain,
    OtherCondition,
    OtherSelectConstant,
    NoBranch,
    NoPredecessor,
    CompareInPredecessor,
    SelectInPredecessor,
    PredecessorEndsInABranch,
    TwoPredecessors
};

// pred -> header -> then / else -> join, the header an if region, its branch
// testing (select(0, -1, mask) != 0). With two predecessors, pred branches to
// two blocks that both go to the header.
struct IfFixture {
    explicit IfFixture(Shape shape) {
        const bool noPred = shape == Shape::NoPredecessor;
        if (noPred)
            b = h.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
        else if (shape == Shape::TwoPredecessors)
            b = h.Graph(7, {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {3, 4}, {3, 5}, {4, 6}, {5, 6}});
        else
            b = h.Graph(5, {{0, 1}, {1, 2}, {1, 3}, {2, 4}, {3, 4}});
        pred = noPred ? nullptr : b[0];
        // With two predecessors the header is b[3] and pred is b[0], which lies on both paths into
        // the header (0-1-3 and 0-2-3) but is not a direct predecessor of it.
        header = noPred ? b[0] : shape == Shape::TwoPredecessors ? b[3] : b[1];
        auto* region = ir::NewInArena<IfThenElse>(ir::InstArena(h.compiler()), header, b.back());
        // The new region is nested in the one the join block belongs to, and only the header is
        // pointed at it.
        region->parent = b.back()->region;
        header->region = region;

        SCBlock* compareBlock = shape == Shape::CompareInPredecessor ? pred : header;
        const bool selectAbove = shape == Shape::SelectInPredecessor || shape == Shape::PredecessorEndsInABranch ||
                                 shape == Shape::TwoPredecessors;
        // The mask and the select share a block, since the select reads the mask. They sit in pred
        // when the select is placed above or the compare is there too, otherwise in the header.
        SCBlock* selectBlock = selectAbove ? pred : compareBlock;
        mask = h.Add(selectBlock, h.Def(539, OPERAND_LANE_MASK_TEMP, 8));
        select = h.Add(selectBlock, h.Def(609));
        select->SetSrcImmed(0, 0);
        // With -1 as the second constant, the select is nonzero just where the mask is set, so
        // comparing it with 0 for inequality gives the mask back. With 1 the pass is expected to
        // leave the chain alone.
        select->SetSrcImmed(1, shape == Shape::OtherSelectConstant ? 1u : 0xffffffffu);
        select->SetSrcOperand(2, mask->GetDst(0));
        compare = h.Add(compareBlock, h.Def(604, OPERAND_LANE_MASK_TEMP, 8));
        static_cast<SCInstVectorOpc*>(compare)->compareCondition = shape == Shape::OtherCondition ? 5 : 2;
        compare->SetSrcOperand(0, select->GetDst(0));
        compare->SetSrcImmed(1, 0);
        if (shape == Shape::NoBranch) {
            // An ordinary instruction reads the compare here, so the header has a reader of it but
            // no branch to rewrite.
            branch = h.Add(header, h.Def(539));
        } else {
            branch = h.Add(header, SCInst::Create(h.compiler(), kBranch));
            EXPECT_TRUE(branch->IsBranch());
        }
        branch->SetSrcOperand(0, compare->GetDst(0));
        // Added after the chain, so a compare that was moved to the end of pred can be told from
        // one that was already there: the first follows predLast, the second precedes it.
        if (pred != nullptr) predLast = h.Add(pred, h.Def(539));
        if (shape == Shape::PredecessorEndsInABranch) predBranch = h.Add(pred, SCInst::Create(h.compiler(), kBranch));
    }
    IRTestHarness h;
    std::vector<SCBlock*> b;
    SCBlock* pred;
    SCBlock* header;
    SCInst* mask;
    SCInst* select;
    SCInst* compare;
    SCInst* branch = nullptr;
    SCInst* predLast = nullptr;
    SCInst* predBranch = nullptr;
};

TEST(SimplifyIfConditionsTest, BranchTestsTheMaskAndTheCompareLeavesTheHeader) {
    IfFixture f(Shape::SelectInPredecessor);
    EXPECT_TRUE(f.h.cfg().SimplifyIfConditions());
    EXPECT_EQ(f.branch->GetSrcOperand(0), f.mask->GetDst(0));
    EXPECT_EQ(f.compare->block, f.pred);
    EXPECT_EQ(f.pred->LastInst(), f.compare) << "after the predecessor's last instruction";
    EXPECT_EQ(f.header->LastInst(), f.branch);
    EXPECT_EQ(f.compare->GetSrcOperand(0), f.select->GetDst(0)) << "other readers keep the compare's value";
    EXPECT_EQ(f.h.cfg().Verify(), "");
    // The branch now reads the mask, not a compare, so the pattern no longer matches.
    EXPECT_FALSE(f.h.cfg().SimplifyIfConditions()) << "a second run finds nothing";
}

// A compare moved out of the header must stay below the select it reads and
// above the branch that ends its new block: a select of the header keeps it
// there, and an outer if's header (the inner header's predecessor) keeps
// its branch last.
TEST(SimplifyIfConditionsTest, TheCompareStaysBelowItsSelectAndAboveTheBranches) {
    struct Case {
        Shape shape;
        bool moves;
    };
    for (const Case c : {Case{Shape::Plain, false}, Case{Shape::PredecessorEndsInABranch, true}}) {
        IfFixture f(c.shape);
        EXPECT_TRUE(f.h.cfg().SimplifyIfConditions()) << static_cast<int>(c.shape);
        EXPECT_EQ(f.branch->GetSrcOperand(0), f.mask->GetDst(0)) << static_cast<int>(c.shape);
        EXPECT_EQ(f.compare->block, c.moves ? f.pred : f.header) << DumpIR(f.h.cfg());
        EXPECT_EQ(f.compare->GetSrcOperand(0), f.select->GetDst(0)) << "other readers keep the compare's value";
        EXPECT_EQ(f.header->LastInst(), f.branch) << DumpIR(f.h.cfg());
        // In the outer-if case the moved compare has to go in before predBranch; appended after
        // it, the compare would be the last instruction and this check would fail.
        EXPECT_EQ(f.pred->LastInst(), c.moves ? f.predBranch : f.predLast) << DumpIR(f.h.cfg());
        EXPECT_EQ(f.h.cfg().Verify(), "");
    }
}

// Neither of two predecessors lies on every path into the header, so a reader
// of the compare past the if would miss its value along the other one.
TEST(SimplifyIfConditionsTest, TheCompareStaysInAHeaderWithTwoPredecessors) {
    IfFixture f(Shape::TwoPredecessors);
    // Reads the compare in the join block b[6], below the if, so its value is still needed after
    // the branch stops using it.
    SCInst* reader = f.h.Add(f.b.back(), f.h.Def(539));
    reader->SetSrcOperand(0, f.compare->GetDst(0));
    EXPECT_TRUE(f.h.cfg().SimplifyIfConditions());
    EXPECT_EQ(f.branch->GetSrcOperand(0), f.mask->GetDst(0));
    EXPECT_EQ(f.compare->block, f.header) << DumpIR(f.h.cfg());
    EXPECT_EQ(f.header->LastInst(), f.branch);
    EXPECT_EQ(reader->GetSrcOperand(0), f.compare->GetDst(0));
    EXPECT_EQ(f.h.cfg().Verify(), "");
}

TEST(SimplifyIfConditionsTest, CompareOutsideTheHeaderStaysWhereItIs) {
    IfFixture f(Shape::CompareInPredecessor);
    EXPECT_TRUE(f.h.cfg().SimplifyIfConditions());
    EXPECT_EQ(f.branch->GetSrcOperand(0), f.mask->GetDst(0));
    EXPECT_EQ(f.compare->block, f.pred);
    // The compare was added before predLast, so predLast would no longer be last if the pass had
    // moved the compare to the end of pred.
    EXPECT_EQ(f.pred->LastInst(), f.predLast);
}

TEST(SimplifyIfConditionsTest, NoChange) {
    // NoPredecessor has the full matching chain, yet nothing changes: without a block above the
    // header even the branch is left as it was, unlike the two-predecessor case, where just the
    // move is dropped.
    for (Shape shape : {Shape::OtherCondition, Shape::OtherSelectConstant, Shape::NoBranch, Shape::NoPredecessor}) {
        IfFixture f(shape);
        const std::string before = DumpIR(f.h.cfg());
        EXPECT_FALSE(f.h.cfg().SimplifyIfConditions()) << static_cast<int>(shape);
        EXPECT_EQ(DumpIR(f.h.cfg()), before) << static_cast<int>(shape);
        EXPECT_EQ(f.branch->GetSrcOperand(0), f.compare->GetDst(0));
        EXPECT_EQ(f.compare->block, f.header);
    }
}

} // namespace
