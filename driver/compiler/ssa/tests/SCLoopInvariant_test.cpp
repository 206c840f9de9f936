#include "SCLoopInvariant.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCInstHsaMem.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kAdd = 539;
constexpr uint32_t kOther = 540;
constexpr uint32_t kPhi = 311;

// B0 (entry) -> B1 (before the loop) -> B2 (loop header) -> B3 (body) -> B2;
// B2 -> B4 (the loop's exit) -> B5 (the function's exit).
class LoopProgram {
public:
    LoopProgram() {
        b = h.Graph(6, {{0, 1}, {1, 2}, {2, 3}, {3, 2}, {2, 4}, {4, 5}});
        loop = ir::NewInArena<WhileLoop>(ir::InstArena(h.compiler()), b[2], b[4], b[3], 1);
        loop->parent = b[0]->region;
        for (int i : {2, 3, 4}) b[i]->region = loop;
    }

    SCInst* Op(SCBlock* block, uint32_t opcode, std::initializer_list<SCInst*> sources, int size = 4) {
        SCInst* inst = h.Add(block, h.Def(opcode, OPERAND_VECTOR_TEMP, size));
        uint32_t i = 0;
        for (SCInst* s : sources) inst->SetSrcOperand(i++, s->GetDst(0));
        return inst;
    }
    SCInst* Input(SCBlock* block, int size = 4) {
        SCInst* inst = h.Add(block, h.Def(kAdd, OPERAND_VECTOR_TEMP, size));
        inst->SetSrcImmed(0, 1);
        inst->SetSrcImmed(1, 2);
        return inst;
    }
    SCInst* Keep(SCInst* inst) {
        h.cfg().FindOrAddInstById(inst);
        return inst;
    }
    bool Run() {
        SCLoopInvariant pass(h.compiler());
        const bool moved = pass.Run();
        EXPECT_EQ(h.cfg().Verify(), "");
        return moved;
    }

    IRTestHarness h;
    std::vector<SCBlock*> b;
    WhileLoop* loop;
};

TEST(LoopInvariantMotion, AnInvariantChainLeavesTheLoop) {
    LoopProgram p;
    SCInst* x = p.Input(p.b[1]);
    SCInst* y = p.Input(p.b[1]);
    SCInst* sum = p.Op(p.b[3], kAdd, {x, y});
    SCInst* twice = p.Op(p.b[3], kOther, {sum, sum}); // invariant once the sum has left
    p.Keep(p.Op(p.b[4], kOther, {twice, x}));
    p.Keep(p.Op(p.b[4], kOther, {y, y}));
    EXPECT_TRUE(p.Run());
    EXPECT_EQ(DumpIR(p.h.cfg()), "B0:\n"
                                 "B1:\n"
                                 "  t0 = op539 #0x1, #0x2\n"
                                 "  t1 = op539 #0x1, #0x2\n"
                                 "  t2 = op539 t0, t1\n"
                                 "  t3 = op540 t2, t2\n"
                                 "B2:\n"
                                 "B3:\n"
                                 "B4:\n"
                                 "  t4 = op540 t3, t0\n"
                                 "  t5 = op540 t1, t1\n"
                                 "B5:\n");
}

// What stays: a value of the loop, a phi's result, the header's own code,
// an instruction without register sources, and one writing a lane mask.
TEST(LoopInvariantMotion, LoopValuesAndTheHeaderStay) {
    struct Case {
        const char* what;
        void (*build)(LoopProgram& p);
    };
    const Case cases[] = {
        {"reads a value of the loop",
         [](LoopProgram& p) {
             SCInst* x = p.Input(p.b[1]);
             SCInst* inLoop = p.Op(p.b[3], kOther, {x, p.Op(p.b[2], kOther, {x, x})});
             p.Keep(p.Op(p.b[4], kOther, {inLoop, inLoop}));
         }},
        {"reads a phi",
         [](LoopProgram& p) {
             SCInst* x = p.Input(p.b[1]);
             SCInst* phi = p.h.Def(kPhi);
             p.b[2]->Prepend(phi);
             phi->block = p.b[2];
             phi->SetSrcOperand(0, x->GetDst(0));
             phi->SetSrcOperand(1, x->GetDst(0));
             p.Keep(p.Op(p.b[4], kOther, {p.Op(p.b[3], kOther, {phi, x})}));
         }},
        {"in the loop header",
         [](LoopProgram& p) {
             SCInst* x = p.Input(p.b[1]);
             p.Keep(p.Op(p.b[4], kOther, {p.Op(p.b[2], kOther, {x, x})}));
         }},
        {"no register source", [](LoopProgram& p) { p.Keep(p.Op(p.b[4], kOther, {p.Input(p.b[3])})); }},
        {"writes a lane mask",
         [](LoopProgram& p) {
             SCInst* x = p.Input(p.b[1]);
             SCInst* mask = p.h.Add(p.b[3], p.h.Def(kOther, OPERAND_LANE_MASK_TEMP, 8));
             mask->SetSrcOperand(0, x->GetDst(0));
             mask->SetSrcOperand(1, x->GetDst(0));
             p.Keep(p.Op(p.b[4], kOther, {mask}));
         }},
        {"required",
         [](LoopProgram& p) {
             SCInst* x = p.Input(p.b[1]);
             SCInst* kept = p.Op(p.b[3], kOther, {x, x});
             kept->flags |= SCInst::FlagRequired;
             p.Keep(p.Op(p.b[4], kOther, {kept}));
         }},
    };
    for (const Case& c : cases) {
        LoopProgram p;
        c.build(p);
        const std::string before = DumpIR(p.h.cfg());
        EXPECT_FALSE(p.Run()) << c.what;
        EXPECT_EQ(DumpIR(p.h.cfg()), before) << c.what;
    }
}

