// The dependence DAG of a block: its edges for the rules' edge cases, and on
// random blocks a read-after-write edge for every value a later instruction
// reads, each edge pointing forward in the initial order.
#include "IRContext.h"
#include "IRTestHarness.h"
#include "TestOperands.h"
#include "SCBlockDAGInfo.h"
#include "SCInstDAGNode.h"
#include "SCRegisterStateTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace sc {
namespace {

constexpr uint32_t kOpMove = 824;
constexpr uint32_t kOpAddCarry = 537;
constexpr uint32_t kOpBranch = 364;
constexpr uint32_t kOpScalarMove = 447;

class DagBench {
public:
    DagBench() { block = h.Graph(1, {})[0]; }

    SCOperand* Reg(uint32_t kind, int32_t number, uint16_t bytes = 4) { return sc::Reg(h, kind, number, bytes); }
    // An instruction writing dst (kind, number) and reading the sources.
    SCInst* Add(uint32_t opcode, uint32_t dstKind, int32_t dst, std::vector<SCOperand*> srcs = {},
                uint16_t slotBytes = 4) {
        SCInst* inst = SCInst::Create(h.compiler(), opcode);
        if (dstKind != OPERAND_NONE) inst->SetDst(0, dstKind, dst, 4);
        for (uint32_t i = 0; i < srcs.size(); ++i) {
            inst->SetSrcOperand(i, srcs[i]);
            inst->SetSrcSlotSize(i, slotBytes);
        }
        return h.Add(block, inst);
    }
    SCBlockDAGInfo& Build() {
        info = ir::InstArena(h.compiler()).New<SCBlockDAGInfo>(h.compiler(), block);
        info->BuildDAG();
        return *info;
    }
    // Every edge as "from>to:type" with block positions, in block order.
    std::string Edges() const {
        static const char* const kNames[] = {"", "data", "exec", "anti", "output", "order", "branch"};
        std::string out;
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            const SCInstDAGNode* node = SCBlockDAGInfo::NodeOf(inst);
            for (uint32_t i = 0; i < node->SuccessorCount(); ++i) {
                const SCDAGEdge* e = node->GetSuccessorEdge(i);
                out += (out.empty() ? "" : " ") + std::to_string(node->position) + ">" +
                       std::to_string(e->other->position) + ":" + kNames[e->type];
            }
        }
        return out;
    }

    IRTestHarness h;
    SCBlock* block = nullptr;
    SCBlockDAGInfo* info = nullptr;
};

TEST(DependenceDag, RegisterDependences) {
    DagBench b;
    b.Add(kOpMove, OPERAND_VECTOR_REG, 1, {b.Reg(OPERAND_VECTOR_REG, 9)});
    b.Add(kOpMove, OPERAND_VECTOR_REG, 2, {b.Reg(OPERAND_VECTOR_REG, 1)});
    b.Add(kOpMove, OPERAND_VECTOR_REG, 3, {b.Reg(OPERAND_VECTOR_REG, 1)});
    b.Add(kOpMove, OPERAND_VECTOR_REG, 1, {b.Reg(OPERAND_VECTOR_REG, 8)});
    b.Build();
    // Two readers of v1 before its second write: two anti edges and the output edge.
    EXPECT_EQ(b.Edges(), "0>1:data 0>2:data 0>3:output 1>3:anti 2>3:anti");
    for (SCInst* inst = b.block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        const SCInstDAGNode* node = SCBlockDAGInfo::NodeOf(inst);
        for (uint32_t i = 0; i < node->SuccessorCount(); ++i) {
            if (node->GetSuccessorEdge(i)->type == AntiDep) {
                EXPECT_EQ(node->GetSuccessorEdge(i)->latency, 0);
            }
        }
    }
    EXPECT_EQ(b.info->roots.Size(), 1u);
}

