/*
 * Checks how SCInterfaceTable gives shader inputs their registers or table slots, and the
 * instructions it emits to read them. The first group records entries by kind, id and offset, runs
 * LayOut, and reads start, dwords, parent and placed back from the descriptors. The second group
 * places descriptors by hand, so the emit calls are tested apart from the layout, and compares the
 * block's instructions with expected text. Both groups take their tables from the arena of a
 * harness compiler. In the load tests a pointer's user-data value is emitted before the loads that
 * go through it, since a chain of loads ends at that value.
 */
#include "IRTestHarness.h"
#include "SCInterfaceTable.h"
#include "SCOpcodes.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

using namespace sc;

namespace {

using Input = SCInterfaceLayoutInput;

// Fixture for the layout tests. Expected failures come back as a return code from Run, so a test
// can compare them with the table's error constants.
class SCInterfaceTableTest : public ::testing::Test {
protected:
    // The table lives in the instruction arena of the fixture's compiler, so nothing here deletes
    // it and the reference must not outlive h. A test may build several tables with different
    // inputs on the one compiler, as EntrySizes does.
    SCInterfaceTable& Table(const Input& input) {
        return *ir::InstArena(h.compiler()).New<SCInterfaceTable>(h.compiler(), input);
    }
    // Records entries of a kind as the translator does, with their dwords.
    void Entries(SCInterfaceTable& t, uint32_t kind, uint32_t count, uint32_t dwords) {
        // The getters create a descriptor on first use, so this loop makes ids 0 to count - 1.
        // With a count of 0 the body never runs and the kind itself is not created either.
        for (uint32_t id = 0; id < count; ++id) t.GetKindDescriptor(kind)->GetIdDescriptor(id)->dwords = dwords;
    }
    int32_t Run(SCInterfaceTable& t) {
        // LayOut reports failure by leaving through RunGuarded, which turns it into a code: 0 for
        // a finished layout, kErrorLayout in the two failing tests below. Calling LayOut without
        // the guard would leave such an error with nobody to catch it.
        return h.compiler().RunGuarded([&] { t.LayOut(); });
    }

