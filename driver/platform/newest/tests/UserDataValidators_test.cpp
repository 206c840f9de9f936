// The compute user-data validator: the indirect user-data table and the
// compute spill table moved, dumped and their addresses sent, through the
// rings, embedded data or the nested ring.
#include "StreamFixture.h"

#include "newest/UserDataValidators.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Ardo4;

// The layout keeps entries 0 to 3 in registers and entries 4 to 7 in the spill table. Its used
// part is therefore 4 dwords starting 16 bytes in, numbers that return in the expected dump
// packets.
class ComputeValidatorTest : public NewestTest::StreamFixture {
protected:
    void SetUp() override {
        StreamFixture::SetUp();
        CeTableParams params = NewestTest::SmallCeTables();
        // The nested ring is set up for all tests, but ResetState(false) below leaves it unused; a
        // test switches to it with ResetState(true).
        params.nestedDumpRing = true;
        params.nestedMemoryBase = 0x800000;
        params.nestedMemorySize = 4096;
        ASSERT_EQ(tables.Init(params, shadow), Platform::Success);
        tables.ResetState(false);
        // The field counts from one so that 0 can mean that no entry holds the address: 1 is entry
        // 0 and 5 is entry 4.
        layout.entry76 = 1; // the indirect table's address in entry 0
        // Packets carry register offsets from 0x2C00, so this one shows up as 0x240 and the spill
        // register as 0x241.
        layout.regs[0] = 0x2E40;
        layout.spillTableReg = 0x2E41;
        layout.spillThreshold = 4;
        layout.userDataLimit = 8;
        ce = NewStream();
        de = NewStream();
        ASSERT_EQ(ce->Begin(0, nullptr), Platform::Success);
        ASSERT_EQ(de->Begin(0, nullptr), Platform::Success);
    }
    // Passes pointers to the fixture's members, so a test's changes to layout or tables take
    // effect at the next Validate. A null allocator selects the rings.
    ComputeUserDataContext Context(const EmbeddedAllocator* embedded = nullptr) {
        return {&tables, &layout, &values, ce, de, embedded};
    }
    // Packets for de go through the reserved pointer, and the returned end is committed. If
    // nothing changed, the end equals the start and the stream does not grow. Packets for ce reach
    // their stream through the context.
    void Validate(const EmbeddedAllocator* embedded = nullptr) {
        uint32_t* w = de->ReserveCommands();
        de->CommitCommands(ValidateComputeUserData(Context(embedded), w));
    }
    // Ends the stream, so it belongs after the last recording and is called once per stream. An
    // empty stream returns before the walk, and no-op packets are dropped so that padding does not
    // disturb the counts.
    std::vector<PlatformTest::WalkedPacket> Packets(Ardo4::CmdStream* s) {
        EXPECT_EQ(s->End(), Platform::Success);
        std::vector<PlatformTest::WalkedPacket> out;
        if (s->FirstChunk() == nullptr || s->FirstChunk()->finalDwords == 0) {
            return out;
        }
        auto memory = Memory({s});
        PlatformTest::CmdStreamWalker walker(memory.Reader());
        EXPECT_TRUE(WalkStream(&walker, s)) << walker.Error();
        for (const auto& p : walker.Packets()) {
            if (!p.IsNop()) {
                out.push_back(p);
            }
        }
        return out;
    }
    // Handed to tables in SetUp and declared ahead of it, so it lives at least as long.
    uint32_t shadow[8] = {};
    CeTables tables;
    ComputeUserDataLayout layout = {};
    UserDataShadow values = {};
    Ardo4::CmdStream* ce = nullptr;
    Ardo4::CmdStream* de = nullptr;
};

TEST_F(ComputeValidatorTest, RingFormMovesDumpsAndSendsAddresses) {
    const uint64_t indirectBase = tables.IndirectRing().base;
    const uint64_t spillBase = tables.SpillRing().base;
    // First dispatch: only the indirect table's address goes out.
    Validate();
    // New indirect data: moved to its next slot, dumped, address sent.
    uint32_t* k = ce->ReserveCommands();
    const uint32_t data[2] = {5, 6};
    // Takes the address of k and moves it past the packet it writes, which is why the commit
    // afterwards uses k.
    ASSERT_EQ(tables.SetIndirectUserData(0, 0, 2, data, &k), Platform::Success);
    ce->CommitCommands(k);
    Validate();
    EXPECT_NE(tables.Sync().ceSyncFlags & CeSyncDumpWritten, 0u);
    // A spilled entry changed: the spill table moves and its used part is
    // dumped; the spill register learns the address.
    tables.ComputeSpill().address |= CeRamTable::ContentsChanged;
    Validate();
    // Nothing changed: nothing written.
    Validate();

    // Four validations give three packets: the first three send one address each and the last
    // sends none.
    const auto dePackets = Packets(de);
    ASSERT_EQ(dePackets.size(), 3u);
    EXPECT_EQ(dePackets[0].dwords, (std::vector<uint32_t>{0xC0017602, 0x240, static_cast<uint32_t>(indirectBase)}));
    EXPECT_EQ(dePackets[1].dwords, (std::vector<uint32_t>{0xC0017602, 0x240, static_cast<uint32_t>(indirectBase)}))
        << "the first slot of the ring";
    // The register gets the start of the table, not of its used part, so entry n is found at 4 * n
    // bytes: entry 4 at spillBase + 16.
    EXPECT_EQ(dePackets[2].dwords, (std::vector<uint32_t>{0xC0017602, 0x241, static_cast<uint32_t>(spillBase)}));
    const auto cePackets = Packets(ce);
    ASSERT_EQ(cePackets.size(), 3u);
    EXPECT_EQ(cePackets[0].Opcode(), 0x81u);
    // Eight dwords are dumped although only two were set: the table goes out to its new slot as a
    // whole.
    EXPECT_EQ(cePackets[1].dwords,
              (std::vector<uint32_t>{0xC0038300, 1088, 8, static_cast<uint32_t>(indirectBase), 0}));
    // Here only entries 4 to 7 are dumped: 4 dwords from byte 16 of the table in constant-engine
    // RAM to byte 16 of its ring slot.
    EXPECT_EQ(cePackets[2].dwords,
              (std::vector<uint32_t>{0xC0038300, 16, 4, static_cast<uint32_t>(spillBase + 16), 0}));
    // The shadow of the user-data entries must follow what was sent to the register.
    EXPECT_EQ(values.values[0], static_cast<uint32_t>(indirectBase));
}

