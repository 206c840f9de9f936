#include "FrontEndHarness.h"

#include "frontend/ILCombineContext.h"
#include "frontend/IROpcodes.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

constexpr int32_t kTypeTemp = 0;
constexpr int32_t kTypeORI = 74;

// Source slots of a record: one per source the instruction reads plus the
// extra last source; two extra for a move to an indexed output and for a
// data-share read.
TEST(ILCombineContext, SourceSlotsFollowTheInstruction) {
    struct Case {
        const char* name;
        int32_t opcode;
        int32_t destinationType;
        int32_t operandCount;
        uint32_t slots;
    };
    const Case cases[] = {
        {"two-source add", IrAddFloat, kTypeTemp, 2, 3},
        {"three-source multiply-add", IrMulAddFloat, kTypeTemp, 3, 4},
        {"move to a temporary", IrMovFloat, kTypeTemp, 1, 2},
        {"move to an indexed output", IrMovFloat, kTypeORI, 1, 3},
        {"data-share read", IrLDSRead, kTypeTemp, 1, 3},
        {"phi of five sources: its own count", IrPhi, kTypeTemp, 5, 6},
        {"phi without sources", IrPhi, kTypeTemp, 0, 1},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        IRInst* inst = IRInst::Create(c.opcode, h.compiler(), false);
        inst->SetOperandRegister(0, 3, c.destinationType, h.compiler());
        inst->SetOperandCount(c.operandCount);
        ILCombineContext* record = ILCombineContext::Create(inst, h.compiler());
        EXPECT_EQ(record->SourceSlots(), c.slots) << c.name;
        EXPECT_EQ(record->Inst(), inst) << c.name;
        EXPECT_EQ(record->Selector(), ILCombineContext::kAllChannels) << c.name;
        EXPECT_EQ(record->Marker(0), -1) << c.name;
        EXPECT_EQ(record->Marker(1), -1) << c.name;
        // Every slot reads as none until a store; the last slot takes a
        // record, the first past it is refused, and slot 0 (the
        // destination) is no source.
        for (uint32_t slot = 1; slot <= c.slots; ++slot)
            EXPECT_EQ(record->SourceRecord(static_cast<int32_t>(slot)), nullptr) << c.name;
        EXPECT_TRUE(record->SetSourceRecord(static_cast<int32_t>(c.slots), record)) << c.name;
        EXPECT_EQ(record->SourceRecord(static_cast<int32_t>(c.slots)), record) << c.name;
        EXPECT_FALSE(record->SetSourceRecord(static_cast<int32_t>(c.slots) + 1, record)) << c.name;
        EXPECT_EQ(record->SourceRecord(static_cast<int32_t>(c.slots) + 1), nullptr) << c.name;
        EXPECT_FALSE(record->SetSourceRecord(0, record)) << c.name;
        for (int channel = 0; channel < 4; ++channel) {
            EXPECT_EQ(record->ChannelValue(channel), 0u) << c.name;
            EXPECT_EQ(record->ChannelPointer(channel), nullptr) << c.name;
        }
    }
}