    // Cases that must not see instructions or options from an earlier pass build a local harness
    // in place of this one.
    IRTestHarness h;
};

TEST_F(SCInterfaceTableTest, EntriesStaySortedAndUnique) {
    SCInterfaceTable& t = Table(Input{});
    SCInterfaceKindDescriptor* k = t.GetKindDescriptor(0);
    // Ids are requested as 5, 1, 3, so the order 1, 3, 5 checked below can't come from insertion
    // order. The pointer holds entry 5 only until it is reassigned two lines down.
    SCInterfaceIdDescriptor* three = k->GetIdDescriptor(5);
    k->GetIdDescriptor(1);
    three = k->GetIdDescriptor(3);
    ASSERT_EQ(k->EntryCount(), 3u);
    EXPECT_EQ(k->EntryAt(0)->id, 1u);
    EXPECT_EQ(k->EntryAt(1)->id, 3u);
    EXPECT_EQ(k->EntryAt(2)->id, 5u);
    // A repeated request returns the existing descriptor and adds nothing, whereas the Find calls
    // below return null for what was never requested.
    EXPECT_EQ(k->GetIdDescriptor(3), three);
    EXPECT_EQ(t.FindEntry(0, 3), three);
    EXPECT_EQ(t.FindEntry(0, 4), nullptr);
    EXPECT_EQ(t.FindEntry(7, 3), nullptr) << "a kind without a descriptor";
    // Offsets follow the same rule as ids: 9 goes in first, yet offset 2 is at index 0. An offset
    // entry whose size nobody sets starts with 4 dwords and an alignment of 4.
    three->GetOffsetDescriptor(9);
    three->GetOffsetDescriptor(2);
    EXPECT_EQ(three->OffsetAt(0)->offset, 2u);
    EXPECT_EQ(t.FindOffsetEntry(0, 3, 9)->dwords, 4u);
    EXPECT_EQ(t.FindOffsetEntry(0, 3, 9)->alignment, 4u);
}

// An offset piece answers with the nearest assigned kind: its own, then its id's, then its kind
// descriptor's. The lookup happens when asked, so assigning 15 to the kind resolves a piece that
// was created earlier, and the later 3 on the id and 6 on the piece each override the level above.
TEST_F(SCInterfaceTableTest, ElementKindIsInheritedFromIdAndKind) {
    SCInterfaceTable& t = Table(Input{});
    SCInterfaceKindDescriptor* k = t.GetKindDescriptor(5);
    SCInterfaceIdDescriptor* id = k->GetIdDescriptor(0);
    SCInterfaceOffsetDescriptor* piece = id->GetOffsetDescriptor(0);
    EXPECT_FALSE(piece->IsResolved());
    k->AssignKind(15);
    EXPECT_TRUE(piece->IsResolved());
    EXPECT_EQ(piece->GetElementKind(), 15u);
    EXPECT_FALSE(piece->IsImmediateElement());
    id->AssignKind(3);
    EXPECT_EQ(piece->GetElementKind(), 3u);
    EXPECT_TRUE(piece->IsImmediateElement());
    piece->AssignKind(6);
    EXPECT_EQ(piece->GetElementKind(), 6u);
}

TEST_F(SCInterfaceTableTest, EntrySizes) {
    Input seven;
    // The flags are added to the default launch flags rather than replacing them, so the two
    // tables differ just in these two settings.
    seven.launchFlags |= Input::SevenDwordImageSRD | Input::UserDataDwordPtr;
    SCInterfaceTable& plain = Table(Input{});
    SCInterfaceTable& t = Table(seven);
    EXPECT_EQ(plain.EntryDwords(0), 8u);
    EXPECT_EQ(t.EntryDwords(0), 7u);
    // The seven-dword setting shrinks kinds 0 and 2 from the same flag, while the entries of kind
    // 1 keep their 4 dwords.
    EXPECT_EQ(t.EntryDwords(2), 7u);
    EXPECT_EQ(t.EntryDwords(1), 4u);
    EXPECT_EQ(t.EntryDwords(21), 0u);
    EXPECT_EQ(plain.PointerRegisters(4), 2u);
    EXPECT_EQ(t.PointerRegisters(4), 1u);
    EXPECT_EQ(t.PointerRegisters(8), 2u) << "the fetch shader pointer stays 64-bit";
}

TEST_F(SCInterfaceTableTest, DriverKindMappings) {
    // One row per driver kind, with the interface kind it belongs to and the element kind the
    // compiler uses for it.
    struct Case {
        uint32_t driver;
        uint32_t interface;
        uint32_t compiler;
    };
    // Several driver kinds can share an interface kind and differ in the element kind: 0, 17 and
    // 35 all belong to interface kind 0 but give 1, 12 and 43. Drivers' kinds 10 and 39 give
    // interface kind 21, whose entries have 0 dwords, and element kind 0.
    const Case cases[] = {{0, 0, 1},    {2, 5, 3},   {5, 5, 6},    {6, 12, 7},  {16, 8, 11},  {17, 0, 12}, {24, 13, 19},
                          {25, 11, 29}, {28, 2, 32}, {30, 14, 33}, {35, 0, 43}, {38, 20, 46}, {10, 21, 0}, {39, 21, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(SCInterfaceTable::InterfaceKindOfDriverKind(c.driver), c.interface) << c.driver;
        EXPECT_EQ(SCInterfaceTable::CompilerKindOfDriverKind(c.driver), c.compiler) << c.driver;
    }
}

// Entries are packed from the first user-data register on: two resources of 8 dwords start at 2
// and 10, and the sampler of 4 dwords at 18.
TEST_F(SCInterfaceTableTest, ResourcesAndSamplersLieInUserData) {
    Input in;
    in.userDataRegisters = 32;
    in.firstUserDataRegister = 2;
    SCInterfaceTable& t = Table(in);
    Entries(t, 0, 2, 8);
    Entries(t, 1, 1, 4);
    ASSERT_EQ(Run(t), 0);
    const SCInterfaceIdDescriptor* r0 = t.FindEntry(0, 0);
    const SCInterfaceIdDescriptor* r1 = t.FindEntry(0, 1);
    const SCInterfaceIdDescriptor* s0 = t.FindEntry(1, 0);
    EXPECT_EQ(r0->GetElementKind(), 1u);
    EXPECT_EQ(r0->start, 2u);
    EXPECT_EQ(r1->start, 10u);
    EXPECT_EQ(s0->GetElementKind(), 2u);
    EXPECT_EQ(s0->start, 18u);
    // Parent 0 stands for user data itself; a nonzero parent is the number of the extended table
    // that holds the entry.
    EXPECT_EQ(r0->parent, 0u);
    EXPECT_TRUE(s0->placed);
    // The count includes the registers below the first user-data register: 2 + 8 + 8 + 4 = 22.
    EXPECT_EQ(t.userSgprCount, 22u);
}

// What each stage adds to its user data: the geometry stage the ES-GS ring
// size, the newest path's index-buffer and stage words, compute the
// registers and fixed elements the driver keeps ahead of the interface.
TEST_F(SCInterfaceTableTest, StageSpecificUserData) {
    struct Case {
        const char* name;
        uint32_t stage;
        bool esGsLds;
        bool indexBuffer;
        bool newestIndexes;
        uint32_t kind;
        uint32_t elementKind; // 0: the kind stays out of user data
        uint32_t registers;
    };
    const Case cases[] = {
        {"geometry ES-GS ring size", 2, true, false, false, 14, 33, 1},
        {"index buffer base", 0, false, true, false, 18, 44, 2},
        {"newest stage path first index", 0, false, false, true, 19, 45, 1},
        {"newest stage path second index", 5, false, false, true, 20, 46, 1},
    };
    for (const Case& c : cases) {
        // Each case has its own compiler, so a stage's setup does not carry over to the next one.
        IRTestHarness local;
        Input in;
        in.stage = c.stage;
        in.hasEsGsLdsSizeElement = c.esGsLds;
        in.needsIndexBufferBase = c.indexBuffer;
        in.newestStagePathIndexes = c.newestIndexes;
        SCInterfaceTable& t = *ir::InstArena(local.compiler()).New<SCInterfaceTable>(local.compiler(), in);
        // No id is requested, so the kind descriptor itself is what gets placed, and start and
        // dwords are read from it below.
        t.GetKindDescriptor(c.kind);
        ASSERT_EQ(local.compiler().RunGuarded([&] { t.LayOut(); }), 0) << c.name;
        const SCInterfaceKindDescriptor* d = t.Kind(c.kind);
        EXPECT_EQ(d->GetElementKind(), c.elementKind) << c.name;
        EXPECT_EQ(d->placed != 0, c.elementKind != 0) << c.name;
        if (c.elementKind != 0) {
            EXPECT_EQ(d->dwords, c.registers) << c.name;
            EXPECT_EQ(d->start, 0u) << c.name;
            EXPECT_EQ(t.userSgprCount, c.registers) << c.name;
        }
    }

    // Compute: registers 0-1 reserved, a fixed element in 2-3; the first
    // resource comes after them.
    IRTestHarness local;
    // The stage is given twice, to the compiler here and to the layout input below, and the two
    // values have to agree.
    local.compiler().SetCurrentStage(3);
    local.compiler().SetOption(60);
    // Fields in order: driver kind, packed data, first register, dword count. This element
    // therefore covers registers 2 and 3, directly behind the two reserved ones.
    const SCUserDataElement fixed[] = {{12, 0, 2, 2, 0}};
    Input in;
    in.stage = 3;
    in.userDataRegisters = 16;
    in.reservedRegisters = 2;
    in.fixedElements = fixed;
    in.fixedElementCount = 1;
    SCInterfaceTable& t = *ir::InstArena(local.compiler()).New<SCInterfaceTable>(local.compiler(), in);
    t.GetKindDescriptor(0)->GetIdDescriptor(0)->dwords = 8;
    ASSERT_EQ(local.compiler().RunGuarded([&] { t.LayOut(); }), 0);
    // 2 reserved registers and 2 for the fixed element put the resource at 4; its 8 dwords end at
    // 12, which is the count checked next.
    EXPECT_EQ(t.FindEntry(0, 0)->start, 4u);
    EXPECT_EQ(t.userSgprCount, 12u);
}

TEST_F(SCInterfaceTableTest, SevenDwordDescriptorsKeepAlignmentFour) {
    Input in;
    in.userDataRegisters = 32;
    in.launchFlags |= Input::SevenDwordImageSRD;
    SCInterfaceTable& t = Table(in);
    // No dwords are set here, so the layout takes the entry size from the kind, which the launch
    // flag makes 7.
    t.GetKindDescriptor(0)->GetIdDescriptor(0);
    t.GetKindDescriptor(0)->GetIdDescriptor(1);
    ASSERT_EQ(Run(t), 0);
    EXPECT_EQ(t.FindEntry(0, 0)->dwords, 7u);
    EXPECT_EQ(t.FindEntry(0, 0)->alignment, 4u);
    // The first descriptor takes registers 0 to 6. The next free register, 7, is rounded up to a
    // multiple of 4, so the second starts at 8 and register 7 stays empty.
    EXPECT_EQ(t.FindEntry(0, 1)->start, 8u);
}

// The dword-pointer flag shrinks the pointer of kind 4 to one register but leaves kind 8 at two.
// Kind 8 lies first in both runs, so kind 4 starts at 2 whatever its own size is.
TEST_F(SCInterfaceTableTest, TablePointerSizes) {
    for (bool dwordPtr : {false, true}) {
        IRTestHarness local;
        Input in;
        if (dwordPtr) in.launchFlags |= Input::UserDataDwordPtr;
        SCInterfaceTable& t = *ir::InstArena(local.compiler()).New<SCInterfaceTable>(local.compiler(), in);
        t.GetKindDescriptor(8);
        t.GetKindDescriptor(4);
        ASSERT_EQ(local.compiler().RunGuarded([&] { t.LayOut(); }), 0);
        const SCInterfaceKindDescriptor* fetch = t.Kind(8);
        const SCInterfaceKindDescriptor* vertex = t.Kind(4);
        EXPECT_EQ(fetch->GetElementKind(), 11u);
        EXPECT_EQ(fetch->dwords, 2u);
        EXPECT_EQ(fetch->start, 0u);
        EXPECT_EQ(vertex->GetElementKind(), 16u);
        EXPECT_EQ(vertex->dwords, dwordPtr ? 1u : 2u);
        EXPECT_EQ(vertex->start, 2u);
    }
}

// More constant buffers than user data holds, without extended tables: the
// kind moves into a table whose pointer lies in user data, and no entry is
// left for a table nobody makes. Four buffers still fit directly.
TEST_F(SCInterfaceTableTest, ConstantBuffersBeyondUserDataMoveIntoATable) {
    // Four buffers of 4 dwords need exactly 16 registers and stay direct; the fifth would need 20.
    // That one extra buffer changes the form of the whole kind, not just of the last entry.
    for (uint32_t buffers : {4u, 5u}) {
        SCInterfaceTable& t = Table(Input{});
        Entries(t, 5, buffers, 4);
        ASSERT_EQ(Run(t), 0) << buffers;
        SCInterfaceKindDescriptor* kind = t.Kind(5);
        const bool table = buffers == 5;
        EXPECT_EQ(kind->GetElementKind(), table ? SCInterfaceTable::TableElementKind(5) : 3u) << buffers;
        // Exactly one level is placed: the kind when it has become a table, the ids when they lie
        // in registers. Placing both would reserve space twice for the same buffers.
        EXPECT_EQ(kind->placed != 0, table) << buffers;
        if (table) EXPECT_EQ(kind->parent, 0u) << buffers;
        for (uint32_t id = 0; id < buffers; ++id) {
            const SCInterfaceIdDescriptor* entry = t.FindEntry(5, id);
            EXPECT_EQ(entry->placed != 0, !table) << buffers << " " << id;
            EXPECT_EQ(entry->parent, 0u) << buffers << " " << id;
        }
        // As a table the kind costs just its two-dword pointer; directly it costs 4 * 4 = 16
        // registers.
        EXPECT_EQ(t.userSgprCount, table ? 2u : 16u) << buffers;
    }
}

TEST_F(SCInterfaceTableTest, SmallKindsAreListedBeforeTheOrderedKinds) {
    Input in;
    // The resource alone would fill all eight registers, so whatever is listed ahead of it leaves
    // too little room and sends it to extended table 1. That makes its parent a test of the
    // listing order.
    in.userDataRegisters = 8;
    in.launchFlags |= Input::SrdTableSupportExt;
    in.extElementCapacity = 4;
    SCInterfaceTable& t = Table(in);
    t.GetKindDescriptor(6);
    Entries(t, 0, 1, 8);
    ASSERT_EQ(Run(t), 0);
    EXPECT_EQ(t.Kind(6)->GetElementKind(), 8u);
    EXPECT_EQ(t.Kind(6)->parent, 0u);
    EXPECT_TRUE(t.Kind(6)->placed);
    const SCInterfaceIdDescriptor* r0 = t.FindEntry(0, 0);
    EXPECT_TRUE(r0->placed);
    EXPECT_EQ(r0->parent, 1u) << "no room left: the resource goes to the extended table";
}

TEST_F(SCInterfaceTableTest, ExtendedTablePointerIsListedFirst) {
    Input in;
    in.userDataRegisters = 4;
    // The flags are assigned, not added, so the launch flags are exactly these four and do not
    // depend on the defaults.
    in.launchFlags =
        Input::ImmediateSupport | Input::SrdTableSupport | Input::ImmediateSupportExt | Input::SrdTableSupportExt;
    in.extElementCapacity = 8;
    SCInterfaceTable& t = Table(in);
    Entries(t, 0, 2, 8);
    ASSERT_EQ(Run(t), 0);
    // The test never requests kind 11; the layout creates this descriptor itself. Neither 8-dword
    // resource fits in 4 registers, so both need an extended table, and its two-dword pointer must
    // be in user data to be reachable.
    const SCInterfaceIdDescriptor* ext = t.FindEntry(11, 1);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->GetElementKind(), 29u);
    EXPECT_TRUE(ext->placed);
    EXPECT_EQ(ext->parent, 0u);
    EXPECT_EQ(ext->dwords, 2u);
}

TEST_F(SCInterfaceTableTest, SinglePieceConstantBufferPlacesThePiece) {
    SCInterfaceTable& t = Table(Input{});
    SCInterfaceIdDescriptor* cb = t.GetKindDescriptor(5)->GetIdDescriptor(0);
    // Recording an offset instead of setting a size on the id makes this a buffer of which one
    // piece is used. The piece carries the placement, while the buffer entry takes kind 6 with 0
    // dwords and stays unplaced, so the same constants are not given registers twice.
    SCInterfaceOffsetDescriptor* piece = cb->GetOffsetDescriptor(3);
    ASSERT_EQ(Run(t), 0);
    EXPECT_EQ(cb->GetElementKind(), 6u);
    EXPECT_EQ(cb->dwords, 0u);
    EXPECT_FALSE(cb->placed);
    EXPECT_TRUE(piece->placed);
    EXPECT_EQ(piece->GetElementKind(), 6u);
    EXPECT_EQ(piece->dwords, 4u);
    // The offset 3 says where the piece lies in its buffer, not in the registers, so it still
    // starts at 0.
    EXPECT_EQ(piece->start, 0u);
}

// The demand is 4 * 8 + 20 * 1 + 2 * 4 = 60 dwords for 16 registers. Kinds 0 and 1 each shrink to
// a table pointer, but kind 12 is never turned into a table: its entries take registers while
// there is room, and the rest go one by one to extended table 1.
TEST_F(SCInterfaceTableTest, HeaviestKindsMoveIntoTablesButBooleansNever) {
    Input in;
    in.userDataRegisters = 16;
    in.userElementCapacity = 16;
    in.launchFlags |= Input::SrdTableSupportExt;
    SCInterfaceTable& t = Table(in);
    Entries(t, 0, 4, 8);
    Entries(t, 12, 20, 1);
    Entries(t, 1, 2, 4);
    ASSERT_EQ(Run(t), 0);
    EXPECT_TRUE(t.Kind(0)->forcedIntoTable);
    EXPECT_EQ(t.Kind(0)->GetElementKind(), 12u);
    EXPECT_EQ(t.Kind(0)->dwords, 2u);
    EXPECT_TRUE(t.Kind(1)->forcedIntoTable);
    EXPECT_FALSE(t.Kind(12)->forcedIntoTable);
    EXPECT_EQ(t.FindEntry(12, 0)->GetElementKind(), 7u);
    EXPECT_EQ(t.FindEntry(12, 0)->parent, 0u);
    EXPECT_EQ(t.FindEntry(12, 19)->parent, 1u) << "the booleans that do not fit spill to the extended table";
}

TEST_F(SCInterfaceTableTest, TooManyElementsFailsTheCompile) {
    Input in;
    // The two pointers need just 4 registers and fit the default input, as TablePointerSizes
    // shows, so the failure here comes from the limit of one element and not from a lack of
    // registers.
    in.userElementCapacity = 1;
    SCInterfaceTable& t = Table(in);
    t.GetKindDescriptor(8);
    t.GetKindDescriptor(4);
    EXPECT_EQ(Run(t), SCInterfaceTable::kErrorLayout);
}

// The default flags give no extended table to spill into, so what does not fit into the four
// registers has no other place and the layout must stop with an error.
TEST_F(SCInterfaceTableTest, EntryThatFitsNowhereFailsTheCompile) {
    Input in;
    in.userDataRegisters = 4;
    SCInterfaceTable& t = Table(in);
    t.GetKindDescriptor(6);
    t.GetKindDescriptor(7);
    t.GetKindDescriptor(10);
    t.GetKindDescriptor(14);
    t.GetKindDescriptor(11)->GetIdDescriptor(1);
    EXPECT_EQ(Run(t), SCInterfaceTable::kErrorLayout);
}

TEST_F(SCInterfaceTableTest, DriverGivenLayout) {
    // The first field is the driver's kind, the third a register relative to the first user-data
    // register, the fourth a dword count. The second is packed: for the resource the id is in the
    // low bits; for float constants the component is in the lowest bits, the offset starts at bit
    // 2 and the buffer id at bit 20.
    const SCUserDataElement user[] = {
        {0, 3u | (7u << 24), 2, 8, 0}, // resource id 3, 8 dwords at register 2
        {5, 1u | (2u << 2) | (3u << 20), 10, 6, 0}, // float constants of buffer 3, from offset 2 component 1
        {16, 0, 0, 2, 0}, // fetch shader pointer
    };
    // In an extended element the last packed field holds the dword count in its low bits and the
    // table number from bit 24 on. The position counts dwords inside that table, so the first
    // user-data register is not added to it.
    const SCUserDataElement ext[] = {
        {1, 4u, 6, 4u | (1u << 24), 0}, // sampler id 4 in extended table 1 at dword 6
    };
    Input in;
    in.launchFlags |= Input::ExternalInterface;
    in.firstUserDataRegister = 4;
    in.userElements = user;
    in.userElementCount = 3;
    in.extElements = ext;
    in.extElementCount = 1;
    SCInterfaceTable& t = Table(in);
    // With a layout given by the driver this step alone fills in the descriptors, so LayOut is not
    // called. It also turns on strict, under which an entry the driver did not list is an error
    // when it is read.
    t.PrepareStageEntries();
    EXPECT_TRUE(t.strict);
    const SCInterfaceIdDescriptor* res = t.FindEntry(0, 3);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->start, 6u);
    EXPECT_EQ(res->dwords, 8u);
    EXPECT_EQ(res->GetElementKind(), 1u);
    // The 6 constants start at offset 2, component 1, so they are split where the offset ends:
    // components 1 to 3 of offset 2 at registers 14 to 16, then the remaining 3 dwords of offset 3
    // from register 17.
    const SCInterfaceOffsetDescriptor* p2 = t.FindOffsetEntry(5, 3, 2);
    const SCInterfaceOffsetDescriptor* p3 = t.FindOffsetEntry(5, 3, 3);
    ASSERT_NE(p2, nullptr);
    ASSERT_NE(p3, nullptr);
    EXPECT_EQ(p2->start, 14u);
    EXPECT_EQ(p2->component, 1u);
    EXPECT_EQ(p2->dwords, 3u);
    EXPECT_EQ(p3->start, 17u);
    EXPECT_EQ(p3->dwords, 3u);
    EXPECT_EQ(p3->GetElementKind(), 6u);
    EXPECT_EQ(t.Kind(8)->GetElementKind(), 11u);
    EXPECT_TRUE(t.Kind(8)->placed);
    const SCInterfaceIdDescriptor* sampler = t.FindEntry(1, 4);
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(sampler->parent, 1u);
    EXPECT_EQ(sampler->start, 6u);
    // The highest register in use decides the count: the constants start at 4 + 10 = 14 and have 6
    // dwords, which gives 20.
    EXPECT_EQ(t.userSgprCount, 20u);
}

