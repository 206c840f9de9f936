/*
 * Checks that a constant part of a data-share address moves into the instruction's offset fields,
 * and that it stays put when the sum would not fit or the base might be negative. Each row builds
 * one load or store through Access, sets its offsets, runs the peephole pass and inspects the
 * access left in the block. Loads go through ExpectRow on their result, while stores have none and
 * are compared by dumping the whole program.
 */
#include "PatternRowTest.h"
#include "IRContext.h"
#include "SCInstHsaMem.h"
#include "SCTargetInfo.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kAdd = 545, kShiftRight = 748;
// Negative addends are written as 32-bit patterns, so 0xFFFFFFFC is a large positive int64_t and
// cannot be mistaken for this marker.
constexpr int64_t kNoAdd = -1; // the address is the immediate itself

// The generations' tables name only the one-dword load and store of these
// forms so far: a target that has them all.
class DataShareTarget : public SCTargetInfo {
public:
    using SCTargetInfo::SCTargetInfo;
    bool IsOpcodeSupported(uint32_t opcode) const override {
        return (opcode >= 112 && opcode <= 137) || SCTargetInfo::IsOpcodeSupported(opcode);
    }
};

class DataShareOffsetPatternsTest : public PatternRowTest {
protected:
    void SetUp() override {
        PatternRowTest::SetUp();
        harness.compiler().SetTargetInfo(
            ir::InstArena(harness.compiler()).New<DataShareTarget>(static_cast<int>(harness.compiler().Family())));
    }

    // (a >> 1) + k, known non-negative, or a + k, whose sign is not known.
    SCOperand* Address(int64_t k, bool nonNegative) {
        // Shifting right by one clears the top bit, which is what makes the base provably
        // non-negative. The shifted operand is remembered so that the expected shapes can call it
        // "base".
        SCOperand* base = a;
        if (nonNegative) {
            SCInst* shift = Op(kShiftRight, {a});
            Imm(1, shift, 1);
            base = shift->GetDst(0);
            shifted = base;
        }
        SCInst* sum = Op(kAdd, {base});
        Imm(1, sum, static_cast<uint32_t>(k));
        return sum->GetDst(0);
    }
    // The address goes in slot 0 and b fills the remaining slots. An immediate address is taken
    // from immediateAddress, so that field must be set before the call. Only a load gets a result
    // operand; a store is created bare and added to the block.
    SCInstDataShare* Access(uint32_t opcode, int64_t k, bool nonNegative, uint32_t sources, bool hasResult) {
        SCOperand* address = k == kNoAdd ? nullptr : Address(k, nonNegative);
        SCInst* ds = hasResult ? Op(opcode, {}) : harness.Add(block, SCInst::Create(harness.compiler(), opcode));
        if (address != nullptr)
            ds->SetSrcOperand(0, address);
        else
            Imm(0, ds, static_cast<uint32_t>(immediateAddress));
        for (uint32_t i = 1; i < sources; ++i) ds->SetSrcOperand(i, b);
        return static_cast<SCInstDataShare*>(ds);
    }
    // The data-share instructions left in the block.
    std::vector<const SCInstDataShare*> Left() const {
        std::vector<const SCInstDataShare*> out;
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            if (inst->IsDataShare()) out.push_back(static_cast<const SCInstDataShare*>(inst));
        return out;
    }

    SCOperand* shifted = nullptr;
    int64_t immediateAddress = 0;
};

struct Row {
    const char* what;
    uint32_t opcode;
    int64_t k; // kNoAdd: the immediate address `address`
    int64_t address;
    bool nonNegative;
    // Single accesses use offset0 alone, as a byte offset up to 65535. Pair stores use both, each
    // counted in elements and at most 255.
    uint32_t offset0, offset1;
    uint32_t hsaArg0;
    const char* after; // null: unchanged
    uint32_t newOffset0, newOffset1;
};

