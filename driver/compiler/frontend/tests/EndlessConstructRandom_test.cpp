#include "FrontEndHarness.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace sc;

namespace {

// Nests of ifs and loops, some of which nothing leaves, around values set
// in one arm and read after one or more joins: the clean-up drops such a
// loop only where each read keeps its definition above it, and it decides
// one loop from what the ones before it left, so a wrong "stays in place"
// shows as a value form the graph no longer holds.
struct NestWriter {
    std::mt19937 random;
    std::string text;
    int loops = 0;

    int Pick(int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); }
    std::string Reg() { return "r" + std::to_string(1 + Pick(4)); }

    // A pixel shader of 3 to 3 + `spread` - 1 random statements between a
    // read of its input and a write of its output; `text` keeps its body.
    std::string Program(int spread) {
        text = "dcl_input_generic_interp(linear) v0\ndcl_output_generic o0\nmov r1, v0\n";
        Statements(0, 3 + Pick(spread));
        text += "mov o0, " + Reg() + "\n";
        return "il_ps_2_0\n" + text + "endmain\nend\n";
    }

    void Statements(int depth, int count) {
        for (int i = 0; i < count; ++i) Statement(depth);
    }

    void Statement(int depth) {
        const int kind = depth > 3 ? Pick(3) : Pick(9);
        switch (kind) {
        case 0: text += "add " + Reg() + ", v0, v0\n"; break;
        case 1: text += "mov " + Reg() + ", " + Reg() + "\n"; break;
        case 2:
            if (loops > 0 && Pick(3) == 0)
                text += Pick(2) ? "break_logicalz v0.z\n" : "continue_logicalnz v0.y\n";
            else
                text += "mul " + Reg() + ", " + Reg() + ", v0\n";
            break;
        case 3:
        case 4:
            text += "if_logicalnz v0." + std::string(1, "xyzw"[Pick(4)]) + "\n";
            Statements(depth + 1, Pick(3));
            if (Pick(2)) {
                text += "else\n";
                Statements(depth + 1, Pick(3));
            }
            text += "endif\n";
            break;
        case 5:
        case 6: {
            // Empty, nothing leaves these; the last is left only by a break
            // behind one that nothing leaves.
            static const char* const kEndless[] = {"whileloop\nendloop\n", "whileloop\ncontinue\nendloop\n",
                                                   "whileloop\nwhileloop\nendloop\nbreak_logicalz v0.z\nendloop\n"};
            text += kEndless[Pick(3)];
            break;
        }
        case 7:
            text += "whileloop\n";
            ++loops;
            Statements(depth + 1, Pick(3));
            text += "break_logicalnz v0.w\n";
            --loops;
            text += "endloop\n";
            break;
        default: text += "mov o0, " + Reg() + "\n"; break;
        }
    }
};

TEST(EndlessConstructs, RandomNestsKeepTheirValueFormThroughTheCleanUp) {
    int dropped = 0;
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        NestWriter writer{std::mt19937(seed)};
        const std::string program = writer.Program(6);
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(program), 0) << writer.text;
        ASSERT_EQ(h.RunLivenessAndValueForm(), 0) << writer.text;
        const std::string before = h.Describe();
        ASSERT_EQ(h.compiler()->RunGuarded([&] { h.cfg()->SimplifyStructure(); }), 0) << writer.text;
        const char* fault = "";
        EXPECT_TRUE(h.cfg()->VerifyValueForm(&fault)) << "seed " << seed << ": " << fault << "\n" << writer.text;
        if (h.Describe() != before) ++dropped;
    }
    // The nests are meant to reach the drop, not only the loops that stay.
    EXPECT_GT(dropped, 0);
}

// What one clean-up of a random nest leaves, and the first way its kept
// tree answered otherwise than one built anew after a change (empty when
// none). With `anew` every change has the tree forgotten, as the clean-up
// did before it followed its changes.
struct CleanUpRun {
    std::string left;
    std::string fault;
    int changes = 0;
};

