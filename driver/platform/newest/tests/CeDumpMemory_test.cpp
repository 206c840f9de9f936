// The device's constant-engine dump memory: the shape of every command
// buffer's tables, the blocks the first universal engine keeps, and a
// command buffer whose spilled user data reaches the GPU through them.
#include "CodeObjectWriter.h"
#include "PipelineCodeObjects.h"
#include "StreamFixture.h"

#include "core/GpuMemory.h"
#include "gfxip/RingSizeRecord.h"
#include "newest/CeDumpMemory.h"
#include "newest/ComputePipeline.h"
#include "newest/Engines.h"
#include "newest/Settings.h"
#include "newest/UniversalCmdBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Ardo4::CeDumpRing;
using Ardo4::CeTableParams;
using Ardo4::CeTables;

// The RAM each table takes: none may reach into the next, and the last one
// ends at the indirect table.
void ExpectRamLayoutFits(const CeTableParams& p) {
    // The compute and graphics spill tables come first, n dwords each, hence 8 * n bytes, and the
    // stream-out table follows. With n = 128 that is 1024 + 64 = 1088 bytes; with n = 32 and a
    // 768-byte viewport table it is 256 + 64 + 768 = 1088 as well, so neither shape has room to
    // grow.
    const uint32_t n = p.userDataEntries;
    uint32_t end = 8 * n + 4 * CeTables::StreamOutTableDwords;
    if (p.viewportTable) {
        EXPECT_EQ(8 * n + 64, end) << "the viewport table follows the stream-out table";
        end += 4 * CeTables::ViewportTableDwords;
    }
    EXPECT_LE(end, Ardo4::IndirectTableCeOffset) << n;
}

TEST(DeviceCeTableShape, TablesFitTheirRamAndNestedRingsNeedTheirMicrocode) {
    struct Case {
        uint32_t viewportSetting;
        uint32_t viewportSlots;
        uint32_t firmware;
        uint32_t entries;
        bool nested;
    };
    // Firmware 29 and 30 sit on either side of the step at which the nested ring switches on.
    // Turning the viewport setting on cuts the user-data entries from 128 to 32, which frees the
    // RAM the viewport table takes.
    const Case cases[] = {
        {0, 32, 0, 128, false}, {0, 32, 29, 128, false}, {0, 32, 30, 128, true},
        {1, 32, 30, 32, true},  {1, 4, 0, 32, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.viewportSetting << " " << c.firmware);
        Ardo4::Settings settings = {};
        Ardo4::SetSettingDefaults(&settings);
        settings.h3564556450 = c.viewportSetting;
        settings.h3892861530 = c.viewportSlots;
        const CeTableParams p = Ardo4::DeviceCeTableShape(settings, c.firmware);
        EXPECT_EQ(p.userDataEntries, c.entries);
        EXPECT_EQ(p.viewportTable, c.viewportSetting != 0);
        EXPECT_EQ(p.viewportSlots, c.viewportSlots);
        EXPECT_EQ(p.indirectEntries, Ardo4::UniversalCmdBuffer::MaxIndirectUserData);
        EXPECT_EQ(p.nestedDumpRing, c.nested);
        EXPECT_EQ(p.dumpMemorySize, 0u) << "a shape has no memory";
        ExpectRamLayoutFits(p);
    }
}

class CeDumpMemoryTest : public NewestTest::LowAddressStreamFixture {
protected:
    // The end is compared inclusively, so a ring may finish exactly where the block does. The slot
    // size is widened first so that the product is formed in 64 bits.
    static bool Inside(const CeDumpRing& ring, uint64_t base, uint64_t size) {
        return ring.base >= base && ring.base + uint64_t{ring.slotBytes} * ring.slotCount <= base + size;
    }
    GfxIp::RingSizeRecord rings;
    std::vector<uint8_t> image;
};

// Only the first universal engine has the constant engine; its blocks hold
// every ring a command buffer lays out in them, back to back.
TEST_F(CeDumpMemoryTest, TheFirstUniversalEngineKeepsBlocksForEveryRing) {
    Ardo4::UniversalEngine first(f.device, Platform::EngineTypeUniversal, 0);
    ASSERT_EQ(first.Init(), Platform::Success);
    const CeTableParams& p = first.CeDump().Params();
    ASSERT_NE(p.dumpMemorySize, 0u);
    EXPECT_EQ(p.dumpMemoryBase % 256, 0u);
    EXPECT_EQ(p.dumpMemorySize, CeTables::RingBytes(p));

    CeTables tables;
    // One dword of shadow per indirect entry: Init gets just the pointer, so the length has to
    // match the parameters.
    std::vector<uint32_t> shadow(p.indirectEntries);
    ASSERT_EQ(tables.Init(p, shadow.data()), Platform::Success);
    ASSERT_TRUE(tables.HasTables());
    for (const CeDumpRing* ring : {&tables.SpillRing(), &tables.StreamOutRing(), &tables.IndirectRing()}) {
        EXPECT_GE(ring->slotCount, Ardo4::MinRingSlots);
        EXPECT_TRUE(Inside(*ring, p.dumpMemoryBase, p.dumpMemorySize));
    }
    // Lying inside the block would still allow unused bytes behind the last ring. Equality rules
    // them out, so the size formula and the layout have to agree to the byte.
    EXPECT_EQ(tables.IndirectRing().base + tables.IndirectRing().slotBytes * tables.IndirectRing().slotCount,
              p.dumpMemoryBase + p.dumpMemorySize)
        << "the last ring ends the block";

    // Index 1 still initialises successfully, with a dump size of 0, which CeTables::Init accepts
    // and answers with no tables. The third engine has index 0 but type 5, so the index alone does
    // not earn an engine a block.
    Ardo4::UniversalEngine second(f.device, Platform::EngineTypeUniversal, 1);
    ASSERT_EQ(second.Init(), Platform::Success);
    EXPECT_EQ(second.CeDump().Params().dumpMemorySize, 0u);
    Ardo4::UniversalEngine other(f.device, 5, 0);
    ASSERT_EQ(other.Init(), Platform::Success);
    EXPECT_EQ(other.CeDump().Params().dumpMemorySize, 0u);
}