TEST_F(SCInterfaceTableTest, AssignNextUserRegister) {
    SCInterfaceTable& t = Table(Input{});
    t.userRegCursor = 12;
    SCInst* inst = SCInst::Create(h.compiler(), SCOpInterfaceRead);
    SCOperand* src = SCOperand::Allocate(ir::InstArena(h.compiler()));
    src->kind = OPERAND_KIND_13;
    // Operand sizes are in bytes, register counts in dwords: 8 bytes take two registers, so the
    // destination gets register 12 and the cursor moves to 14.
    src->size = 8;
    inst->SetSrcOperand(0, src);
    t.AssignNextUserRegister(inst);
    EXPECT_EQ(inst->GetDst(0)->kind, OPERAND_SCALAR_REG);
    EXPECT_EQ(inst->GetDst(0)->number, 12);
    EXPECT_EQ(inst->GetDst(0)->size, 8);
    EXPECT_EQ(t.userRegCursor, 14u);
}

} // namespace

namespace {

// Fixture for the load tests. It adds one entry block for the emitted code, and Place stands in
// for the layout.
class SCInterfaceLoadsTest : public ::testing::Test {
protected:
    SCInterfaceLoadsTest() : block(h.Graph(1, {})[0]) {}
    SCInterfaceTable& Table(const Input& input) {
        return *ir::InstArena(h.compiler()).New<SCInterfaceTable>(h.compiler(), input);
    }
    // Writes the fields a layout would have set. With parent 0, start is a user-data register;
    // with any other parent it is a dword position in that extended table. Calling it again on the
    // same descriptor stands for a changed layout, and it does not touch the value already
    // emitted.
    static void Place(SCInterfaceBase* e, uint32_t kind, uint32_t start, uint32_t dwords, uint32_t parent) {
        e->AssignKind(kind);
        e->start = start;
        e->dwords = dwords;
        e->parent = parent;
        e->placed = 1;
    }

