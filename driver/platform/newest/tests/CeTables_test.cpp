// Constant-engine tables: their layout in RAM and in the dump memory, the
// rings they move through, the dumps and the counters that keep the two
// engines apart.
#include "CmdStreamWalker.h"

#include "newest/CeTables.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Ardo4::CeDumpRing;
using Ardo4::CeRamTable;
using Ardo4::CeTableParams;
using Ardo4::CeTables;

constexpr uint64_t DumpBase = 0x100000;

CeTableParams Params() {
    CeTableParams p = {};
    p.userDataEntries = 32;
    p.indirectEntries = 8;
    p.indirectSlots = 16;
    p.viewportTable = true;
    p.viewportSlots = 4;
    p.spillSlots = 8;
    p.streamOutSlots = 4;
    p.dumpMemoryBase = DumpBase;
    p.dumpMemorySize = 1 << 20;
    return p;
}

// A command space the writers fill, split into packets afterwards.
struct Space {
    std::vector<uint32_t> dwords = std::vector<uint32_t>(512, 0);
    uint32_t* p = dwords.data();
    std::vector<PlatformTest::WalkedPacket> Packets() {
        PlatformTest::CmdStreamWalker walker({});
        EXPECT_TRUE(walker.WalkHost(dwords.data(), static_cast<uint32_t>(p - dwords.data()))) << walker.Error();
        return walker.Packets();
    }
};

std::vector<uint32_t> Opcodes(const std::vector<PlatformTest::WalkedPacket>& packets) {
    std::vector<uint32_t> out;
    for (const auto& packet : packets) {
        out.push_back(packet.Opcode());
    }
    return out;
}

TEST(CeTableLayout, RingsBackToBackAndTablesInRam) {
    CeTables tables;
    uint32_t shadow[8] = {};
    ASSERT_EQ(tables.Init(Params(), shadow), Platform::Success);
    ASSERT_TRUE(tables.HasTables());
    // Spill ring 8 x 128 bytes, stream-out 4 x 64, the viewport ring at the
    // next 256-byte boundary, then the indirect ring.
    EXPECT_EQ(tables.SpillRing().base, DumpBase);
    EXPECT_EQ(tables.SpillRing().slotBytes, 128u);
    EXPECT_EQ(tables.StreamOutRing().base, DumpBase + 1024);
    EXPECT_EQ(tables.StreamOutRing().slotBytes, 64u);
    EXPECT_EQ(tables.ViewportRing().base, DumpBase + 1280);
    EXPECT_EQ(tables.ViewportRing().slotBytes, 768u);
    EXPECT_EQ(tables.IndirectRing().base, DumpBase + 1280 + 4 * 768);
    EXPECT_EQ(tables.IndirectRing().slotBytes, 32u);
    EXPECT_EQ(tables.IndirectRing().slotCount, 16u);
    EXPECT_EQ(tables.ComputeSpill().ceOffset, 0u);
    EXPECT_EQ(tables.GraphicsSpill().ceOffset, 128u);
    EXPECT_EQ(tables.StreamOut().ceOffset, 256u);
    EXPECT_EQ(tables.ViewportState().ceOffset, 320u);
    EXPECT_EQ(tables.Indirect().ceOffset, 1088u);

    // Without the viewport table the indirect ring follows the stream-out
    // ring directly.
    CeTableParams noViewport = Params();
    noViewport.viewportTable = false;
    noViewport.streamOutSlots = 5;
    ASSERT_EQ(tables.Init(noViewport, shadow), Platform::Success);
    EXPECT_EQ(tables.IndirectRing().base, DumpBase + 1024 + 5 * 64);
    EXPECT_EQ(tables.ViewportState().size, 0u);
}