TEST_F(ComputeValidatorTest, EmbeddedFormDumpsIntoFreshData) {
    struct Heap {
        std::vector<uint32_t> memory = std::vector<uint32_t>(64);
        uint64_t next = 0x900000;
        // The context is the heap itself, passed back by the validator. The GPU address advances
        // by 4 bytes per dword, so a request for 4 dwords moves next to 0x900010; the CPU pointer
        // is the start of memory on each call.
        static uint32_t* Allocate(void* context, uint32_t dwords, uint64_t* gpu) {
            auto* heap = static_cast<Heap*>(context);
            *gpu = heap->next;
            heap->next += 4ull * dwords;
            return heap->memory.data();
        }
    } heap;
    const EmbeddedAllocator embedded = {&Heap::Allocate, &heap};
    tables.ComputeSpill().address |= CeRamTable::ContentsChanged;
    Validate(&embedded);
    // The spill table's used part, entries 4-7, starts the allocation.
    EXPECT_EQ(tables.ComputeSpill().GpuAddress(), 0x900000u - 16);
    // Both addresses are moved back by the four entries that were not allocated, so that indexing
    // by entry number still works: cpuAddress + 4 is heap.memory[0].
    EXPECT_EQ(tables.ComputeSpill().cpuAddress, heap.memory.data() - 4);
    const auto cePackets = Packets(ce);
    ASSERT_EQ(cePackets.size(), 1u);
    EXPECT_EQ(cePackets[0].dwords, (std::vector<uint32_t>{0xC0038300, 16, 4, 0x900000, 0}));
    const auto dePackets = Packets(de);
    // The first packet is the indirect table's address, due at the first validation. The second
    // carries 0x8FFFF0, the address moved back by 16 bytes, while the dump itself targets
    // 0x900000.
    ASSERT_EQ(dePackets.size(), 2u);
    EXPECT_EQ(dePackets[1].dwords, (std::vector<uint32_t>{0xC0017602, 0x241, 0x900000u - 16}));
}

TEST_F(ComputeValidatorTest, NestedBuffersSendRingOffsets) {
    // Switches the tables to their nested form before anything is recorded. The data is set before
    // the first validation, so a single packet covers both the initial address and the move.
    tables.ResetState(true);
    uint32_t* k = ce->ReserveCommands();
    const uint32_t data[1] = {5};
    ASSERT_EQ(tables.SetIndirectUserData(0, 0, 1, data, &k), Platform::Success);
    ce->CommitCommands(k);
    Validate();
    const auto dePackets = Packets(de);
    ASSERT_EQ(dePackets.size(), 1u);
    // One dword longer than the register write of the ring form, with bit 31 set next to the
    // register offset and a ring offset in place of the address.
    EXPECT_EQ(dePackets[0].dwords, (std::vector<uint32_t>{0xC0027702, 0x240 | 0x80000000u, 0, 0}))
        << "offset 0 of the nested ring";
    const auto cePackets = Packets(ce);
    ASSERT_EQ(cePackets.size(), 2u);
    // The nested ring is filled by a different dump opcode from the 0x83 that the ring form uses.
    EXPECT_EQ(cePackets[1].Opcode(), 0x9Eu);
}