    // Must stay declared above block: members are initialized in declaration order, and block is
    // taken from a graph that h builds.
    IRTestHarness h;
    SCBlock* block;
};

// The result 32 marks an input without an exact logarithm, 0 included, and can't be mistaken for a
// real one, since a 32-bit power of two gives at most 31.
TEST_F(SCInterfaceLoadsTest, Log2OfPowerOfTwo) {
    EXPECT_EQ(Log2OfPowerOfTwo(64), 6u);
    EXPECT_EQ(Log2OfPowerOfTwo(1), 0u);
    EXPECT_EQ(Log2OfPowerOfTwo(48), 32u);
    EXPECT_EQ(Log2OfPowerOfTwo(0), 32u);
}

TEST_F(SCInterfaceLoadsTest, EntryInANestedExtendedTableIsLoadedThroughTheChain) {
    SCInterfaceTable& t = Table(Input{});
    SCInterfaceIdDescriptor* table1 = t.GetKindDescriptor(11)->GetIdDescriptor(1);
    Place(table1, 29, 0, 2, 0);
    SCInterfaceIdDescriptor* table2 = t.GetKindDescriptor(11)->GetIdDescriptor(2);
    Place(table2, 29, 4, 2, 1);
    SCInterfaceIdDescriptor* res = t.GetKindDescriptor(0)->GetIdDescriptor(0);
    Place(res, 1, 8, 8, 2);
    // The chain ends at the pointer in user data, so its value is defined before the load that
    // needs it.
    SCInst* root = t.EmitUserDataValue(table1, 1, block);
    // The load follows the parents from the resource to table 2 and on to table 1, then emits them
    // in the opposite order. Positions turn from dwords into bytes: the pointer to table 2 at
    // dword 4 is read at 0x10, the resource at dword 8 at 0x20, and its 8 dwords make a 32-byte
    // result.
    SCInst* load = t.EmitEntryLoad(res, block);
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n"
                               "  s0 = op297\n"
                               "  st0 = op426 s0, #0x10, #0x0\n"
                               "  st1 = op426 st0, #0x20, #0x0\n");
    EXPECT_EQ(root->opcode, 297u);
    EXPECT_EQ(load->GetDst(0)->size, 32);
    EXPECT_EQ(load->sourceLocation[0], -2);
}

