/*
 * Checks how the legaliser rewrites reads and writes of one vector lane whose operands sit in a
 * register kind, or hold an immediate, that the instruction cannot take. Each table row becomes a
 * one-block program: a scalar move, then the lane instruction with the row's sources. The
 * legaliser runs over it, and the text listed behind the scalar move must equal the row's
 * expectation. A separate search for illegal instructions must then come back empty.
 */
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCInstVectorAlu.h"
#include "legalize/SCLegalizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace sc;

namespace {

constexpr uint32_t kFirstLane = 922, kReadLane = 923, kWriteLane = 996;
// Both markers are negative, so a row's immediate, a non-negative number in the same 64-bit field,
// cannot be mistaken for one.
constexpr int64_t kVector = -1, kScalar = -2; // else an immediate

struct LaneCase {
    const char* what;
    uint32_t chip;
    uint32_t opcode;
    uint32_t dstKind;
    // The value read or written comes first and the lane second; a first-lane read has no lane, so
    // the 0 in its row is never used.
    int64_t source0, source1;
    const char* after; // behind the scalar value's move
};

constexpr uint32_t kF1 = IRTestHarness::kChipFamily1, kF7 = IRTestHarness::kChipFamily7;

const LaneCase kCases[] = {
    {"a lane index in a vector register is read at the first lane", kF7, kReadLane, OPERAND_SCALAR_TEMP, kVector,
     kVector, "  st2 = op922 v1\n  st1 = op923 v0, st2\n"},
    {"no change: a scalar lane index", kF7, kReadLane, OPERAND_SCALAR_TEMP, kVector, kScalar,
     "  st1 = op923 v0, st0\n"},
    {"a scalar value read from a lane goes to a vector register first", kF7, kReadLane, OPERAND_SCALAR_TEMP, kScalar, 5,
     "  t0 = op824 st0\n  st1 = op923 t0, #0x5\n"},
    {"a first-lane read into a vector register writes a scalar one, then moves", kF7, kFirstLane, OPERAND_VECTOR_TEMP,
     kVector, 0, "  st1 = op922 v0\n  t0 = op824 st1\n"},
    {"a lane write of a vector value reads it at the first lane", kF7, kWriteLane, OPERAND_VECTOR_TEMP, kVector, 3,
     "  st1 = op922 v0\n  t0 = op996 st1, #0x3\n"},
    {"a lane write's literal value goes to a scalar register", kF7, kWriteLane, OPERAND_VECTOR_TEMP, 0x12345678, 3,
     "  st1 = op447 #0x12345678\n  t0 = op996 st1, #0x3\n"},
    {"a literal lane goes to M0", kF7, kWriteLane, OPERAND_VECTOR_TEMP, kScalar, 100,
     "  k12:0 = op447 #0x64\n  t0 = op996 st0, k12:0\n"},
    {"an inline lane stays where the long form is native", kF7, kWriteLane, OPERAND_VECTOR_TEMP, kScalar, 3,
     "  t0 = op996 st0, #0x3\n"},
    {"an inline lane goes to M0 on the oldest family", kF1, kWriteLane, OPERAND_VECTOR_TEMP, kScalar, 3,
     "  k12:0 = op447 #0x3\n  t0 = op996 st0, k12:0\n"},
};

// Reads and writes of one lane read their lane and written value as scalars
// and read lanes of a vector register; each case passes the check after.
TEST(LaneAccessLegaliser, LanesAndLaneValuesAreScalarsAndReadValuesVectors) {
    for (const LaneCase& c : kCases) {
        IRTestHarness h(c.chip);
        SCBlock* b = h.Graph(1, {})[0];
        SCInst* s = h.Add(b, h.Def(447, OPERAND_SCALAR_TEMP, 4));
        s->SetSrcImmed(0, 7);
        // Taken before the tested instruction exists, so cutting this length off the later listing
        // leaves that instruction and what was put around it. This relies on the scalar move
        // listing the same after the run.
        const std::string prefix = DumpIR(h.cfg());
        SCInst* inst = h.Add(b, h.Def(c.opcode, c.dstKind, 4));
        auto source = [&](uint32_t slot, int64_t what) {
            // The slot doubles as the input register's number, slot 0 reading v0 and slot 1
            // reading v1, so the listing shows which operand went where.
            if (what == kVector)
                inst->SetSrcOperand(slot, InputRegister(h.compiler(), static_cast<int32_t>(slot), 4));
            else if (what == kScalar)
                inst->SetSrcOperand(slot, s->GetDst(0));
            else
                inst->SetSrcImmed(slot, static_cast<uint32_t>(what));
        };
        source(0, c.source0);
        if (c.opcode != kFirstLane) source(1, c.source1);
        SCLegalizer(h.compiler()).Run();
        const std::string listing = DumpIR(h.cfg());
        EXPECT_EQ(listing.substr(prefix.size()), c.after) << c.what;
        EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr) << c.what << "\n" << listing;
    }
}

} // namespace
