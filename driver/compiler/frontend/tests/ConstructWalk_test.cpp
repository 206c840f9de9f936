/*
 * Checks how a block finds the construct around it and how a header finds the last block of one of
 * its arms. One hand-built graph, with nested ifs, a loop left by a break, a switch and a
 * subroutine, serves the tests, which compare block pointers. Blocks are first created, then
 * placed in order, then joined by edges, and dominators are computed last.
 */
#include "FrontEndHarness.h"

#include "frontend/Block.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

// entry -> loop { body; if (then { if (then2) ; tail } else { else; break })
// } -> switch { case0, case1 } -> exit, and a subroutine with a loop.
struct Nest {
    FrontEndHarness h;
    Block *loop, *body, *outer, *then1, *inner, *then2, *tail, *else1, *brk, *sw, *case0, *case1;
    Block *subr, *subrLoop, *subrBody;

    Block* Plain() { return Block::Create(Block::Kind::kSimple, h.cfg(), h.compiler()); }
    // The header brings its own then block and footer, but no else block.
    Block* If() {
        return Block::CreateIfHeader(h.cfg(), h.compiler(), IRInst::Create(IrCmp1D, h.compiler(), false), nullptr,
                                     false);
    }

    Nest() {
        CFG* cfg = h.cfg();
        Compiler* c = h.compiler();
        loop = Block::CreateLoopHeader(cfg, c, true, 0);
        body = Plain();
        outer = If();
        then1 = outer->ThenBlock();
        inner = If();
        then2 = inner->ThenBlock();
        tail = Plain();
        else1 = Plain();
        // Only the outer if gets an else arm; the inner one has none, so its second edge goes
        // straight to its footer.
        outer->SetElseBlock(else1);
        brk = Block::CreateBreakOrContinue(cfg, c, Block::Kind::kBreak, loop, 1);
        sw = Block::CreateJumpTableHeader(cfg, c, nullptr);
        case0 = Plain();
        case1 = Plain();
        subr = Block::CreateSubrEntry(cfg, c, 2);
        subrLoop = Block::CreateLoopHeader(cfg, c, true, 1);
        subrBody = Plain();
        Block* subrExit = Block::CreateSubrExit(cfg, c, subr);
        // Each block goes directly before the exit, so the graph keeps this order, with nested
        // constructs between the header and the footer of the one around them.
        for (Block* block : {loop, body, outer, then1, inner, then2, inner->Footer(), tail, else1, brk, outer->Footer(),
                             loop->Footer(), loop->PostLoopFooter(), sw, case0, case1, sw->Footer()})
            cfg->InsertBlockBefore(cfg->ExitBlock(), block);
        // The subroutine follows the exit block; moving "after" along keeps its blocks in the
        // order listed.
        Block* after = cfg->ExitBlock();
        for (Block* block : {subr, subrLoop, subrBody, subrLoop->Footer(), subrLoop->PostLoopFooter(), subrExit}) {
            cfg->InsertBlockAfter(after, block);
            after = block;
        }
        Edge(cfg->EntryBlock(), loop);
        Edge(loop, body);
        Edge(body, outer);
        Edge(outer, then1);
        Edge(outer, else1);
        Edge(then1, inner);
        Edge(inner, then2);
        Edge(inner, inner->Footer());
        Edge(then2, inner->Footer());
        Edge(inner->Footer(), tail);
        Edge(tail, outer->Footer());
        Edge(else1, brk);
        // The break leaves for the block after the loop, not for the outer if's footer. That
        // footer is thus entered from the tail alone, which the edge test below relies on.
        Edge(brk, loop->PostLoopFooter());
        Edge(outer->Footer(), loop->Footer());
        Edge(loop->Footer(), loop);
        Edge(loop->PostLoopFooter(), sw);
        Edge(sw, case0);
        Edge(sw, case1);
        Edge(case0, sw->Footer());
        Edge(case1, sw->Footer());
        Edge(sw->Footer(), cfg->ExitBlock());
        Edge(subr, subrLoop);
        Edge(subrLoop, subrBody);
        Edge(subrBody, subrLoop->Footer());
        Edge(subrLoop->Footer(), subrLoop);
        Edge(subrLoop, subrLoop->PostLoopFooter());
        Edge(subrLoop->PostLoopFooter(), subrExit);
        // Dominators depend on the whole graph, so this has to follow the last edge; one added
        // later would leave them stale.
        cfg->ComputeDominators();
    }
    static void Edge(Block* from, Block* to) { from->AddSuccessor(to); }
};