TEST_F(SCInterfaceLoadsTest, OneDwordPointersAreWidened) {
    Input in;
    // A one-dword pointer holds just the low half of an address; this value becomes the high half
    // when op307 combines the two into 8 bytes.
    in.tableAddressHigh = 0x12;
    SCInterfaceTable& t = Table(in);
    SCInterfaceKindDescriptor* table = t.GetKindDescriptor(4);
    Place(table, 16, 3, 1, 0);
    t.EmitUserDataValue(table, 0, block);
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n"
                               "  s3 = op297\n"
                               "  st0 = op307 s3, #0x12\n");
    EXPECT_EQ(block->LastInst()->GetDst(0)->size, 8);
}

// A pointer emitted again after its layout changed is read as the new
// layout has it: a one-dword pointer is widened once, however often it is
// emitted, and one that now takes both dwords is read whole, the widening of
// its first layout left unread.
TEST_F(SCInterfaceLoadsTest, APointerEmittedAgainIsWidenedAsItsNewLayoutSays) {
    // Holds the pointer's dwords in the first and the second layout, and how many op307 the block
    // has afterwards. One then two still counts 1, because the widening of the first layout stays
    // in the block unread.
    struct Case {
        uint32_t first;
        uint32_t second;
        uint32_t widenings;
    };
    for (const Case c : {Case{1, 2, 1}, Case{1, 1, 1}, Case{2, 1, 1}, Case{2, 2, 0}}) {
        SCOPED_TRACE(testing::Message() << c.first << " dwords, then " << c.second);
        IRTestHarness harness;
        SCBlock* entry = harness.Graph(1, {})[0];
        SCInterfaceTable& t = *ir::InstArena(harness.compiler()).New<SCInterfaceTable>(harness.compiler(), Input{});
        SCInterfaceKindDescriptor* table = t.GetKindDescriptor(4);
        Place(table, 16, 3, c.first, 0);
        t.EmitUserDataValue(table, 0, entry);
        Place(table, 16, 3, c.second, 0);
        SCInst* value = t.EmitUserDataValue(table, 0, entry);
        uint32_t widenings = 0;
        for (const SCInst* i = entry->FirstInst(); i != nullptr; i = i->NextInBlock()) widenings += i->opcode == 307;
        EXPECT_EQ(widenings, c.widenings) << DumpIR(harness.cfg());
        // The pointer already lies in user data, so this returns an address instead of loading
        // one. For two dwords that is the emitted definition itself; for one dword it is the
        // widening, a different instruction from the value returned above.
        const SCInst* address = t.EmitEntryLoad(table, entry);
        ASSERT_NE(address, nullptr);
        EXPECT_EQ(address->GetDst(0)->size, 8) << DumpIR(harness.cfg());
        EXPECT_EQ(address == value, c.second == 2) << DumpIR(harness.cfg());
    }
}

TEST_F(SCInterfaceLoadsTest, TableLoadIsReused) {
    SCInterfaceTable& t = Table(Input{});
    SCInterfaceKindDescriptor* global = t.GetKindDescriptor(13);
    Place(global, 19, 0, 2, 0);
    t.EmitUserDataValue(global, 0, block);
    // The position is in dwords, so 4 becomes byte 16. A second request for the same position in
    // this block returns the first load, while position 8 needs a load of its own.
    SCInst* first = t.EmitTableLoad(4, block, true);
    SCInst* again = t.EmitTableLoad(4, block, true);
    SCInst* other = t.EmitTableLoad(8, block, true);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    EXPECT_EQ(first->GetDst(0)->size, 16);
    EXPECT_EQ(first->GetSrcOperand(1)->payload, 16u);
}