TEST(DependenceDag, SlotsCoverTheirDwords) {
    DagBench b;
    b.Add(kOpMove, OPERAND_VECTOR_REG, 5, {b.Reg(OPERAND_VECTOR_REG, 9)});
    // A 12-byte slot from v3 reads v3, v4 and v5.
    b.Add(kOpMove, OPERAND_VECTOR_REG, 20, {b.Reg(OPERAND_VECTOR_REG, 3, 12)}, 12);
    // A 4-byte slot of a 16-byte operand at byte 8 reads v12 + 2.
    b.Add(kOpMove, OPERAND_VECTOR_REG, 14, {b.Reg(OPERAND_VECTOR_REG, 9)});
    SCInst* part = b.Add(kOpMove, OPERAND_VECTOR_REG, 21, {b.Reg(OPERAND_VECTOR_REG, 12, 16)});
    part->SetSrcByteOffset(0, 8);
    b.Build();
    EXPECT_EQ(b.Edges(), "0>1:data 2>3:data");
}

TEST(DependenceDag, ExecIsReadOnceByEveryVectorInstruction) {
    DagBench b;
    b.Add(kOpScalarMove, OPERAND_EXEC, 0, {b.Reg(OPERAND_SCALAR_REG, 4, 8)}, 8);
    b.Add(kOpMove, OPERAND_VECTOR_REG, 1, {b.Reg(OPERAND_EXEC, 0, 8)}, 8);
    b.Add(kOpScalarMove, OPERAND_EXEC, 0, {b.Reg(OPERAND_SCALAR_REG, 6, 8)}, 8);
    b.Build();
    // The explicit and the implicit read make one reader: one anti edge.
    EXPECT_EQ(b.Edges(), "0>1:data 0>1:exec 0>2:output 1>2:anti");
}

TEST(DependenceDag, ImplicitCarryOrdersAfterVccButFeedsNoLaterRead) {
    DagBench b;
    b.Add(kOpScalarMove, OPERAND_VCC, 0, {b.Reg(OPERAND_SCALAR_REG, 4, 8)}, 8);
    b.Add(kOpMove, OPERAND_VECTOR_REG, 1, {b.Reg(OPERAND_VCC, 0, 8)}, 8);
    // A carry-out add without a carry destination writes VCC implicitly.
    b.Add(kOpAddCarry, OPERAND_VECTOR_REG, 2, {b.Reg(OPERAND_VECTOR_REG, 7), b.Reg(OPERAND_VECTOR_REG, 8)});
    b.Add(kOpMove, OPERAND_VECTOR_REG, 3, {b.Reg(OPERAND_VCC, 0, 8)}, 8);
    b.Build();
    EXPECT_EQ(b.Edges(), "0>1:data 0>2:output 0>3:data 1>2:anti");
}

TEST(DependenceDag, ScalarAluInstructionsKeepTheirOrderForTheConditionCode) {
    DagBench b;
    // An add that sets the carry, an unrelated vector move, the add that
    // reads the carry: no register links them, the condition code does.
    b.Add(330, OPERAND_SCALAR_REG, 1, {b.Reg(OPERAND_SCALAR_REG, 4), b.Reg(OPERAND_SCALAR_REG, 5)});
    b.Add(kOpMove, OPERAND_VECTOR_REG, 1, {b.Reg(OPERAND_VECTOR_REG, 9)});
    b.Add(328, OPERAND_SCALAR_REG, 2, {b.Reg(OPERAND_SCALAR_REG, 6), b.Reg(OPERAND_SCALAR_REG, 7)});
    b.Build();
    EXPECT_EQ(b.Edges(), "");
    b.info->OrderConditionCodeUsers();
    EXPECT_EQ(b.Edges(), "0>2:order");
}

