#include "IRTestHarness.h"
#include "SCInstInternal.h"
#include "SCShaderInfoPS.h"
#include "SCStageDescriptor.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kInputDefinition = 320;
constexpr uint32_t kSystem = 38, kAttribute = 40;
constexpr uint32_t kStagePixelNumber = 1;

using Table = std::array<int32_t, SCCFG::kSystemValueEntries>;

// A pixel stage with its information record and a main function whose
// entry block holds the input definitions.
class SystemValueTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness = std::make_unique<IRTestHarness>();
        harness->compiler().SetCurrentStage(kStagePixelNumber);
        for (uint32_t e = 6; e < 15; ++e) harness->compiler().SetStageEntry(e, &records[e]);
        descriptor.hwStageWord = 5;
        info = static_cast<SCShaderInfoPS*>(CreateShaderInfo(harness->compiler(), descriptor));
        blocks = harness->Graph(2, {{0, 1}});
    }
    SCInstInternalOp0* Definition(uint32_t type, uint32_t code, uint32_t kind, int bytes) {
        auto* def =
            static_cast<SCInstInternalOp0*>(harness->Add(blocks[0], harness->Def(kInputDefinition, kind, bytes)));
        def->op0ArgA = type;
        def->op0ArgB = code;
        def->GetDst(0)->number = 0;
        return def;
    }
    Table Assign(uint32_t& counter) {
        int32_t table[SCCFG::kSystemValueEntries];
        harness->cfg().AssignSystemValueRegisters(counter, table);
        Table out;
        for (uint32_t i = 0; i < out.size(); ++i) out[i] = table[i];
        return out;
    }

    std::unique_ptr<IRTestHarness> harness;
    ShaderOutput records[15] = {};
    SCStageDescriptor descriptor;
    SCShaderInfoPS* info = nullptr;
    std::vector<SCBlock*> blocks;
};