// The global table's loads made before the user data is laid out read the
// combine the compile starts with as the table's value; the layout makes that
// combine read the pointer's registers, and a one-dword pointer's widening,
// since the dword alone is only the low half of the address. The widening
// through the program counter (option 203) stands behind the header pseudos,
// the combine among them: the combine then moves behind the widening it reads.
TEST_F(SCInterfaceLoadsTest, TableLoadsMadeBeforeTheLayoutReadTheWholeAddress) {
    struct Case {
        uint32_t dwords;
        bool highHalfFromCounter;
    };
    for (const Case c : {Case{2, false}, Case{1, false}, Case{1, true}}) {
        SCOPED_TRACE(testing::Message() << c.dwords << "-dword table pointer, option 203 " << c.highHalfFromCounter);
        IRTestHarness harness;
        if (c.highHalfFromCounter) harness.compiler().SetOption(203);
        SCBlock* entry = harness.Graph(1, {})[0];
        Input in;
        in.tableAddressHigh = 0x12;
        SCInterfaceTable& t = *ir::InstArena(harness.compiler()).New<SCInterfaceTable>(harness.compiler(), in);
        SCInterfaceKindDescriptor* global = t.GetKindDescriptor(13);
        // Stands for the combine the compile starts with. It has no sources yet; emitting the
        // pointer's value later fills in source 0, and loads that already read the combine need no
        // change.
        SCInst* base = harness.Add(entry, harness.Def(307, OPERAND_SCALAR_TEMP, 8));
        global->valueInst = base;
        harness.Add(entry, harness.Def(320));
        SCInst* load = t.EmitTableLoad(4, entry, false);
        ASSERT_EQ(load->GetSrcOperand(0)->Definer(), base);
        Place(global, 19, 1, c.dwords, 0);
        t.EmitUserDataValue(global, 0, entry);
        const SCOperand* address = base->GetSrcOperand(0);
        ASSERT_NE(address, nullptr);
        EXPECT_EQ(address->size, 8) << DumpIR(harness.cfg());
        const SCInst* definer = address->Definer();
        // With one dword there is an extra op307 between the combine and the register. Its high
        // half is the fixed 0x12, or a value read by op413 when option 203 is set. Stepping over
        // it brings both layouts to the same last check.
        if (c.dwords == 1) {
            ASSERT_EQ(definer->opcode, 307u) << DumpIR(harness.cfg());
            if (c.highHalfFromCounter)
                EXPECT_EQ(definer->GetSrcOperand(1)->Definer()->opcode, 413u) << DumpIR(harness.cfg());
            else
                EXPECT_EQ(definer->GetSrcOperand(1)->payload, 0x12u);
            definer = definer->GetSrcOperand(0)->Definer();
        }
        EXPECT_EQ(definer->opcode, SCInterfaceTable::kUserDataValue) << DumpIR(harness.cfg());
        // Every temporary the block reads is defined above its reader.
        std::set<const SCInst*> above;
        // An instruction joins the set after its own sources are checked, so one that reads itself
        // or something further down fails. Empty source slots and operands that are not
        // temporaries are skipped.
        for (const SCInst* i = entry->FirstInst(); i != nullptr; i = i->NextInBlock()) {
            for (uint32_t k = 0; k < i->SrcSlotCount(); ++k)
                if (const SCOperand* op = i->GetSrcOperand(k); op != nullptr && SCOperand::IsTempKind(op->kind))
                    EXPECT_EQ(above.count(op->Definer()), 1u) << DumpInst(*i) << " reads a value defined below it\n"
                                                              << DumpIR(harness.cfg());
            above.insert(i);
        }
    }
}

// A read of the global table after the layout takes a load the translation
// made before it at the same dword, through the combine that stood for the
// address, where one stands above every read still to resolve; below such a
// read it might not be defined where the read is, and a load is made.
TEST_F(SCInterfaceLoadsTest, ATableLoadMadeBeforeTheLayoutServesALaterRead) {
    struct Case {
        uint32_t dwords;
        bool readAboveTheLoad;
        bool reused;
    };
    for (const Case c : {Case{2, false, true}, Case{1, false, true}, Case{2, true, false}, Case{1, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.dwords << "-dword pointer, a read above the load " << c.readAboveTheLoad);
        IRTestHarness harness;
        SCBlock* entry = harness.Graph(1, {})[0];
        Input in;
        in.tableAddressHigh = 0x12;
        SCInterfaceTable& t = *ir::InstArena(harness.compiler()).New<SCInterfaceTable>(harness.compiler(), in);
        SCInterfaceKindDescriptor* global = t.GetKindDescriptor(13);
        global->valueInst = harness.Add(entry, harness.Def(307, OPERAND_SCALAR_TEMP, 8));
        harness.Add(entry, harness.Def(320));
        // This is a read still to resolve. Standing above the load, it keeps the later request
        // from taking that load, since the value would be defined below a place that may need it.
        if (c.readAboveTheLoad) harness.Add(entry, harness.Def(SCOpInterfaceRead, OPERAND_SCALAR_TEMP, 16));
        SCInst* before = t.EmitTableLoad(4, entry, false);
        Place(global, 19, 1, c.dwords, 0);
        t.EmitUserDataValue(global, 0, entry);
        SCInst* after = t.EmitTableLoad(4, entry, true);
        EXPECT_EQ(after == before, c.reused) << DumpIR(harness.cfg());
        // Whichever load was returned, a further request at the same dword gets it again, and one
        // at dword 8 does not.
        EXPECT_EQ(t.EmitTableLoad(4, entry, true), after) << DumpIR(harness.cfg());
        EXPECT_NE(t.EmitTableLoad(8, entry, true), after) << DumpIR(harness.cfg());
    }
}

// A combine removed before the layout (nothing read it) keeps the block it
// stood in: the layout still points it at the widening, and stays out of
// every block's list.
TEST_F(SCInterfaceLoadsTest, ARemovedTableCombineStaysOutOfTheBlock) {
    for (const bool highHalfFromCounter : {false, true}) {
        SCOPED_TRACE(testing::Message() << "option 203 " << highHalfFromCounter);
        IRTestHarness harness;
        if (highHalfFromCounter) harness.compiler().SetOption(203);
        SCBlock* entry = harness.Graph(1, {})[0];
        SCInterfaceTable& t = *ir::InstArena(harness.compiler()).New<SCInterfaceTable>(harness.compiler(), Input{});
        SCInterfaceKindDescriptor* global = t.GetKindDescriptor(13);
        SCInst* base = harness.Add(entry, harness.Def(307, OPERAND_SCALAR_TEMP, 8));
        global->valueInst = base;
        harness.Add(entry, harness.Def(320));
        // The descriptor still points at the combine after it leaves the list, so the emit call
        // below does reach an instruction that is in no block.
        entry->Unlink(base);
        Place(global, 19, 1, 1, 0);
        t.EmitUserDataValue(global, 0, entry);
        EXPECT_FALSE(base->IsLinked());
        ASSERT_NE(base->GetSrcOperand(0), nullptr);
        EXPECT_EQ(base->GetSrcOperand(0)->size, 8);
        for (const SCInst* i = entry->FirstInst(); i != nullptr; i = i->NextInBlock())
            EXPECT_NE(i, base) << DumpIR(harness.cfg());
    }
}

TEST_F(SCInterfaceLoadsTest, EntryValuesThroughTablePointers) {
    SCInterfaceTable& t = Table(Input{});
    SCInterfaceKindDescriptor* resources = t.GetKindDescriptor(0);
    Place(resources, 12, 2, 2, 0);
    t.EmitUserDataValue(resources, 0, block);
    // The kind is a table here, so the id is scaled by the entry size: 3 * 8 dwords * 4 bytes =
    // 0x60, read through the pointer in s2.
    SCInst* value = t.EmitEntryValue(resources, 3, 0, 0, block, nullptr);
    EXPECT_EQ(DumpInst(*value), "st0 = op426 s2, #0x60, #0x0") << "entry 3 of 8 dwords";
    // These arguments give two loads: the first reads an address at byte 8 of the table, and the
    // second reads the value through that address.
    SCInst* twoLevel = t.EmitEntryValue(resources, 5, 4, 8, block, nullptr);
    EXPECT_EQ(DumpInst(*twoLevel), "st2 = op426 st1, #0x20, #0x0");
    EXPECT_EQ(DumpInst(*twoLevel->GetSrcOperand(0)->Definer()), "st1 = op426 s2, #0x8, #0x0");
}

// A value the entry block reads is loaded ahead of that read, but behind
// every header pseudo: the user-data definitions are put at the top, so the
// pointer's own definition (or its widening) can stand inside the run, and
// code later put after the header pseudos must not split it. The widening
// through the program counter (option 203) starts with a read that is no
// header pseudo, so it goes behind the run; a combine alone stays in it.
TEST_F(SCInterfaceLoadsTest, AValueTheEntryReadsIsLoadedBehindTheHeaderPseudos) {
    struct Case {
        uint32_t pointerDwords;
        bool highHalfFromCounter;
        // Opcodes expected from the top of the block down to the load, which is not counted. Op297
        // defines a user-data value, op307 is the widening, op320 a header pseudo and op413 the
        // program counter read.
        std::vector<uint32_t> opcodesBeforeTheLoad;
    };
    const Case cases[] = {
        {2, false, {297, 297, 320}},
        {1, false, {297, 307, 297, 320}},
        {1, true, {297, 297, 320, 413, 307}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pointerDwords << "-dword table pointer, option 203 "
                                        << c.highHalfFromCounter);
        IRTestHarness harness;
        if (c.highHalfFromCounter) harness.compiler().SetOption(203);
        SCBlock* entry = harness.Graph(1, {})[0];
        SCInterfaceTable& t = *ir::InstArena(harness.compiler()).New<SCInterfaceTable>(harness.compiler(), Input{});
        harness.Add(entry, harness.Def(320));
        SCInterfaceKindDescriptor* samplers = t.GetKindDescriptor(1);
        Place(samplers, 14, 4, 2, 0);
        t.EmitUserDataValue(samplers, 0, entry);
        // Emitted after the samplers' pointer, and each definition goes to the top, so this one
        // ends up first in the block. The check below makes sure of that, since the case is about
        // a pointer that stands inside the run of header pseudos.
        SCInterfaceIdDescriptor* pointer = t.GetKindDescriptor(11)->GetIdDescriptor(1);
        Place(pointer, 29, 0, c.pointerDwords, 0);
        t.EmitUserDataValue(pointer, 1, entry);
        ASSERT_EQ(entry->FirstInst(), pointer->valueInst) << DumpIR(harness.cfg());
        SCInst* read = harness.Add(entry, harness.Def(280));
        harness.Add(entry, harness.Def(539));
        Place(t.GetKindDescriptor(0)->GetIdDescriptor(0), 1, 4, 8, 1);
        // The read is passed as the place to load ahead of, so the value must be the instruction
        // directly before it. The entry lies at dword 4 of extended table 1, hence the byte
        // position 16.
        SCInst* value = t.EmitEntryValue(t.GetKindDescriptor(0), 0, 0, 0, entry, read);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->GetSrcOperand(1)->payload, 16u);
        EXPECT_EQ(value->GetSrcOperand(0)->size, 8) << "the load reads a whole address";
        EXPECT_EQ(value->NextInBlock(), read) << DumpIR(harness.cfg());
        std::vector<uint32_t> before;
        for (SCInst* i = entry->FirstInst(); i != value; i = i->NextInBlock()) before.push_back(i->opcode);
        EXPECT_EQ(before, c.opcodesBeforeTheLoad) << DumpIR(harness.cfg());
    }
}

