#include "FrontEndHarness.h"

#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"
#include "support/BitVector.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

constexpr int32_t kTypeR = 0;
constexpr int32_t kTypeINTEX = 24;
constexpr int32_t kTypeV = 29;
constexpr int32_t kTypePIVO = 41;
constexpr int32_t kTypeLOOP = 44;
constexpr int32_t kTypeVLI = 46;
constexpr int32_t kTypeOLI = 47;
constexpr int32_t kTypeTXK = 51;
constexpr int32_t kTypeBLK = 59;
constexpr int32_t kTypeSMB = 61;
constexpr int32_t kTypeLDS = 85;
constexpr int32_t kIrLDSRead = 321;

IRInst* Write(FrontEndHarness& h, Block* block, int32_t opcode, VRegInfo* dst, uint64_t mask, VRegInfo* src) {
    IRInst* inst = IRInst::CreateUnary(opcode, dst, mask, src, IRInst::kIdentitySwizzle, h.compiler());
    h.cfg()->AppendInst(inst, block);
    return inst;
}

bool FreeSlot(CFG* cfg, int32_t slot) {
    return cfg->FreeRegs(0)->Test(static_cast<uint64_t>(slot)) && cfg->FreeRegs(1)->Test(static_cast<uint64_t>(slot));
}

bool ReadsLast(const IRInst* inst, const VRegInfo* reg) {
    return inst->OperandCount() > 0 && inst->GetOperand(inst->OperandCount())->vreg == reg;
}

// What each kind of interface access gains: a texture kill writes the kill
// state and is marked, a data-share read reads the data share, a store reads
// the memory it writes; a plain partial write of a temporary is left to the
// value walk, and a write through an index becomes one projection per
// number of the interface range, each on a slot of its own.
TEST(InterfacePlacement, AccessesGainTheirOrderingOperands) {
    FrontEndHarness h;
    h.BeginStage(0);
    CFG* cfg = h.cfg();
    Block* body = cfg->NewBlockAfter(cfg->EntryBlock());
    cfg->EntryBlock()->AddSuccessor(body);
    body->AddSuccessor(cfg->ExitBlock());
    VRegInfo* r1 = cfg->FindOrCreateVReg(kTypeR, 1, 0);
    IRInst* kill = IRInst::Create(IrFetchTextureMapKill, h.compiler(), true);
    kill->SetOperandVReg(1, r1, h.compiler());
    cfg->AppendInst(kill, body);
    IRInst* ldsRead = Write(h, body, kIrLDSRead, cfg->FindOrCreateVReg(kTypeR, 2, 0), IRInst::kWriteAll, r1);
    VRegInfo* scratch = cfg->FindOrCreateVReg(kTypeSMB, 0, 0);
    IRInst* store = Write(h, body, IrMovFloat, scratch, IRInst::kWriteAll, r1);
    IRInst* partial = Write(h, body, IrMovFloat, cfg->FindOrCreateVReg(kTypeR, 3, 0), 0x44444477u, r1);
    cfg->NoteInterfaceNumber(-1);
    cfg->NoteInterfaceNumber(2);
    cfg->SetInterfaceRegType(kTypePIVO);
    IRInst* indexed = Write(h, body, IrMovFloat, cfg->FindOrCreateVReg(kTypeOLI, 0, 0), 0x44447777u, r1);
    const int32_t counts[] = {ldsRead->OperandCount(), store->OperandCount(), partial->OperandCount()};

    ASSERT_EQ(h.compiler()->RunGuarded([&] { cfg->ExpandInterfaceAccesses(); }), 0);
    EXPECT_EQ(kill->GetDstValue(), cfg->FindVReg(kTypeTXK, 0));
    EXPECT_TRUE(cfg->IsMarked(kill));
    EXPECT_EQ(kill->GetDstValue()->FirstDef(), kill);
    EXPECT_EQ(ldsRead->OperandCount(), counts[0] + 1);
    EXPECT_TRUE(ReadsLast(ldsRead, cfg->FindVReg(kTypeLDS, 0)));
    EXPECT_EQ(store->OperandCount(), counts[1] + 1);
    EXPECT_TRUE(ReadsLast(store, scratch));
    EXPECT_TRUE(scratch->HasUse(store));
    EXPECT_EQ(partial->OperandCount(), counts[2]);

    // Numbers -1 to 2: four projections in order after the write, slots
    // from 0 (a negative number has no slot of its own below 0).
    ASSERT_EQ(cfg->PlacedInterfaceRange().low, -1);
    ASSERT_EQ(cfg->PlacedInterfaceRange().high, 2);
    IRInst* at = static_cast<IRInst*>(indexed->next);
    for (int32_t number = -1; number <= 2; ++number, at = static_cast<IRInst*>(at->next)) {
        ASSERT_EQ(at->Opcode(), IrProjection) << number;
        VRegInfo* target = cfg->FindVReg(kTypePIVO, number);
        ASSERT_NE(target, nullptr) << number;
        EXPECT_EQ(at->GetDstValue(), target);
        EXPECT_EQ(at->GetOperand(0)->component, 0x44447777u);
        EXPECT_EQ(at->GetOperand(1)->vreg, indexed->GetDstValue());
        EXPECT_EQ(at->GetOperand(2)->vreg, target);
        EXPECT_EQ(at->IndexBase(), number);
        EXPECT_EQ(target->FixedNumber(), number + 1);
        EXPECT_FALSE(FreeSlot(cfg, number + 1));
    }
    EXPECT_EQ(at, body->ExitMarker());
    EXPECT_TRUE(FreeSlot(cfg, 4));
    EXPECT_NE(cfg->Flags() & CFG::kFlagRegisterMapsChanged, 0u);
    EXPECT_TRUE(cfg->Verify());
}

