// Schedule groups: the group object, the memory class codes that decide
// which accesses may share a clause, the register footprint and the order
// in which candidates are looked at.
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCBlockDAGInfo.h"
#include "SCInstDAGNode.h"
#include "SCInstHsaMem.h"
#include "SCInstImage.h"
#include "SCInstInternal.h"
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

// The code depends on more than the opcode: opcode 508 appears in four rows and gives 1, 3, 6 or
// 10, as its source kind goes from 2 to 24 to 21 and as its memory scope changes.
TEST(ScheduleGroup, MemoryClassCodes) {
    IRTestHarness h;
    Arena& arena = ir::InstArena(h.compiler());
    auto id = [&] { return static_cast<int32_t>(ir::NextInstId(h.compiler())); };
    using Factory = SCInst* (*)(Arena&, MachineSession&, uint32_t, int32_t);
    struct Case {
        const char* name;
        Factory create;
        uint32_t opcode;
        // The position in the list is the source index. The row with {20, 19} puts kind 20 in
        // source 0 and kind 19 in source 1 and expects 8, where the same load with the single kind
        // 40 expects 7.
        std::vector<uint32_t> kinds; // the sources' operand kinds
        uint32_t code;
        // Set this only on rows whose factory makes an SCInstHsaMem, because the loop below casts
        // without a check.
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
        // Scope 3 alone moves the buffer load of kind 2 from code 1 to code 10; opcode and
        // operands are the same in both rows.
        if (c.ordered) static_cast<SCInstHsaMem*>(inst)->memScope = 3;
        EXPECT_EQ(MemoryClassCode(*inst), c.code) << c.name;
    }
    // Instructions that are not memory accesses.
    const std::pair<uint32_t, uint32_t> others[] = {{1, 13}, {19, 12}, {24, 10}, {20, 10}};
    // A plain move still gets a code from its source kind, and some codes are shared with real
    // accesses: 13 is also the scalar load's and 10 the ordered buffer load's. Kind 19 gives 12
    // here but 11 on a data-share load, so the instruction counts as well as the operand.
    for (const auto& [kind, code] : others) {
        SCInst* inst = SCInst::Create(h.compiler(), kOpMove);
        inst->SetSrcOperand(0, Reg(h, kind, 0));
        EXPECT_EQ(MemoryClassCode(*inst), code) << kind;
    }
}

// Writes each record as vector/scalar footprint, with "n" in front if it is not reusable and "b"
// if it is bound to the next. A fixed record of five vector registers reads "n5/0", a bound
// reusable one of four "b4/0".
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
    // In the first row 1 passes 3 but stops behind 2, so 2, 3, 1 becomes 2, 1, 3. In the second
    // both fixed records pass the reusable one, yet 5 stays ahead of 4 although it is larger.
    const Case cases[] = {
        // One place forward per pass: not a full sort.
        {"three reusable", {reusable(2), reusable(3), reusable(1)}, "2/0 1/0 3/0"},
        {"fixed producers first, never exchanged", {reusable(1), fixed(5), fixed(4)}, "n5/0 n4/0 1/0"},
        {"bound producers before the smaller", {reusable(1), reusable(4, 0, true)}, "b4/0 1/0"},
        {"scalar decides at equal vector", {reusable(2, 3), reusable(2, 1)}, "2/1 2/3"},
    };
    for (const Case& c : cases) {
        // The sort works in place and the table is const, so each case sorts a copy.
        std::vector<GroupCandidate> records = c.records;
        SortGroupCandidates(records.data(), static_cast<uint32_t>(records.size()));
        EXPECT_EQ(Order(records), c.order) << c.name;
    }
}