// A one-dword table pointer in user data holds the low half of an address:
// every load through it, whichever way the entry is asked for, reads the
// widening, never the one-dword definition.
TEST_F(SCInterfaceLoadsTest, LoadsThroughAOneDwordPointerInUserDataReadItsWidening) {
    Input in;
    in.tableAddressHigh = 0x12;
    SCInterfaceTable& t = Table(in);
    SCInterfaceIdDescriptor* extended = t.GetKindDescriptor(11)->GetIdDescriptor(1);
    Place(extended, 29, 0, 1, 0);
    t.EmitUserDataValue(extended, 1, block);
    SCInterfaceKindDescriptor* global = t.GetKindDescriptor(13);
    Place(global, 19, 1, 1, 0);
    t.EmitUserDataValue(global, 0, block);
    Place(t.GetKindDescriptor(0)->GetIdDescriptor(0), 1, 4, 8, 1);
    SCInterfaceKindDescriptor* samplers = t.GetKindDescriptor(1);
    Place(samplers, 14, 8, 2, 1);
    // The second table's pointer is itself stored in table 1, so a load through it takes two
    // steps, and just the first of them uses the one-dword pointer.
    SCInterfaceIdDescriptor* nested = t.GetKindDescriptor(11)->GetIdDescriptor(2);
    Place(nested, 29, 12, 2, 1);
    Place(t.GetKindDescriptor(0)->GetIdDescriptor(1), 1, 0, 8, 2);
    SCInst* index = h.Add(block, h.Def(539));
    const std::pair<const char*, SCInst*> loads[] = {
        {"entry value", t.EmitEntryValue(t.GetKindDescriptor(0), 0, 0, 0, block, nullptr)},
        {"table load", t.EmitTableLoad(4, block, false)},
        {"through a nested table", t.EmitEntryLoad(t.GetKindDescriptor(0)->GetIdDescriptor(1), block)},
        {"by index", t.EmitIndexedEntryValue(samplers, index->GetDst(0), 0, 0, 0, 0, block, nullptr)},
    };
    for (const auto& [what, load] : loads) {
        SCOPED_TRACE(what);
        ASSERT_NE(load, nullptr);
        // Follow the loads back to the one that reads a user-data pointer.
        SCInst* first = load;
        // Loads from nested tables take their address from another load. The walk stops at the
        // first address that was not loaded, which has to be the widening.
        while (first->GetSrcOperand(0)->Definer()->opcode == SCInterfaceTable::kLoadByAddress)
            first = first->GetSrcOperand(0)->Definer();
        const SCOperand* address = first->GetSrcOperand(0);
        EXPECT_EQ(address->size, 8) << DumpIR(h.cfg());
        const SCInst* widening = address->Definer();
        ASSERT_EQ(widening->opcode, 307u) << DumpIR(h.cfg());
        EXPECT_EQ(widening->GetSrcOperand(1)->payload, 0x12u);
        EXPECT_EQ(widening->GetSrcOperand(0)->Definer()->opcode, SCInterfaceTable::kUserDataValue);
    }
}

