/*
 * Checks the address arithmetic that decides which 64-byte lines to ask for ahead of a walk over
 * instructions. StreamAhead is fed one address per step and answers with the start of the lines to
 * ask for, or 0. SpanOfInsts turns a first and a last instruction into one bounded span, and
 * PacedSpan hands a span out a few lines per step. The tests run tables of cases, and each case
 * builds its own StreamAhead or PacedSpan, since both keep state from one call to the next.
 */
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
// An upward walk asks for kStreamLines lines below the current address, and the answer is the
// lowest of them. The line nearest the walk starts kStreamAhead bytes below, so the lowest starts
// 64 * (kStreamLines - 1) bytes further down.
constexpr intptr_t kUp = -StreamAhead::kStreamAhead - 64 * (StreamAhead::kStreamLines - 1);

TEST(StreamAheadTest, AsksAheadOfEachStepThatContinuesOneOfTwoStreams) {
    // A step of kStep bytes either way still continues a stream, while kStep + 1 starts a new one
    // and yields 0. In the last case kC replaces kA, the stream left longer ago, so kB + 184 is
    // answered and kA + 184 finds no stream to continue.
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

constexpr intptr_t kInst = static_cast<intptr_t>(sizeof(SCInst));
constexpr intptr_t kMaxLines = 64;

TEST(InstSpanTest, CoversWholeLinesFromTheFirstInstructionToPastTheLastOnesOperand) {
    struct Case {
        const char* what;
        const SCInst* first;
        const SCInst* last;
        InstSpan span;
    };
    // The span starts at the first instruction's address rounded down to 64 and ends one SCInst
    // plus 64 bytes past the start of the last. With kMaxLines of 64 the limit is 4096 bytes: a
    // span ending at kA + 4096 is kept, and one ending a byte later comes back empty rather than
    // cut short.
    const std::vector<Case> cases = {
        {"no instructions", nullptr, nullptr, {}},
        {"one instruction at a line's start", At(kA), At(kA), {kA, kA + kInst + 64}},
        {"one instruction inside a line starts at the line", At(kA + 40), At(kA + 40), {kA, kA + 40 + kInst + 64}},
        {"several instructions", At(kA + 8), At(kA + 8 + 3 * kInst), {kA, kA + 8 + 4 * kInst + 64}},
        {"the longest span asked for", At(kA), At(kA + 64 * kMaxLines - kInst - 64), {kA, kA + 64 * kMaxLines}},
        {"one byte longer", At(kA), At(kA + 64 * kMaxLines - kInst - 63), {}},
        {"the first instruction's line is in the span",
         At(kA + 63),
         At(kA + 64 * kMaxLines - kInst - 64),
         {kA, kA + 64 * kMaxLines}},
        {"a last instruction made far before the first", At(kB), At(kA), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const InstSpan span = SpanOfInsts(c.first, c.last, kMaxLines);
        EXPECT_EQ(span.from, c.span.from);
        EXPECT_EQ(span.to, c.span.to);
        EXPECT_LE(span.Lines(), kMaxLines);
    }
}

TEST(PacedSpanTest, AsksAFewLinesAtEachStepAndTheRestWhenTheNextSpanStarts) {
    constexpr intptr_t kPace = PacedSpan::kLinesPerStep;
    struct Case {
        const char* what;
        intptr_t bytes;
        // The lines left after each step.
        std::vector<intptr_t> left;
    };
    const std::vector<Case> cases = {
        {"no lines", 0, {0, 0}},
        {"one byte is a line", 1, {0, 0}},
        {"one line", 64, {0, 0}},
        {"exactly a step's lines", 64 * kPace, {0, 0}},
        {"a byte more than a step's lines", 64 * kPace + 1, {1, 0, 0}},
        {"a line more than a step's lines", 64 * (kPace + 1), {1, 0, 0}},
        {"three steps", 64 * (2 * kPace + 1), {kPace + 1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PacedSpan paced;
        paced.Start({kA, kA + c.bytes});
        EXPECT_EQ(paced.Left().Lines(), (c.bytes + 63) / 64);
        for (size_t i = 0; i < c.left.size(); ++i) {
            paced.Step();
            EXPECT_EQ(paced.Left().Lines(), c.left[i]) << "step " << i;
            // The lines are asked in order from the span's start.
            if (c.left[i] > 0) EXPECT_EQ(paced.Left().from, kA + 64 * kPace * static_cast<intptr_t>(i + 1));
            EXPECT_EQ(paced.Left().to, kA + c.bytes);
        }
        // A span started with lines of the one before left takes their place.
        paced.Start({kB, kB + 64});
        EXPECT_EQ(paced.Left().from, kB);
        EXPECT_EQ(paced.Left().Lines(), 1);
        // No step has been taken since the span at kB started, so its one line is still left;
        // starting an empty span must drop it.
        paced.Start({});
        EXPECT_EQ(paced.Left().Lines(), 0);
    }
}

} // namespace
