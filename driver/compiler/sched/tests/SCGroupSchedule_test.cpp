// The group strategy: a memory clause formed with the graph issues whole,
// once everything it waits for from outside has issued.
#include "GroupTestBlock.h"
#include "SCInstImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sc {
namespace {

// The group strategy is allowed once the groups have formed.
struct GroupScheduleBench : GroupTestBlock {
    SCBlockDAGInfo& Build() { return GroupTestBlock::Build(false); }
};
constexpr uint32_t kOpMove = GroupTestBlock::kOpMove;

TEST(GroupSchedule, AClauseIssuesWholeAfterWhatItWaitsFor) {
    GroupScheduleBench b;
    b.Move(50, 200);
    b.Load(1);
    b.Load(2);
    b.Load(3, 50);
    b.Move(61, 201);
    // The first two loads head longer chains than the address move.
    for (int i = 1; i <= 3; ++i) b.Move(60 + 10 * i, i);
    b.Move(71, 70);
    b.Move(72, 71);
    b.Move(81, 80);
    b.Move(82, 81);
    SCBlockDAGInfo& info = b.Build();
    const SCScheduleGroup* clause = SCBlockDAGInfo::NodeOf(b.block->FirstInst()->NextInBlock())->group;
    ASSERT_NE(clause, nullptr);
    ASSERT_EQ(clause->members.Size(), 3u);
    ASSERT_TRUE(info.ScheduleGroup());
    // The first two loads need nothing, yet the clause waits for the address
    // its last load reads; then the instructions go by the cycles they are
    // ready at (the independent move before the loads, which must wait a
    // few cycles after a vector ALU write), the clause member after member.
    EXPECT_EQ(b.Order(), "M50 M61 L1 L2 L3 M70 M80 M90 M71 M72 M81 M82");
    // Scheduling again starts the clause afresh.
    ASSERT_TRUE(info.ScheduleGroup());
    EXPECT_EQ(b.Order(), "M50 M61 L1 L2 L3 M70 M80 M90 M71 M72 M81 M82");
    // The second latency strategy issues the clause whole as well.
    info.latency2Allowed = true;
    ASSERT_TRUE(info.ScheduleLatency2());
    EXPECT_EQ(b.Order(), "M50 L1 L2 L3 M70 M71 M72 M80 M81 M82 M61 M90");
}

// After an image load, a load through another resource would start a new
// clause: an instruction that can issue as soon goes between them.
TEST(GroupSchedule, LoadPairing) {
    struct Case {
        const char* name;
        std::vector<int> program; // resource register of a sample, -1 a move
        const char* latency1;
        const char* latency2;
    };
    const Case cases[] = {
        {"another resource", {16, 24, -1}, "S16 S24 M", "S16 M S24"},
        {"the same resource", {16, 16, -1}, "S16 S16 M", "S16 S16 M"},
        {"nothing else ready", {16, 24}, "S16 S24", "S16 S24"},
    };
    for (const Case& c : cases) {
        GroupScheduleBench b;
        int32_t dst = 10;
        for (int resource : c.program) {
            if (resource < 0) {
                b.names[b.Move(100, 101)] = "M";
                continue;
            }
            SCInst* sample = SCInstImageSample::Create(ir::InstArena(b.h.compiler()), b.h.compiler(), 600,
                                                       static_cast<int32_t>(ir::NextInstId(b.h.compiler())));
            sample->SetDst(0, OPERAND_VECTOR_REG, dst, 16);
            dst += 10;
            sample->SetSrcOperand(0, Reg(b.h, OPERAND_VECTOR_REG, 0));
            sample->SetSrcOperand(1, Reg(b.h, OPERAND_VECTOR_REG, 1));
            sample->SetSrcOperand(2, Reg(b.h, OPERAND_SCALAR_REG, resource, 32));
            sample->SetSrcOperand(3, Reg(b.h, OPERAND_SCALAR_REG, 40, 16));
            b.Named(sample, "S" + std::to_string(resource));
        }
        SCBlockDAGInfo& info = b.Build();
        info.latency2Allowed = true;
        ASSERT_TRUE(info.ScheduleLatency1()) << c.name;
        EXPECT_EQ(b.Order(), c.latency1) << c.name;
        ASSERT_TRUE(info.ScheduleLatency2()) << c.name;
        EXPECT_EQ(b.Order(), c.latency2) << c.name;
    }
}

TEST(GroupSchedule, OnlyWhereTheStageAsksForIt) {
    GroupScheduleBench b;
    SCBlockDAGInfo& empty = b.Build();
    empty.groupStrategyAllowed = false;
    // A block without instructions is done at once.
    EXPECT_TRUE(empty.ScheduleGroup());
    EXPECT_EQ(empty.output->Size(), 0u);
    b.Load(1);
    b.Move(2, 1);
    SCBlockDAGInfo& info = b.Build();
    info.groupStrategyAllowed = false;
    EXPECT_FALSE(info.ScheduleGroup());
}

// A combine into a wide vector value read by several instructions, whose
// inputs feed only it, stays ahead of instructions that work on wide values
// of another size in the priority order, whatever their heights.
TEST(PriorityOrder, WideCombines) {
    IRTestHarness h;
    SCBlock* block = h.Graph(1, {})[0];
    auto def = [&](uint32_t opcode, int bytes, std::vector<std::pair<SCInst*, int>> srcs) {
        SCInst* inst = h.Def(opcode, OPERAND_VECTOR_TEMP, bytes);
        for (uint32_t i = 0; i < srcs.size(); ++i) {
            if (srcs[i].first == nullptr)
                inst->SetSrcOperand(i, Reg(h, OPERAND_VECTOR_REG, static_cast<int32_t>(i)));
            else
                inst->SetSrcOperand(i, srcs[i].first->GetDst(0));
            inst->SetSrcSlotSize(i, static_cast<uint16_t>(srcs[i].second));
        }
        return h.Add(block, inst);
    };
    SCInst* low = def(kOpMove, 8, {{nullptr, 4}});
    SCInst* high = def(kOpMove, 8, {{nullptr, 4}});
    SCInst* combine = def(307, 16, {{low, 8}, {high, 8}});
    SCInst* three = def(kOpMove, 12, {{combine, 16}}); // a wide value of three dwords
    SCInst* part = def(kOpMove, 4, {{combine, 4}}); // no wide result
    SCInst* wide = def(kOpMove, 16, {{nullptr, 4}});
    SCInst* other = def(kOpMove, 12, {{wide, 16}}); // unrelated, but of another wide size
    SCInst* same = def(kOpMove, 16, {{wide, 16}}); // the combine's size
    auto* info = ir::InstArena(h.compiler()).New<SCBlockDAGInfo>(h.compiler(), block);
    info->BuildDAG();
    auto node = [](SCInst* inst) { return SCBlockDAGInfo::NodeOf(inst); };
    EXPECT_TRUE(node(combine)->IsWideCombine());
    EXPECT_FALSE(node(wide)->IsWideCombine());
    const std::pair<SCInst*, bool> follows[] = {{three, true}, {part, false}, {other, true}, {same, false}};
    for (const auto& [inst, expected] : follows)
        EXPECT_EQ(node(inst)->MustFollowWideCombine(*node(combine)), expected) << inst->GetDst(0)->size;
    EXPECT_FALSE(node(combine)->MustFollowWideCombine(*node(combine)));

    // In the ready list: a higher node that must follow stays behind the
    // combine; one that need not goes ahead of it.
    auto listed = [&](std::vector<std::pair<SCInst*, int32_t>> inserts) {
        info->StartTry();
        for (const auto& [inst, height] : inserts) {
            node(inst)->height = height;
            info->InsertReady(node(inst), 1, 7);
        }
        std::string out;
        for (const SCInstDAGNode* n = info->readyHeads[7]; n != nullptr; n = n->readyNext)
            out += (out.empty() ? "" : " ") + std::to_string(n->inst->GetDst(0)->size);
        return out;
    };
    EXPECT_EQ(listed({{combine, 4}, {other, 40}, {same, 40}}), "16 16 12");
    EXPECT_EQ(listed({{other, 40}, {combine, 4}}), "16 12");

    // Its inputs feeding something else make it an ordinary combine.
    SCInst* reader = def(kOpMove, 4, {{low, 4}});
    (void)reader;
    auto* again = ir::InstArena(h.compiler()).New<SCBlockDAGInfo>(h.compiler(), block);
    again->BuildDAG();
    EXPECT_FALSE(node(combine)->IsWideCombine());
}

} // namespace
} // namespace sc