TEST(CeTableLayout, RingSlotCountsAndMemoryAtTheirEdges) {
    struct Case {
        const char* name;
        void (*change)(CeTableParams*);
        Platform::Result result;
        bool tables;
    };
    const Case cases[] = {
        {"no dump memory", [](CeTableParams* p) { p->dumpMemorySize = 0; }, Platform::Success, false},
        {"spill ring of 4", [](CeTableParams* p) { p->spillSlots = 4; }, Platform::Success, true},
        {"spill ring of 3", [](CeTableParams* p) { p->spillSlots = 3; }, Platform::ErrorInvalidValue, false},
        {"stream-out ring of 3", [](CeTableParams* p) { p->streamOutSlots = 3; }, Platform::ErrorInvalidValue, false},
        {"viewport ring of 3", [](CeTableParams* p) { p->viewportSlots = 3; }, Platform::ErrorInvalidValue, false},
        {"viewport ring of 3, table off",
         [](CeTableParams* p) {
             p->viewportSlots = 3;
             p->viewportTable = false;
         },
         Platform::Success, true},
        {"indirect ring of 0 without entries",
         [](CeTableParams* p) {
             p->indirectSlots = 0;
             p->indirectEntries = 0;
         },
         Platform::Success, true},
        {"indirect ring of 1", [](CeTableParams* p) { p->indirectSlots = 1; }, Platform::ErrorInvalidValue, false},
        // 1024 + 256 + 3072 + 512 bytes of rings.
        {"memory that just fits", [](CeTableParams* p) { p->dumpMemorySize = 4864; }, Platform::Success, true},
        {"memory a byte short", [](CeTableParams* p) { p->dumpMemorySize = 4863; }, Platform::ErrorInvalidValue, false},
    };
    for (const Case& c : cases) {
        CeTableParams params = Params();
        c.change(&params);
        CeTables tables;
        EXPECT_EQ(tables.Init(params, nullptr), c.result) << c.name;
        EXPECT_EQ(tables.HasTables(), c.tables) << c.name;
    }
}

TEST(CeTableLayout, NestedRingTakesTheLargestSlot) {
    CeTableParams params = Params();
    params.nestedDumpRing = true;
    params.nestedMemoryBase = 0x900000;
    params.nestedMemorySize = 768 * 4;
    CeTables tables;
    ASSERT_EQ(tables.Init(params, nullptr), Platform::Success);
    EXPECT_EQ(tables.NestedRing().slotBytes, 768u);
    EXPECT_EQ(tables.NestedRing().slotCount, 4u);
    params.nestedMemorySize = 768 * 4 - 1;
    EXPECT_EQ(tables.Init(params, nullptr), Platform::ErrorInvalidValue);
    tables.ResetState(false);
    EXPECT_EQ(tables.Sync().ceSyncFlags, 0u);
}

TEST(CeRingWrap, QuarterChecksOnlyAfterTheFirstWrap) {
    // A ring of 8 slots: quarters of 2, halves of 4.
    struct Step {
        uint32_t position, count;
        bool wrapped;
        uint32_t flags; // bits 2, 3 and 4 afterwards
        uint32_t waitDiff;
    };
    const Step steps[] = {
        {0, 1, false, 0, 0xFFFFFFFF}, // no quarter check before a wrap
        {1, 2, false, 0, 0xFFFFFFFF},
        {6, 1, false, 0, 0xFFFFFFFF},
        // Ends at 8: wraps to slot 0, a half-ring boundary, in another
        // quarter than position 7.
        {7, 1, true, 0x4 | 0x8 | 0x10, 2},
        {0, 1, false, 0x4 | 0x8 | 0x10, 2},
    };
    CeTables tables;
    for (const Step& s : steps) {
        EXPECT_EQ(tables.CheckRingWrap(s.position, s.count, 8), s.wrapped) << s.position;
        EXPECT_EQ(tables.Sync().ceSyncFlags & 0x1C, s.flags) << s.position;
        EXPECT_EQ(tables.Sync().waitDiff, s.waitDiff) << s.position;
    }
    // Once wrapped, an allocation within one quarter asks for no wait.
    CeTables within;
    within.CheckRingWrap(7, 1, 8);
    within.Sync().ceSyncFlags &= ~Ardo4::CeSyncWaitOnDe;
    within.CheckRingWrap(1, 1, 8);
    EXPECT_EQ(within.Sync().ceSyncFlags & Ardo4::CeSyncWaitOnDe, 0u);
    // An empty client ring tracks nothing and cannot divide by zero.
    CeTables empty;
    EXPECT_FALSE(empty.CheckRingWrap(3, 1, 0));
    EXPECT_EQ(empty.Sync().ceSyncFlags, 0u);
}

