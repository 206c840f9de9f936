// The longest and shortest entry-to-exit paths by instruction count: the
// heavier and the lighter arm of a branch, a loop that saturates its path,
// the graph flag that skips the walk, and the step budget at its edge.
#include "CFRegion.h"
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCAssembler.h"
#include "SCShaderInfo.h"
#include "SCStageDescriptor.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace sc {
namespace {

constexpr uint32_t kUnbounded = SCPathStatistics::kUnbounded;

class PathBench {
public:
    PathBench() {
        h.compiler().SetCurrentStage(1);
        for (uint32_t e = 6; e < 15; ++e) h.compiler().SetStageEntry(e, &records[e]);
        descriptor.hwStageWord = 5;
        info = CreateShaderInfo(h.compiler(), descriptor);
        // The walk is skipped while the graph's bit 2 is set.
        h.cfg().flagWord.reset(2);
        assembler = ir::PassArena(h.compiler()).New<SCAssembler>(&h.compiler());
    }
    std::vector<SCBlock*> Graph(size_t n, const std::vector<std::pair<int, int>>& edges) {
        std::vector<SCBlock*> b = h.Graph(n, edges);
        assembler->PrepareBlocks();
        return b;
    }
    static void Counts(SCBlock* block, int32_t alu, int32_t memory) {
        SCAssembler::Data(block)->aluCount = alu;
        SCAssembler::Data(block)->memoryCount = memory;
    }
    const SCPathStatistics& Run() {
        assembler->ComputePathStatistics();
        return info->pathStats;
    }

    IRTestHarness h;
    ShaderOutput records[15] = {};
    SCStageDescriptor descriptor;
    SCShaderInfo* info = nullptr;
    SCAssembler* assembler = nullptr;
};

void ExpectPaths(const SCPathStatistics& s, std::vector<uint32_t> want) {
    EXPECT_EQ((std::vector<uint32_t>{s.longestTotal, s.longestAlu, s.longestMemory, s.shortestTotal, s.shortestAlu,
                                     s.shortestMemory}),
              want);
}

TEST(PathStatistics, BranchArmsGiveTheLongestAndTheShortestPath) {
    PathBench p;
    // 0 -> {1, 2} -> 3; arm 1 is the heavier one by its memory count.
    auto b = p.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
    PathBench::Counts(b[0], 2, 1);
    PathBench::Counts(b[1], 1, 5);
    PathBench::Counts(b[2], 4, 0);
    PathBench::Counts(b[3], 3, 0);
    ExpectPaths(p.Run(), {12, 6, 6, 10, 9, 1});
    EXPECT_TRUE(p.h.cfg().pathRecorded);
}

TEST(PathStatistics, ALoopSaturatesItsPathAndTheWalkLeavesThroughItsExit) {
    PathBench p;
    // 0 -> 1 (loop header) -> 2 (latch, back to 1) -> 3 (loop exit) -> 4,
    // and 0 -> 4 around the loop.
    auto b = p.Graph(5, {{0, 1}, {1, 2}, {2, 1}, {2, 3}, {3, 4}, {0, 4}});
    auto* loop = ir::InstArena(p.h.compiler()).New<WhileLoop>(b[1], b[3], b[2], 1);
    loop->parent = b[0]->region;
    b[1]->region = loop;
    b[2]->region = loop;
    PathBench::Counts(b[0], 1, 1);
    PathBench::Counts(b[4], 2, 0);
    ExpectPaths(p.Run(), {2 * kUnbounded, kUnbounded, kUnbounded, 4, 3, 1});
}

TEST(PathStatistics, TheGraphFlagSkipsTheWalk) {
    PathBench p;
    auto b = p.Graph(2, {{0, 1}});
    PathBench::Counts(b[0], 7, 7);
    p.h.cfg().flagWord.set(2);
    ExpectPaths(p.Run(), {kUnbounded, 0, 0, 0, 0, 0});
    EXPECT_FALSE(p.h.cfg().pathRecorded);
}

// A chain of `prefix` blocks, then 14 branches in a row: the walk takes
// prefix + 2^16 - 3 steps.
SCPathStatistics WalkOf(size_t prefix) {
    PathBench p;
    constexpr int kBranches = 14;
    const size_t n = prefix + 3 * kBranches + 1;
    std::vector<std::pair<int, int>> edges;
    for (size_t i = 0; i + 1 < prefix + 1; ++i) edges.push_back({static_cast<int>(i), static_cast<int>(i + 1)});
    for (int d = 0; d < kBranches; ++d) {
        const int top = static_cast<int>(prefix) + 3 * d;
        edges.push_back({top, top + 1});
        edges.push_back({top, top + 2});
        edges.push_back({top + 1, top + 3});
        edges.push_back({top + 2, top + 3});
    }
    p.Graph(n, edges);
    return p.Run();
}

TEST(PathStatistics, TheWalkGivesUpPastItsStepBudget) {
    // 100000 steps are walked; one more and both totals saturate.
    ExpectPaths(WalkOf(34467), {0, 0, 0, 0, 0, 0});
    ExpectPaths(WalkOf(34468), {kUnbounded, 0, 0, kUnbounded, 0, 0});
}

} // namespace
} // namespace sc