// Pixel inputs start at the hardware's first input slot even when the first
// input number is lower; a number without an input register keeps its slot
// empty, and the merge of the entry block reads the others in order.
TEST(InterfacePlacement, PixelInputsTakeSlotsFromTheFirstInputSlot) {
    for (int32_t low : {0, 5}) {
        FrontEndHarness h;
        h.BeginStage(1);
        CFG* cfg = h.cfg();
        const int32_t firstInput = h.compiler()->HardwareObject()->ConstantD();
        VRegInfo* a = cfg->FindOrCreateVReg(kTypePIVO, low, 0);
        VRegInfo* b = cfg->FindOrCreateVReg(kTypeINTEX, low + 2, 0);
        cfg->NoteInterfaceNumber(low);
        cfg->NoteInterfaceNumber(low + 2);
        // Without the range flags there are no inputs to place.
        cfg->PlacePixelInputs();
        EXPECT_EQ(cfg->StageMerge(), nullptr);
        cfg->SetRangeFlags(CFG::kRangeInputsToPlace & 0x10u);
        ASSERT_EQ(h.compiler()->RunGuarded([&] { cfg->PlacePixelInputs(); }), 0);
        const int32_t first = low > firstInput ? low : firstInput;
        EXPECT_EQ(cfg->InputShift(), first - low) << low;
        IRInst* merge = cfg->StageMerge();
        ASSERT_NE(merge, nullptr);
        EXPECT_EQ(merge->Opcode(), IrMerge);
        EXPECT_EQ(merge->GetBlock(), cfg->EntryBlock());
        EXPECT_EQ(merge->GetDstValue(), cfg->FindVReg(kTypeBLK, 0));
        ASSERT_EQ(merge->OperandCount(), 2);
        EXPECT_EQ(merge->GetOperand(1)->vreg, a);
        EXPECT_EQ(merge->GetOperand(2)->vreg, b);
        EXPECT_FALSE(FreeSlot(cfg, first)) << low;
        EXPECT_TRUE(FreeSlot(cfg, first + 1)) << low;
        EXPECT_FALSE(FreeSlot(cfg, first + 2)) << low;
        EXPECT_EQ(cfg->HighestInputSlot(), first + 2);
        EXPECT_EQ(cfg->InputSlotMask(), (1u << first) | (1u << (first + 2)));
        // A generation that interpolates its inputs where they are declared
        // leaves the registers unplaced.
        const bool placesRegisters = !h.compiler()->HardwareObject()->CapabilityM();
        EXPECT_EQ(a->FixedNumber(), placesRegisters ? first : -1);
    }
}