// One block with no edges, filled by hand. Add the instructions first and call Build once after
// the last one; nodes, groups and footprints are read after that.
struct GroupBench {
    GroupBench() { block = h.Graph(1, {})[0]; }
    SCInst* Add(uint32_t opcode, int32_t dst, uint16_t dstBytes, std::vector<SCOperand*> srcs) {
        SCInst* inst = SCInst::Create(h.compiler(), opcode);
        inst->SetDst(0, OPERAND_VECTOR_REG, dst, dstBytes);
        for (uint32_t i = 0; i < srcs.size(); ++i) {
            inst->SetSrcOperand(i, srcs[i]);
            // The slot takes the operand's full size, so a 16-byte register operand counts as a
            // read of four dwords in the footprint.
            inst->SetSrcSlotSize(i, srcs[i]->size);
        }
        return h.Add(block, inst);
    }
    void Build() {
        info = ir::InstArena(h.compiler()).New<SCBlockDAGInfo>(h.compiler(), block);
        info->BuildDAG();
        // The tests add a producer before its readers, so this walk from the front has stored a
        // producer's footprint in its node before a reader's is computed.
        for (SCInst* inst = block->FirstInst(); inst; inst = inst->NextInBlock()) {
            SCInstDAGNode* node = SCBlockDAGInfo::NodeOf(inst);
            const RegisterFootprint f = ComputeRegisterFootprint(*node);
            node->footprintVector = f.vector;
            node->footprintScalar = f.scalar;
        }
    }
    // The block and the DAG info both come from this harness, so neither pointer may be used after
    // the bench is gone.
    IRTestHarness h;
    SCBlock* block;
    SCBlockDAGInfo* info = nullptr;
};

// The block is a small triangle: m reads a twice, and c reads both m and a. The group starts from
// c, whose outside predecessors are therefore m and a.
TEST(ScheduleGroup, MembersAndExternalPredecessors) {
    GroupBench b;
    SCInst* a = b.Add(kOpMove, 1, 4, {Reg(b.h, OPERAND_VECTOR_REG, 0)});
    SCInst* m = b.Add(kOpAdd, 2, 4, {a->GetDst(0), a->GetDst(0)});
    SCInst* c = b.Add(kOpAdd, 3, 4, {m->GetDst(0), a->GetDst(0)});
    b.Build();
    SCInstDAGNode* na = SCBlockDAGInfo::NodeOf(a);
    SCInstDAGNode* nm = SCBlockDAGInfo::NodeOf(m);
    SCInstDAGNode* nc = SCBlockDAGInfo::NodeOf(c);
    SCScheduleGroup* group = SCScheduleGroup::CreateFor(nc);
    EXPECT_EQ(nc->group, group);
    ASSERT_EQ(group->externalPredecessors.Size(), 2u);
    group->AddMember(nm);
    // The new member goes in front and is no longer an outside predecessor.
    EXPECT_EQ(group->Member(0), nm);
    EXPECT_EQ(group->Member(1), nc);
    // An index past the last member gives null, and a node outside the group gives index -1;
    // neither is an error.
    EXPECT_EQ(group->Member(2), nullptr);
    EXPECT_EQ(group->IndexOf(na), -1);
    // Now a feeds both members, and one of them through two sources, but it is listed once:
    // outside predecessors are kept without duplicates.
    ASSERT_EQ(group->externalPredecessors.Size(), 1u);
    EXPECT_EQ(group->externalPredecessors.At(0), na);
    // The total is the plain sum of the members' issue lengths, so it has to grow with every
    // AddMember.
    EXPECT_EQ(group->issueTotal, static_cast<int32_t>(nm->issueLength + nc->issueLength));
}

