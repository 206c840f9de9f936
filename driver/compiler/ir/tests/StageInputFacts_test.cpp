/*
 * Checks the facts two graph passes leave behind for a stage: whether the exported viewport index
 * is the same in every lane, and which constant-buffer dwords decide branches. Each case calls
 * Stage first, because that creates the harness every other helper reaches through h(). The test
 * then builds blocks and instructions by hand, runs one pass on h().cfg(), and reads the answer
 * from the shader info or from its hosting record. The last test needs no compiler and fills a
 * record's entry table directly.
 */
#include "CFRegion.h"
#include "IRTestHarness.h"
#include "SCInstExportBase.h"
#include "SCInstInternal.h"
#include "SCShaderInfoVS.h"
#include "SCStageDescriptor.h"
#include "SCStageInputEntries.h"

#include <gtest/gtest.h>

#include <memory>

using namespace sc;

namespace {

constexpr uint32_t kFactsInput = 297, kFactsAdd = 539, kFactsExport = 277, kFactsBufferLoad = 371,
                   kFactsBranchOnCompare = 291;
// Neither 0 nor 1, the two answers the uniformity pass gives here, so a field still holding 9
// afterwards shows the pass wrote nothing.
constexpr uint32_t kFactsUnset = 9;

// A stage with its hardware records; each call starts a fresh compiler.
class StageFacts : public ::testing::Test {
protected:
    // Replacing the harness destroys the previous one, so no shader info, block or instruction may
    // be kept from one call to the next. The stage, its records and the entry stage are all set
    // before CreateShaderInfo runs.
    SCShaderInfo* Stage(uint32_t stage, uint32_t hwStageWord, uint32_t chip = IRTestHarness::kChipFamily4) {
        harness = std::make_unique<IRTestHarness>(chip);
        // The records belong to the fixture and outlive each harness; without this, entries noted
        // for one case would still be counted in the next.
        for (ShaderOutput& r : records) r = ShaderOutput{};
        harness->compiler().SetCurrentStage(stage);
        // Entry numbers index the array directly, which is why it has 15 elements although only 6
        // to 14 are attached.
        for (uint32_t e = 6; e < 15; ++e) harness->compiler().SetStageEntry(e, &records[e]);
        descriptor.hwStageWord = hwStageWord;
        // The vector inputs that carry system values are the stage's own.
        harness->compiler().TargetInfo()->SetEntryStage({stage, hwStageWord, false, 0});
        return CreateShaderInfo(harness->compiler(), descriptor);
    }
    IRTestHarness& h() { return *harness; }
    // The register number decides which system value the input stands for, v0 the vertex id and v3
    // the instance id; the size is in bytes, so 16 bytes from v0 span v0 to v3.
    SCInst* Input(SCBlock* b, int32_t reg, int size) {
        SCInst* inst = h().Add(b, SCInst::Create(h().compiler(), kFactsInput));
        inst->SetDst(0, OPERAND_VECTOR_REG, reg, size);
        return inst;
    }
    // The sub arguments are byte offsets of the dword read from each source. A null `y` puts an
    // immediate in its place, so the sum then depends on `x` alone.
    SCInst* Add(SCBlock* b, SCInst* x, uint32_t xSub, SCInst* y, uint32_t ySub) {
        SCInst* inst = h().Add(b, h().Def(kFactsAdd));
        inst->SetSrcOperandSub(0, x->GetDst(0), static_cast<int32_t>(xSub), 4, h().compiler(), 0);
        if (y != nullptr)
            inst->SetSrcOperandSub(1, y->GetDst(0), static_cast<int32_t>(ySub), 4, h().compiler(), 0);
        else
            inst->SetSrcImmed(1, 16);
        return inst;
    }
    // The miscellaneous vector with the viewport index in its source for
    // the code (or an immediate there when `value` is null).
    void ExportViewport(SCBlock* b, SCInst* value, uint32_t code) {
        auto* exp = static_cast<SCInstExportBase*>(h().Add(b, h().Def(kFactsExport, OPERAND_POSITION_EXPORT, 16)));
        // The slot that carries the index follows from the code, so the target is asked rather
        // than a component being fixed here.
        const auto source = static_cast<uint32_t>(SCTargetInfo::ExportSourceIndex(code));
        for (uint32_t c = 0; c < 4; ++c) {
            // Only the chosen channel names the code; the other three are marked 0.
            exp->channelType[c] = c == source ? code : 0;
            exp->SetSrcImmed(c, 0);
        }
        // Overwrites the immediate 0 the loop put there. With no value that immediate stays and
        // the export is of a constant.
        if (value != nullptr) exp->SetSrcOperand(source, value->GetDst(0));
    }

