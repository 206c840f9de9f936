#include "FrontEndHarness.h"

#include "frontend/IROpcodes.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

std::string PixelShader(const std::string& body) { return "il_ps_2_0\n" + body + "endmain\nend\n"; }

// The graph before and after one pass over a program; the graph is whole
// after it and, where asked, in normal form.
struct PassCase {
    const char* name;
    const char* body;
    const char* before;
    const char* after;
};

void ExpectWhole(FrontEndHarness& h, bool normalised, const char* name) {
    const char* fault = "";
    EXPECT_TRUE(h.cfg()->Verify(normalised, &fault)) << name << ": " << fault;
}

TEST(GraphCleanup, SimplifyStructureRemovesConstructsThatDoNothing) {
    const PassCase cases[] = {
        {"empty if", "if_logicalnz r0\nendif\n",
         "ENTRY(LoadConst) SIMPLE IF_HEADER(Cmp1D) SIMPLE IF_FOOTER SIMPLE EXIT(ExportFloat)",
         "ENTRY(LoadConst) EXIT(ExportFloat)"},
        {"empty if-else between moves", "mov r1, r2\nif_logicalnz r0\nelse\nendif\nmov r3, r1\n",
         "ENTRY(LoadConst) SIMPLE(MovFloat) IF_HEADER(Cmp1D) SIMPLE SIMPLE IF_FOOTER SIMPLE(MovFloat) "
         "EXIT(ExportFloat)",
         "ENTRY(LoadConst) SIMPLE(MovFloat,MovFloat) EXIT(ExportFloat)"},
        {"loop of a break", "whileloop\nbreak\nendloop\n",
         "ENTRY(LoadConst) SIMPLE LOOP_HEADER SIMPLE BREAK SIMPLE LOOP_FOOTER POST_LOOP_FOOTER SIMPLE "
         "EXIT(ExportFloat)",
         "ENTRY(LoadConst) EXIT(ExportFloat)"},
        {"nested empty ifs", "if_logicalnz r0\nif_logicalz r1\nendif\nendif\n",
         "ENTRY(LoadConst) SIMPLE IF_HEADER(Cmp1D) SIMPLE IF_HEADER(Cmp1D) SIMPLE IF_FOOTER SIMPLE IF_FOOTER SIMPLE "
         "EXIT(ExportFloat)",
         "ENTRY(LoadConst) EXIT(ExportFloat)"},
    };
    for (const PassCase& c : cases) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(PixelShader(c.body)), 0) << c.name;
        EXPECT_EQ(h.Describe(), c.before) << c.name;
        ASSERT_EQ(h.compiler()->RunGuarded([&] { h.cfg()->SimplifyStructure(); }), 0) << c.name;
        EXPECT_EQ(h.Describe(), c.after) << c.name;
        ExpectWhole(h, true, c.name);
    }
}

TEST(GraphCleanup, SimplifyStructureKeepsConstructsThatWork) {
    const char* bodies[] = {
        "if_logicalnz r0\nmov r1, r2\nendif\n",
        "if_logicalnz r0\nelse\nmov r1, r2\nendif\n",
        "whileloop\nif_logicalnz r0\nbreak\nendif\nmov r1, r2\nendloop\n",
        "whileloop\nmov r1, r2\nbreak\nendloop\n",
    };
    for (const char* body : bodies) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(PixelShader(body)), 0) << body;
        const std::string before = h.Describe();
        ASSERT_EQ(h.compiler()->RunGuarded([&] { h.cfg()->SimplifyStructure(); }), 0) << body;
        EXPECT_EQ(h.Describe(), before) << body;
        ExpectWhole(h, true, body);
    }
}

