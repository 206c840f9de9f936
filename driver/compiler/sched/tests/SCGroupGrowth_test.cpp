// Growth of schedule groups: the producers of a memory clause join it when
// their results arrive in time, and nothing that joins splits the group's
// run.
#include "GroupTestBlock.h"
#include "SCRegisterStateTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace sc {
namespace {

// Groups form with the group strategy allowed, so slow producers wait.
struct GrowthBench : GroupTestBlock {
    SCBlockDAGInfo& Build() { return GroupTestBlock::Build(true); }
};
constexpr uint32_t kOpMove = GroupTestBlock::kOpMove;
constexpr uint32_t kOpAdd = GroupTestBlock::kOpAdd;
constexpr uint32_t kOpCombine = GroupTestBlock::kOpCombine;

TEST(GroupGrowth, ProducersJoinWhenTheirResultsArriveInTime) {
    struct Case {
        const char* name;
        void (*program)(GrowthBench&);
        const char* groups;
    };
    const Case cases[] = {
        // A vector ALU result reaches a load only some cycles after it
        // issues: with nothing in the clause to cover them, it stays out,
        // and a clause of one is no group.
        {"a move right before its load",
         [](GrowthBench& b) {
             b.Alu(kOpMove, 50, {200});
             b.Load(1, 50);
         },
         ""},
        // A combine costs nothing: it joins with the moves it gathers.
        {"an address gathered for the load",
         [](GrowthBench& b) {
             b.Alu(kOpMove, 50, {200});
             b.Alu(kOpMove, 51, {201});
             b.Alu(kOpCombine, 52, {50, 51}, 8);
             b.Load(1, 52, 8);
         },
         "[A50 A51 C52 L1]"},
        {"an address both loads of a clause read",
         [](GrowthBench& b) {
             b.Alu(kOpMove, 50, {200});
             b.Alu(kOpMove, 51, {201});
             b.Alu(kOpCombine, 52, {50, 51}, 8);
             b.Load(1, 52, 8);
             b.Load(2, 52, 8);
             b.Alu(kOpAdd, 60, {1, 2});
         },
         "[A50 A51 C52 L1 L2]"},
        // What an instruction outside the clause reads too stays with it.
        {"a producer with a reader outside",
         [](GrowthBench& b) {
             b.Alu(kOpMove, 50, {200});
             b.Alu(kOpMove, 51, {201});
             b.Alu(kOpCombine, 52, {50, 51}, 8);
             b.Alu(kOpAdd, 54, {50, 202});
             b.Load(1, 52, 8);
             b.Alu(kOpAdd, 60, {1, 54});
         },
         "[A51 C52 L1]"},
        // An instruction that overwrites part of the gathered address must
        // stay after the combine, outside the clause: the combine stays out.
        {"a later write over the address",
         [](GrowthBench& b) {
             b.Alu(kOpMove, 50, {200});
             b.Alu(kOpMove, 51, {201});
             b.Alu(kOpCombine, 52, {50, 51}, 8);
             b.Alu(kOpAdd, 53, {50, 202});
             b.Load(1, 52, 8);
             b.Alu(kOpAdd, 60, {1, 53});
         },
         ""},
        // A move too slow for the last load waits; once the gathered
        // address joins, the members before that load cover the move's
        // latency and it joins too, ahead of them.
        {"a slow producer joins behind enough members",
         [](GrowthBench& b) {
             b.Alu(kOpMove, 60, {203});
             b.Alu(kOpMove, 50, {200});
             b.Alu(kOpMove, 51, {201});
             b.Alu(kOpCombine, 52, {50, 51}, 8);
             b.Load(1, 52, 8);
             b.Load(2, 202);
             b.Load(3, 202);
             b.Load(4, 60);
         },
         "[A60 A50 A51 C52 L1 L2 L3 L4]"},
        // A data-share load waits for no vector ALU result beyond its
        // issue: the address computation joins even a lone load.
        {"an address for a data-share load",
         [](GrowthBench& b) {
             b.Alu(kOpAdd, 60, {200, 201});
             b.ShareLoad(1, 60);
             b.Alu(kOpAdd, 61, {1, 202});
         },
         "[A60 S1]"},
        // Waiting producers are looked at again only when another joins.
        {"a slow producer with no join after it",
         [](GrowthBench& b) {
             b.Alu(kOpMove, 60, {203});
             b.Load(2, 202);
             b.Load(3, 202);
             b.Load(4, 60);
         },
         "[L2 L3 L4]"},
    };
    for (const Case& c : cases) {
        GrowthBench b;
        c.program(b);
        b.Build();
        EXPECT_EQ(b.Groups(), c.groups) << c.name;
    }
}

TEST(GroupGrowth, JoinTestKeepsTheRunWhole) {
    GrowthBench b;
    SCInst* feedsThroughOutside = b.Alu(kOpMove, 50, {200});
    SCInst* outside = b.Alu(kOpAdd, 51, {50, 201});
    SCInst* first = b.Load(1, 202);
    SCInst* second = b.Load(2, 51);
    SCInst* readsMember = b.Alu(kOpAdd, 60, {1, 203});
    SCInst* readsThroughOutside = b.Alu(kOpMove, 61, {60});
    SCInst* unrelated = b.Alu(kOpMove, 62, {204});
    b.info = ir::InstArena(b.h.compiler()).New<SCBlockDAGInfo>(b.h.compiler(), b.block);
    b.info->BuildDAG();
    auto node = [](const SCInst* inst) { return SCBlockDAGInfo::NodeOf(inst); };
    SCScheduleGroup* group = SCScheduleGroup::CreateFor(node(second));
    group->AddMember(node(first));
    ASSERT_EQ(group->IndexOf(node(first)), 0);
    struct Case {
        const char* name;
        const SCInst* inst;
        bool joins;
    };
    const Case cases[] = {
        {"feeds a member through an outside node", feedsThroughOutside, false},
        {"feeds a member directly", outside, true},
        {"reads a member", readsMember, false},
        {"reads a member through an outside node", readsThroughOutside, false},
        {"unrelated", unrelated, true},
    };
    for (const Case& c : cases) EXPECT_EQ(node(c.inst)->CanJoinGroup(*group), c.joins) << c.name;
    group->flags |= SCScheduleGroup::kClosed;
    EXPECT_FALSE(node(outside)->CanJoinGroup(*group)) << "closed";
    EXPECT_FALSE(node(unrelated)->CanJoinGroup(*group)) << "closed";
}

// Forty moves, adds, combines and loads, each reading earlier results or
// values from outside the block.
void RandomBlock(GrowthBench& b, std::mt19937& random) {
    std::vector<int32_t> values{200, 201, 202};
    auto any = [&] { return values[random() % values.size()]; };
    for (int i = 0; i < 40; ++i) {
        const int32_t dst = 10 + i;
        switch (random() % 5) {
        case 0: b.Load(dst, any()); break;
        case 1: b.Alu(kOpCombine, dst, {any(), any()}, 8); break;
        case 2: b.Alu(kOpMove, dst, {any()}); break;
        default: b.Alu(kOpAdd, dst, {any(), any()}); break;
        }
        values.push_back(dst);
    }
}

// On random blocks of moves, adds, combines and loads from computed
// addresses, every group's members stay in block order with nothing outside
// on a path between two of them, and every strategy that honours groups
// still issues the whole block in an order that keeps each edge.
TEST(GroupGrowth, RandomBlocksKeepGroupsWhole) {
    std::mt19937 random(35);
    for (int program = 0; program < 150; ++program) {
        GrowthBench b;
        RandomBlock(b, random);
        SCBlockDAGInfo& info = b.Build();
        // Which nodes each node reaches, over every edge.
        const uint32_t n = info.nodes.Size();
        std::vector<std::vector<bool>> reaches(n, std::vector<bool>(n, false));
        for (uint32_t i = n; i-- > 0;) {
            const SCInstDAGNode* node = info.nodes.At(i);
            for (uint32_t e = 0; e < node->SuccessorCount(); ++e) {
                const auto to = static_cast<uint32_t>(node->GetSuccessorEdge(e)->other->position);
                reaches[i][to] = true;
                for (uint32_t k = 0; k < n; ++k)
                    if (reaches[to][k]) reaches[i][k] = true;
            }
        }
        for (const SCInstDAGNode* member : info.nodes) {
            const SCScheduleGroup* group = member->group;
            if (group == nullptr) continue;
            for (uint32_t m = 1; m < group->members.Size(); ++m)
                ASSERT_LT(group->members.At(m - 1)->position, group->members.At(m)->position) << program;
            for (const SCInstDAGNode* other : info.nodes) {
                if (other->group == group) continue;
                const auto x = static_cast<uint32_t>(other->position);
                const bool between = reaches[static_cast<uint32_t>(member->position)][x] &&
                                     std::any_of(group->members.Data(), group->members.Data() + group->members.Size(),
                                                 [&](const SCInstDAGNode* to) {
                                                     return reaches[x][static_cast<uint32_t>(to->position)];
                                                 });
                ASSERT_FALSE(between) << program << ": " << b.names[other->inst] << " splits the group of "
                                      << b.names[member->inst];
            }
        }
        info.latency2Allowed = true;
        for (int strategy = 0; strategy < 3; ++strategy) {
            const bool made = strategy == 0   ? info.ScheduleGroup()
                              : strategy == 1 ? info.ScheduleLatency2()
                                              : info.SchedulePostAllocation();
            ASSERT_TRUE(made) << program << " strategy " << strategy;
            std::map<const SCInstDAGNode*, uint32_t> at;
            for (uint32_t i = 0; i < info.output->Size(); ++i) at[info.output->At(i)] = i;
            ASSERT_EQ(at.size(), n) << program;
            for (const SCInstDAGNode* node : info.nodes) {
                for (uint32_t e = 0; e < node->SuccessorCount(); ++e)
                    EXPECT_LT(at[node], at[node->GetSuccessorEdge(e)->other]) << program << " strategy " << strategy;
            }
        }
    }
}

// The growth stack is the record's own: made where the record lives (the
// scheduler's run arena), it takes nothing of the instruction arena's,
// which outlives the run; nor do the group and second latency tries.
TEST(GroupGrowth, TheWorkListsGrowInTheRecordsArena) {
    std::mt19937 random(35);
    bool grew = false;
    for (int program = 0; program < 40; ++program) {
        GrowthBench b;
        RandomBlock(b, random);
        Arena& instructions = ir::InstArena(b.h.compiler());
        Arena own(instructions.Owner());
        const size_t left = instructions.Remaining();
        b.info = own.New<SCBlockDAGInfo>(b.h.compiler(), b.block);
        b.info->graphArena = &own;
        b.info->registers = own.New<SCRegisterStateTable>(&own);
        b.info->BuildDAG();
        b.info->groupStrategyAllowed = true;
        b.info->FormMemoryGroups();
        b.info->ScheduleGroup();
        b.info->ScheduleLatency2();
        EXPECT_EQ(instructions.Remaining(), left) << program;
        grew |= b.info->growthStack != nullptr;
        // The nodes go with `own`.
        for (SCInst* inst = b.block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) inst->passData = nullptr;
    }
    EXPECT_TRUE(grew);
}

} // namespace
} // namespace sc