// The last slot the free-register maps hold is taken; one past it is an
// interface number the hardware cannot have: malformed, nothing written.
TEST(InterfacePlacement, SlotsEndAtTheFreeRegisterMaps) {
    for (bool past : {false, true}) {
        FrontEndHarness h;
        h.BeginStage(1);
        CFG* cfg = h.cfg();
        const int32_t bits = static_cast<int32_t>(cfg->FreeRegs(0)->BitCount());
        // One input, numbered above the first input slot: its slot is its
        // number.
        const int32_t number = past ? bits : bits - 1;
        ASSERT_GT(number, h.compiler()->HardwareObject()->ConstantD());
        cfg->FindOrCreateVReg(kTypePIVO, number, 0);
        cfg->NoteInterfaceNumber(number);
        cfg->SetRangeFlags(0x10u);
        const int32_t code = h.compiler()->RunGuarded([&] { cfg->PlacePixelInputs(); });
        if (past) {
            EXPECT_EQ(code, CompilerBase::kErrorMalformedIL);
            EXPECT_EQ(h.compiler()->ErrorValue(), bits);
        } else {
            EXPECT_EQ(code, 0);
            EXPECT_FALSE(FreeSlot(cfg, bits - 1));
        }
    }
}

// The V registers take slots after the interface range (and the extra
// range), at least the hardware's first output slot; a number between them
// with no register reads an undefined temporary, and every definition of a
// placed register is marked.
TEST(InterfacePlacement, VertexInputsFollowTheInterface) {
    struct Case {
        bool interfaceClosed;
        bool extra;
        int32_t expectedFirst; // -1: the hardware's first output slot
    };
    const Case cases[] = {{false, false, -1}, {true, false, 7}, {true, true, 9}};
    for (const Case& c : cases) {
        FrontEndHarness h;
        h.BeginStage(0);
        CFG* cfg = h.cfg();
        Block* body = cfg->NewBlockAfter(cfg->EntryBlock());
        VRegInfo* v0 = cfg->FindOrCreateVReg(kTypeV, 0, 0);
        VRegInfo* v2 = cfg->FindOrCreateVReg(kTypeV, 2, 0);
        IRInst* def = Write(h, body, IrMovFloat, v2, IRInst::kWriteAll, v0);
        cfg->NoteVNumber(0);
        cfg->NoteVNumber(2);
        if (c.interfaceClosed) {
            // A write through an index closes the interface range 0-6, whose
            // projections take slots 0-6.
            cfg->NoteInterfaceNumber(0);
            cfg->NoteInterfaceNumber(6);
            cfg->SetInterfaceRegType(kTypePIVO);
            Write(h, body, IrMovFloat, cfg->FindOrCreateVReg(kTypeOLI, 0, 0), IRInst::kWriteAll, v0);
            ASSERT_EQ(h.compiler()->RunGuarded([&] { cfg->ExpandInterfaceAccesses(); }), 0);
            ASSERT_NE(cfg->RangeFlags() & CFG::kRangeInterfaceClosed, 0u);
        }
        if (c.extra) cfg->SetExtraRange({3, 4});
        cfg->SetRangeFlags(CFG::kRangeVByMerge);
        ASSERT_EQ(h.compiler()->RunGuarded([&] { cfg->PlaceVertexInputs(); }), 0);
        const int32_t hwFirst = h.compiler()->HardwareObject()->ConstantC();
        const int32_t first = c.expectedFirst < 0 ? (hwFirst > 0 ? hwFirst : 0) : c.expectedFirst;
        EXPECT_EQ(cfg->VShift(), first) << c.expectedFirst;
        IRInst* merge = cfg->StageMerge();
        ASSERT_NE(merge, nullptr);
        ASSERT_EQ(merge->OperandCount(), 3);
        EXPECT_EQ(merge->GetOperand(1)->vreg, v0);
        IRInst* undefined = merge->GetOperand(2)->vreg->FirstDef();
        ASSERT_NE(undefined, nullptr);
        EXPECT_EQ(undefined->Opcode(), IrUndefined);
        EXPECT_EQ(undefined->GetBlock(), cfg->EntryBlock());
        EXPECT_EQ(merge->GetOperand(3)->vreg, v2);
        EXPECT_EQ(v0->FixedNumber(), first);
        EXPECT_EQ(v2->FixedNumber(), first + 2);
        EXPECT_TRUE(cfg->IsMarked(def));
        EXPECT_FALSE(FreeSlot(cfg, first + 1));
    }
}