// Sources made only in the entry block: the code goes to the entry's
// successor, after the entry's own set-up.
TEST(LoopInvariantMotion, SourcesOfTheEntryBlockGoToItsSuccessor) {
    LoopProgram p;
    SCInst* x = p.Input(p.b[0]);
    SCInst* moved = p.Op(p.b[3], kOther, {x, x});
    p.Keep(p.Op(p.b[4], kOther, {moved, x}));
    EXPECT_TRUE(p.Run());
    EXPECT_EQ(moved->block, p.b[1]);
}

// Inside two loops, each instruction goes to the nearest block above it
// that defines one of its sources, whichever source that is: the outer
// loop's body for a source made there, before the outer loop for sources
// made only there.
TEST(LoopInvariantMotion, TheNearestDefiningBlockAboveTakesTheCode) {
    IRTestHarness h;
    // B0 -> B1 -> B2 (outer header) -> B3 -> B4 (inner header) -> B5 (inner
    // body) -> B4; B4 -> B6 (inner exit) -> B2; B2 -> B7 (outer exit) -> B8.
    std::vector<SCBlock*> b =
        h.Graph(9, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 4}, {4, 6}, {6, 2}, {2, 7}, {7, 8}});
    auto* outer = ir::NewInArena<WhileLoop>(ir::InstArena(h.compiler()), b[2], b[7], b[6], 1);
    outer->parent = b[0]->region;
    auto* inner = ir::NewInArena<WhileLoop>(ir::InstArena(h.compiler()), b[4], b[6], b[5], 2);
    inner->parent = outer;
    for (int i : {2, 3, 7}) b[i]->region = outer;
    for (int i : {4, 5, 6}) b[i]->region = inner;
    const auto input = [&](SCBlock* block) {
        SCInst* inst = h.Add(block, h.Def(kAdd));
        inst->SetSrcImmed(0, 1);
        inst->SetSrcImmed(1, 2);
        return inst;
    };
    const auto op = [&](SCBlock* block, SCInst* s0, SCInst* s1) {
        SCInst* inst = h.Add(block, h.Def(kOther));
        inst->SetSrcOperand(0, s0->GetDst(0));
        inst->SetSrcOperand(1, s1->GetDst(0));
        return inst;
    };
    SCInst* x = input(b[1]);
    SCInst* y = input(b[3]);
    const struct {
        SCInst* inst;
        SCBlock* target;
    } cases[] = {{op(b[5], x, y), b[3]}, {op(b[5], y, x), b[3]}, {op(b[5], x, x), b[1]}};
    for (const auto& c : cases) h.cfg().FindOrAddInstById(op(b[8], c.inst, c.inst));
    SCLoopInvariant pass(h.compiler());
    EXPECT_TRUE(pass.Run());
    for (const auto& c : cases) EXPECT_EQ(c.inst->block, c.target) << DumpInst(*c.inst);
    EXPECT_EQ(h.cfg().Verify(), "");
}

