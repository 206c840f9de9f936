/*
 * Builds small geometry programs by hand, runs GuardGeometryEmits on them and checks the blocks
 * that result. The pass puts a write behind a compare of its address with a limit, then merges the
 * write's token with the earlier one in a phi where the two arms meet. GeometryProgram sets up the
 * stage, the flags and the address. The writes have to be appended before the pass runs, since it
 * works on the graph as it stands. The tests find the new blocks by opcode through BlockOf, or
 * compare a dump taken before with one taken after.
 */
#include "IRTestHarness.h"
#include "SCArdo4Transform.h"
#include "SCInstHsaMem.h"
#include "SCShaderInfoGS.h"
#include "SCStageDescriptor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sc;

namespace {

// The write under test, the instruction that yields its address, and a later reader of its token.
// kToken is the operand kind of a write's result, which the merging phi has to share.
constexpr uint32_t kOpWrite = 39, kOpAddress = 539, kOpReader = 540;
constexpr uint32_t kToken = 22;

// A geometry stage of two blocks whose entry computes one address; writes
// are appended to the entry in order, each reading the token of the one
// before (or a fresh token for the first).
struct GeometryProgram {
    // Stage and descriptor are filled in before CreateShaderInfo, because the item size can be set
    // only if the result is an SCShaderInfoGS. The default item of 16 dwords is 64 bytes.
    explicit GeometryProgram(uint32_t itemDwords = 16, bool flagA = true, bool flagB = false) {
        h.compiler().SetCurrentStage(2);
        descriptor.hwStageWord = SCArdo4Transform::kHwGs;
        descriptor.stageKind = 64;
        CreateShaderInfo(h.compiler(), descriptor);
        auto* info = dynamic_cast<SCShaderInfoGS*>(h.compiler().ShaderInfo());
        // A constructor cannot use the ASSERT macros, which return from the function, so the
        // failure is recorded here and the next line guards the access.
        EXPECT_NE(info, nullptr);
        if (info != nullptr) info->gsVsRingItemSize = itemDwords;
        // Either flag alone is enough to turn the pass on: the tests run it with just A and with
        // just B, and expect no change when both are clear.
        h.cfg().inputFlagA = flagA ? 1 : 0;
        h.cfg().inputFlagB = flagB ? 1 : 0;
        graph = h.Graph(2, {{0, 1}});
        entry = graph[0];
        address = h.Add(entry, h.Def(kOpAddress));
        address->SetSrcImmed(0, 0);
        t = static_cast<SCArdo4Transform*>(SCTargetTransform::Create(h.compiler()));
    }

    // Source 0 is the shared address and source 4 the token chain: the result of the write before,
    // or immediate 0 for the first write.
    SCInst* Write(uint32_t offset, SCInst* after = nullptr) {
        SCInst* write = SCInst::Create(h.compiler(), kOpWrite);
        write->SetDst(0, kToken, 0, 4);
        write->SetSrcOperand(0, address->GetDst(0));
        write->SetSrcImmed(1, 0);
        write->SetSrcImmed(2, 0);
        write->SetSrcImmed(3, 0);
        if (after != nullptr)
            write->SetSrcOperand(4, after->GetDst(0));
        else
            write->SetSrcImmed(4, 0);
        // The offset lives in the instruction, not in an operand, so the compared address does not
        // contain it and the limit has to be lowered by it: 64 - 4 = 60 for a write at 4.
        if (auto* buffer = dynamic_cast<SCInstMemBuf*>(write)) buffer->offset = offset;
        return h.Add(entry, write);
    }

