#include "SCInstPrefetch.h"

#include <gtest/gtest.h>
#include <vector>

using namespace sc;

namespace {

// The walk's instructions are only addresses here: the stream reads none.
const SCInst* At(intptr_t address) { return reinterpret_cast<const SCInst*>(address); }

struct Walk {
    const char* what;
    bool upwards;
    // Each step's address and the start of the lines it asks for (0: none).
    std::vector<std::pair<intptr_t, intptr_t>> steps;
};

constexpr intptr_t kA = 0x10000000, kB = 0x30000000, kC = 0x50000000;
constexpr intptr_t kAhead = StreamAhead::kStreamAhead, kStep = StreamAhead::kStreamStep;
constexpr intptr_t kUp = -StreamAhead::kStreamAhead - 64 * (StreamAhead::kStreamLines - 1);

TEST(StreamAheadTest, AsksAheadOfEachStepThatContinuesOneOfTwoStreams) {
    const std::vector<Walk> walks = {
        {"one stream down", false, {{kA, 0}, {kA + 184, kA + 184 + kAhead}, {kA + 368, kA + 368 + kAhead}}},
        {"a short step back keeps the walk's direction", false, {{kA, 0}, {kA - 184, kA - 184 + kAhead}}},
        {"a walk up asks below", true, {{kA, 0}, {kA - 184, kA - 184 + kUp}}},
        {"the longest short step", false, {{kA, 0}, {kA + kStep, kA + kStep + kAhead}, {kA, kA + kAhead}}},
        {"the shortest long step", false, {{kA, 0}, {kA + kStep + 1, 0}, {kA - kStep - 1, 0}}},
        {"two streams in turn",
         false,
         {{kA, 0},
          {kB, 0},
          {kA + 184, kA + 184 + kAhead},
          {kB + 136, kB + 136 + kAhead},
          {kB + 272, kB + 272 + kAhead},
          {kA + 368, kA + 368 + kAhead}}},
        {"a third stream takes the place of the one left longer ago",
         false,
         {{kA, 0}, {kB, 0}, {kC, 0}, {kB + 184, kB + 184 + kAhead}, {kA + 184, 0}}},
    };
    for (const Walk& walk : walks) {
        SCOPED_TRACE(walk.what);
        StreamAhead stream(walk.upwards);
        for (size_t i = 0; i < walk.steps.size(); ++i)
            EXPECT_EQ(stream.Ahead(At(walk.steps[i].first)), walk.steps[i].second) << "step " << i;
    }
}

} // namespace