// An entry block that branches keeps the code: its first successor is one
// arm, which the other lanes never run.
TEST(LoopInvariantMotion, AnEntryThatBranchesKeepsTheCode) {
    IRTestHarness h;
    // B0 -> B1 | B2 -> B3 (loop header) -> B4 (body) -> B3; B3 -> B5 -> B6.
    std::vector<SCBlock*> b = h.Graph(7, {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {3, 4}, {4, 3}, {3, 5}, {5, 6}});
    auto* loop = ir::NewInArena<WhileLoop>(ir::InstArena(h.compiler()), b[3], b[5], b[4], 1);
    loop->parent = b[0]->region;
    for (int i : {3, 4, 5}) b[i]->region = loop;
    SCInst* x = h.Add(b[0], h.Def(kAdd));
    x->SetSrcImmed(0, 1);
    x->SetSrcImmed(1, 2);
    SCInst* inLoop = h.Add(b[4], h.Def(kOther));
    inLoop->SetSrcOperand(0, x->GetDst(0));
    inLoop->SetSrcOperand(1, x->GetDst(0));
    SCInst* keep = h.Add(b[5], h.Def(kOther));
    keep->SetSrcOperand(0, inLoop->GetDst(0));
    h.cfg().FindOrAddInstById(keep);
    SCLoopInvariant pass(h.compiler());
    EXPECT_TRUE(pass.Run());
    EXPECT_EQ(inLoop->block, b[0]);
    EXPECT_EQ(h.cfg().Verify(), "");
}

// A shader at its peak pressure below five waves: a move that lets no
// source die there would raise the peak and stays; with a dying source, or
// with aggressive hoisting (option 135), it moves.
TEST(LoopInvariantMotion, PeakPressureBelowFiveWavesKeepsTheCodeInTheLoop) {
    struct Case {
        const char* what;
        bool sourceDies;
        bool aggressive;
        bool moves;
    };
    const Case cases[] = {
        {"no source dies", false, false, false},
        {"a source dies", true, false, true},
        {"aggressive hoisting", false, true, true},
    };
    for (const Case& c : cases) {
        LoopProgram p;
        if (c.aggressive) p.h.compiler().SetOption(135);
        // 64 registers live across the loop: 4 waves.
        SCInst* wide = p.Input(p.b[1], 256);
        SCInst* x = p.Input(p.b[1]);
        SCInst* z = p.Input(p.b[1]);
        SCInst* inLoop = p.Op(p.b[3], kOther, {x, z});
        p.Keep(p.Op(p.b[4], kOther, {inLoop, wide}));
        p.Keep(p.Op(p.b[4], kOther, {z, z}));
        if (!c.sourceDies) p.Keep(p.Op(p.b[4], kOther, {x, x}));
        EXPECT_EQ(p.Run(), c.moves) << c.what;
        EXPECT_EQ(inLoop->block, c.moves ? p.b[1] : p.b[3]) << c.what;
    }
}

// A load of the group's local data share leaves a loop that cannot change
// what it reads. It stays where the loop stores to the data share, updates
// it atomically or waits at a barrier (the group's other waves write it
// between two iterations), and a load of the global data share, which
// other groups write at any time, stays in every loop.
TEST(LoopInvariantMotion, DataShareLoadsLeaveOnlyLoopsThatCannotChangeThem) {
    constexpr uint32_t kLoad = 113, kStore = 135, kAtomic = 83, kBarrier = 344;
    struct Case {
        const char* what;
        uint32_t alsoInLoop; // 0: nothing
        bool global;
        bool leaves;
    };
    const Case cases[] = {
        {"nothing else in the loop", 0, false, true},        {"a data-share store", kStore, false, false},
        {"a data-share atomic", kAtomic, false, false},      {"a barrier", kBarrier, false, false},
        {"a load of the global data share", 0, true, false},
    };
    for (const Case& c : cases) {
        LoopProgram p;
        p.h.compiler().SetCurrentStage(kStageHull);
        SCInst* address = p.Input(p.b[1]);
        auto* load = static_cast<SCInstDataShare*>(p.h.Add(p.b[3], p.h.Def(kLoad)));
        load->SetSrcOperand(0, address->GetDst(0));
        load->gds = c.global ? 1 : 0;
        if (c.alsoInLoop != 0) {
            SCInst* other = p.Keep(p.h.Add(p.b[3], SCInst::Create(p.h.compiler(), c.alsoInLoop)));
            if (c.alsoInLoop != kBarrier) {
                other->SetSrcOperand(0, address->GetDst(0));
                other->SetSrcOperand(1, address->GetDst(0));
            }
        }
        p.Keep(p.Op(p.b[4], kOther, {load, load}));
        EXPECT_EQ(p.Run(), c.leaves) << c.what;
        EXPECT_EQ(load->block, c.leaves ? p.b[1] : p.b[3]) << c.what << "\n" << DumpIR(p.h.cfg());
    }
}

} // namespace
