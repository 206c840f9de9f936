/*
 * Checks the records the front end keeps about a program: units that gather shader inputs, the
 * register set lookup, the register number maps, the virtual register table and the mode bit of
 * instructions. Each test builds its own harness and makes or initialises its objects with that
 * harness's compiler, so no state passes from one test to the next. Within a test the order of
 * calls often matters, since later expectations build on numbers or entries taken earlier.
 */
#include "FrontEndHarness.h"

#include "frontend/ILProgram.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/RegisterTypeTable.h"
#include "frontend/VRegInfo.h"
#include "frontend/RegisterSetRecord.h"
#include "support/BitVector.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

// An input of a shader type: the type sits in bits 16-23 of the version
// token.
struct StageProgram {
    uint32_t tokens[2];
    ShaderInput input{};
    // The input points into this object's own tokens, so a copy would still refer to the tokens of
    // the original. Keep it in place while a unit uses it.
    explicit StageProgram(uint32_t type) : tokens{0, type << 16} {
        input.tokens = tokens;
        input.tokenCount = 2;
    }
};

TEST(ILProgram, UnitsOfOneInputAndOfAPair) {
    FrontEndHarness h;
    struct Case {
        uint32_t type;
        uint32_t bits;
    };
    // Type 7 stands for no stage: it adds no bit, yet its unit still counts and returns the one
    // input.
    const Case cases[] = {{kStageVertex, 2},
                          {kStagePixel, 4},
                          {kStageGeometry, 16},
                          {kStageCompute, 32},
                          {kStageHull, 128},
                          {kStageDomain, 64},
                          {7, 0}};
    for (const Case& c : cases) {
        StageProgram program(c.type);
        ILProgram* unit = ILProgram::Create(&program.input, h.compiler());
        EXPECT_EQ(unit->owner, h.compiler());
        EXPECT_EQ(unit->stageBits, c.bits) << c.type;
        EXPECT_EQ(unit->count, 1u);
        EXPECT_EQ(unit->Input(0), &program.input);
        EXPECT_EQ(unit->Input(1), nullptr);
    }
    StageProgram hull(kStageHull);
    StageProgram domain(kStageDomain);
    // The pair's bits are those of both stages together, 128 + 64 = 192, and its inputs keep the
    // order of the arguments. An index past the count gives null.
    ILProgram* pair = ILProgram::CreatePair(&hull.input, &domain.input, h.compiler());
    EXPECT_EQ(pair->stageBits, 128u | 64u);
    EXPECT_EQ(pair->count, 2u);
    EXPECT_EQ(pair->Input(0), &hull.input);
    EXPECT_EQ(pair->Input(1), &domain.input);
    EXPECT_EQ(pair->Input(2), nullptr);
}

TEST(ILProgram, GroupTakesTheStageTableInStageOrder) {
    FrontEndHarness h;
    StageProgram vertex(kStageVertex), pixel(kStagePixel), geometry(kStageGeometry), hull(kStageHull),
        domain(kStageDomain);
    // The entries are set in the reverse of the order expected below, so the group's order must
    // come from the table and not from the calls.
    h.compiler()->SetStageEntry(kTableDomainInput, &domain.input);
    h.compiler()->SetStageEntry(kTableHullInput, &hull.input);
    h.compiler()->SetStageEntry(kTableGeometryInput, &geometry.input);
    h.compiler()->SetStageEntry(kTablePixelInput, &pixel.input);
    h.compiler()->SetStageEntry(kTableVertexInput, &vertex.input);
    ILProgram* group = ILProgram::CreateGroup(5, h.compiler());
    EXPECT_EQ(group->stageBits, 2u | 4u | 16u | 128u | 64u);
    EXPECT_EQ(group->count, 5u);
    const ShaderInput* expected[] = {&vertex.input, &pixel.input, &geometry.input, &hull.input, &domain.input};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(group->Input(i), expected[i]) << i;
    EXPECT_EQ(group->Input(5), nullptr);
    // A group made with fewer places than inputs keeps to its places.
    ILProgram* small = ILProgram::CreateGroup(2, h.compiler());
    // Two places take the vertex and pixel inputs, the first two in order. The stages left out add
    // no bits, so the mask is 2 + 4 = 6.
    EXPECT_EQ(small->further, nullptr);
    EXPECT_EQ(small->Input(1), &pixel.input);
    EXPECT_EQ(small->stageBits, 2u | 4u);
    // The programs are declared after the harness and are destroyed before it, so the table is
    // emptied to leave it no pointers to them.
    for (uint32_t entry = 0; entry < kStageTableSize; ++entry) h.compiler()->SetStageEntry(entry, nullptr);
}