CleanUpRun CleanUp(const std::string& program, bool swapArms, bool anew) {
    struct Watch {
        bool anew;
        CleanUpRun run;
    } watch{anew, {}};
    FrontEndHarness h;
    EXPECT_EQ(h.BuildStage(program), 0) << program;
    EXPECT_EQ(h.RunLivenessAndValueForm(), 0) << program;
    if (swapArms) h.compiler()->SetOption(71);
    h.cfg()->SetCleanUpStepHook(
        [](CFG* cfg, void* data) {
            auto* w = static_cast<Watch*>(data);
            ++w->run.changes;
            const char* fault = nullptr;
            if (!w->anew && w->run.fault.empty() && !cfg->KeptTreeMatchesFresh(&fault))
                w->run.fault = "after change " + std::to_string(w->run.changes) + ": " + fault;
            return !w->anew;
        },
        &watch);
    EXPECT_EQ(h.compiler()->RunGuarded([&] { h.cfg()->SimplifyStructure(); }), 0) << program;
    watch.run.left = h.Describe();
    return watch.run;
}

} // namespace

// The clean-up follows each of its changes in the tree it keeps: after
// every change that tree answers as one built over the changed graph
// would (dominators, children, frontiers, every dominance and nearest
// common dominator, each block's readers), and every construct is kept or
// dropped as by a clean-up that builds its tree anew after each change.
// Random nests, some with the arms' swap.
TEST(EndlessConstructs, AKeptTreeFollowsEachChangeAsATreeBuiltAnew) {
    int changes = 0;
    for (uint32_t seed = 1; seed <= 1500; ++seed) {
        NestWriter writer{std::mt19937(seed)};
        const std::string program = writer.Program(10);
        const bool swapArms = seed % 3 == 0;
        const CleanUpRun followed = CleanUp(program, swapArms, false);
        const CleanUpRun rebuilt = CleanUp(program, swapArms, true);
        EXPECT_EQ(followed.fault, "") << "seed " << seed << "\n" << writer.text;
        EXPECT_EQ(followed.left, rebuilt.left) << "seed " << seed << "\n" << writer.text;
        changes += followed.changes;
    }
    EXPECT_GT(changes, 0);
}

// An empty block between two plain ones goes while a kept loop's tree is
// kept: the tree passes over it, as one built anew would. Nests of
// structured code leave no such block behind a kept loop, so the test
// makes one between the last plain block and the exit.
TEST(EndlessConstructs, AKeptTreeFollowsAnEmptyBlockThatGoes) {
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage("il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                           "mov r1, v0\nif_logicalnz v0.x\nadd r1, r1, v0\nelse\nwhileloop\nendloop\nendif\n"
                           "mov o0, r1\nendmain\nend\n"),
              0);
    ASSERT_EQ(h.RunLivenessAndValueForm(), 0);
    CFG* cfg = h.cfg();
    Block* exit = cfg->ExitBlock();
    ASSERT_EQ(exit->PredecessorCount(), 1u) << h.Describe();
    Block* last = exit->Predecessor(0);
    ASSERT_EQ(last->GetKind(), Block::Kind::kSimple) << h.Describe();
    Block* empty = cfg->NewBlockBefore(exit);
    last->InsertBetween(exit, empty);
    struct Watch {
        int changes = 0;
        std::string fault;
    } watch;
    cfg->SetCleanUpStepHook(
        [](CFG* graph, void* data) {
            auto* w = static_cast<Watch*>(data);
            ++w->changes;
            const char* fault = nullptr;
            if (w->fault.empty() && !graph->KeptTreeMatchesFresh(&fault))
                w->fault = "after change " + std::to_string(w->changes) + ": " + fault;
            return true;
        },
        &watch);
    ASSERT_EQ(h.compiler()->RunGuarded([&] { cfg->SimplifyStructure(); }), 0);
    EXPECT_TRUE(empty->IsRemoved()) << h.Describe();
    EXPECT_EQ(watch.fault, "");
    const char* fault = "";
    EXPECT_TRUE(cfg->VerifyValueForm(&fault)) << fault << "\n" << h.Describe();
}