// A record's instruction gets its combine list: outside SSA form it starts
// with the instruction's short record of identity channels, in SSA form
// empty; phi source records sit at their source's position.
TEST(ILCombineContext, CombineListsAndPhiSourceRecords) {
    for (const bool ssa : {false, true}) {
        FrontEndHarness h;
        if (ssa) h.cfg()->SetFlags(CFG::kFlagSsa);
        IRInst* phi = IRInst::Create(IrPhi, h.compiler(), false);
        phi->SetOperandRegister(0, 1, kTypeTemp, h.compiler());
        phi->SetOperandCount(3);
        EXPECT_EQ(phi->GetCombineRecord(0), nullptr);
        ILCombineContext* own = ILCombineContext::Create(phi, h.compiler());
        ArenaVector<ILCombineContext*>* list = phi->GetCombineList(h.compiler());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(phi->GetCombineList(h.compiler()), list) << "made once";
        if (ssa) {
            EXPECT_EQ(list->Size(), 0u);
        } else {
            ASSERT_EQ(list->Size(), 1u);
            ILCombineContext* first = phi->GetCombineRecord(0);
            ASSERT_NE(first, nullptr);
            EXPECT_NE(first, own);
            EXPECT_EQ(first->Inst(), phi);
            EXPECT_EQ(first->Selector(), ILCombineContext::kIdentityChannels);
            EXPECT_EQ(first->SourceSlots(), 0u);
            EXPECT_EQ(first->SourceRecord(1), nullptr);
        }
        IRInst* add = IRInst::Create(IrAddFloat, h.compiler(), false);
        ILCombineContext* incoming = ILCombineContext::Create(add, h.compiler());
        phi->SetPhiSourceRecord(3, incoming);
        EXPECT_EQ(phi->GetCombineRecord(3), incoming) << ssa;
        EXPECT_EQ(phi->GetCombineRecord(2), nullptr) << "a gap reads as none";
        EXPECT_EQ(phi->GetCombineRecord(4), nullptr) << "past the end";
        EXPECT_EQ(phi->GetCombineRecord(-1), nullptr);
    }
}

// The words of a listed record: channel values, then the packed flag
// bytes; nothing past them, nothing for a record the list lacks.
TEST(ILCombineContext, CombineRecordWords) {
    FrontEndHarness h;
    h.cfg()->SetFlags(CFG::kFlagSsa);
    IRInst* phi = IRInst::Create(IrPhi, h.compiler(), false);
    phi->SetOperandCount(3);
    phi->GetCombineList(h.compiler());
    IRInst* add = IRInst::Create(IrAddFloat, h.compiler(), false);
    ILCombineContext* record = ILCombineContext::Create(add, h.compiler());
    const uint32_t values[4] = {0x11111111u, 0x80000000u, 0u, 0xfffffffeu};
    const uint8_t flags[4] = {0x01, 0x80, 0x00, 0xff};
    for (int c = 0; c < 4; ++c) record->SetChannel(c, values[c], flags[c], nullptr);
    phi->SetPhiSourceRecord(1, record);
    struct Case {
        int32_t n, i;
        uint32_t word;
    };
    const Case cases[] = {
        {1, 0, 0x11111111u}, {1, 1, 0x80000000u}, {1, 2, 0u}, {1, 3, 0xfffffffeu}, {1, 4, 0xff008001u},
        {1, 5, 0u},          {1, -1, 0u},         {0, 0, 0u}, {2, 0, 0u},          {-1, 0, 0u},
    };
    for (const Case& c : cases) EXPECT_EQ(phi->CombineRecordWord(c.n, c.i), c.word) << c.n << "/" << c.i;
}

// Resetting keeps a record's source slots and clears its channels.
TEST(ILCombineContext, ResetRebindsTheLeadingPart) {
    FrontEndHarness h;
    IRInst* add = IRInst::Create(IrAddFloat, h.compiler(), false);
    IRInst* mul = IRInst::Create(IrMulFloat, h.compiler(), false);
    ILCombineContext* record = ILCombineContext::Create(add, h.compiler());
    record->SetChannel(2, 0x3F800000u, 1, add);
    ASSERT_TRUE(record->SetSourceRecord(1, record));
    EXPECT_EQ(record->Reset(mul, 0x00010203u, h.compiler()), record);
    EXPECT_EQ(record->Inst(), mul);
    EXPECT_EQ(record->Selector(), 0x00010203u);
    EXPECT_EQ(record->ChannelValue(2), 0u);
    EXPECT_EQ(record->ChannelFlags(2), 0u);
    EXPECT_EQ(record->ChannelPointer(2), nullptr);
    EXPECT_EQ(record->SourceRecord(1), record);
    EXPECT_EQ(record->SourceSlots(), 3u);
}

} // namespace