TEST(CeDumps, AdvanceDumpAndSynchronise) {
    CeTables tables;
    ASSERT_EQ(tables.Init(Params(), nullptr), Platform::Success);
    tables.ResetState(false);
    CeRamTable& spill = tables.GraphicsSpill();
    Space ce;
    Space de;
    const uint32_t values[2] = {0x11, 0x22};
    // Entries at and above the limit change nothing that must be dumped.
    ce.p = CeTables::WriteCeRamEntries(&spill, 5, 2, values, 5, ce.p);
    EXPECT_EQ(spill.address & CeRamTable::ContentsChanged, 0u);
    ce.p = CeTables::WriteCeRamEntries(&spill, 4, 2, values, 5, ce.p);
    EXPECT_NE(spill.address & CeRamTable::ContentsChanged, 0u);
    ce.p = tables.UploadTable(&spill, &tables.SpillRing(), 6, ce.p);
    EXPECT_EQ(spill.GpuAddress(), DumpBase);
    EXPECT_NE(spill.address & CeRamTable::AddressChanged, 0u);
    EXPECT_EQ(spill.address & CeRamTable::ContentsChanged, 0u);
    // Nothing changed since: no second dump.
    uint32_t* before = ce.p;
    ce.p = tables.UploadTable(&spill, &tables.SpillRing(), 6, ce.p);
    EXPECT_EQ(ce.p, before);
    tables.SyncAfterDumps(&ce.p, &de.p);
    const auto packets = ce.Packets();
    ASSERT_EQ(Opcodes(packets), (std::vector<uint32_t>{0x81, 0x81, 0x83, 0x84}));
    EXPECT_EQ(packets[0].dwords[1], 128u + 20);
    EXPECT_EQ(packets[0].dwords[2], 0x11u);
    const std::vector<uint32_t> dump = {0xC0038300, 128, 6, static_cast<uint32_t>(DumpBase), 0};
    EXPECT_EQ(packets[2].dwords, dump);
    EXPECT_EQ(packets[3].dwords[1], 1u);
    const auto waits = de.Packets();
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].dwords, (std::vector<uint32_t>{0xC0008600, 0}));
    EXPECT_EQ(tables.Sync().ceSyncFlags, Ardo4::CeSyncIncrementDe);
    // With nothing dumped the engines need no counters.
    Space ce2;
    Space de2;
    tables.SyncAfterDumps(&ce2.p, &de2.p);
    EXPECT_EQ(ce2.p, ce2.dwords.data());
    EXPECT_EQ(de2.p, de2.dwords.data());
}

TEST(CeDumps, AfterARingWrapTheConstantEngineWaitsFirst) {
    CeTables tables;
    CeTableParams params = Params();
    params.streamOutSlots = 8;
    ASSERT_EQ(tables.Init(params, nullptr), Platform::Success);
    tables.ResetState(false);
    CeRamTable& streamOut = tables.StreamOut();
    Space ce;
    Space de;
    std::vector<uint64_t> addresses;
    for (uint32_t i = 0; i < 9; ++i) {
        streamOut.address |= CeRamTable::ContentsChanged;
        ce.p = tables.UploadTable(&streamOut, &tables.StreamOutRing(), 16, ce.p);
        addresses.push_back(streamOut.GpuAddress() - tables.StreamOutRing().base);
    }
    tables.SyncAfterDumps(&ce.p, &de.p);
    // The eighth slot would end on the ring's end: the ring wraps first.
    EXPECT_EQ(addresses, (std::vector<uint64_t>{0, 64, 128, 192, 256, 320, 384, 0, 64}));
    // The wrap moves into another quarter, so the dump after it waits on the
    // draw engine by a quarter of the ring; the next stays in its quarter.
    const auto packets = ce.Packets();
    EXPECT_EQ(Opcodes(packets),
              (std::vector<uint32_t>{0x83, 0x83, 0x83, 0x83, 0x83, 0x83, 0x83, 0x88, 0x83, 0x83, 0x84}));
    EXPECT_EQ(packets[7].dwords, (std::vector<uint32_t>{0xC0008800, 2}));
    // Ending on the half-ring boundary makes the draw engine's wait carry 1.
    EXPECT_EQ(de.Packets()[0].dwords, (std::vector<uint32_t>{0xC0008600, 1}));
}

TEST(CeDumps, NestedBuffersDumpRelativeToTheirRing) {
    CeTableParams params = Params();
    params.nestedDumpRing = true;
    params.nestedMemoryBase = 0x900000;
    params.nestedMemorySize = 768 * 8;
    CeTables tables;
    ASSERT_EQ(tables.Init(params, nullptr), Platform::Success);
    tables.ResetState(true);
    EXPECT_EQ(tables.Sync().ceSyncFlags, Ardo4::CeSyncNested);
    Space ce;
    for (uint32_t i = 0; i < 2; ++i) {
        tables.ComputeSpill().address |= CeRamTable::ContentsChanged;
        ce.p = tables.UploadTable(&tables.ComputeSpill(), &tables.SpillRing(), 32, ce.p);
    }
    const auto packets = ce.Packets();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].dwords, (std::vector<uint32_t>{0xC0029E00, 0, 32, 0}));
    EXPECT_EQ(packets[1].dwords, (std::vector<uint32_t>{0xC0029E00, 0, 32, 768}));
    EXPECT_EQ(tables.Sync().nestedDumpCount, 2u);
    EXPECT_EQ(tables.SpillRing().current, 0u);
}