// The registers follow the order of the input-enable bits: the pairs
// (perspective sample, center, centroid, pull model of three registers,
// linear sample, center, centroid), line stipple, position x-w, front face,
// ancillary data, coverage; values not read take none.
TEST_F(SystemValueTest, RegistersFollowTheEnableBitOrder) {
    struct Case {
        const char* what;
        uint32_t modes;
        uint8_t position;
        bool frontFace;
        std::vector<uint32_t> definitions; // codes of system-value definitions present
        uint32_t start;
        Table table;
        uint32_t counter;
    };
    const Case cases[] = {
        {"nothing read", 0, 0, false, {}, 0, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, 0},
        {"linear sample, center pair and position w",
         0x8 | 0x2,
         0x8,
         false,
         {},
         0,
         {-1, -1, -1, 4, -1, -1, -1, -1, -1, 0, -1, 2, -1, -1, -1},
         5},
        {"pull model takes three registers before the linear pairs",
         0x40 | 0x10,
         0,
         false,
         {},
         0,
         {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 3, -1, 0},
         5},
        {"every value", 0x7F, 0xF, true, {4, 5, 7}, 0, {16, 17, 18, 19, 15, 22, 20, 21, 0, 2, 4, 9, 11, 13, 6}, 23},
        {"the counter starts where the caller is",
         0x2,
         0x3,
         false,
         {},
         3,
         {5, 6, -1, -1, -1, -1, -1, -1, -1, 3, -1, -1, -1, -1, -1},
         7},
        // Definitions complete what the record says: a pair, a whole
        // position and front face read without their bits.
        {"definitions without record bits",
         0,
         0,
         false,
         {9, 0, 6},
         0,
         {2, 3, 4, 5, -1, -1, 6, -1, -1, 0, -1, -1, -1, -1, -1},
         7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        info->interpolationModes = c.modes;
        info->positionComponents = c.position;
        info->frontFace = c.frontFace;
        for (uint32_t code : c.definitions)
            Definition(kSystem, code, OPERAND_VECTOR_REG, code == 0 ? 16 : code >= 8 ? 8 : 4);
        uint32_t counter = c.start;
        EXPECT_EQ(Assign(counter), c.table);
        EXPECT_EQ(counter, c.counter);
    }
}

// Each system-value definition of the entry block takes its register (a
// position from its first component's); attributes and the scalar
// primitive mask (the user-data layout places it) keep theirs; the
// registers the values take are answered.
TEST_F(SystemValueTest, DefinitionsTakeTheirRegisters) {
    info->interpolationModes = 0x2 | 0x4;
    info->positionComponents = 0x6;
    SCInstInternalOp0* center = Definition(kSystem, 9, OPERAND_VECTOR_REG, 8);
    SCInstInternalOp0* centroid = Definition(kSystem, 10, OPERAND_VECTOR_REG, 8);
    SCInstInternalOp0* position = Definition(kSystem, 0, OPERAND_VECTOR_REG, 8);
    SCInstInternalOp0* attribute = Definition(kAttribute, 5, OPERAND_KIND_13, 4);
    attribute->GetDst(0)->number = 5;
    SCInstInternalOp0* mask = Definition(kSystem, 24, OPERAND_SCALAR_TEMP, 4);
    mask->GetDst(0)->number = 7;
    // A reader shares the definition's operand and follows it.
    SCInst* reader = harness->Add(blocks[0], harness->Def(824));
    reader->SetSrcOperand(0, position->GetDst(0));

    EXPECT_EQ(harness->cfg().PlaceSystemValueRegisters(), 6u);
    EXPECT_EQ(center->GetDst(0)->number, 0);
    EXPECT_EQ(centroid->GetDst(0)->number, 2);
    EXPECT_EQ(position->GetDst(0)->number, 4);
    EXPECT_EQ(reader->GetSrcOperand(0)->number, 4);
    EXPECT_EQ(attribute->GetDst(0)->number, 5);
    EXPECT_EQ(mask->GetDst(0)->kind, OPERAND_SCALAR_TEMP);
    EXPECT_EQ(mask->GetDst(0)->number, 7);
}

// Late packing places the values again only where a removal asked for it
// (entry flag 0x20), and clears the request; the pixel-input renumbering
// request (0x10) is dropped on a build that numbered its inputs itself.
TEST_F(SystemValueTest, PackingPlacesAgainOnlyWhenAsked) {
    info->interpolationModes = 0x2;
    info->positionComponents = 0xF;
    Definition(kSystem, 9, OPERAND_VECTOR_REG, 8);
    SCInstInternalOp0* position = Definition(kSystem, 0, OPERAND_VECTOR_REG, 16);

    blocks[0]->flags = 0x10;
    harness->cfg().PackInterfaceSlots();
    EXPECT_EQ(position->GetDst(0)->number, 0) << "no request, no change";
    EXPECT_EQ(blocks[0]->flags, 0u);

    blocks[0]->flags = 0x20;
    harness->cfg().PackInterfaceSlots();
    EXPECT_EQ(position->GetDst(0)->number, 2);
    EXPECT_EQ(blocks[0]->flags, 0u);
}

// The placement takes the definitions the entry block holds when it runs:
// one made elsewhere or moved out is left alone, one moved in is placed.
TEST_F(SystemValueTest, PlacementFollowsDefinitionsIntoAndOutOfTheEntry) {
    info->interpolationModes = 0x2;
    SCInstInternalOp0* stays = Definition(kSystem, 9, OPERAND_VECTOR_REG, 8);
    SCInstInternalOp0* leaves = Definition(kSystem, 6, OPERAND_VECTOR_REG, 4);
    SCInstInternalOp0* arrives = Definition(kSystem, 7, OPERAND_VECTOR_REG, 4);
    SCInstInternalOp0* elsewhere = Definition(kSystem, 5, OPERAND_VECTOR_REG, 4);
    blocks[0]->Unlink(arrives);
    blocks[1]->Append(arrives);
    blocks[0]->Unlink(elsewhere);
    blocks[1]->Append(elsewhere);
    blocks[0]->Unlink(leaves);
    blocks[1]->Append(leaves);
    blocks[1]->Unlink(arrives);
    SCBlock::InsertAfter(blocks[0], stays, arrives);

    EXPECT_EQ(harness->cfg().PlaceSystemValueRegisters(), 3u) << "the center pair and ancillary data";
    EXPECT_EQ(stays->GetDst(0)->number, 0);
    EXPECT_EQ(arrives->GetDst(0)->number, 2);
    EXPECT_EQ(leaves->GetDst(0)->number, 0);
    EXPECT_EQ(elsewhere->GetDst(0)->number, 0);
    EXPECT_FALSE(info->frontFace);
    EXPECT_FALSE(info->sampleCoverage);
    EXPECT_TRUE(info->ancillaryData);
}

// Of several position definitions the first in the block says how many
// components a record without them reads, whichever was made first.
TEST_F(SystemValueTest, TheFirstPositionInTheBlockGivesItsComponents) {
    struct Case {
        const char* what;
        bool wideFirst;
        uint8_t components;
    };
    const Case cases[] = {{"two dwords first", false, 0x3}, {"four dwords first", true, 0xF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        SCInstInternalOp0* narrow = Definition(kSystem, 0, OPERAND_VECTOR_REG, 8);
        SCInstInternalOp0* wide = Definition(kSystem, 0, OPERAND_VECTOR_REG, 16);
        SCInstInternalOp0* later = c.wideFirst ? narrow : wide;
        blocks[0]->Unlink(later);
        blocks[0]->Append(later);
        // Made later, in the block first.
        SCInstInternalOp0* first = c.wideFirst ? wide : narrow;
        blocks[0]->Unlink(first);
        blocks[0]->Prepend(first);
        EXPECT_EQ(harness->cfg().PlaceSystemValueRegisters(), c.wideFirst ? 4u : 2u);
        EXPECT_EQ(info->positionComponents, c.components);
    }
}

} // namespace