    std::unique_ptr<IRTestHarness> harness;
    ShaderOutput records[15] = {};
    SCStageDescriptor descriptor;
};

// The instance id (v3) taken as uniform: an index made from it alone is the
// same in every lane, one that also reads the vertex id (v0) is not, an
// exported constant is; the instance id inside a wider input is split out
// first, and its readers of that dword read the split.
TEST_F(StageFacts, TheViewportIndexIsUniformWhenOnlyTheInstanceFeedsIt) {
    enum Feed { InstanceOnly, WithVertexId, Constant, InstanceOfAWideInput };
    struct Case {
        Feed feed;
        uint32_t chip;
        uint8_t uniform;
    };
    const Case cases[] = {
        {InstanceOnly, IRTestHarness::kChipFamily4, 1}, {WithVertexId, IRTestHarness::kChipFamily4, 0},
        {Constant, IRTestHarness::kChipFamily4, 1},     {InstanceOfAWideInput, IRTestHarness::kChipFamily4, 1},
        {InstanceOnly, IRTestHarness::kChipFamily7, 1}, {WithVertexId, IRTestHarness::kChipFamily7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.feed << " on chip " << c.chip);
        auto* info = static_cast<SCShaderInfoVS*>(Stage(0, 4, c.chip));
        // The pass answers only when asked: left at 0, the field below would keep its 9.
        info->uniformExportTest = 1;
        info->uniformExport = kFactsUnset;
        // Inputs go in the first block and the add and export in the second, so the index has to
        // be traced back across a block edge.
        std::vector<SCBlock*> b = h().Graph(2, {{0, 1}});
        SCInst* value = nullptr;
        SCInst* wide = nullptr;
        if (c.feed == InstanceOfAWideInput) {
            // Byte 12 is where v3 starts in an input beginning at v0: three registers of 4 bytes
            // come before it.
            wide = Input(b[0], 0, 16);
            value = Add(b[1], wide, 12, nullptr, 0);
        } else if (c.feed != Constant) {
            SCInst* vertex = Input(b[0], 0, 4);
            SCInst* instance = Input(b[0], 3, 4);
            value = Add(b[1], instance, 0, c.feed == WithVertexId ? vertex : nullptr, 0);
        }
        const uint32_t code = h().compiler().TargetInfo()->UsesExportTarget27() ? 27 : 18;
        ExportViewport(b[1], value, code);
        h().cfg().TestUniformExportSlot();
        EXPECT_EQ(info->uniformExport, c.uniform);
        if (wide != nullptr) {
            // The split is expected directly after the wide input. It takes byte 12 of that input,
            // and the add, which read byte 12 itself, must now read the split's result at byte 0.
            SCInst* split = wide->NextInBlock();
            ASSERT_NE(split, nullptr);
            EXPECT_EQ(split->opcode, 824u);
            EXPECT_EQ(split->GetSrcOperand(0), wide->GetDst(0));
            EXPECT_EQ(split->SrcSubLoc(0), 12u);
            EXPECT_EQ(value->GetSrcOperand(0), split->GetDst(0));
            EXPECT_EQ(value->SrcSubLoc(0), 0u);
        }
    }
}

// Only a hardware VS that was asked records anything; an exit block without
// the export makes the answer "not uniform".
TEST_F(StageFacts, NothingIsRecordedUnlessAskedOnTheHardwareVertexStage) {
    struct Case {
        uint32_t stage;
        uint32_t hwStageWord;
        bool asked;
        bool exported;
        uint8_t expected;
    };
    const Case cases[] = {
        {0, 2, true, true, kFactsUnset},  {0, 0, true, true, kFactsUnset}, {5, 2, true, true, kFactsUnset},
        {0, 4, false, true, kFactsUnset}, {1, 4, true, true, kFactsUnset}, {0, 4, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << c.stage << " word " << c.hwStageWord);
        SCShaderInfo* base = Stage(c.stage, c.hwStageWord);
        std::vector<SCBlock*> b = h().Graph(2, {{0, 1}});
        // Exports a constant, which would count as uniform, so the 9 expected in most rows comes
        // from the stage, the word or the missing request and not from the value.
        if (c.exported) ExportViewport(b[1], nullptr, 18);
        // The info of another stage is not cast to the vertex type, so there is no field to
        // compare; such a row only requires the pass to return.
        if (c.stage != 0 && c.stage != 5) {
            h().cfg().TestUniformExportSlot();
            continue;
        }
        auto* info = static_cast<SCShaderInfoVS*>(base);
        info->uniformExportTest = c.asked ? 1 : 0;
        info->uniformExport = kFactsUnset;
        h().cfg().TestUniformExportSlot();
        EXPECT_EQ(info->uniformExport, c.expected);
    }
}

// pred -> header -> then | else -> join: the header's branch compares a
// constant-buffer dword with an immediate.
struct FactsBranchCase {
    uint64_t immediate;
    uint32_t condition;
    // Puts the loaded dword in source 1 and the immediate in source 0.
    bool swapped;
    uint32_t mode; // 0: nothing recorded
};

// The expected mode depends on condition, operand order and immediate together. Against 0,
// condition 3 gives mode 3 with the load first but mode 2 when swapped; conditions 1 and 2 give
// mode 1; comparing with 5, or using condition 9, gives mode 4; condition 0 records nothing.
TEST_F(StageFacts, BranchesOnAConstantBufferDwordRecordTheEntryAndTheCompare) {
    const FactsBranchCase cases[] = {
        {0, 1, false, 1}, {0, 2, false, 1}, {0, 3, false, 3}, {0, 3, true, 2},  {0, 6, true, 2},
        {0, 4, false, 2}, {0, 5, true, 3},  {0, 0, false, 0}, {5, 1, false, 4}, {0, 9, false, 4},
    };
    for (const FactsBranchCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "condition " << c.condition << (c.swapped ? " swapped" : ""));
        SCShaderInfo* info = Stage(0, 4);
        std::vector<SCBlock*> b = h().Graph(5, {{0, 1}, {1, 2}, {1, 3}, {2, 4}, {3, 4}});
        auto* region = ir::NewInArena<IfThenElse>(ir::InstArena(h().compiler()), b[1], b[4]);
        // The new region takes the join's region as its parent, which keeps it linked into the
        // existing tree before the header is moved into it.
        region->parent = b[4]->region;
        b[1]->region = region;
        auto* buffer = static_cast<SCInstInternalOp0*>(h().Add(b[0], h().Def(kFactsInput, OPERAND_SCALAR_REG, 16)));
        // This number ends up in the low bits of the recorded entry.
        buffer->op0ArgB = 3;
        SCInst* load = h().Add(b[0], h().Def(kFactsBufferLoad, OPERAND_SCALAR_TEMP, 16));
        load->SetSrcOperand(0, buffer->GetDst(0));
        // A byte offset: 0x50 is 80, and 80 / 16 makes it the fifth 16-byte entry counting from 0.
        load->SetSrcImmed(1, 0x50);
        auto* branch =
            static_cast<SCInstInternalCF*>(h().Add(b[1], SCInst::Create(h().compiler(), kFactsBranchOnCompare)));
        branch->condition = c.condition;
        const uint32_t loaded = c.swapped ? 1 : 0;
        branch->SetSrcOperandSub(loaded, load->GetDst(0), 8, 4, h().compiler(), 0);
        branch->SetSrcImmed64(1 - loaded, c.immediate);
        h().cfg().RecordConstantBranchInputs();
        ShaderOutput* record = info->HostingRecord();
        ASSERT_NE(record, nullptr);
        if (c.mode == 0) {
            EXPECT_EQ(record->inputEntryCount, 0u);
            continue;
        }
        ASSERT_EQ(record->inputEntryCount, 1u);
        // Buffer 3, entry 5 (byte 0x50), component 2 (byte 8 of the load).
        EXPECT_EQ(record->inputEntries[0], 3u | (5u << 8) | (2u << 22) | (c.mode << 24));
    }
}