TEST(RegisterSetRecord, SizesRoundUpAndIdsAreFound) {
    FrontEndHarness h;
    RegisterSetRecord set;
    uint32_t size = 5;
    EXPECT_FALSE(set.Find(1, size)); // before Init: empty, still rounded
    EXPECT_EQ(size, 8u);
    set.Init(h.compiler());
    set.Add(4, 16, 4);
    set.Add(9, 8, 1);
    struct Case {
        int32_t id;
        uint32_t size;
        bool found;
        uint32_t rounded;
    };
    // Sizes round up to a multiple of 8 whether or not the id is found: 9 becomes 16 and 0 stays
    // 0. Rounding 0xFFFFFFF9 up would pass 32 bits, so the result stops at 0xFFFFFFF8, the largest
    // multiple that fits.
    const Case cases[] = {{4, 0, true, 0},
                          {9, 1, true, 8},
                          {9, 8, true, 8},
                          {2, 9, false, 16},
                          {2, 0xFFFFFFF8u, false, 0xFFFFFFF8u},
                          {2, 0xFFFFFFF9u, false, 0xFFFFFFF8u}};
    for (const Case& c : cases) {
        // Find writes the rounded size back through its argument, so it gets a copy of the
        // constant case.
        uint32_t s = c.size;
        EXPECT_EQ(set.Find(c.id, s), c.found) << c.id;
        EXPECT_EQ(s, c.rounded) << c.size;
    }
    ASSERT_EQ(set.Count(), 2u);
    // Places follow the order of the Add calls: place 0 is id 4, place 1 is id 9.
    EXPECT_EQ(set.Size(0), 16u);
    EXPECT_EQ(set.Stride(1), 1u);
}

TEST(CFG, RegisterNumbersAreTakenInOrderAndTheMapsGrow) {
    FrontEndHarness h;
    CFG* cfg = h.cfg();
    EXPECT_EQ(cfg->AllocateRegisterNumber(), 0u);
    EXPECT_EQ(cfg->AllocateRegisterNumber(), 1u);
    // Setting the bit by hand marks 2 as taken, so the next number after 1 is 3.
    cfg->RegisterMap(0)->Set(2);
    EXPECT_EQ(cfg->AllocateRegisterNumber(), 3u);
    const uint64_t before = cfg->RegisterMap(0)->BitCount();
    for (uint32_t n = 4; n < before; ++n) cfg->AllocateRegisterNumber();
    // Every covered number is taken: the next one is the first past them.
    EXPECT_EQ(cfg->AllocateRegisterNumber(), before);
    EXPECT_GT(cfg->RegisterMap(0)->BitCount(), before);
    // Both maps grow together, though only map 0 ran out of numbers.
    EXPECT_EQ(cfg->RegisterMap(1)->BitCount(), cfg->RegisterMap(0)->BitCount());
    EXPECT_TRUE(cfg->RegisterMap(0)->Test(2));
    cfg->GrowRegisterMaps(1000);
    // Bit 1000 itself must be covered, which takes at least 1001 bits.
    EXPECT_GT(cfg->RegisterMap(1)->BitCount(), 1000u);
    EXPECT_EQ(cfg->HighestRegisterIndex(), 1000u);
    // Bits set before the growth are still set after it.
    EXPECT_TRUE(cfg->RegisterMap(0)->Test(before));
    cfg->GrowRegisterMaps(3); // never shrinks
    EXPECT_GT(cfg->RegisterMap(0)->BitCount(), 1000u);
}

} // namespace

namespace {

TEST(VRegInfo, ResourcesMadeElsewhereJoinTheTableOnce) {
    FrontEndHarness h;
    const int32_t kTypeTXK = RegisterTypeTable::Find("TXK");
    // Create takes the number before the type, while FindOrCreateVReg takes the type first. A
    // register made this way is not in the table until AddVReg puts it there.
    VRegInfo* resource = VRegInfo::Create(3, kTypeTXK, 2, h.compiler());
    EXPECT_TRUE(resource->IsResource());
    EXPECT_EQ(resource->KeyExtra(), 2);
    EXPECT_TRUE(h.cfg()->AddVReg(resource));
    EXPECT_EQ(h.cfg()->FindOrCreateVReg(kTypeTXK, 3, 2), resource);
    // Type, number and extra value together form the key. A second register with the same three is
    // refused and the first stays in the table.
    EXPECT_FALSE(h.cfg()->AddVReg(VRegInfo::Create(3, kTypeTXK, 2, h.compiler())));
    EXPECT_EQ(h.cfg()->FindOrCreateVReg(kTypeTXK, 3, 2), resource);
    EXPECT_NE(h.cfg()->FindOrCreateVReg(kTypeTXK, 3, 0), resource); // another function
}

// Of the opcodes with rows, interpolated loads carry the mode bit; none of
// them has a count field, so the slot id goes nowhere.
TEST(IRInst, HalfResultIsTheBitTheModeQueryReads) {
    FrontEndHarness h;
    IRInst* load = IRInst::Create(IrLoadInterp, h.compiler(), false);
    EXPECT_FALSE(load->TestModeFlag());
    load->SetHalfResult(true);
    EXPECT_TRUE(load->TestModeFlag());
    load->SetHalfResult(false);
    EXPECT_FALSE(load->TestModeFlag());
    // With no field to hold 17, the resource number still reads as -1.
    load->SetCountField(17);
    EXPECT_EQ(load->ResourceNumber(), -1);
    IRInst* add = IRInst::Create(IrAddFloat, h.compiler(), false);
    add->SetHalfResult(true);
    EXPECT_FALSE(add->TestModeFlag());
}

} // namespace