// Nested command buffers dump into a block of their own, one slot as large
// as the largest table's.
TEST_F(CeDumpMemoryTest, NestedCommandBuffersGetABlockOfTheirOwn) {
    Ardo4::Settings settings = {};
    Ardo4::SetSettingDefaults(&settings);
    Ardo4::CeDumpMemory memory(f.device);
    // Firmware 30 turns the nested ring on in the shape cases above. The shape arrives without
    // memory; Allocate supplies the base and size of both blocks, which Params then reports.
    ASSERT_EQ(memory.Allocate(Ardo4::DeviceCeTableShape(settings, 30)), Platform::Success);
    const CeTableParams& p = memory.Params();
    ASSERT_NE(p.nestedMemorySize, 0u);
    EXPECT_EQ(p.nestedMemorySize, uint64_t{CeTables::NestedSlotBytes(p)} * Ardo4::CeDumpMemory::NestedSlots);
    // A nested slot may receive whichever table is dumped, so it is sized by the largest. Which
    // one that is depends on the parameters: with 8 indirect entries, 32 bytes, the 768-byte
    // viewport table would win instead.
    EXPECT_EQ(CeTables::NestedSlotBytes(p), 4 * p.indirectEntries) << "the indirect table is the largest";
    CeTables tables;
    std::vector<uint32_t> shadow(p.indirectEntries);
    ASSERT_EQ(tables.Init(p, shadow.data()), Platform::Success);
    EXPECT_EQ(tables.NestedRing().base, p.nestedMemoryBase);
    EXPECT_EQ(tables.NestedRing().slotCount, Ardo4::CeDumpMemory::NestedSlots);
    const bool apart = p.nestedMemoryBase >= p.dumpMemoryBase + p.dumpMemorySize ||
                       p.dumpMemoryBase >= p.nestedMemoryBase + p.nestedMemorySize;
    EXPECT_TRUE(apart);
}

// With the engine's tables, the entries of a spilling compute layout are
// written into constant-engine RAM and dumped into the engine's block
// before the dispatch that reads them; nothing answers "unavailable".
TEST_F(CeDumpMemoryTest, SpilledUserDataIsDumpedIntoTheEnginesBlockBeforeTheDispatch) {
    Ardo4::UniversalEngine engine(f.device, Platform::EngineTypeUniversal, 0);
    ASSERT_EQ(engine.Init(), Platform::Success);
    const CeTableParams& p = engine.CeDump().Params();

    PlatformTest::CodeObjectWriter w = NewestTest::ComputeShader(64, 1, 1);
    // Threshold 16 and limit 24 leave entries 16 to 23, eight dwords, to be spilled.
    w.AddMetadata(32, 16); // spill threshold
    w.AddMetadata(26, 24); // user-data limit
    image = w.Build();
    const Ardo4::ComputePipelineSetup setup = NewestTest::ComputeSetup(&rings);
    Ardo4::ComputePipeline pipeline(f.device, setup, 0);
    ASSERT_EQ(pipeline.Init({image.data(), image.size(), 0}), Platform::Success);

    const Platform::CmdBufferCreateInfo info = {allocator, Platform::QueueTypeUniversal, Platform::EngineTypeUniversal,
                                                0};
    Ardo4::UniversalCmdBuffer cb(f.device, info);
    ASSERT_EQ(cb.Init(Platform::CmdBufferInternalCreateInfo{}), Platform::Success);
    ASSERT_EQ(cb.InitCeTables(p), Platform::Success);
    ASSERT_EQ(cb.Begin({0, nullptr, nullptr, &linear}), Platform::Success);
    cb.CmdBindPipeline(0, &pipeline);
    std::vector<uint32_t> values(24);
    for (uint32_t i = 0; i < values.size(); ++i) {
        values[i] = 0x100 + i;
    }
    cb.funcTable.setUserData[0](&cb, 0, static_cast<uint32_t>(values.size()), values.data());
    cb.funcTable.cmdDispatch(&cb, 1, 1, 1);
    ASSERT_EQ(cb.RecordingError(), Platform::Success);
    ASSERT_EQ(cb.End(), Platform::Success);

    const PlatformTest::GpuMemoryMap memory = Memory({&cb.ConstantEngineStream()});
    PlatformTest::CmdStreamWalker walker(memory.Reader());
    ASSERT_TRUE(WalkStream(&walker, &cb.ConstantEngineStream())) << walker.Error();
    // 0x83 is the dump packet: dword 1 holds the RAM byte offset, dword 2 the dword count, dwords
    // 3 and 4 the low and high halves of the address. The high half is widened before the shift,
    // which a 32-bit value could not take.
    const auto dumps = walker.OfOpcode(0x83);
    ASSERT_FALSE(dumps.empty());
    const uint64_t address = dumps.front().dwords[3] | uint64_t{dumps.front().dwords[4]} << 32;
    EXPECT_GE(address, p.dumpMemoryBase);
    EXPECT_LT(address, p.dumpMemoryBase + p.dumpMemorySize);
    // The compute table starts at RAM offset 0, so entry 16 lies at byte 64. A dump from offset 0
    // would carry the 16 entries below the threshold as well.
    EXPECT_EQ(dumps.front().dwords[1], 4 * 16u) << "from the spill threshold of the compute table";
}

} // namespace