TEST(DependenceDag, EndingBranchComesLastAndAfterEverything) {
    DagBench b;
    b.Add(kOpMove, OPERAND_VECTOR_REG, 1, {b.Reg(OPERAND_VECTOR_REG, 9)});
    b.Add(kOpMove, OPERAND_VECTOR_REG, 2, {b.Reg(OPERAND_VECTOR_REG, 9)});
    SCInst* branch = b.Add(kOpBranch, OPERAND_NONE, 0);
    branch->SetSrcBlock(0, b.block);
    b.Build();
    EXPECT_EQ(SCBlockDAGInfo::NodeOf(branch)->position, 2);
    EXPECT_EQ(b.Edges(), "0>2:branch 1>2:branch");
    EXPECT_EQ(b.info->roots.Size(), 2u);
}

TEST(DependenceDag, NoEdgeToItselfNorAcrossBlocksNorTwiceOfOneType) {
    DagBench b;
    SCInst* first = b.Add(kOpMove, OPERAND_VECTOR_REG, 1, {b.Reg(OPERAND_VECTOR_REG, 1)});
    SCInst* second =
        b.Add(kOpMove, OPERAND_VECTOR_REG, 2, {b.Reg(OPERAND_VECTOR_REG, 1), b.Reg(OPERAND_VECTOR_REG, 1)});
    b.Build();
    EXPECT_EQ(b.Edges(), "0>1:data");
    EXPECT_TRUE(b.info->AddEdge(first, second, OPERAND_VECTOR_REG, DataDep));
    EXPECT_FALSE(b.info->AddEdge(first, first, OPERAND_VECTOR_REG, DataDep));
    EXPECT_EQ(b.Edges(), "0>1:data");
    SCBlock* other = b.h.cfg().AppendNewBlock();
    SCInst* elsewhere = SCInst::Create(b.h.compiler(), kOpMove);
    other->Append(elsewhere);
    EXPECT_FALSE(b.info->AddEdge(first, elsewhere, OPERAND_VECTOR_REG, DataDep));
}

TEST(DependenceDag, RandomBlocksOrderEveryReadAfterItsWrite) {
    std::mt19937 random(99);
    for (int program = 0; program < 100; ++program) {
        DagBench b;
        std::vector<SCInst*> insts;
        for (int i = 0; i < 40; ++i) {
            const auto dst = static_cast<int32_t>(random() % 6);
            const auto src = static_cast<int32_t>(random() % 6);
            insts.push_back(b.Add(kOpMove, OPERAND_VECTOR_REG, dst, {b.Reg(OPERAND_VECTOR_REG, src)}));
        }
        b.Build();
        std::map<int32_t, SCInst*> lastWriter;
        std::map<int32_t, std::vector<SCInst*>> readersSince;
        for (SCInst* inst : insts) {
            const SCInstDAGNode* node = SCBlockDAGInfo::NodeOf(inst);
            auto hasEdgeFrom = [&](SCInst* from, SCDepType type) {
                return SCBlockDAGInfo::NodeOf(from)->HasSuccessor(node, type);
            };
            const int32_t src = inst->GetSrcOperand(0)->number;
            const int32_t dst = inst->GetDst(0)->number;
            if (lastWriter.count(src) && lastWriter[src] != inst) {
                EXPECT_TRUE(hasEdgeFrom(lastWriter[src], DataDep));
            }
            readersSince[src].push_back(inst);
            for (SCInst* reader : readersSince[dst]) {
                if (reader != inst) {
                    EXPECT_TRUE(hasEdgeFrom(reader, AntiDep));
                }
            }
            if (lastWriter.count(dst)) {
                EXPECT_TRUE(hasEdgeFrom(lastWriter[dst], OutputDep));
            }
            lastWriter[dst] = inst;
            readersSince[dst].clear();
            for (uint32_t i = 0; i < node->SuccessorCount(); ++i)
                EXPECT_LT(node->position, node->GetSuccessorEdge(i)->other->position);
        }
    }
}