// An empty loop that may iterate goes, except in a compute stage.
TEST(GraphCleanup, EmptyLoopsGoOutsideComputeStages) {
    const char* loop = "whileloop\nif_logicalnz r0\nbreak\nendif\nendloop\n";
    struct Case {
        const char* header;
        bool kept;
    };
    for (const Case& c : {Case{"il_cs_2_0\ndcl_num_thread_per_group 64\n", true}, Case{"il_ps_2_0\n", false}}) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(std::string(c.header) + loop + "endmain\nend\n"), 0) << c.header;
        const std::string before = h.Describe();
        ASSERT_NE(before.find("LOOP_HEADER"), std::string::npos) << c.header;
        ASSERT_EQ(h.compiler()->RunGuarded([&] { h.cfg()->SimplifyStructure(); }), 0);
        EXPECT_EQ(h.Describe().find("LOOP_HEADER") != std::string::npos, c.kept) << c.header;
        ExpectWhole(h, true, c.header);
    }
}

// An empty loop no way leaves, once values are linked: what follows it was
// numbered with nothing coming out of it, so it goes only where every value
// read behind it still lies above its reader once its way in leads on.
TEST(GraphCleanup, AnEndlessLoopGoesOnlyWhereItsValuesStayInPlace) {
    struct Case {
        const char* name;
        const char* body;
        bool kept;
    };
    const Case cases[] = {
        // The colour is the then arm's sum: with the loop gone the else arm
        // would reach the read without it.
        {"the other arm's value read behind the if",
         "if_logicalnz v0.x\nadd r1, v0, v0\nelse\nwhileloop\nendloop\nendif\nmov o0, r1\n", true},
        // Left only by a break behind a loop no way leaves: left never.
        {"the other arm's value behind a loop whose break follows an endless one",
         "if_logicalnz v0.x\nadd r1, v0, v0\nelse\nwhileloop\nwhileloop\nendloop\nbreak_logicalz v0.z\nendloop\n"
         "endif\nmov o0, r1\n",
         true},
        {"a value from before the if read behind it", "if_logicalnz v0.x\nwhileloop\nendloop\nendif\nmov o0, v0\n",
         false},
        {"an endless loop of a continue alone", "if_logicalz v0.w\nwhileloop\ncontinue\nendloop\nendif\nmov o0, v0\n",
         false},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(PixelShader("dcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n" +
                                           std::string(c.body))),
                  0)
            << c.name;
        ASSERT_EQ(h.RunLivenessAndValueForm(), 0) << c.name;
        ASSERT_NE(h.Describe().find("LOOP_HEADER"), std::string::npos) << c.name;
        ASSERT_EQ(h.compiler()->RunGuarded([&] { h.cfg()->SimplifyStructure(); }), 0) << c.name;
        EXPECT_EQ(h.Describe().find("LOOP_HEADER") != std::string::npos, c.kept) << c.name << ": " << h.Describe();
        const char* fault = "";
        EXPECT_TRUE(h.cfg()->VerifyValueForm(&fault)) << c.name << ": " << fault;
    }
}

TEST(GraphCleanup, EmptyThenArmSwapsWithTheElseArmUnderOption71) {
    for (bool option : {false, true}) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(PixelShader("if_logicalnz r0\nelse\nmov r1, r2\nendif\n")), 0);
        if (option) h.compiler()->SetOption(71);
        Block* header = nullptr;
        for (Block* b = h.cfg()->FirstBlock(); b; b = h.cfg()->NextBlock(b))
            if (b->IsIfHeader()) header = b;
        ASSERT_NE(header, nullptr);
        Block* oldThen = header->ThenBlock();
        Block* oldElse = header->ElseBlock();
        const int32_t kind = header->Condition()->ConditionKind();
        ASSERT_EQ(h.compiler()->RunGuarded([&] { h.cfg()->SimplifyStructure(); }), 0);
        if (!option) {
            EXPECT_EQ(header->ThenBlock(), oldThen);
            continue;
        }
        EXPECT_EQ(header->ThenBlock(), oldElse);
        EXPECT_EQ(header->ElseBlock(), oldThen);
        EXPECT_NE(header->Condition()->ConditionKind(), kind);
        // The arms keep list order: the new then arm first.
        EXPECT_EQ(h.Describe(), "ENTRY(LoadConst) SIMPLE IF_HEADER(Cmp1D) SIMPLE(MovFloat) SIMPLE IF_FOOTER SIMPLE "
                                "EXIT(ExportFloat)");
        ExpectWhole(h, true, "swap");
    }
}