// A block edges reach outside the block list sends the dominator analysis
// to the blocks' own fields, which the next analysis overwrites: the tree
// the clean-up keeps between constructs must not read them after a full
// check ran between (the second loop then looked unreached, and went).
TEST(EndlessConstructs, AKeptTreeOffTheIndexOutlivesAFullCheck) {
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage("il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                           "if_logicalnz v0.x\nadd r2, v0, v0\nelse\nwhileloop\nendloop\n"
                           "if_logicalnz v0.z\nmov r4, v0\nendif\nendif\n"
                           "if_logicalnz v0.y\nmul r3, v0, v0\nelse\nwhileloop\nendloop\nendif\n"
                           "add o0, r2, r3\nendmain\nend\n"),
              0);
    ASSERT_EQ(h.RunLivenessAndValueForm(), 0);
    CFG* cfg = h.cfg();
    Block* outside = cfg->NewBlockBefore(cfg->ExitBlock());
    cfg->UnlinkBlock(outside);
    Block* unreached = nullptr;
    for (Block* block = cfg->FirstBlock(); block && !unreached; block = cfg->NextBlock(block))
        if (block->PredecessorCount() == 0 && block != cfg->EntryBlock() && !block->IsSubrEntry()) unreached = block;
    ASSERT_NE(unreached, nullptr) << h.Describe();
    unreached->AddSuccessor(outside);
    const std::string before = h.Describe();
    ASSERT_EQ(h.compiler()->RunGuarded([&] { cfg->SimplifyStructure(); }), 0);
    const char* fault = "";
    EXPECT_TRUE(cfg->VerifyValueForm(&fault)) << fault << "\n" << before << "\n" << h.Describe();
}

namespace {

// Ifs beside endless loops, by turns one the clean-up keeps (what follows
// reads the then arm's sum) and one it drops: the kept tree follows a drop
// of an if around an endless loop, while a dropped construct whose end
// nothing reaches (a loop left only by a break behind an endless one) has
// the tree built anew and also takes the check over the whole graph.
std::string AlternatingEndlessArms(int pairs, const char* dropped) {
    std::string text = "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\nmov r1, v0\n";
    for (int i = 0; i < pairs; ++i)
        text += std::string("if_logicalnz v0.x\nadd r1, r1, v0\nelse\nwhileloop\nendloop\nendif\n") + dropped;
    return text + "mov o0, r1\nendmain\nend\n";
}

size_t CleanUpPeak(int pairs, const char* dropped) {
    FrontEndHarness h;
    EXPECT_EQ(h.BuildStage(AlternatingEndlessArms(pairs, dropped)), 0);
    EXPECT_EQ(h.RunLivenessAndValueForm(), 0);
    const std::string before = h.Describe();
    EXPECT_EQ(h.compiler()->RunGuarded([&] { h.cfg()->SimplifyStructure(); }), 0);
    EXPECT_NE(h.Describe(), before) << "nothing dropped";
    return h.client().PeakLiveBytes();
}

} // namespace

// Each tree the clean-up builds after a drop, and each check over the whole
// graph, gives its memory back when it goes: what the compile holds grows
// with the graph, not with the drops. Four times the pairs take about four
// times the memory; kept until the pass ended, the trees took the square
// (thirteen times here, and some 20 GB at 3,000 pairs), and so did the
// full checks of the second shape (twelve times; fewer pairs, as each
// such drop took a whole tree and a whole check).
TEST(EndlessConstructs, DropsBetweenKeptLoopsTakeMemoryOfOneTree) {
    const struct {
        const char* what;
        const char* dropped;
        int pairs;
    } kCases[] = {
        {"an if around an endless loop", "if_logicalnz v0.y\nwhileloop\nendloop\nendif\n", 100},
        {"a loop left by a break behind an endless loop",
         "whileloop\nwhileloop\nendloop\nbreak_logicalz v0.z\nendloop\n", 50},
    };
    for (const auto& c : kCases) {
        const size_t small = CleanUpPeak(c.pairs, c.dropped);
        const size_t large = CleanUpPeak(4 * c.pairs, c.dropped);
        EXPECT_LT(large, 8 * small) << c.what << ": " << small << " bytes at " << c.pairs << " pairs, " << large
                                    << " at " << 4 * c.pairs;
    }
}