// Random blocks of vector and scalar moves of one to three dwords and writes
// of exec (which every vector move reads): every pair of instructions that
// share a register dword, one of them writing it, is found by brute force
// over the block, and the DAG orders each such pair (by an edge or a path of
// them), so the list schedule keeps each pair's order too.
TEST(DependenceDag, RandomBlocksOrderEveryPairThatSharesAWrittenRegister) {
    std::mt19937 random(34);
    constexpr int kInsts = 40;
    for (int program = 0; program < 60; ++program) {
        DagBench b;
        // A dword as (kind, number); exec is one resource.
        using Dword = std::pair<uint32_t, int32_t>;
        std::vector<std::vector<Dword>> reads(kInsts), writes(kInsts);
        for (int i = 0; i < kInsts; ++i) {
            SCInst* inst = nullptr;
            switch (random() % 5) {
            case 0: {
                inst = SCInst::Create(b.h.compiler(), kOpScalarMove);
                inst->SetDst(0, OPERAND_EXEC, 0, 8);
                inst->SetSrcOperand(0, b.Reg(OPERAND_SCALAR_REG, 4, 8));
                inst->SetSrcSlotSize(0, 8);
                writes[i].push_back({OPERAND_EXEC, 0});
                reads[i] = {{OPERAND_SCALAR_REG, 4}, {OPERAND_SCALAR_REG, 5}};
                break;
            }
            case 1: {
                const auto dst = static_cast<int32_t>(random() % 6);
                const auto src = static_cast<int32_t>(random() % 6);
                inst = SCInst::Create(b.h.compiler(), kOpScalarMove);
                inst->SetDst(0, OPERAND_SCALAR_REG, dst, 4);
                inst->SetSrcOperand(0, b.Reg(OPERAND_SCALAR_REG, src));
                inst->SetSrcSlotSize(0, 4);
                writes[i].push_back({OPERAND_SCALAR_REG, dst});
                reads[i].push_back({OPERAND_SCALAR_REG, src});
                break;
            }
            default: {
                const auto dwords = static_cast<int32_t>(1 + random() % 2);
                const auto srcDwords = static_cast<int32_t>(1 + random() % 3);
                const auto dst = static_cast<int32_t>(random() % 7);
                const auto src = static_cast<int32_t>(random() % 7);
                inst = SCInst::Create(b.h.compiler(), kOpMove);
                inst->SetDst(0, OPERAND_VECTOR_REG, dst, static_cast<int>(4 * dwords));
                inst->SetSrcOperand(0, b.Reg(OPERAND_VECTOR_REG, src, static_cast<uint16_t>(4 * srcDwords)));
                inst->SetSrcSlotSize(0, static_cast<uint16_t>(4 * srcDwords));
                for (int32_t d = 0; d < dwords; ++d) writes[i].push_back({OPERAND_VECTOR_REG, dst + d});
                for (int32_t d = 0; d < srcDwords; ++d) reads[i].push_back({OPERAND_VECTOR_REG, src + d});
                reads[i].push_back({OPERAND_EXEC, 0});
                break;
            }
            }
            b.h.Add(b.block, inst);
        }
        SCBlockDAGInfo& info = b.Build();
        ASSERT_EQ(info.nodes.Size(), static_cast<uint32_t>(kInsts));
        // Paths of the DAG: reach[i][j] when j follows i along edges.
        std::vector<std::vector<bool>> reach(kInsts, std::vector<bool>(kInsts, false));
        for (int i = kInsts - 1; i >= 0; --i) {
            const SCInstDAGNode* node = info.nodes[static_cast<uint32_t>(i)];
            ASSERT_EQ(node->position, i);
            for (uint32_t e = 0; e < node->SuccessorCount(); ++e) {
                const int32_t to = node->GetSuccessorEdge(e)->other->position;
                ASSERT_GT(to, i) << program;
                reach[i][to] = true;
                for (int k = 0; k < kInsts; ++k)
                    if (reach[to][k]) reach[i][k] = true;
            }
        }
        auto shares = [](const std::vector<Dword>& x, const std::vector<Dword>& y) {
            for (const Dword& d : x)
                if (std::find(y.begin(), y.end(), d) != y.end()) return true;
            return false;
        };
        std::vector<std::pair<int, int>> ordered;
        for (int i = 0; i < kInsts; ++i)
            for (int j = i + 1; j < kInsts; ++j)
                if (shares(writes[i], reads[j]) || shares(reads[i], writes[j]) || shares(writes[i], writes[j])) {
                    ordered.emplace_back(i, j);
                    EXPECT_TRUE(reach[i][j]) << "program " << program << ": " << i << " before " << j;
                }
        ASSERT_TRUE(info.ScheduleList()) << program;
        std::vector<int> at(kInsts, -1);
        for (uint32_t k = 0; k < info.output->Size(); ++k) at[info.output->At(k)->position] = static_cast<int>(k);
        for (auto [i, j] : ordered) EXPECT_LT(at[i], at[j]) << "program " << program << ": " << i << " before " << j;
    }
}