TEST_F(SCInterfaceLoadsTest, IndexedEntryValues) {
    SCInterfaceTable& t = Table(Input{});
    SCInterfaceKindDescriptor* samplers = t.GetKindDescriptor(1);
    Place(samplers, 14, 0, 2, 0);
    t.EmitUserDataValue(samplers, 0, block);
    SCInst* index = h.Add(block, h.Def(539));
    index->SetSrcImmed(0, 1);
    index->SetSrcImmed(1, 2);
    // The index is brought from t0 into a scalar by op922, then the 2 passed here is applied by
    // op329. An entry has 4 dwords or 16 bytes, a power of two, so op431 gets the logarithm 4 and
    // its result is the byte position for the load.
    SCInst* value = t.EmitIndexedEntryValue(samplers, index->GetDst(0), 2, 0, 0, 0, block, nullptr);
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n"
                               "  s0 = op297\n"
                               "  t0 = op539 #0x1, #0x2\n"
                               "  st0 = op922 t0\n"
                               "  st1 = op329 st0, #0x2\n"
                               "  st2 = op431 st1, #0x4\n"
                               "  st3 = op426 s0, st2, #0x0\n");
    EXPECT_EQ(value->GetDst(0)->size, 16);

    // An index known to be 3 needs neither op922 nor, with 0 as the extra argument, op329: the
    // immediate goes straight into op431.
    SCInst* mov = h.Add(block, h.Def(SCOpVectorMove));
    mov->SetSrcImmed(0, 3);
    SCInst* direct = t.EmitIndexedEntryValue(samplers, mov->GetDst(0), 0, 0, 0, 0, block, nullptr);
    EXPECT_EQ(DumpInst(*direct->GetSrcOperand(1)->Definer()), "st4 = op431 #0x3, #0x4")
        << "an index moved from an immediate is used directly";
}

// A read by index whose kind's table sits in the extended table, reached
// through a pointer in user data: everything that reads the index stands
// behind the index's definition, never up with the pointer's at the top.
TEST_F(SCInterfaceLoadsTest, AnIndexedValueFromTheExtendedTableFollowsItsIndex) {
    SCInterfaceTable& t = Table(Input{});
    SCInterfaceIdDescriptor* extended = t.GetKindDescriptor(11)->GetIdDescriptor(1);
    Place(extended, 29, 0, 2, 0);
    t.EmitUserDataValue(extended, 1, block);
    SCInterfaceKindDescriptor* samplers = t.GetKindDescriptor(1);
    Place(samplers, 14, 4, 2, 1);
    SCInst* index = h.Add(block, h.Def(539));
    index->SetSrcImmed(0, 1);
    index->SetSrcImmed(1, 2);
    SCInst* read = h.Add(block, h.Def(280));
    // Unlike EmitEntryValue, which loads directly ahead of the read it is given, this puts its
    // instructions at the end of the block, behind the read as well. The table's pointer lies at
    // dword 4 of the extended table, so it is loaded from byte 0x10 first.
    SCInst* value = t.EmitIndexedEntryValue(samplers, index->GetDst(0), 0, 0, 0, 0, block, read);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n"
                               "  s0 = op297\n"
                               "  t0 = op539 #0x1, #0x2\n"
                               "  t1 = op280\n"
                               "  st0 = op922 t0\n"
                               "  st1 = op426 s0, #0x10, #0x0\n"
                               "  st2 = op431 st0, #0x4\n"
                               "  st3 = op426 st1, st2, #0x0\n");
    EXPECT_EQ(value, block->LastInst());
}

TEST_F(SCInterfaceLoadsTest, ValuesAreCopiedIntoCalledFunctions) {
    SCInterfaceTable& t = Table(Input{});
    SCBlock* calleeEntry = h.cfg().AppendNewBlock();
    SCBlock* calleeExit = h.cfg().AppendNewBlock();
    SCBlock::AddSuccessor(calleeEntry, calleeExit);
    h.cfg().AddFunction(calleeEntry, calleeExit);
    SCInterfaceKindDescriptor* table = t.GetKindDescriptor(4);
    Place(table, 16, 2, 2, 0);
    SCInst* value = t.EmitUserDataValue(table, 0, block);
    EXPECT_EQ(t.RematerializeInFunction(block, value), value) << "the main function uses it as it is";
    // Asked for from the exit block, the copy still goes into the function's entry block, where it
    // stands ahead of the function's other blocks. It reads the same register 2 as the original.
    SCInst* copy = t.RematerializeInFunction(calleeExit, value);
    ASSERT_NE(copy, value);
    EXPECT_EQ(copy->block, calleeEntry);
    EXPECT_EQ(copy->GetDst(0)->number, 2);
}

TEST_F(SCInterfaceLoadsTest, StrictLayoutReportsMissingEntries) {
    SCInterfaceTable& t = Table(Input{});
    // Set by hand here; a layout given by the driver sets it in PrepareStageEntries. With it, a
    // null descriptor is reported as a missing entry, and the error leaves through RunGuarded.
    t.strict = 1;
    EXPECT_EQ(h.compiler().RunGuarded([&] { t.EmitEntryValue(nullptr, 0, 0, 0, block, nullptr); }),
              SCInterfaceTable::kErrorMissingEntry);
}

TEST_F(SCInterfaceLoadsTest, ResolveEntryKindsDefinesUserDataAndListsTheRest) {
    Input in;
    // Ten registers hold one 8-dword resource and the two-dword pointer of the extended table, so
    // the second resource has to go to that table.
    in.userDataRegisters = 10;
    in.launchFlags |= Input::SrdTableSupportExt;
    in.extElementCapacity = 8;
    SCInterfaceTable& t = Table(in);
    for (uint32_t id = 0; id < 2; ++id) t.GetKindDescriptor(0)->GetIdDescriptor(id)->dwords = 8;
    ASSERT_EQ(h.compiler().RunGuarded([&] { t.LayOut(); }), 0);
    uint32_t highest = 0;
    // Runs after LayOut, since it works from the finished placement: what lies in user data gets
    // an op297 definition in the block, and what lies in an extended table is appended to the list
    // checked below.
    t.ResolveEntryKinds(highest, false, block);
    EXPECT_EQ(highest, 8u);
    ASSERT_NE(t.FindEntry(0, 0)->valueInst, nullptr);
    EXPECT_EQ(t.FindEntry(0, 0)->valueInst->opcode, 297u);
    ASSERT_EQ(t.ExtendedElements().Size(), 1u);
    const SCUserDataElement& e = t.ExtendedElements().At(0);
    EXPECT_EQ(e.driverKind, 0u) << "IMM_RESOURCE";
    // The resource id. The next field has the packing used in DriverGivenLayout: 8 dwords in the
    // low bits, table 1 from bit 24 on.
    EXPECT_EQ(e.data, 1u);
    EXPECT_EQ(e.countAndTable, 8u | (1u << 24));
    EXPECT_EQ(h.cfg().extElementCount, 1u) << "the result record lists what was appended";
    EXPECT_EQ(h.cfg().driverElementCount, 0u) << "the compiler placed the elements";
}

} // namespace