TEST(GraphCleanup, SwapArmsInvertsEveryConditionKind) {
    const int32_t inverted[19] = {1, 0, 5, 4, 3, 2, 7, 6, 9, 8, 13, 12, 11, 10, 17, 16, 15, 14, 0};
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage(PixelShader("if_logicalnz r0\nmov r1, r2\nelse\nmov r1, r3\nendif\n")), 0);
    Block* header = nullptr;
    for (Block* b = h.cfg()->FirstBlock(); b; b = h.cfg()->NextBlock(b))
        if (b->IsIfHeader()) header = b;
    ASSERT_NE(header, nullptr);
    for (int32_t kind = 0; kind < 18; ++kind) {
        header->Condition()->KindData(0) = static_cast<uint32_t>(kind);
        header->SwapArms();
        EXPECT_EQ(header->Condition()->ConditionKind(), inverted[kind]) << kind;
    }
    ExpectWhole(h, true, "swaps");
}

// A footer followed straight by the next construct's header gets a plain
// block between them, which also serves the header.
TEST(GraphCleanup, NormalizeRestoresPlainBlocksBetweenConstructs) {
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage(PixelShader("if_logicalnz r0\nmov r1, r3\nendif\nif_logicalz r1\nmov r2, r3\nendif\n")), 0);
    const std::string normal = h.Describe();
    ASSERT_EQ(normal, "ENTRY(LoadConst) SIMPLE IF_HEADER(Cmp1D) SIMPLE(MovFloat) IF_FOOTER SIMPLE IF_HEADER(Cmp1D) "
                      "SIMPLE(MovFloat) IF_FOOTER SIMPLE EXIT(ExportFloat)");
    Block* footer = nullptr;
    for (Block* b = h.cfg()->FirstBlock(); b && !footer; b = h.cfg()->NextBlock(b))
        if (b->IsIfFooter()) footer = b;
    ASSERT_NE(footer, nullptr);
    Block* between = h.cfg()->NextBlock(footer);
    between->MergeInto(footer, h.cfg()->NextBlock(between));
    between->RemoveFromCFG();
    ExpectWhole(h, false, "cut");
    const char* fault = "";
    EXPECT_FALSE(h.cfg()->Verify(true, &fault));

    ASSERT_EQ(h.compiler()->RunGuarded([&] { h.cfg()->NormalizeStructuredBlocks(); }), 0);
    EXPECT_EQ(h.Describe(), normal);
    ExpectWhole(h, true, "normalised");
    // Normal already: nothing changes.
    ASSERT_EQ(h.compiler()->RunGuarded([&] { h.cfg()->NormalizeStructuredBlocks(); }), 0);
    EXPECT_EQ(h.Describe(), normal);
}

TEST(GraphCleanup, MergeSimpleBlocksJoinsOnlyAPlainChain) {
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage(PixelShader("mov r1, r2\nif_logicalnz r0\nmov r1, r3\nendif\nmov r3, r1\n")), 0);
    Block* first = h.cfg()->NextBlock(h.cfg()->EntryBlock());
    Block* header = h.cfg()->NextBlock(first);
    Block* thenArm = h.cfg()->NextBlock(header);
    EXPECT_FALSE(h.cfg()->MergeSimpleBlocks(first, header)); // a header is no plain block
    EXPECT_FALSE(h.cfg()->MergeSimpleBlocks(header, thenArm));
    // A plain block split off the first one merges back.
    Block* split = h.cfg()->NewBlockAfter(first);
    first->InsertBetween(header, split);
    IRInst* move = first->FirstInstruction();
    move->Unlink();
    split->Append(move);
    h.cfg()->SetInlineEndBlock(split);
    EXPECT_FALSE(h.cfg()->MergeSimpleBlocks(first, split)); // the inlined function's end stays
    h.cfg()->SetInlineEndBlock(nullptr);
    EXPECT_TRUE(h.cfg()->MergeSimpleBlocks(first, split));
    EXPECT_TRUE(split->IsRemoved());
    EXPECT_EQ(first->FirstInstruction(), move);
    EXPECT_EQ(move->GetBlock(), first);
    ExpectWhole(h, true, "merged");
}