// A block's record grows its arrays (nodes, roots, the tries' work lists) in
// the arena that holds it: the scheduler's run carves its records in an
// arena of its own and releases them with it, and a record there, with its
// graph and register table beside it, takes nothing of the instruction
// arena's through its graph and two kinds of try.
TEST(DependenceDag, ARecordGrowsItsArraysInTheArenaThatHoldsIt) {
    DagBench b;
    constexpr uint32_t kInsts = 40;
    for (uint32_t i = 0; i < kInsts; ++i)
        b.Add(kOpMove, OPERAND_VECTOR_REG, static_cast<int32_t>(i + 1),
              {b.Reg(OPERAND_VECTOR_REG, static_cast<int32_t>(i))});
    Arena& instructions = ir::InstArena(b.h.compiler());
    Arena own(instructions.Owner());
    // Counted before the record is made: its lists take their first room
    // when they are made, and a list of one root never grows.
    const size_t left = instructions.Remaining();
    auto* info = own.New<SCBlockDAGInfo>(b.h.compiler(), b.block);
    info->graphArena = &own;
    info->registers = own.New<SCRegisterStateTable>(&own);
    info->BuildDAG();
    ASSERT_EQ(info->nodes.Size(), kInsts);
    ASSERT_TRUE(info->ScheduleList());
    EXPECT_EQ(info->output->Size(), kInsts);
    info->ScheduleLimited(2);
    EXPECT_EQ(instructions.Remaining(), left);
    // The nodes go with `own`: no instruction keeps one, as after a run.
    for (SCInst* inst = b.block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) inst->passData = nullptr;
}

// One table serves a pass's blocks in turn: after a reset every state, per
// register unit or for a whole resource, reads as never written nor read,
// while within one walk a state keeps what the walk put in it.
TEST(DependenceDag, AResetTableReadsEveryStateEmptyAndKeepsWhatTheNextWalkAdds) {
    IRTestHarness h;
    SCBlock* block = h.Graph(1, {})[0];
    SCInst* writer = h.Add(block, SCInst::Create(h.compiler(), kOpMove));
    SCInst* reader = h.Add(block, SCInst::Create(h.compiler(), kOpMove));
    SCRegisterStateTable table(&ir::InstArena(h.compiler()));
    const std::pair<uint32_t, uint32_t> states[] = {
        {OPERAND_VECTOR_REG, 5}, {OPERAND_SCALAR_REG, 0}, {24, 3}, {OPERAND_EXEC, 0}, {OPERAND_VCC, 0}};
    for (const auto& [kind, unit] : states) {
        table.Get(kind, unit)->writer = writer;
        table.AddReader(kind, unit, reader);
    }
    table.Reset();
    for (const auto& [kind, unit] : states) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(table.LastWriter(kind, unit), nullptr);
        EXPECT_EQ(table.Get(kind, unit)->readers.Size(), 0u);
        table.AddReader(kind, unit, reader);
        table.Get(kind, unit)->writer = writer;
        EXPECT_EQ(table.LastWriter(kind, unit), writer);
        EXPECT_EQ(table.Get(kind, unit)->readers.Size(), 1u);
    }
}

} // namespace
} // namespace sc