TEST_F(ComputeValidatorTest, AnEntryAtTheThresholdGoesToTheSpillTable) {
    layout.entry76 = 5; // entry 4: the first that spills
    Validate();
    EXPECT_TRUE(Packets(de).empty());
    const auto cePackets = Packets(ce);
    ASSERT_EQ(cePackets.size(), 1u);
    // The address goes into the spill table's copy in constant-engine RAM instead of a register:
    // entry 4 at 4 bytes each is byte 16.
    EXPECT_EQ(cePackets[0].dwords,
              (std::vector<uint32_t>{0xC0018100, 16, static_cast<uint32_t>(tables.IndirectRing().base)}));
    // The RAM write leaves the compute table marked as changed, with no dump so far. The graphics
    // spill table is marked too, although only compute was validated.
    EXPECT_NE(tables.ComputeSpill().address & CeRamTable::ContentsChanged, 0u);
    EXPECT_NE(tables.GraphicsSpill().address & CeRamTable::ContentsChanged, 0u);
}

} // namespace

namespace {

// Reuses the tables, shadow values and streams of the compute fixture and adds a layout with
// registers per stage. VS reads entries 0 and 1 while PS reads entry 1 alone, so the tests can see
// which stages an address is sent to.
class GraphicsValidatorTest : public ComputeValidatorTest {
protected:
    void SetUp() override {
        ComputeValidatorTest::SetUp();
        graphics.entry75 = 1; // stream-out table in entry 0
        graphics.entry76 = 2; // indirect table in entry 1
        graphics.stage[UserDataVs].regs[0] = 0x2C4C;
        graphics.stage[UserDataVs].regs[1] = 0x2C4D;
        graphics.stage[UserDataPs].regs[1] = 0x2C0D;
        graphics.stage[UserDataVs].spillTableReg = 0x2C4E;
        graphics.stage[UserDataPs].spillTableReg = 0x2C0E;
        graphics.spillThreshold = 4;
        graphics.userDataLimit = 8;
    }
    // Works like Validate, with the null allocator choosing the rings.
    void ValidateGraphics() {
        uint32_t* w = de->ReserveCommands();
        de->CommitCommands(ValidateGraphicsUserData({&tables, &graphics, &values, ce, de, nullptr}, w));
    }
    GraphicsUserDataLayout graphics = {};
};

TEST_F(GraphicsValidatorTest, TablesMoveDumpAndReachTheirStages) {
    // Cut to 32 bits because a user-data register holds just the low half of an address.
    const uint32_t indirectBase = static_cast<uint32_t>(tables.IndirectRing().base);
    const uint32_t streamOutBase = static_cast<uint32_t>(tables.StreamOutRing().base);
    const uint32_t spillBase = static_cast<uint32_t>(tables.SpillRing().base);
    ValidateGraphics(); // the indirect table's address, to VS and PS
    tables.StreamOut().address |= CeRamTable::ContentsChanged;
    ValidateGraphics(); // stream-out moved, dumped, its address to VS only
    tables.GraphicsSpill().address |= CeRamTable::ContentsChanged;
    ValidateGraphics(); // the spill table's used part and its registers
    ValidateGraphics(); // nothing

    const auto dePackets = Packets(de);
    // Two for the indirect table, one for stream-out and two for the spill table. Where both
    // stages read an entry, VS comes before PS.
    ASSERT_EQ(dePackets.size(), 5u);
    EXPECT_EQ(dePackets[0].dwords, (std::vector<uint32_t>{0xC0017600, 0x4D, indirectBase}));
    EXPECT_EQ(dePackets[1].dwords, (std::vector<uint32_t>{0xC0017600, 0x0D, indirectBase}));
    EXPECT_EQ(dePackets[2].dwords, (std::vector<uint32_t>{0xC0017600, 0x4C, streamOutBase}));
    EXPECT_EQ(dePackets[3].dwords, (std::vector<uint32_t>{0xC0017600, 0x4E, spillBase + 0}));
    EXPECT_EQ(dePackets[4].dwords, (std::vector<uint32_t>{0xC0017600, 0x0E, spillBase + 0}));
    const auto cePackets = Packets(ce);
    ASSERT_EQ(cePackets.size(), 2u);
    EXPECT_EQ(cePackets[0].dwords, (std::vector<uint32_t>{0xC0038300, 256, 16, streamOutBase, 0}));
    // The graphics spill table starts at byte 128 of constant-engine RAM, the compute one at byte
    // 0, hence 128 + 16 for entry 4 here.
    EXPECT_EQ(cePackets[1].dwords, (std::vector<uint32_t>{0xC0038300, 128 + 16, 4, spillBase + 16, 0}));
    EXPECT_EQ(values.values[0], streamOutBase);
    EXPECT_EQ(values.values[1], indirectBase);
}

TEST_F(GraphicsValidatorTest, NoStageReadsTheSpillTable) {
    // A zero register means that the stage does not read the table. With the indirect table
    // removed as well, no address is left to send.
    graphics.stage[UserDataVs].spillTableReg = 0;
    graphics.stage[UserDataPs].spillTableReg = 0;
    graphics.entry76 = 0;
    tables.GraphicsSpill().address |= CeRamTable::ContentsChanged;
    ValidateGraphics();
    EXPECT_EQ(tables.GraphicsSpill().address & CeRamTable::AddressChanged, 0u) << "cleared all the same";
    EXPECT_TRUE(Packets(de).empty());
    // The changed contents are still dumped once, even though no stage is told where they are.
    ASSERT_EQ(Packets(ce).size(), 1u);
}

} // namespace