TEST(GraphCleanup, RemoveUnreachableBlocksFollowsChainsButKeepsFooters) {
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage(PixelShader("whileloop\nif_logicalnz r0\nbreak\nendif\nmov r1, r2\nendloop\n")), 0);
    ASSERT_EQ(h.Describe(), "ENTRY(LoadConst) SIMPLE LOOP_HEADER SIMPLE IF_HEADER(Cmp1D) SIMPLE BREAK SIMPLE IF_FOOTER "
                            "SIMPLE(MovFloat) LOOP_FOOTER POST_LOOP_FOOTER SIMPLE EXIT(ExportFloat)");
    // The plain block after the break has no way in.
    bool removed = false;
    ASSERT_EQ(h.compiler()->RunGuarded([&] { removed = h.cfg()->RemoveUnreachableBlocks(); }), 0);
    EXPECT_TRUE(removed);
    EXPECT_EQ(h.cfg()->UnreachableRemoved(), 1);
    EXPECT_EQ(h.Describe(), "ENTRY(LoadConst) SIMPLE LOOP_HEADER SIMPLE IF_HEADER(Cmp1D) SIMPLE BREAK IF_FOOTER "
                            "SIMPLE(MovFloat) LOOP_FOOTER POST_LOOP_FOOTER SIMPLE EXIT(ExportFloat)");
    ExpectWhole(h, false, "after the break");

    // Cut off from its entry and back edge, the loop goes block after
    // block; construct footers stay as anchors.
    Block* header = nullptr;
    for (Block* b = h.cfg()->FirstBlock(); b; b = h.cfg()->NextBlock(b))
        if (b->IsLoopHeader()) header = b;
    ASSERT_NE(header, nullptr);
    Block* in = header->Predecessor(0);
    in->RemoveSuccessor(header);
    in->AddSuccessor(h.cfg()->ExitBlock());
    header->Footer()->RemoveSuccessor(header);
    // Footers whose constructs are gone are no graph a finished phase may
    // leave: a compile that checks its graphs (debug builds, the tests'
    // client) stops there, as a second graph cut off the same way shows.
    {
        FrontEndHarness checked;
        ASSERT_EQ(checked.BuildStage(PixelShader("whileloop\nif_logicalnz r0\nbreak\nendif\nmov r1, r2\nendloop\n")),
                  0);
        Block* loop = nullptr;
        for (Block* b = checked.cfg()->FirstBlock(); b; b = checked.cfg()->NextBlock(b))
            if (b->IsLoopHeader()) loop = b;
        ASSERT_NE(loop, nullptr);
        Block* way = loop->Predecessor(0);
        way->RemoveSuccessor(loop);
        way->AddSuccessor(checked.cfg()->ExitBlock());
        loop->Footer()->RemoveSuccessor(loop);
        checked.compiler()->SetGraphChecks(true);
        EXPECT_NE(checked.compiler()->RunGuarded([&] { checked.cfg()->RemoveUnreachableBlocks(); }), 0);
        EXPECT_TRUE(loop->IsRemoved());
    }
    h.compiler()->SetGraphChecks(false);
    ASSERT_EQ(h.compiler()->RunGuarded([&] { removed = h.cfg()->RemoveUnreachableBlocks(); }), 0);
    EXPECT_TRUE(removed);
    EXPECT_EQ(h.Describe(), "ENTRY(LoadConst) SIMPLE IF_FOOTER SIMPLE(MovFloat) LOOP_FOOTER POST_LOOP_FOOTER SIMPLE "
                            "EXIT(ExportFloat)");
    EXPECT_TRUE(header->IsRemoved());
    ASSERT_EQ(h.compiler()->RunGuarded([&] { removed = h.cfg()->RemoveUnreachableBlocks(); }), 0);
    EXPECT_FALSE(removed);
}

