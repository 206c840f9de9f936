// The group strategy: a memory clause formed with the graph issues whole,
// once everything it waits for from outside has issued.
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCBlockDAGInfo.h"
#include "SCInstDAGNode.h"
#include "SCInstHsaMem.h"
#include "SCScheduleGroup.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace sc {
namespace {

constexpr uint32_t kOpMove = 824;

struct GroupScheduleBench {
    GroupScheduleBench() { block = h.Graph(1, {})[0]; }
    SCInst* Move(int32_t dst, int32_t src) {
        SCInst* inst = SCInst::Create(h.compiler(), kOpMove);
        inst->SetDst(0, OPERAND_VECTOR_REG, dst, 4);
        inst->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, src));
        inst->SetSrcSlotSize(0, 4);
        return Named(inst, "M" + std::to_string(dst));
    }
    // A buffer load, with a vector address when `address` is not negative.
    SCInst* Load(int32_t vgpr, int32_t address = -1) {
        SCInst* inst = SCInstUbufLoad::Create(ir::InstArena(h.compiler()), h.compiler(), 508,
                                              static_cast<int32_t>(ir::NextInstId(h.compiler())));
        inst->SetDst(0, OPERAND_VECTOR_REG, vgpr, 4);
        inst->SetSrcOperand(0, Reg(h, OPERAND_SCALAR_REG, 8, 16));
        inst->SetSrcSlotSize(0, 16);
        if (address >= 0) {
            inst->SetSrcOperand(1, Reg(h, OPERAND_VECTOR_REG, address));
            inst->SetSrcSlotSize(1, 4);
        }
        return Named(inst, "L" + std::to_string(vgpr));
    }
    SCInst* Named(SCInst* inst, const std::string& name) {
        names[h.Add(block, inst)] = name;
        return inst;
    }
    SCBlockDAGInfo& Build() {
        info = ir::InstArena(h.compiler()).New<SCBlockDAGInfo>(h.compiler(), block);
        info->BuildDAG();
        info->FormMemoryGroups();
        info->groupStrategyAllowed = true;
        return *info;
    }
    std::string Order() {
        std::string out;
        for (const SCInstDAGNode* node : *info->output) out += (out.empty() ? "" : " ") + names[node->inst];
        return out;
    }
    IRTestHarness h;
    SCBlock* block;
    SCBlockDAGInfo* info = nullptr;
    std::map<const SCInst*, std::string> names;
};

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

} // namespace
} // namespace sc