TEST_F(DataShareOffsetPatternsTest, ConstantAddressPartsMoveIntoTheOffset) {
    // In the single forms k is added to the offset as a signed number: -4 + 8 gives 4, but -16 + 8
    // is negative and is refused. In the pair forms k is first divided by the element stride: 8 /
    // 4 = 2 turns offsets 1 and 2 into 3 and 4. A remainder, or either offset reaching 256, blocks
    // the fold.
    const Row rows[] = {
        {"load from (a >> 1) + 16, offset 8", 113, 16, 0, true, 8, 0, 0, "op113 base, b", 24, 0},
        {"load from a + 16: a may be negative", 113, 16, 0, false, 8, 0, 0, nullptr, 0, 0},
        {"offset sum 65535 folds", 113, 65527, 0, true, 8, 0, 0, "op113 base, b", 65535, 0},
        {"offset sum 65536 does not", 113, 65528, 0, true, 8, 0, 0, nullptr, 0, 0},
        {"(a >> 1) - 4 with offset 8: offset 4", 113, 0xFFFFFFFC, 0, true, 8, 0, 0, "op113 base, b", 4, 0},
        {"(a >> 1) - 16 with offset 8 wraps", 113, 0xFFFFFFF0, 0, true, 8, 0, 0, nullptr, 0, 0},
        {"a 16-byte load from an add", 112, 16, 0, true, 0, 0, 0, "op112 base, b", 16, 0},
        {"a special form", 113, 16, 0, true, 8, 0, 1, nullptr, 0, 0},
        {"load from the address 64 with offset 4", 113, kNoAdd, 64, false, 4, 0, 0, "op113 #0x0, b", 68, 0},
        {"load from the address 0", 113, kNoAdd, 0, false, 4, 0, 0, nullptr, 0, 0},
        {"a 16-byte load from an immediate address", 112, kNoAdd, 64, false, 4, 0, 0, nullptr, 0, 0},
        {"store at (a >> 1) + 8", 135, 8, 0, true, 0, 0, 0, "op135 base, b, b", 8, 0},
        {"store at the address 64", 135, kNoAdd, 64, false, 0, 0, 0, "op135 #0x0, b, b", 64, 0},
        {"pair store at (a >> 1) + 8, offsets 1 and 2 of 4 bytes", 130, 8, 0, true, 1, 2, 0, "op130 base, b, b, b", 3,
         4},
        {"pair store, k = 6 is not a whole element", 130, 6, 0, true, 1, 2, 0, nullptr, 0, 0},
        {"pair store, the second offset would reach 256", 130, 4, 0, true, 1, 255, 0, nullptr, 0, 0},
        {"pair store in strides of 256 bytes, k = 256", 128, 256, 0, true, 1, 2, 0, "op128 base, b, b, b", 2, 3},
        {"pair store in strides of 256 bytes, k = 8", 128, 8, 0, true, 1, 2, 0, nullptr, 0, 0},
    };
    for (const Row& row : rows) {
        NewProgram();
        // Cleared for each row, because rows without a shift would otherwise name an operand of
        // the previous program.
        shifted = nullptr;
        immediateAddress = row.address;
        const bool load = row.opcode < 128;
        const bool pair = row.opcode >= 128 && row.opcode <= 131;
        SCInstDataShare* ds = Access(row.opcode, row.k, row.nonNegative, load ? 2 : (pair ? 4 : 3), load);
        ds->offset0 = row.offset0;
        ds->offset1 = row.offset1;
        ds->hsaArg0 = row.hsaArg0;
        if (load) {
            Check check{row.what, row.after, {{shifted, "base"}}, {}, {}};
            check.evaluate = false;
            ExpectRow(ds->GetDst(0), check);
        } else {
            // An unchanged store must leave the dump identical, which also rules out stray edits
            // to other instructions.
            const std::string before = DumpIR(harness.cfg());
            SCPeephole(harness.compiler(), index).Run();
            if (row.after == nullptr) {
                EXPECT_EQ(DumpIR(harness.cfg()), before) << row.what;
                continue;
            }
        }
        // The access is looked up again in the block instead of through ds, since a rewrite may
        // have replaced it.
        const std::vector<const SCInstDataShare*> left = Left();
        ASSERT_EQ(left.size(), 1u) << row.what << ": one access, never two\n" << DumpIR(harness.cfg());
        if (row.after == nullptr) continue;
        EXPECT_EQ(ResultShape(*left[0], {{shifted, "base"}, {b, "b"}}), row.after) << row.what;
        // The shape text leaves out the offsets: the sums 24 and 65535 both print as "op113 base,
        // b". They need their own checks.
        EXPECT_EQ(left[0]->offset0, row.newOffset0) << row.what;
        if (pair) {
            EXPECT_EQ(left[0]->offset1, row.newOffset1) << row.what;
        }
    }
}

} // namespace