// Under option 64 a loop whose body's straight path reaches a break runs
// once: its body takes the loop's place; loops that can iterate stay.
TEST(LoopUnwrapping, SingleIterationLoopsBecomeTheirBody) {
    struct Case {
        const char* name;
        const char* body;
        const char* after;
        int32_t unwrapped;
    };
    const Case cases[] = {
        {"body then break", "mov r3, r4\nwhileloop\nmov r1, r2\nbreak\nendloop\nmov r5, r1\n",
         "ENTRY(LoadConst) SIMPLE(MovFloat,MovFloat,MovFloat) EXIT(ExportFloat)", 1},
        {"if on the way", "whileloop\nif_logicalnz r0\nmov r1, r2\nendif\nbreak\nendloop\n",
         "ENTRY(LoadConst) SIMPLE IF_HEADER(Cmp1D) SIMPLE(MovFloat) IF_FOOTER SIMPLE EXIT(ExportFloat)", 1},
        {"nested loops", "whileloop\nwhileloop\nmov r1, r2\nbreak\nendloop\nbreak\nendloop\n",
         "ENTRY(LoadConst) SIMPLE(MovFloat) EXIT(ExportFloat)", 2},
        {"break inside an if", "whileloop\nif_logicalnz r0\nbreak\nendif\nmov r1, r2\nendloop\n", nullptr, 0},
        {"no break before the footer", "whileloop\nmov r1, r2\nif_logicalnz r0\nbreak\nendif\nendloop\n", nullptr, 0},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(PixelShader(c.body)), 0) << c.name;
        const std::string before = h.Describe();
        bool any = true;
        ASSERT_EQ(h.compiler()->RunGuarded([&] { any = h.cfg()->UnwrapSingleIterationLoops(); }), 0) << c.name;
        EXPECT_FALSE(any) << c.name; // not without the option
        EXPECT_EQ(h.Describe(), before) << c.name;
        h.compiler()->SetOption(64);
        ASSERT_EQ(h.compiler()->RunGuarded([&] { any = h.cfg()->UnwrapSingleIterationLoops(); }), 0) << c.name;
        EXPECT_EQ(any, c.unwrapped > 0) << c.name;
        EXPECT_EQ(h.cfg()->LoopsUnwrapped(), c.unwrapped) << c.name;
        EXPECT_EQ(h.Describe(), c.after ? c.after : before) << c.name;
        ExpectWhole(h, true, c.name);
        for (Block* b = h.cfg()->FirstBlock(); b; b = h.cfg()->NextBlock(b)) {
            if (c.unwrapped == 1 && !b->IsLoopHeader()) {
                EXPECT_EQ(b->LoopDepth(), 0) << c.name;
            }
        }
    }
}

} // namespace