TEST(CeIndirectUserData, WritesWatermarkAndTheirLimits) {
    CeTables tables;
    uint32_t shadow[8] = {};
    ASSERT_EQ(tables.Init(Params(), shadow), Platform::Success);
    tables.ResetState(false);
    EXPECT_EQ(tables.IndirectWatermark(), 8u);
    EXPECT_EQ(tables.Indirect().address, tables.IndirectRing().base | CeRamTable::AddressChanged);
    Space ce;
    const uint32_t values[3] = {7, 8, 9};
    ASSERT_EQ(tables.SetIndirectUserData(0, 5, 3, values, &ce.p), Platform::Success);
    EXPECT_EQ(shadow[5], 7u);
    EXPECT_EQ(shadow[7], 9u);
    EXPECT_NE(tables.IndirectWatermark() & 0x80000000u, 0u);
    EXPECT_NE(tables.Indirect().address & CeRamTable::ContentsChanged, 0u);
    const auto packets = ce.Packets();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].dwords, (std::vector<uint32_t>{0xC0038100, 1088 + 20, 7, 8, 9}));
    // Past the table, or another table: refused, nothing written.
    uint32_t* before = ce.p;
    EXPECT_EQ(tables.SetIndirectUserData(0, 6, 3, values, &ce.p), Platform::ErrorInvalidValue);
    EXPECT_EQ(tables.SetIndirectUserData(1, 0, 1, values, &ce.p), Platform::ErrorInvalidValue);
    EXPECT_EQ(ce.p, before);

    tables.Indirect().address &= ~CeRamTable::ContentsChanged;
    ASSERT_EQ(tables.SetIndirectUserDataWatermark(0, 3), Platform::Success);
    EXPECT_EQ(tables.IndirectWatermark() & 0x7FFFFFFFu, 3u);
    EXPECT_EQ(tables.Indirect().address & CeRamTable::ContentsChanged, 0u); // lowering dumps nothing
    // Writes at or above the watermark need no dump either.
    ASSERT_EQ(tables.SetIndirectUserData(0, 3, 1, values, &ce.p), Platform::Success);
    EXPECT_EQ(tables.Indirect().address & CeRamTable::ContentsChanged, 0u);
    ASSERT_EQ(tables.SetIndirectUserDataWatermark(0, 100), Platform::Success);
    EXPECT_EQ(tables.IndirectWatermark() & 0x7FFFFFFFu, 8u); // clamped to the table
    EXPECT_NE(tables.Indirect().address & CeRamTable::ContentsChanged, 0u);
    EXPECT_EQ(tables.SetIndirectUserDataWatermark(2, 1), Platform::ErrorInvalidValue);
}

TEST(CeClientRam, LoadWriteAndDumpPastTheDriversTables) {
    CeTables tables;
    Space ce;
    const uint32_t values[2] = {0xA, 0xB};
    ce.p = CeTables::LoadCeRam(0x123456789A0, 16, 4, ce.p);
    ce.p = CeTables::WriteCeRam(values, 8, 2, ce.p);
    // In a ring of 8 the first dump stays in its quarter; the one at 7
    // wraps across a quarter and waits for the draw engine first.
    ce.p = tables.DumpCeRam(0x2000, 0, 4, 2, 8, ce.p);
    ce.p = tables.DumpCeRam(0x2010, 0, 4, 7, 8, ce.p);
    const auto packets = ce.Packets();
    ASSERT_EQ(Opcodes(packets), (std::vector<uint32_t>{0x80, 0x81, 0x83, 0x88, 0x83}));
    EXPECT_EQ(packets[0].dwords, (std::vector<uint32_t>{0xC0038000, 0x456789A0, 0x123, 4, 1104}));
    EXPECT_EQ(packets[1].dwords, (std::vector<uint32_t>{0xC0028100, 1096, 0xA, 0xB}));
    EXPECT_EQ(packets[2].dwords, (std::vector<uint32_t>{0xC0038300, 1088, 4, 0x2000, 0}));
    EXPECT_EQ(packets[3].dwords, (std::vector<uint32_t>{0xC0008800, 2}));
    EXPECT_EQ(packets[4].dwords, (std::vector<uint32_t>{0xC0038300, 1088, 4, 0x2010, 0}));
    EXPECT_NE(tables.Sync().ceSyncFlags & Ardo4::CeSyncDumpWritten, 0u);
}

} // namespace
