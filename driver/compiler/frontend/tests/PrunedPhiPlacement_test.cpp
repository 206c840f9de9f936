#include "FrontEndHarness.h"

#include "frontend/LiveSet.h"
#include "frontend/VRegInfo.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace sc;

namespace {

constexpr int32_t kPrunedTempType = 0;
constexpr uint32_t kPruningOption = 76;

// Programs of ifs and loops whose breaks and continues become flags, over a
// few temporaries written in some arms and read after some joins: many
// joins, each with its own live temporaries.
struct BranchWriter {
    std::mt19937 random;
    std::string text;
    int loops = 0;

    int Pick(int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); }
    std::string Reg() { return "r" + std::to_string(1 + Pick(5)); }

    void Statements(int depth, int count) {
        for (int i = 0; i < count; ++i) Statement(depth);
    }

    void Statement(int depth) {
        switch (depth > 3 ? Pick(3) : Pick(7)) {
        case 0: text += "add " + Reg() + ", v0, " + Reg() + "\n"; break;
        case 1: text += "mov " + Reg() + ".x___, " + Reg() + "\n"; break;
        case 2:
            if (loops > 0 && Pick(2) == 0)
                text += Pick(2) ? "break_logicalz v0.z\n" : "continue_logicalnz v0.y\n";
            else
                text += "mov o0, " + Reg() + "\n";
            break;
        case 3:
        case 4:
            text += "if_logicalnz v0." + std::string(1, "xyzw"[Pick(4)]) + "\n";
            Statements(depth + 1, Pick(4));
            if (Pick(2)) {
                text += "else\n";
                Statements(depth + 1, Pick(4));
            }
            text += "endif\n";
            break;
        default:
            text += "whileloop\n";
            ++loops;
            Statements(depth + 1, 1 + Pick(4));
            text += "break_logicalnz v0.w\n";
            --loops;
            text += "endloop\n";
            break;
        }
    }
};

// The phis `cfg` asked for, block by block in list order as "block
// place:register id" (a temporary's id), taken from the blocks; with
// `liveOnly` only those whose temporary the block's live-in set holds.
std::string TakeRequests(CFG* cfg, bool liveOnly) {
    std::string out;
    int place = 0;
    for (Block* block = cfg->FirstBlock(); block; block = cfg->NextBlock(block), ++place)
        while (block->PhiRequestCount() > 0) {
            const VRegInfo* reg = block->TakePhiRequest();
            const bool temp = reg->RegType() == kPrunedTempType && reg->Id() >= 0;
            const LiveSet* liveIn = block->LiveIn();
            if (liveOnly && temp && liveIn &&
                (static_cast<uint64_t>(reg->Id()) >= liveIn->BitCount() || !liveIn->Test(reg->Id())))
                continue;
            out += std::to_string(place) + ":" + (temp ? "r" : "t") + std::to_string(reg->Id()) + " ";
        }
    return out;
}

// Pruning by liveness asks for exactly the phis of the unpruned placement
// whose temporary is live into their join, as each block's own live-in set
// says. A join answered from another block's set, or a propagation that
// stops at the wrong join, shows here as a phi too many or missing, which
// the value form's own check does not see (a read after the join then links
// to the value above it, which dominates it).
TEST(PrunedPhiPlacement, AsksForTheUnprunedPhisWhoseTemporaryIsLiveIntoTheJoin) {
    int pruned = 0;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        BranchWriter writer{std::mt19937(seed)};
        writer.text = "dcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n";
        for (int r = 1; r <= 5; ++r) writer.text += "mov r" + std::to_string(r) + ", v0\n";
        writer.Statements(0, 3 + writer.Pick(6));
        writer.text += "mov o0, " + writer.Reg() + "\n";
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage("il_ps_2_0\n" + writer.text + "endmain\nend\n"), 0) << writer.text;
        CFG* cfg = h.cfg();
        std::string all;
        std::string live;
        ASSERT_EQ(h.compiler()->RunGuarded([&] {
            cfg->ComputeLiveness();
            cfg->RemoveUnreachableBlocks();
            cfg->ComputeDominators();
            h.compiler()->ClearOption(kPruningOption);
            cfg->PlacePhis();
            all = TakeRequests(cfg, false);
            h.compiler()->SetOption(kPruningOption);
            cfg->PlacePhis();
            live = TakeRequests(cfg, false);
            // Once more unpruned, to be read through the blocks' own sets.
            h.compiler()->ClearOption(kPruningOption);
            cfg->PlacePhis();
        }),
                  0)
            << writer.text;
        const std::string expected = TakeRequests(cfg, true);
        EXPECT_EQ(live, expected) << "seed " << seed << "\n" << writer.text;
        pruned += live != all;
    }
    // The programs are meant to leave dead temporaries at some joins.
    EXPECT_GT(pruned, 0);
}

} // namespace