namespace {

// Every call runs under a test of the active-call counter: the counter
// grows in the then arm in front of the call and shrinks behind it.
TEST(CallGuards, EveryCallIsWrappedInTheDepthTest) {
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage("il_ps_2_0\nmov r1, r2\nendmain\nend\n"), 0);
    CFG* cfg = h.cfg();
    Block* subroutine = nullptr;
    Block* calls[2] = {};
    ASSERT_EQ(h.compiler()->RunGuarded([&] {
        subroutine = Block::CreateSubrEntry(cfg, h.compiler(), 7);
        Block* body = cfg->NextBlock(cfg->EntryBlock());
        Block* exit = cfg->ExitBlock();
        // body -> call -> between -> call -> exit
        Block* between = Block::Create(Block::Kind::kSimple, cfg, h.compiler());
        for (Block*& call : calls) call = Block::CreateCall(cfg, h.compiler(), subroutine, 7);
        body->RemoveSuccessor(exit);
        cfg->InsertBlockAfter(body, calls[0]);
        cfg->InsertBlockAfter(calls[0], between);
        cfg->InsertBlockAfter(between, calls[1]);
        body->AddSuccessor(calls[0]);
        calls[0]->AddSuccessor(between);
        between->AddSuccessor(calls[1]);
        calls[1]->AddSuccessor(exit);
        cfg->GuardCalls();
    }),
              0);
    const char* guarded = "SIMPLE(SetGTInt) IF_HEADER(Cmp1D) SIMPLE(AddInt) CALL_BLOCK SIMPLE(AddInt) SIMPLE IF_FOOTER";
    EXPECT_EQ(h.Describe(),
              std::string("ENTRY(LoadConst,LoadConst,LoadConst,LoadConst,LoadConst,MovFloat) SIMPLE(MovFloat) ") +
                  guarded + " SIMPLE " + guarded + " EXIT(ExportFloat)");
    ExpectWhole(h, false, "guarded");
    for (Block* call : calls) {
        ASSERT_EQ(call->PredecessorCount(), 1u);
        ASSERT_EQ(call->SuccessorCount(), 1u);
        Block* thenArm = call->Predecessor(0);
        Block* header = thenArm->Predecessor(0);
        ASSERT_TRUE(header->IsIfHeader());
        EXPECT_EQ(header->ThenBlock(), thenArm);
        EXPECT_EQ(header->Condition()->ConditionKind(), 7);
        EXPECT_EQ(call->Successor(0)->Successor(0), header->Footer());
        EXPECT_EQ(header->ElseBlock()->Successor(0), header->Footer());
        // The test reads the counter the arms step.
        IRInst* compare = header->Predecessor(0)->FirstInstruction();
        IRInst* increment = thenArm->FirstInstruction();
        IRInst* decrement = call->Successor(0)->FirstInstruction();
        EXPECT_EQ(compare->GetSrcValue(1), increment->GetDstValue());
        EXPECT_EQ(decrement->GetDstValue(), increment->GetDstValue());
        uint32_t value = 0;
        EXPECT_TRUE(compare->ReadsConstant(1, 0x44444477u, &value));
        EXPECT_EQ(value, 32u);
        EXPECT_TRUE(increment->ReadsConstant(2, 0x44444477u, &value));
        EXPECT_EQ(value, 1u);
        EXPECT_TRUE(decrement->ReadsConstant(2, 0x44444477u, &value));
        EXPECT_EQ(value, 0xFFFFFFFFu);
    }
}

TEST(CallGuards, AStageWithoutCallsIsLeftAlone) {
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage("il_ps_2_0\nif_logicalnz r0\nmov r1, r2\nendif\nendmain\nend\n"), 0);
    const std::string before = h.Describe();
    ASSERT_EQ(h.compiler()->RunGuarded([&] { h.cfg()->GuardCalls(); }), 0);
    EXPECT_EQ(h.Describe(), before);
}

} // namespace