// The expected end is the arm's last block, not the footer. From the outer if, the walk passes
// then1 and the whole inner if and ends at the tail, whose successor is the outer footer. Starting
// at the header takes the first arm; the FromBody form takes the arm it is given, such as else1 or
// case1.
TEST(ConstructWalk, WalkToConstructEndStepsOverNestedConstructs) {
    Nest n;
    struct Case {
        const char* what;
        Block* got;
        Block* expected;
    };
    // This header gets no successors and is never placed in the graph, so there is no body to
    // walk.
    Block* bare = Block::CreateLoopHeader(n.h.cfg(), n.h.compiler(), false, 3);
    const Case cases[] = {
        {"outer then arm over the inner if", n.outer->WalkToConstructEnd(), n.tail},
        {"inner then arm", n.inner->WalkToConstructEnd(), n.then2},
        {"outer else arm ends at its break", n.outer->WalkToConstructEndFromBody(n.else1), n.brk},
        {"loop body up to the loop footer", n.loop->WalkToConstructEnd(), n.outer->Footer()},
        {"first case of the switch", n.sw->WalkToConstructEnd(), n.case0},
        {"second case from its body", n.sw->WalkToConstructEndFromBody(n.case1), n.case1},
        {"a header without a body is its own end", bare->WalkToConstructEnd(), bare},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

// A construct that has already closed does not control what follows it: the tail comes after the
// inner footer, so its header is the outer if. Switch headers are not reported, so case0 gives
// null although the switch branches to it.
TEST(ConstructWalk, FindControllingHeaderClimbsPastFinishedConstructs) {
    Nest n;
    struct Case {
        const char* what;
        Block* block;
        Block* expected;
    };
    const Case cases[] = {
        {"inside the inner then arm", n.then2, n.inner},
        {"after the inner if: the outer if again", n.tail, n.outer},
        {"break inside the else arm", n.brk, n.outer},
        {"loop body", n.body, n.loop},
        {"the outer if itself: the loop", n.outer, n.loop},
        {"switch case after the loop: nothing", n.case0, nullptr},
        {"the entry block", n.h.cfg()->EntryBlock(), nullptr},
        {"inside a subroutine's loop", n.subrBody, n.subrLoop},
        {"the subroutine's loop: stops at the subroutine entry", n.subrLoop, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(c.block->FindControllingHeader(), c.expected) << c.what;
}

TEST(ConstructWalk, TrivialConstructEdges) {
    Nest n;
    EXPECT_FALSE(n.inner->HasTrivialConstructEdges()); // the footer has two edges in
    EXPECT_TRUE(n.outer->HasTrivialConstructEdges()); // the else arm leaves through its break
    EXPECT_FALSE(n.body->HasTrivialConstructEdges()); // no construct
    // A separate if with no compare instruction, joined only by the edges added here: header to
    // then block to footer.
    Block* simple = Block::CreateIfHeader(n.h.cfg(), n.h.compiler(), nullptr, nullptr, false);
    simple->AddSuccessor(simple->ThenBlock());
    simple->ThenBlock()->AddSuccessor(simple->Footer());
    EXPECT_TRUE(simple->HasTrivialConstructEdges());
    // The direct edge past the then block gives the footer a second way in, which turns the answer
    // to false.
    simple->AddSuccessor(simple->Footer());
    EXPECT_FALSE(simple->HasTrivialConstructEdges());
}

} // namespace
