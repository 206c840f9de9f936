#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "support/Arena.h"
#include "support/TourMinimum.h"
#include "tools/FakeClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace sc;

namespace {

// Every answer is a shallowest position of its range, for tours whose
// length falls on, just past and well past the run and table edges, over
// tour-like depths (steps of one) and over depths with many ties. The
// arena's memory arrives full of ones, so a table that relied on cleared
// memory would answer from garbage.
TEST(TourMinimum, EveryRangeAnswersAShallowestPositionInIt) {
    struct Case {
        const char* what;
        int32_t count;
        bool steps;
    };
    const std::vector<Case> cases = {
        {"one position", 1, true},          {"two positions", 2, true},         {"one whole run", 32, true},
        {"one past a run", 33, false},      {"two whole runs", 64, true},       {"one past two runs", 65, false},
        {"three runs and a bit", 97, true}, {"many levels, steps", 3001, true}, {"many levels, ties", 2048, false},
    };
    std::mt19937 random(20);
    FakeClient client;
    client.FillAllocations(0xFF);
    Compiler* compiler = client.Create(14);
    ASSERT_NE(compiler, nullptr);
    Arena* arena = compiler->EnsureArena(CompilerBase::kArenaScratch);
    for (const Case& c : cases) {
        std::vector<int32_t> depths(static_cast<size_t>(c.count));
        int32_t depth = 0;
        for (int32_t& d : depths) {
            if (c.steps) {
                depth += depth == 0 || random() % 2 == 0 ? 1 : -1;
                d = depth;
            } else {
                d = static_cast<int32_t>(random() % 4);
            }
        }
        TourMinimum minima;
        minima.Build(arena, depths.data(), c.count);
        const int32_t stride = c.count > 200 ? 7 : 1;
        for (int32_t i = 0; i < c.count; i += stride) {
            for (int32_t j = 0; j <= c.count; j += (j % 5 == 0 ? 1 : stride)) {
                const int32_t lo = i < j ? i : j;
                const int32_t hi = i < j ? j : i;
                const int32_t answer = minima.Query(i, j);
                if (hi - lo <= 1) {
                    ASSERT_EQ(answer, lo) << c.what << " " << i << ".." << j;
                    continue;
                }
                int32_t least = depths[static_cast<size_t>(lo)];
                for (int32_t k = lo; k < hi; ++k) least = std::min(least, depths[static_cast<size_t>(k)]);
                ASSERT_GE(answer, lo) << c.what << " " << i << ".." << j;
                ASSERT_LT(answer, hi) << c.what << " " << i << ".." << j;
                ASSERT_EQ(depths[static_cast<size_t>(answer)], least) << c.what << " " << i << ".." << j;
            }
        }
        arena->ReleaseAll();
    }
    DestroyCompiler(compiler);
}

} // namespace