namespace {

// What value numbering decided: the blocks it reached, and an if whose
// condition it knows.
void MarkReached(CFG* cfg, std::initializer_list<int> unreached) {
    int index = 0;
    for (Block* b = cfg->FirstBlock(); b; b = cfg->NextBlock(b), ++index) {
        bool reached = true;
        for (int u : unreached) reached &= u != index;
        b->SetReached(reached);
    }
}

TEST(DeadConstructs, DecidedIfLeavesItsTakenArm) {
    FrontEndHarness h;
    ASSERT_EQ(
        h.BuildStage("il_ps_2_0\nif_logicalnz r0\nmov r1, r2\nelse\nmov r3, r4\nendif\nmov r5, r1\nendmain\nend\n"), 0);
    ASSERT_EQ(h.Describe(), "ENTRY(LoadConst) SIMPLE IF_HEADER(Cmp1D) SIMPLE(MovFloat) SIMPLE(MovFloat) IF_FOOTER "
                            "SIMPLE(MovFloat) EXIT(ExportFloat)");
    Block* header = h.cfg()->NextBlock(h.cfg()->NextBlock(h.cfg()->EntryBlock()));
    header->SetKnownBranch(1);
    MarkReached(h.cfg(), {4}); // the else arm
    bool removed = false;
    ASSERT_EQ(h.compiler()->RunGuarded([&] { removed = h.cfg()->RemoveDeadConstructs(); }), 0);
    EXPECT_TRUE(removed);
    EXPECT_EQ(h.Describe(), "ENTRY(LoadConst) SIMPLE SIMPLE(MovFloat) SIMPLE(MovFloat) EXIT(ExportFloat)");
    ExpectWhole(h, false, "decided");
    ASSERT_EQ(h.compiler()->RunGuarded([&] { h.cfg()->NormalizeStructuredBlocks(); }), 0);
    EXPECT_EQ(h.Describe(), "ENTRY(LoadConst) SIMPLE(MovFloat,MovFloat) EXIT(ExportFloat)");
    // Everything reached and nothing decided: nothing goes.
    MarkReached(h.cfg(), {});
    ASSERT_EQ(h.compiler()->RunGuarded([&] { removed = h.cfg()->RemoveDeadConstructs(); }), 0);
    EXPECT_FALSE(removed);
}

TEST(DeadConstructs, LoopsCountTheBreaksLeftAndFootersStay) {
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage("il_ps_2_0\nwhileloop\nif_logicalnz r0\nbreak\nendif\nmov r1, r2\nendloop\nendmain\nend\n"),
              0);
    ASSERT_EQ(h.Describe(), "ENTRY(LoadConst) SIMPLE LOOP_HEADER SIMPLE IF_HEADER(Cmp1D) SIMPLE BREAK SIMPLE IF_FOOTER "
                            "SIMPLE(MovFloat) LOOP_FOOTER POST_LOOP_FOOTER SIMPLE EXIT(ExportFloat)");
    Block* loop = h.cfg()->NextBlock(h.cfg()->NextBlock(h.cfg()->EntryBlock()));
    MarkReached(h.cfg(), {7}); // the block after the break
    bool removed = false;
    ASSERT_EQ(h.compiler()->RunGuarded([&] { removed = h.cfg()->RemoveDeadConstructs(); }), 0);
    EXPECT_TRUE(removed);
    EXPECT_EQ(loop->BreakCount(), 1);
    EXPECT_EQ(h.Describe(), "ENTRY(LoadConst) SIMPLE LOOP_HEADER SIMPLE IF_HEADER(Cmp1D) SIMPLE BREAK IF_FOOTER "
                            "SIMPLE(MovFloat) LOOP_FOOTER POST_LOOP_FOOTER SIMPLE EXIT(ExportFloat)");
    ExpectWhole(h, false, "loop");
    // A loop footer nothing reaches stays while its header is reached.
    MarkReached(h.cfg(), {9});
    ASSERT_EQ(h.compiler()->RunGuarded([&] { removed = h.cfg()->RemoveDeadConstructs(); }), 0);
    EXPECT_TRUE(loop->Footer()->GetKind() == Block::Kind::kLoopFooter && !loop->Footer()->IsRemoved());
    ExpectWhole(h, false, "footer");
}

// A break a literal always takes leaves the code after it unreached; when
// that code is the way into the join of an if still undecided (the skipped
// continue's), the join's phis lose that way's source as every other join
// does. The phi kept both sources and the value form check failed on it.
TEST(DeadConstructs, AJoinBehindATakenBreakLosesThatWaysPhiSource) {
    for (const char* taken : {"break_logicalnz r6.y\n", "if_logicalnz r6.x\nbreak\nendif\n"}) {
        FrontEndHarness h;
        // The pixel stage's options: continues are restructured into the
        // if that skips the rest of the loop body.
        h.compiler()->SetCurrentStage(1);
        h.compiler()->BuildStageOptions(nullptr);
        ASSERT_TRUE(h.compiler()->TestOption(73));
        ASSERT_EQ(h.BuildStage(PixelShader("dcl_literal l0, 0x3F800000, 0x00000000, 0x3F000000, 0x40000000\n"
                                           "dcl_output_generic o0\nmov r6, l0.x\nwhileloop\n"
                                           "continue_logicalnz r9.x\nmul r5.x___, r9, r4\n" +
                                           std::string(taken) + "endloop\nmov o0, r5\n")),
                  0)
            << taken;
        CFG* cfg = h.cfg();
        bool linked = false;
        ASSERT_EQ(h.compiler()->RunGuarded([&] {
            cfg->ComputeLiveness();
            linked = cfg->RunSSAPipeline();
        }),
                  0)
            << taken;
        ASSERT_TRUE(linked) << taken;
        EXPECT_GT(cfg->BranchesDecided(), 0) << taken;
        const char* fault = "";
        EXPECT_TRUE(cfg->VerifyValueForm(&fault)) << taken << ": " << fault;
        for (Block* block = cfg->FirstBlock(); block; block = cfg->NextBlock(block))
            for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
                 inst = static_cast<IRInst*>(inst->next))
                if (inst->Opcode() == IrPhi) {
                    EXPECT_EQ(static_cast<uint32_t>(inst->OperandCount()), block->PredecessorCount()) << taken;
                }
    }
}

} // namespace