// Placing the V registers through scratch needs the stage's scratch buffer,
// which is not laid out here: not supported, never a half-placed stage.
TEST(InterfacePlacement, VertexInputsThroughScratchAreNotSupported) {
    FrontEndHarness h;
    h.BeginStage(0);
    CFG* cfg = h.cfg();
    cfg->FindOrCreateVReg(kTypeV, 0, 0);
    cfg->NoteVNumber(0);
    cfg->SetRangeFlags(CFG::kRangeVThroughScratch);
    EXPECT_EQ(h.compiler()->RunGuarded([&] { cfg->PlaceVertexInputs(); }), CompilerBase::kErrorNotSupported);
    EXPECT_EQ(cfg->StageMerge(), nullptr);
}

// The slot shifts: a read of an indexed input moves its definition's slot by
// the input shift, a loop-indexed operand by the index shift; with no shift
// at all nothing changes.
TEST(InterfacePlacement, ShiftsMoveIndexedSlots) {
    for (int32_t indexShift : {0, 4}) {
        FrontEndHarness h;
        h.BeginStage(1);
        CFG* cfg = h.cfg();
        Block* body = cfg->NewBlockAfter(cfg->EntryBlock());
        VRegInfo* temp = cfg->FindOrCreateVReg(kTypeR, 9, 0);
        VRegInfo* inputs = cfg->FindOrCreateVReg(kTypeVLI, 0, 0);
        VRegInfo* loop = cfg->FindOrCreateVReg(kTypeLOOP, 0, 0);
        IRInst* inputDef = Write(h, body, IrMovFloat, inputs, IRInst::kWriteAll, temp);
        IRInst* loopDef = Write(h, body, IrMovFloat, loop, IRInst::kWriteAll, temp);
        Write(h, body, IrMovFloat, cfg->FindOrCreateVReg(kTypeR, 1, 0), IRInst::kWriteAll, inputs);
        Write(h, body, IrMovFloat, cfg->FindOrCreateVReg(kTypeR, 2, 0), IRInst::kWriteAll, loop);
        cfg->SetIndexShift(indexShift);
        cfg->ShiftInterfaceSlots();
        EXPECT_EQ(inputDef->IndexBase(), 0) << "no input shift without a placed range";
        EXPECT_EQ(loopDef->IndexBase(), indexShift);
        cfg->FindOrCreateVReg(kTypePIVO, 1, 0);
        cfg->NoteInterfaceNumber(1);
        cfg->SetRangeFlags(0x10u);
        ASSERT_EQ(h.compiler()->RunGuarded([&] { cfg->PlacePixelInputs(); }), 0);
        const int32_t inputShift = cfg->InputShift();
        ASSERT_GT(inputShift, 0);
        cfg->ShiftInterfaceSlots();
        EXPECT_EQ(inputDef->IndexBase(), inputShift);
        EXPECT_EQ(loopDef->IndexBase(), indexShift);
    }
}

} // namespace