    IRTestHarness h;
    SCStageDescriptor descriptor{};
    std::vector<SCBlock*> graph;
    SCBlock* entry = nullptr;
    SCInst* address = nullptr;
    SCArdo4Transform* t = nullptr;
};

// Counts matching instructions in block order, not blocks: two matches in one block use up two
// values of nth. The && lowers nth on a matching opcode alone.
SCBlock* BlockOf(SCCFG& cfg, uint32_t opcode, uint32_t nth = 0) {
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            if (inst->opcode == opcode && nth-- == 0) return b;
    return nullptr;
}

// In each case just one condition is missing, so an unchanged dump can be put down to that
// condition.
TEST(GeometryGuard, LeavesTheProgramAloneWithoutWritesOrFlagsOrOnOtherStages) {
    struct Case {
        const char* name;
        bool write, flagA, flagB;
        uint32_t stage;
    } cases[] = {
        {"no write", false, true, true, 2},
        {"both flags clear", true, false, false, 2},
        {"a vertex stage", true, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeometryProgram p(16, c.flagA, c.flagB);
        if (c.write) p.Write(0);
        // Set after the constructor, which needs stage 2 to get its SCShaderInfoGS. In the first
        // two cases this changes nothing.
        p.h.compiler().SetCurrentStage(c.stage);
        const std::string before = DumpIR(p.h.cfg());
        p.t->GuardGeometryEmits();
        EXPECT_EQ(DumpIR(p.h.cfg()), before);
    }
}

TEST(GeometryGuard, AWriteRunsOnlyOnLanesBelowTheItemAndItsTokenIsMerged) {
    GeometryProgram p(16, false, true);
    SCInst* write = p.Write(8);
    SCInst* reader = p.h.Add(p.entry, p.h.Def(kOpReader));
    reader->SetSrcOperand(0, write->GetDst(0));
    p.t->GuardGeometryEmits();

    SCCFG& cfg = p.h.cfg();
    EXPECT_EQ(cfg.Verify(), "");
    SCBlock* header = BlockOf(cfg, 607);
    ASSERT_NE(header, nullptr);
    // The compare opens its block, so the address, which it reads, was computed in a block before
    // it.
    SCInst* compare = header->FirstInst();
    EXPECT_EQ(compare->GetCondition(), 4u);
    EXPECT_EQ(compare->GetSrcOperand(0), p.address->GetDst(0));
    // 16 dwords of item, the write 8 bytes into it.
    EXPECT_EQ(compare->GetSrcOperand(1)->payload, 56u);
    EXPECT_EQ(compare->GetDstKind(0), static_cast<uint32_t>(OPERAND_LANE_MASK_TEMP));
    SCInst* branch = compare->NextInBlock();
    ASSERT_NE(branch, nullptr);
    EXPECT_EQ(branch->opcode, 284u);
    EXPECT_EQ(branch->GetSrcOperand(0), compare->GetDst(0));

    // Lanes past the limit take the first arm; the others write in their
    // own block and run on through the second; both meet at the join.
    ASSERT_EQ(header->SuccessorCount(), 2u);
    SCBlock* skip = header->Successor(0);
    SCBlock* own = header->Successor(1);
    EXPECT_EQ(own, write->block);
    EXPECT_EQ(own->InstCount(), 1u);
    ASSERT_EQ(own->SuccessorCount(), 1u);
    SCBlock* second = own->Successor(0);
    // This empty block gives the writing side a block of its own between the write and the join,
    // and it is the predecessor by which the phi knows that side.
    EXPECT_TRUE(second->IsEmpty());
    EXPECT_EQ(own->NextBlock(), second);
    ASSERT_EQ(skip->SuccessorCount(), 1u);
    SCBlock* join = skip->Successor(0);
    EXPECT_EQ(second->Successor(0), join);
    // The dominator tree has to follow the new edges: the join hangs from the header, because
    // neither arm alone leads to it.
    EXPECT_EQ(own->Idom(), header);
    EXPECT_EQ(second->Idom(), own);
    EXPECT_EQ(join->Idom(), header);
    EXPECT_EQ(own->region, header->region);

    SCInst* phi = join->FirstInst();
    ASSERT_NE(phi, nullptr);
    EXPECT_EQ(phi->opcode, 311u);
    EXPECT_EQ(phi->GetDstKind(0), kToken);
    // Phi sources are ordered like the join's predecessors, so the index found here picks the
    // source. A negative index means no such edge and must be ruled out before the cast to
    // unsigned.
    const int fromSkip = join->PredecessorIndex(skip);
    const int fromWrite = join->PredecessorIndex(second);
    ASSERT_GE(fromSkip, 0);
    ASSERT_GE(fromWrite, 0);
    // The first write reads no earlier token: the skipping lanes carry its
    // immediate on.
    const SCOperand* carried = phi->GetSrcOperand(static_cast<uint32_t>(fromSkip));
    EXPECT_EQ(carried->kind, static_cast<uint32_t>(OPERAND_IMMEDIATE));
    EXPECT_EQ(carried->payload, 0u);
    EXPECT_EQ(phi->GetSrcOperand(static_cast<uint32_t>(fromWrite)), write->GetDst(0));
    // The reader after the write now reads the merged token, in the block
    // after the join.
    EXPECT_EQ(reader->GetSrcOperand(0), phi->GetDst(0));
    ASSERT_EQ(join->SuccessorCount(), 1u);
    EXPECT_EQ(reader->block, join->Successor(0));
    EXPECT_EQ(reader->block->Idom(), join);
}

TEST(GeometryGuard, LimitsAtTheItemsEdge) {
    // An offset of the whole item leaves a limit of 0: no lane writes.
    struct Case {
        // The limit is itemDwords * 4 - offset, in bytes: 16 * 4 - 60 = 4 and 1 * 4 - 0 = 4.
        uint32_t itemDwords, offset, limit;
    } cases[] = {{16, 64, 0}, {16, 60, 4}, {1, 0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        GeometryProgram p(c.itemDwords);
        p.Write(c.offset);
        p.t->GuardGeometryEmits();
        SCBlock* header = BlockOf(p.h.cfg(), 607);
        ASSERT_NE(header, nullptr);
        SCInst* compare = header->FirstInst();
        EXPECT_EQ(compare->GetSrcOperand(1)->payload, c.limit);
        // Lanes at or past the limit take the empty first arm.
        EXPECT_EQ(compare->GetCondition(), 4u);
        EXPECT_EQ(header->Successor(0)->InstCount(), 0u);
    }
}

TEST(GeometryGuard, TwoWritesOfOneBlockGetTheirOwnChecksAndTheSecondReadsTheFirstMerge) {
    GeometryProgram p;
    SCInst* first = p.Write(0);
    SCInst* second = p.Write(4, first);
    p.t->GuardGeometryEmits();
    SCCFG& cfg = p.h.cfg();
    EXPECT_EQ(cfg.Verify(), "");
    // The search returns the same block twice if both compares share one, which is why the two
    // headers are also compared with each other.
    SCBlock* firstHeader = BlockOf(cfg, 607, 0);
    SCBlock* secondHeader = BlockOf(cfg, 607, 1);
    ASSERT_NE(firstHeader, nullptr);
    ASSERT_NE(secondHeader, nullptr);
    EXPECT_NE(firstHeader, secondHeader);
    EXPECT_EQ(firstHeader->FirstInst()->GetSrcOperand(1)->payload, 64u);
    EXPECT_EQ(secondHeader->FirstInst()->GetSrcOperand(1)->payload, 60u);
    SCBlock* firstJoin = BlockOf(cfg, 311, 0);
    SCBlock* secondJoin = BlockOf(cfg, 311, 1);
    ASSERT_NE(firstJoin, nullptr);
    ASSERT_NE(secondJoin, nullptr);
    SCInst* firstPhi = firstJoin->FirstInst();
    SCInst* secondPhi = secondJoin->FirstInst();
    EXPECT_EQ(second->GetSrcOperand(4), firstPhi->GetDst(0));
    const int fromSkip = secondJoin->PredecessorIndex(secondHeader->Successor(0));
    ASSERT_GE(fromSkip, 0);
    // Lanes that skip the second write carry on the merged token of the first. The first write's
    // own result would be undefined for lanes that skipped that write too.
    EXPECT_EQ(secondPhi->GetSrcOperand(static_cast<uint32_t>(fromSkip)), firstPhi->GetDst(0));
    // The second check runs after the first merge, whichever arm a lane took.
    bool belowFirstJoin = false;
    // Climbs the immediate dominators to the root, whose Idom is null. Meeting firstJoin on the
    // way proves that no path reaches the second check around it.
    for (SCBlock* b = secondHeader; b != nullptr; b = b->Idom()) belowFirstJoin |= b == firstJoin;
    EXPECT_TRUE(belowFirstJoin);
}

} // namespace
