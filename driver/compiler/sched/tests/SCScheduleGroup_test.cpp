// Schedule groups: the group object, the memory class codes that decide
// which accesses may share a clause, the register footprint and the order
// in which candidates are looked at.
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCBlockDAGInfo.h"
#include "SCInstDAGNode.h"
#include "SCInstHsaMem.h"
#include "SCInstImage.h"
#include "SCInstScalarMem.h"
#include "SCScheduleGroup.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sc {
namespace {

constexpr uint32_t kOpMove = 824;
constexpr uint32_t kOpAdd = 540;

TEST(ScheduleGroup, MemoryClassCodes) {
    IRTestHarness h;
    Arena& arena = ir::InstArena(h.compiler());
    auto id = [&] { return static_cast<int32_t>(ir::NextInstId(h.compiler())); };
    using Factory = SCInst* (*)(Arena&, MachineSession&, uint32_t, int32_t);
    struct Case {
        const char* name;
        Factory create;
        uint32_t opcode;
        std::vector<uint32_t> kinds; // the sources' operand kinds
        uint32_t code;
        bool ordered = false;
    };
    const Case cases[] = {
        {"image", SCInstImageSample::Create, 600, {1}, 0},
        {"buffer load", SCInstUbufLoad::Create, 508, {2}, 1},
        {"global load", SCInstGlobalLoad::Create, 185, {1}, 2},
        {"buffer of scratch", SCInstUbufLoad::Create, 508, {24}, 3},
        {"global of scratch", SCInstGlobalLoad::Create, 185, {24}, 4},
        {"image of global memory", SCInstImageSample::Create, 600, {20}, 5},
        {"buffer of global memory", SCInstUbufLoad::Create, 508, {21}, 6},
        {"global of global memory", SCInstGlobalLoad::Create, 185, {40}, 7},
        {"global of two memories", SCInstGlobalLoad::Create, 185, {20, 19}, 8},
        {"scalar store of global memory", SCInstScalarMemStore::Create, 372, {20}, 9},
        {"ordered buffer load", SCInstUbufLoad::Create, 508, {2}, 10, true},
        {"data-share load", SCInstDataShareLoad::Create, 90, {19}, 11},
        {"scalar load", SCInstScalarMemLoad::Create, 426, {2}, 13},
    };
    for (const Case& c : cases) {
        SCInst* inst = c.create(arena, h.compiler(), c.opcode, id());
        for (uint32_t k = 0; k < c.kinds.size(); ++k) inst->SetSrcOperand(k, Reg(h, c.kinds[k], 0));
        if (c.ordered) static_cast<SCInstHsaMem*>(inst)->memScope = 3;
        EXPECT_EQ(MemoryClassCode(*inst), c.code) << c.name;
    }
    // Instructions that are not memory accesses.
    const std::pair<uint32_t, uint32_t> others[] = {{1, 13}, {19, 12}, {24, 10}, {20, 10}};
    for (const auto& [kind, code] : others) {
        SCInst* inst = SCInst::Create(h.compiler(), kOpMove);
        inst->SetSrcOperand(0, Reg(h, kind, 0));
        EXPECT_EQ(MemoryClassCode(*inst), code) << kind;
    }
}

std::string Order(const std::vector<GroupCandidate>& records) {
    std::string out;
    for (const GroupCandidate& r : records)
        out += (out.empty() ? "" : " ") + std::string(r.reusable ? "" : "n") + (r.boundToNext ? "b" : "") +
               std::to_string(r.footprint.vector) + "/" + std::to_string(r.footprint.scalar);
    return out;
}

TEST(ScheduleGroup, CandidateOrder) {
    auto reusable = [](uint16_t vector, uint16_t scalar = 0, bool bound = false) {
        return GroupCandidate{true, bound, {vector, scalar}};
    };
    auto fixed = [](uint16_t vector) { return GroupCandidate{false, false, {vector, 0}}; };
    struct Case {
        const char* name;
        std::vector<GroupCandidate> records;
        const char* order;
    };
    const Case cases[] = {
        // One place forward per pass: not a full sort.
        {"three reusable", {reusable(2), reusable(3), reusable(1)}, "2/0 1/0 3/0"},
        {"fixed producers first, never exchanged", {reusable(1), fixed(5), fixed(4)}, "n5/0 n4/0 1/0"},
        {"bound producers before the smaller", {reusable(1), reusable(4, 0, true)}, "b4/0 1/0"},
        {"scalar decides at equal vector", {reusable(2, 3), reusable(2, 1)}, "2/1 2/3"},
    };
    for (const Case& c : cases) {
        std::vector<GroupCandidate> records = c.records;
        SortGroupCandidates(records.data(), static_cast<uint32_t>(records.size()));
        EXPECT_EQ(Order(records), c.order) << c.name;
    }
}

struct GroupBench {
    GroupBench() { block = h.Graph(1, {})[0]; }
    SCInst* Add(uint32_t opcode, int32_t dst, uint16_t dstBytes, std::vector<SCOperand*> srcs) {
        SCInst* inst = SCInst::Create(h.compiler(), opcode);
        inst->SetDst(0, OPERAND_VECTOR_REG, dst, dstBytes);
        for (uint32_t i = 0; i < srcs.size(); ++i) {
            inst->SetSrcOperand(i, srcs[i]);
            inst->SetSrcSlotSize(i, srcs[i]->size);
        }
        return h.Add(block, inst);
    }
    void Build() {
        info = ir::InstArena(h.compiler()).New<SCBlockDAGInfo>(h.compiler(), block);
        info->BuildDAG();
        for (SCInst* inst = block->FirstInst(); inst; inst = inst->NextInBlock()) {
            SCInstDAGNode* node = SCBlockDAGInfo::NodeOf(inst);
            const RegisterFootprint f = ComputeRegisterFootprint(*node);
            node->footprintVector = f.vector;
            node->footprintScalar = f.scalar;
        }
    }
    IRTestHarness h;
    SCBlock* block;
    SCBlockDAGInfo* info = nullptr;
};

TEST(ScheduleGroup, MembersAndExternalPredecessors) {
    GroupBench b;
    SCInst* a = b.Add(kOpMove, 1, 4, {Reg(b.h, OPERAND_VECTOR_REG, 0)});
    SCInst* m = b.Add(kOpAdd, 2, 4, {a->GetDst(0), a->GetDst(0)});
    SCInst* c = b.Add(kOpAdd, 3, 4, {m->GetDst(0), a->GetDst(0)});
    b.Build();
    SCInstDAGNode* na = SCBlockDAGInfo::NodeOf(a);
    SCInstDAGNode* nm = SCBlockDAGInfo::NodeOf(m);
    SCInstDAGNode* nc = SCBlockDAGInfo::NodeOf(c);
    SCScheduleGroup* group = SCScheduleGroup::CreateFor(nc, b.h.compiler());
    EXPECT_EQ(nc->group, group);
    ASSERT_EQ(group->externalPredecessors.Size(), 2u);
    group->AddMember(nm);
    // The new member goes in front and is no longer an outside predecessor.
    EXPECT_EQ(group->Member(0), nm);
    EXPECT_EQ(group->Member(1), nc);
    EXPECT_EQ(group->Member(2), nullptr);
    EXPECT_EQ(group->IndexOf(na), -1);
    ASSERT_EQ(group->externalPredecessors.Size(), 1u);
    EXPECT_EQ(group->externalPredecessors.At(0), na);
    EXPECT_EQ(group->issueTotal, static_cast<int32_t>(nm->issueLength + nc->issueLength));
}

TEST(ScheduleGroup, RegisterFootprints) {
    GroupBench b;
    // A 64-bit value from one register: 2 dwords.
    SCInst* wide = b.Add(kOpMove, 4, 8, {Reg(b.h, OPERAND_VECTOR_REG, 0)});
    // Four dwords and one more read: 5.
    SCInst* producer = b.Add(kOpAdd, 20, 4, {Reg(b.h, OPERAND_VECTOR_REG, 0, 16), Reg(b.h, OPERAND_VECTOR_REG, 5)});
    // Its only reader evaluates it too: the producer's 5.
    SCInst* only = b.Add(kOpAdd, 21, 4, {producer->GetDst(0), Reg(b.h, OPERAND_VECTOR_REG, 6)});
    // A value with a second reader is only held: 1 + 1.
    SCInst* shared = b.Add(kOpAdd, 22, 4, {Reg(b.h, OPERAND_VECTOR_REG, 0, 16), Reg(b.h, OPERAND_VECTOR_REG, 5)});
    SCInst* first = b.Add(kOpAdd, 23, 4, {shared->GetDst(0), Reg(b.h, OPERAND_VECTOR_REG, 6)});
    b.Add(kOpMove, 24, 4, {shared->GetDst(0)});
    b.Build();
    EXPECT_EQ(SCBlockDAGInfo::NodeOf(wide)->footprintVector, 2);
    EXPECT_EQ(SCBlockDAGInfo::NodeOf(producer)->footprintVector, 5);
    EXPECT_EQ(SCBlockDAGInfo::NodeOf(only)->footprintVector, 5);
    EXPECT_EQ(SCBlockDAGInfo::NodeOf(first)->footprintVector, 2);
    EXPECT_EQ(SCBlockDAGInfo::NodeOf(only)->footprintScalar, 0);
}

} // namespace
} // namespace sc