namespace {

TEST(FunctionSizes, EveryBlockCountsWithItsMarkers) {
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage("il_ps_2_0\nmov r1, r2\nif_logicalnz r0\nmov r3, r1\nendif\nendmain\nend\n"), 0);
    // ENTRY(LoadConst) SIMPLE(MovFloat) IF_HEADER(Cmp1D) SIMPLE(MovFloat) IF_FOOTER SIMPLE EXIT(ExportFloat):
    // seven blocks of two markers each and five instructions.
    h.cfg()->CountFunctionInsts();
    EXPECT_EQ(h.cfg()->EntryBlock()->FunctionInstCount(), 7 * 2 + 5);
}

// The value form counts each block once, after its phis are made: the
// entries the graph had before it (nothing there is unreachable) and the
// phi of r1 at the if's join.
TEST(FunctionSizes, TheValueFormCountsThePhisItMakes) {
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage("il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                           "add r1, v0, v0\nif_logicalnz v0.x\nadd r1, r1, v0\nendif\nmov o0, r1\nendmain\nend\n"),
              0);
    int32_t entries = 0;
    for (Block* block = h.cfg()->FirstBlock(); block; block = h.cfg()->NextBlock(block))
        entries += static_cast<int32_t>(block->InstructionCount()) + 2;
    ASSERT_EQ(h.RunLivenessAndValueForm(), 0);
    // Reads of v0 made entry definitions after the count; the phi of r1
    // stays (none went as a copy of one value).
    EXPECT_EQ(h.cfg()->PhisRemoved(), 0);
    int32_t phis = 0;
    for (Block* block = h.cfg()->FirstBlock(); block; block = h.cfg()->NextBlock(block))
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next))
            phis += inst->Opcode() == IrPhi ? 1 : 0;
    EXPECT_EQ(phis, 1);
    EXPECT_EQ(h.cfg()->EntryBlock()->FunctionInstCount(), entries + phis);
}

} // namespace

namespace {

// The exit behind a loop without a way out is reached by nothing, yet it is
// one of the loop's two footers: while the loop stays, so does that footer,
// through the value form and the removal of the arms a literal decides (a
// header naming a removed footer ended a debug compile with an internal
// error).
TEST(GraphCleanup, ALoopWithoutAWayOutKeepsItsFooters) {
    for (const char* after : {"if_logicalnz l0.x\nmov r0, l0\nendif\n", "mov r1, l0\n"}) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(PixelShader("dcl_output_generic o0\n"
                                           "dcl_literal l0, 0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000\n"
                                           "mov r0, l0\nwhileloop\nadd r0, r0, l0\nendloop\n" +
                                           std::string(after) + "mov o0, r0\n")),
                  0)
            << after;
        CFG* cfg = h.cfg();
        ASSERT_EQ(h.compiler()->RunGuarded([&] {
            cfg->RunSSAPipeline();
            cfg->DecideConstantBranches();
        }),
                  0)
            << after;
        const char* fault = "";
        EXPECT_TRUE(cfg->Verify(false, &fault)) << after << ": " << fault;
        for (Block* block = cfg->FirstBlock(); block; block = cfg->NextBlock(block))
            if (block->IsLoopHeader()) EXPECT_FALSE(block->PostLoopFooter()->IsRemoved()) << after;
    }
}

} // namespace