TEST(ScheduleGroup, RegisterFootprints) {
    GroupBench b;
    // A 64-bit value from one register: 2 dwords.
    SCInst* wide = b.Add(kOpMove, 4, 8, {Reg(b.h, OPERAND_VECTOR_REG, 0)});
    // Four dwords and one more read: 5.
    SCInst* producer = b.Add(kOpAdd, 20, 4, {Reg(b.h, OPERAND_VECTOR_REG, 0, 16), Reg(b.h, OPERAND_VECTOR_REG, 5)});
    // Its only reader cannot evaluate it in place: a vector ALU result
    // reaches its reader after the producer's issue length (more than one
    // cycle), so the reader needs its two sources only.
    SCInst* only = b.Add(kOpAdd, 21, 4, {producer->GetDst(0), Reg(b.h, OPERAND_VECTOR_REG, 6)});
    // A value with a second reader is only held: 1 + 1.
    SCInst* shared = b.Add(kOpAdd, 22, 4, {Reg(b.h, OPERAND_VECTOR_REG, 0, 16), Reg(b.h, OPERAND_VECTOR_REG, 5)});
    SCInst* first = b.Add(kOpAdd, 23, 4, {shared->GetDst(0), Reg(b.h, OPERAND_VECTOR_REG, 6)});
    // This second reader is what makes the value above shared; without it the case would repeat
    // the single-reader one before it.
    b.Add(kOpMove, 24, 4, {shared->GetDst(0)});
    b.Build();
    // Two dwords written and one read give 2, not 3: the footprint is the larger of the two sides,
    // not their sum. The producer below agrees, with five read and one written giving 5.
    EXPECT_EQ(SCBlockDAGInfo::NodeOf(wide)->footprintVector, 2);
    EXPECT_EQ(SCBlockDAGInfo::NodeOf(producer)->footprintVector, 5);
    EXPECT_EQ(SCBlockDAGInfo::NodeOf(only)->footprintVector, 2);
    EXPECT_EQ(SCBlockDAGInfo::NodeOf(first)->footprintVector, 2);
    EXPECT_EQ(SCBlockDAGInfo::NodeOf(only)->footprintScalar, 0);
}

// The groups of a block as member counts in block order of their latest
// members, "-" for an instruction in no group.
std::string Groups(SCBlock* block) {
    std::string out;
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        const SCInstDAGNode* node = SCBlockDAGInfo::NodeOf(inst);
        std::string text = "-";
        if (node->group != nullptr) {
            // New members go in front, so the last element is the latest in the block. Earlier
            // members print nothing, not even a dash: two grouped stores with a combine between
            // them read "- 2", where the dash is the combine.
            if (node->group->members.At(node->group->members.Size() - 1) != node) continue;
            text = std::to_string(node->group->members.Size());
        }
        out += (out.empty() ? "" : " ") + text;
    }
    return out;
}

// Builds one block of memory accesses, plain instructions or notes and returns its groups as text.
// Each scenario takes a fresh bench, since Form builds the DAG over everything added so far.
struct ClauseBench {
    ClauseBench() { block = h.Graph(1, {})[0]; }
    int32_t Id() { return static_cast<int32_t>(ir::NextInstId(h.compiler())); }
    void BufferLoad(int32_t vgpr, uint16_t bytes = 4) {
        SCInst* inst = SCInstUbufLoad::Create(ir::InstArena(h.compiler()), h.compiler(), 508, Id());
        inst->SetDst(0, OPERAND_VECTOR_REG, vgpr, bytes);
        // Every load reads the same 16-byte scalar operand, so the loads of a test differ in their
        // results alone.
        inst->SetSrcOperand(0, Reg(h, OPERAND_SCALAR_REG, 8, 16));
        inst->SetSrcSlotSize(0, 16);
        h.Add(block, inst);
    }
    void BufferStore(int32_t vgpr) {
        SCInst* inst = SCInstUbufStore::Create(ir::InstArena(h.compiler()), h.compiler(), 530, Id());
        // A store has no destination; the value it writes is source 2, and the memory kind in
        // source 1 takes part in its class code.
        inst->SetSrcOperand(0, Reg(h, OPERAND_SCALAR_REG, 8, 16));
        inst->SetSrcOperand(1, Reg(h, 20, 0)); // global memory
        inst->SetSrcOperand(2, Reg(h, OPERAND_VECTOR_REG, vgpr));
        h.Add(block, inst);
    }
    void ShareLoad(int32_t vgpr) {
        SCInst* inst = SCInstDataShareLoad::Create(ir::InstArena(h.compiler()), h.compiler(), 90, Id());
        inst->SetDst(0, OPERAND_VECTOR_REG, vgpr, 4);
        inst->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, 0));
        inst->SetSrcOperand(1, Reg(h, 19, 0)); // the local data share
        h.Add(block, inst);
    }
    void Plain(uint32_t opcode, int32_t vgpr) {
        SCInst* inst = SCInst::Create(h.compiler(), opcode);
        inst->SetDst(0, OPERAND_VECTOR_REG, vgpr, 4);
        // No test writes register 200, so these instructions depend on nothing else in the block
        // through their source.
        inst->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, 200));
        h.Add(block, inst);
    }
    void Note(uint32_t kind) {
        // Opcode 308 has to create an SCInstInternalNote for this cast to hold. In the tests below
        // kind 2 opens a region and kind 3 closes it.
        auto* note = static_cast<SCInstInternalNote*>(SCInst::Create(h.compiler(), 308));
        note->noteKind = kind;
        h.Add(block, note);
    }
    // Runs one of the two groupings, never both, so a result shows either note regions or memory
    // clauses. The DAG must be built first, because the groups hang on its nodes.
    std::string Form(bool notes = false) {
        SCBlockDAGInfo* info = ir::InstArena(h.compiler()).New<SCBlockDAGInfo>(h.compiler(), block);
        info->BuildDAG();
        if (notes)
            info->FormNoteGroups();
        else
            info->FormMemoryGroups();
        return Groups(block);
    }
    IRTestHarness h;
    SCBlock* block;
};

