#include "BlockEdges.h"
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

constexpr uint32_t kStageGeometry = 2, kOpOutputWrite = 39, kOpInput = 320, kOpMove = 824;
constexpr uint32_t kOutputToken = 22;

using test::Edges;

// A geometry stage on the newest generation's own path: an address, the
// token the writes start from, and writes of the output item (eight dwords
// a lane) chained by their tokens.
struct GeometryProgram {
    explicit GeometryProgram(bool flagged = true) {
        h.compiler().SetCurrentStage(kStageGeometry);
        info = static_cast<SCShaderInfoGS*>(CreateShaderInfo(h.compiler(), descriptor));
        info->gsVsRingItemSize = 8;
        h.cfg().inputFlagA = flagged ? 1 : 0;
        graph = h.Graph(2, {{0, 1}});
        address = h.Add(graph[0], h.Def(kOpMove));
        address->SetSrcImmed(0, 4);
        token = h.Add(graph[0], SCInst::Create(h.compiler(), kOpInput));
        token->SetDst(0, kOutputToken, 0, 4);
        t = static_cast<SCArdo4Transform*>(SCTargetTransform::Create(h.compiler()));
    }
    SCInst* Write(uint32_t offset, SCInst* previous) {
        SCInst* write = h.Add(graph[0], SCInst::Create(h.compiler(), kOpOutputWrite));
        write->SetDst(0, kOutputToken, 0, 4);
        write->SetSrcOperand(0, address->GetDst(0));
        write->SetSrcOperand(2, address->GetDst(0));
        write->SetSrcOperand(4, previous->GetDst(0));
        static_cast<SCInstMemBuf*>(write)->offset = offset;
        return write;
    }

    IRTestHarness h;
    SCStageDescriptor descriptor{};
    SCShaderInfoGS* info = nullptr;
    std::vector<SCBlock*> graph;
    SCInst* address = nullptr;
    SCInst* token = nullptr;
    SCArdo4Transform* t = nullptr;
};

// The compare's bound: the item's 32 bytes less the write's offset.
uint64_t Bound(const SCInst* write) {
    const SCBlock* header = write->block->Predecessor(0);
    const SCInst* compare = header->FirstInst();
    EXPECT_EQ(compare->opcode, 607u);
    EXPECT_EQ(compare->GetSrcOperand(0), write->GetSrcOperand(0));
    return compare->GetSrcOperand(1)->payload;
}

TEST(GeometryOutputGuard, EachWriteRunsOnTheLanesInsideTheItem) {
    GeometryProgram p;
    SCInst* first = p.Write(4, p.token);
    SCInst* second = p.Write(32, first);
    SCInst* reader = p.h.Add(p.graph[0], SCInst::Create(p.h.compiler(), kOpMove));
    reader->SetDst(0, OPERAND_VECTOR_TEMP, 9, 4);
    reader->SetSrcOperand(0, second->GetDst(0));
    EXPECT_EQ(p.t->GuardGeometryEmits(), 2u);
    EXPECT_EQ(p.h.cfg().Verify(), "");
    // Each write alone in the arm its if's second edge leads to; the first
    // edge skips it; the join merges the tokens.
    EXPECT_EQ(Bound(first), 28u);
    EXPECT_EQ(Bound(second), 0u) << "a write at the item's end writes on no lane";
    for (SCInst* write : {first, second}) {
        SCBlock* run = write->block;
        ASSERT_EQ(run->PredecessorCount(), 1u);
        SCBlock* header = run->Predecessor(0);
        EXPECT_EQ(header->Successor(1), run);
        EXPECT_EQ(header->LastInst()->opcode, 284u);
        EXPECT_EQ(run->FirstInst(), write);
        EXPECT_EQ(write->NextInBlock(), nullptr);
        SCBlock* join = run->Successor(0);
        EXPECT_EQ(join->Predecessor(1), run);
        EXPECT_EQ(join->Predecessor(0), header->Successor(0));
        const SCInst* phi = join->FirstInst();
        ASSERT_EQ(phi->opcode, 311u);
        EXPECT_EQ(phi->GetSrcOperand(1), write->GetDst(0));
    }
    // The second write's previous token and the later reader read the
    // merged tokens.
    EXPECT_EQ(second->GetSrcOperand(4), first->block->Successor(0)->FirstInst()->GetDst(0));
    EXPECT_EQ(second->block->Successor(0)->FirstInst()->GetSrcOperand(0), second->GetSrcOperand(4));
    EXPECT_EQ(reader->GetSrcOperand(0), second->block->Successor(0)->FirstInst()->GetDst(0));
}

TEST(GeometryOutputGuard, NothingToGuardLeavesTheProgram) {
    {
        GeometryProgram p(false);
        p.Write(0, p.token);
        const std::string edges = Edges(p.h.cfg());
        EXPECT_EQ(p.t->GuardGeometryEmits(), 0u) << "both header flags clear";
        EXPECT_EQ(Edges(p.h.cfg()), edges);
    }
    {
        GeometryProgram p;
        const std::string edges = Edges(p.h.cfg());
        EXPECT_EQ(p.t->GuardGeometryEmits(), 0u) << "no output write";
        EXPECT_EQ(Edges(p.h.cfg()), edges);
    }
}

} // namespace