// A block without a region is passed over, never dereferenced.
TEST_F(StageFacts, ABlockWithoutARegionIsSkipped) {
    SCShaderInfo* info = Stage(0, 4);
    std::vector<SCBlock*> b = h().Graph(3, {{0, 1}, {1, 2}});
    // Graph gives its blocks a region, so the missing one has to be made by hand.
    b[1]->region = nullptr;
    auto* branch = static_cast<SCInstInternalCF*>(h().Add(b[1], SCInst::Create(h().compiler(), kFactsBranchOnCompare)));
    branch->condition = 1;
    SCInst* load = h().Add(b[0], h().Def(kFactsBufferLoad, OPERAND_SCALAR_TEMP, 4));
    load->SetSrcImmed(0, 0);
    load->SetSrcImmed(1, 0);
    branch->SetSrcOperand(0, load->GetDst(0));
    branch->SetSrcImmed(1, 0);
    h().cfg().RecordConstantBranchInputs();
    EXPECT_EQ(info->HostingRecord()->inputEntryCount, 0u);
}

// The table holds 16 entries; one listed again keeps its mode unless the
// new one is 0.
TEST(StageInputEntries, SixteenEntriesAndAMergedModeOnlyForZero) {
    ShaderOutput record{};
    // Entries 0 to 16 are all different, so the seventeenth call finds the table full and is
    // dropped; slot 15 still holds entry 15.
    for (uint32_t i = 0; i < 17; ++i) NoteStageInputEntry(record, 1, i, 0, 2);
    EXPECT_EQ(record.inputEntryCount, 16u);
    EXPECT_EQ(record.inputEntries[15], 1u | (15u << 8) | (2u << 24));
    record = ShaderOutput{};
    NoteStageInputEntry(record, 1, 4, 3, 2);
    // Same buffer, entry and component as the call before, so no second slot is used and mode 2
    // stands against the new 1.
    NoteStageInputEntry(record, 1, 4, 3, 1);
    EXPECT_EQ(record.inputEntries[0], 1u | (4u << 8) | (3u << 22) | (2u << 24));
    // Mode 0 does replace the stored one: the bits from 24 up are cleared and the count stays at
    // 1.
    NoteStageInputEntry(record, 1, 4, 3, 0);
    EXPECT_EQ(record.inputEntries[0], 1u | (4u << 8) | (3u << 22));
    EXPECT_EQ(record.inputEntryCount, 1u);
}

} // namespace