TEST(ScheduleGroup, MemoryClauses) {
    {
        // Eight loads make a clause; the ninth alone is no group.
        ClauseBench b;
        for (int i = 0; i < 9; ++i) b.BufferLoad(i + 1);
        // The load left over is the first one, not the ninth: the clause holds the eight nearest
        // the block's end.
        EXPECT_EQ(b.Form(), "- 8");
    }
    {
        // The load that reaches 24 dwords is the last to join.
        ClauseBench b;
        // Each result is 32 bytes, or eight registers, so a step of 8 keeps the results from
        // overlapping. Counted from the end, the loads add up to 8, 16 and 24 dwords; the third
        // reaches the limit and still joins, the fourth stays out.
        for (int i = 0; i < 4; ++i) b.BufferLoad(8 * i + 8, 32);
        EXPECT_EQ(b.Form(), "- 3");
    }
    {
        // At most four data-share loads.
        ClauseBench b;
        // Results start at register 1 because every one of these loads reads its address from
        // register 0.
        for (int i = 0; i < 5; ++i) b.ShareLoad(i + 1);
        EXPECT_EQ(b.Form(), "- 4");
    }
    {
        // Stores of one kind with only combines between them.
        ClauseBench b;
        b.BufferStore(1);
        b.Plain(307, 50);
        b.BufferStore(2);
        EXPECT_EQ(b.Form(), "- 2");
    }
    {
        // Any other instruction between them keeps them apart.
        ClauseBench b;
        b.BufferStore(1);
        b.Plain(kOpAdd, 50);
        b.BufferStore(2);
        // Three dashes: a store with no partner is left without a group instead of forming a group
        // of one.
        EXPECT_EQ(b.Form(), "- - -");
    }
}

TEST(ScheduleGroup, NoteRegionsAfterAllocation) {
    {
        ClauseBench b;
        b.Plain(kOpMove, 1);
        b.Note(2);
        b.Plain(kOpMove, 2);
        b.Plain(kOpMove, 3);
        b.Note(3);
        b.Plain(kOpMove, 4);
        // Both notes are members along with the two moves between them, which makes 4. The moves
        // before the opening note and after the closing one stay free.
        EXPECT_EQ(b.Form(true), "- 4 -");
    }
    {
        // A closing note with no opening one binds everything before it.
        ClauseBench b;
        b.Plain(kOpMove, 1);
        b.Plain(kOpMove, 2);
        b.Note(3);
        b.Plain(kOpMove, 4);
        // Two moves and the closing note make 3; the move after the note is outside the region.
        EXPECT_EQ(b.Form(true), "3 -");
    }
}

} // namespace
} // namespace sc
