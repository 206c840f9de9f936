// Target binds and predication on the universal command buffer, checked by
// the packets its draw-engine stream holds.
#include "MipImage.h"
#include "StreamFixture.h"

#include "core/GpuMemory.h"
#include "core/ImageTypes.h"
#include "gfxip/FormatFeatureTables.h"
#include "newest/ColorTargetView.h"
#include "newest/DepthStencilView.h"
#include "newest/Settings.h"
#include "newest/UniversalCmdBuffer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace UniversalTargetsTest {

using namespace NewestTest;
using Ardo4::ColorTargetView;
using Ardo4::DepthStencilView;
using Ardo4::UniversalCmdBuffer;
using PlatformTest::WalkedPacket;
using TargetTest::MipImage;

constexpr uint32_t OpSetContextReg = 0x69;
constexpr uint32_t OpEventWrite = 0x46;
constexpr uint32_t OpPredication = 0x20;

// The views hold the address of colorImage or depthImage, so a test can change an image field
// after SetUp and see the effect at its next bind. The images are declared before the views and
// are therefore destroyed after them.
class UniversalTargets : public StreamFixture {
protected:
    // The base SetUp comes first because the device and allocator used below belong to it. The
    // settings get their defaults before they are handed to the command buffer and the views.
    void SetUp() override {
        StreamFixture::SetUp();
        f.device->SetFormatSupportTable(Ardo4::GetFormatFeatureTable());
        Ardo4::SetSettingDefaults(&settings);
        const Platform::CmdBufferCreateInfo info = {allocator, Platform::QueueTypeUniversal,
                                                    Platform::EngineTypeUniversal, 0};
        cb = std::make_unique<UniversalCmdBuffer>(f.device, info, settings);
        ASSERT_EQ(cb->Init(Platform::CmdBufferInternalCreateInfo{}), Platform::Success);
        ASSERT_EQ(cb->Begin({0, nullptr, nullptr, &linear}), Platform::Success);
        colorImage.planeFormats[0] = 32;
        // The depth image has format 85 as a whole, but its two planes carry formats of their own.
        depthImage.planeFormats[0] = 74;
        depthImage.planeFormats[1] = 18;
        // View i selects array slice i alone, so a test can tell from a slot's slice register
        // which view landed there.
        for (uint32_t i = 0; i < Platform::MaxColorTargets; ++i) {
            const GfxIp::ColorTargetViewCreateInfo ci = {
                colorImage.info.format, &colorImage, 0, Platform::AspectColor, 0, i, 1};
            colorViews.push_back(
                std::make_unique<ColorTargetView>(f.device, settings, ci, GfxIp::ColorTargetViewInternalInfo{0}));
        }
        const GfxIp::DepthStencilViewCreateInfo di = {0, &depthImage, 0, 0, 1};
        depthView = std::make_unique<DepthStencilView>(f.device, settings, di, GfxIp::DepthStencilViewInternalInfo{});
    }
    // The command buffer was built on the fixture's device and allocator, so it has to go before
    // the base class tears those down.
    void TearDown() override {
        cb.reset();
        StreamFixture::TearDown();
    }
    // Fills slots 0 to count - 1 with the views of the same index; count must not exceed the
    // number of colorViews. Whatever is not filled stays zero, so depth = false passes a null
    // depth view, which a bind takes as unbinding.
    Platform::BindTargetParams Targets(uint32_t count, bool depth) const {
        Platform::BindTargetParams t = {};
        t.colorTargetCount = count;
        for (uint32_t i = 0; i < count; ++i) {
            t.colorTargets[i] = {reinterpret_cast<const Platform::ColorTargetView*>(colorViews[i].get()),
                                 GfxIp::ColorTargetLayout};
        }
        if (depth) {
            t.depthTarget = {reinterpret_cast<const Platform::DepthStencilView*>(depthView.get()),
                             GfxIp::DepthStencilTargetLayout, GfxIp::DepthStencilTargetLayout};
        }
        return t;
    }
    // The packets one recording call adds, walked as the engine reads them.
    template <typename Record> std::vector<WalkedPacket> Recorded(Record record) {
        // The packets are cut out by the chunk's usedDwords before and after the call. Both
        // offsets must refer to the same chunk, so this suits recordings that do not move on to
        // the next one.
        Platform::CmdStream& s = cb->DrawEngineStream();
        const uint64_t before = s.CurrentChunk()->usedDwords;
        record();
        const uint64_t end = s.CurrentChunk()->usedDwords;
        const PlatformTest::GpuMemoryMap memory = Memory({&s});
        PlatformTest::CmdStreamWalker walker(memory.Reader());
        EXPECT_TRUE(walker.WalkHost(s.CurrentChunk()->cpuAddr + before, static_cast<uint32_t>(end - before)))
            << walker.Error();
        return walker.Packets();
    }
    // Flattens register runs into single registers: dword 0 is the header, dword 1 the offset from
    // 0xA000, and values follow from dword 2. A packet {0xC0016900, 0x00E, v} gives writes[0xA00E]
    // = v. When a register is written twice, the later value wins, as it would in hardware.
    static std::map<uint32_t, uint32_t> ContextWrites(const std::vector<WalkedPacket>& packets) {
        std::map<uint32_t, uint32_t> writes;
        for (const WalkedPacket& p : packets) {
            if (p.Opcode() == OpSetContextReg) {
                for (size_t i = 2; i < p.dwords.size(); ++i) {
                    writes[0xA000 + p.dwords[1] + static_cast<uint32_t>(i - 2)] = p.dwords[i];
                }
            }
        }
        return writes;
    }
    // Keeps the whole event dword, not just a type field, and the stream order, so a test can
    // compare both at once.
    static std::vector<uint32_t> Events(const std::vector<WalkedPacket>& packets) {
        std::vector<uint32_t> events;
        for (const WalkedPacket& p : packets) {
            if (p.Opcode() == OpEventWrite) {
                events.push_back(p.dwords[1]);
            }
        }
        return events;
    }

    // Kept as a member because expected values below depend on individual settings.
    Ardo4::Settings settings;
    std::unique_ptr<UniversalCmdBuffer> cb;
    MipImage colorImage{32, GfxIp::ImageType2d, 128, 64, 8, 1};
    MipImage depthImage{85, GfxIp::ImageType2d, 128, 64, 1, 1};
    std::vector<std::unique_ptr<ColorTargetView>> colorViews;
    std::unique_ptr<DepthStencilView> depthView;
};

TEST_F(UniversalTargets, BoundViewsWriteTheirSlotsAndUnbindingSwitchesThemOff) {
    // This is the first bind after Begin, so there are no earlier targets to flush or switch off.
    // Registers of neighbouring colour slots lie 15 apart, which is where the + 15 for slot 1
    // comes from.
    std::vector<WalkedPacket> packets = Recorded([&] { cb->CmdBindTargets(Targets(2, true)); });
    std::map<uint32_t, uint32_t> w = ContextWrites(packets);
    // Slot 1's base and slice registers, the depth view's size and slices.
    EXPECT_EQ(w.at(0xA318 + 15), static_cast<uint32_t>(TargetTest::MemoryBase >> 8));
    // First slice in the low bits, last slice from bit 13. View 1 covers slice 1 alone, so both
    // are 1 and the register holds 0x2001.
    EXPECT_EQ(w.at(0xA31B + 15), 1u | 1u << 13);
    // Width in the low half and height in the high half: 128 by 64 gives 0x00400080.
    EXPECT_EQ(w.at(0xA00D), 128u | 64u << 16);
    EXPECT_EQ(w.count(0xA31C + 15 * 2), 0u) << "slot 2 was never bound: nothing to switch off";
    EXPECT_TRUE(Events(packets).empty()) << "nothing was bound before";
    EXPECT_EQ(cb->BoundTargetMask(), 0x3u);
    EXPECT_EQ(cb->GetGraphicsState().targets.colorTargetCount, 2u);
    // Both bits have to be set; the mask lets other dirty bits be set as well.
    EXPECT_EQ(cb->StateDirty() & 0x600u, 0x600u);

    // Binding nothing must undo the bind above: the two colour slots that were in use and the
    // depth target.
    packets = Recorded([&] { cb->CmdBindTargets(Targets(0, false)); });
    w = ContextWrites(packets);
    // One zero for each slot that was bound, at 0xA31C and 0xA32B. With no view left to limit it,
    // the window reaches from 0 to 0x4000, or 16384, in both halves.
    const std::map<uint32_t, uint32_t> off = {{0xA31C, 0}, {0xA31C + 15, 0}, {0xA090, 0}, {0xA091, 0x40004000}};
    for (const auto& [reg, value] : off) {
        // The count is asserted first because at() throws on a missing register, while the
        // assertion ends the test with the register's name.
        ASSERT_EQ(w.count(reg), 1u) << std::hex << reg;
        EXPECT_EQ(w.at(reg), value) << std::hex << reg;
    }
    // The null depth target.
    EXPECT_EQ(w.at(0xA00C), 0u);
    EXPECT_EQ(w.at(0xA00D), 0x40004000u);
    EXPECT_EQ(w.at(0xA005), 0u);
    for (uint32_t reg = 0xA00E; reg <= 0xA017; ++reg) {
        EXPECT_EQ(w.at(reg), 0u) << std::hex << reg;
    }
    // Two settings each contribute a bit even with no depth view: with both on the value is 6,
    // with both off it is 0.
    EXPECT_EQ(w.at(0xA018), (settings.h2613455003 ? 2u : 0u) | (settings.h152448562 ? 4u : 0u));
    // Unlike the first bind, this one replaces targets that may have been written, so it flushes.
    // The order is compared too: with the setting off, the list is 0x0E, 0x2E, 0x31, 0x2C.
    std::vector<uint32_t> expected = {0x2E, 0x31, 0x2C};
    if (!settings.h2613455003) {
        expected.insert(expected.begin(), 0x0E);
    }
    EXPECT_EQ(Events(packets), expected);
    EXPECT_EQ(cb->BoundTargetMask(), 0u);
    EXPECT_EQ(cb->GetGraphicsState().targets.colorTargetCount, 0u);
    EXPECT_EQ(cb->GetGraphicsState().targets.depthTarget.view, nullptr);
    EXPECT_EQ(cb->End(), Platform::Success);
}

TEST_F(UniversalTargets, EightTargetsSwitchNothingOffAndRebindingTheSameFlushesNothing) {
    // Left outside Recorded so that the packets below are those of the second bind alone. That
    // bind repeats the same views in slots 0 to 3 and fills slots 4 to 7, which were empty, so no
    // old target needs a flush.
    cb->CmdBindTargets(Targets(4, true));
    const std::vector<WalkedPacket> packets = Recorded([&] { cb->CmdBindTargets(Targets(8, true)); });
    const std::map<uint32_t, uint32_t> w = ContextWrites(packets);
    // The views write their own window; no slot's colour information is
    // cleared.
    EXPECT_EQ(w.at(0xA090), 0x80000000u);
    for (uint32_t slot = 0; slot < 8; ++slot) {
        // The mask keeps the first slice and drops the last slice from bit 13 up. Slot 1, for
        // example, holds 0x2001, which becomes 1.
        EXPECT_EQ(w.at(0xA31B + 15 * slot) & 0x7FF, slot) << "slot " << slot << " has its own view";
        EXPECT_EQ(w.count(0xA31C + 15 * slot), 0u) << "slot " << slot;
    }
    EXPECT_TRUE(Events(packets).empty());
    EXPECT_EQ(cb->BoundTargetMask(), 0xFFu);
    // A count past the eight slots binds eight.
    Platform::BindTargetParams many = Targets(8, false);
    // Raised after the call because Targets(9, false) would index past the eight views.
    many.colorTargetCount = 9;
    cb->CmdBindTargets(many);
    EXPECT_EQ(cb->GetGraphicsState().targets.colorTargetCount, 8u);
    EXPECT_EQ(cb->End(), Platform::Success);
}

// A depth view of an image that keeps z-range words binds, behind its own
// registers, the update of 0xA00E that runs only where its mip level's word
// is set: the register with its z-range precision bit clear, three dwords
// the condition counts. An image without the words binds none.
TEST_F(UniversalTargets, ADepthViewWithZRangeWordsBindsItsConditionalUpdate) {
    constexpr uint32_t OpCondExec = 0x22;
    std::vector<WalkedPacket> packets = Recorded([&] { cb->CmdBindTargets(Targets(0, true)); });
    for (const WalkedPacket& p : packets) {
        EXPECT_NE(p.Opcode(), OpCondExec);
    }

    // Set on the image after the view was made; the next bind must pick it up. The address has
    // bits above 32, so both halves show in the packet.
    depthImage.zRange = 0x1234567000ull;
    packets = Recorded([&] { cb->CmdBindTargets(Targets(0, true)); });
    // Starts as "not found". The assertion on at + 1 then fails both when there is no conditional
    // packet and when nothing follows it.
    size_t at = packets.size();
    uint32_t bound = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        const WalkedPacket& p = packets[i];
        // Stopping here leaves in bound the last value 0xA00E received before the condition.
        if (p.Opcode() == OpCondExec) {
            at = i;
            break;
        }
        // True when the packet's run of registers covers 0x00E. A run of four values from 0x00C
        // ends before 0x010, so it does, and the value is dword 2 + 2 = 4.
        if (p.Opcode() == OpSetContextReg && p.dwords[1] <= 0x00E && p.dwords[1] + p.dwords.size() - 2 > 0x00E) {
            bound = p.dwords[2 + 0x00E - p.dwords[1]];
        }
    }
    ASSERT_LT(at + 1, packets.size());
    ASSERT_NE(bound, 0u) << "the view's own 0xA00E comes first";
    // The address is split into 0x34567000 and 0x12. The final 3 is the length of the packet
    // behind it (header, offset and value), so a word of zero skips exactly that write.
    EXPECT_EQ(packets[at].dwords, (std::vector<uint32_t>{0xC0032200, 0x34567000, 0x12, 0, 3}));
    EXPECT_EQ(packets[at + 1].dwords, (std::vector<uint32_t>{0xC0016900, 0x00E, bound & ~(1u << 31)}));

    // Unconditionally, the register alone.
    packets = Recorded([&] {
        Ardo4::CmdStream& stream = cb->DrawEngineStream();
        // The reserved pointer goes in, the pointer past the last written dword comes back, and
        // the commit takes the difference. With false no condition is written.
        stream.CommitCommands(depthView->WriteZRangeUpdate(false, stream, stream.ReserveCommands()));
    });
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].dwords, (std::vector<uint32_t>{0xC0016900, 0x00E, bound & ~(1u << 31)}));
    EXPECT_EQ(cb->End(), Platform::Success);
}

// Colour views of an image with compression state records bound in a
// layout that keeps the data compressed refresh their slice's record; in
// another layout, or of an image without the records, nothing is written.
TEST_F(UniversalTargets, ColourViewsInACompressedLayoutRefreshTheirFastClearState) {
    constexpr uint32_t OpWriteData = 0x37;
    // Returns the target addresses in stream order. Header, control and two address dwords come
    // first, so the payload starts at dword 4 and is checked to be {1, 0, 0, 0}, one 16-byte
    // record.
    const auto writes = [](const std::vector<WalkedPacket>& packets) {
        std::vector<uint64_t> at;
        for (const WalkedPacket& p : packets) {
            if (p.Opcode() == OpWriteData) {
                EXPECT_EQ(std::vector<uint32_t>(p.dwords.begin() + 4, p.dwords.end()),
                          (std::vector<uint32_t>{1, 0, 0, 0}));
                at.push_back(p.dwords[2] | uint64_t{p.dwords[3]} << 32);
            }
        }
        return at;
    };
    EXPECT_TRUE(writes(Recorded([&] { cb->CmdBindTargets(Targets(2, false)); })).empty());

    // Records are 16 bytes per slice. Slots 0 and 1 show slices 0 and 1, so the addresses expected
    // are the offset itself and the offset plus 16.
    colorImage.records.dccStateOffset = 0x8000;
    colorImage.records.dccStateSlices = 8;
    colorImage.compressedLayouts = 0x01000112;
    EXPECT_EQ(writes(Recorded([&] { cb->CmdBindTargets(Targets(2, false)); })),
              (std::vector<uint64_t>{TargetTest::MemoryBase + 0x8000, TargetTest::MemoryBase + 0x8000 + 16}));

    // Differs from the mask before only in bit 1. The records stay in place, so the layout alone
    // decides that nothing is written.
    colorImage.compressedLayouts = 0x01000110;
    EXPECT_TRUE(writes(Recorded([&] { cb->CmdBindTargets(Targets(2, false)); })).empty())
        << "a colour-target layout outside the compressed ones";
    EXPECT_EQ(cb->End(), Platform::Success);
}

// Eight colour views and a depth view take more than one reservation: a
// bind where only one reservation is left in the chunk goes on in the next
// chunk instead of writing past the chunk's limit.
TEST_F(UniversalTargets, ABindNearTheEndOfAChunkStaysInsideItsLimit) {
    Ardo4::CmdStream& s = cb->DrawEngineStream();
    // The last place a reservation still fits: the write before the one
    // that moved to the next chunk.
    const Platform::CmdStreamChunk* first = s.CurrentChunk();
    // A trial run finds the fill level to aim for. When the loop ends, before is the level at
    // which a write no longer fitted and last is one write earlier. With levels 0, 3, 6 and the
    // write at 6 moving on, last is 3.
    uint32_t last = first->usedDwords;
    uint32_t before = last;
    while (s.CurrentChunk() == first) {
        last = before;
        before = first->usedDwords;
        Raw(&s, 0xA100, 1);
    }
    // Starts over so that the chunk can be filled again, this time stopping at last. The current
    // chunk is fetched anew since a reset may hand out another one.
    ASSERT_EQ(cb->Reset(nullptr, false), Platform::Success);
    ASSERT_EQ(cb->Begin({0, nullptr, nullptr, &linear}), Platform::Success);
    first = s.CurrentChunk();
    while (first->usedDwords < last) {
        Raw(&s, 0xA100, 1);
    }
    // Both checks guard the setup: the refill has to land exactly on last and still be in the
    // first chunk, or the bind would not start at the edge.
    ASSERT_EQ(first->usedDwords, last);
    ASSERT_EQ(s.CurrentChunk(), first);
    // A reservation fits at last but not at last + 3, so the chunk's limit is at most last +
    // ReserveLimit + 2. Using more than that would mean the bind wrote past it.
    cb->CmdBindTargets(Targets(8, true));
    // At most a reservation and the three dwords of the write that did not
    // fit were left.
    EXPECT_LE(first->usedDwords, last + Platform::CmdStream::ReserveLimit + 2);
    // Shows that the bind really crossed into another chunk and was not simply small enough to
    // fit.
    EXPECT_GT(s.ChunkCount(), 1u);
    EXPECT_EQ(cb->End(), Platform::Success);
}

TEST_F(UniversalTargets, PredicationWritesItsPacketAndTurnsOffWithoutMemory) {
    Platform::GpuMemoryCreateInfo info{};
    info.size = 4096;
    info.heapCount = 1;
    info.heaps[0] = Platform::GpuHeapSysCache;
    // The memory object is constructed inside this buffer, so the buffer has to outlive it.
    std::vector<uint8_t> place(f.device->GetGpuMemorySize(info, nullptr));
    Platform::GpuMemory* memory = nullptr;
    ASSERT_EQ(f.device->CreateGpuMemory(info, place.data(), &memory), Platform::Success);
    // The control dword holds the type from bit 16 and the polarity in bit 8, so the first row
    // gives 0x30100. Type 3 drops wait and accumulate and gives 0x30000; type 1 keeps them and
    // gives 0x80011000.
    const struct {
        const Platform::GpuMemory* memory;
        uint64_t offset;
        uint32_t type;
        bool polarity, wait, accumulate;
        uint32_t control;
        uint64_t address;
        bool enabled;
    } cases[] = {
        {memory, 0x40, 3, true, false, false, 0x100u | 3u << 16, memory->GpuVirtAddr() + 0x40, true},
        // Wait and accumulate belong to occlusion predicates only.
        {memory, 0, 3, false, true, true, 3u << 16, memory->GpuVirtAddr(), true},
        {memory, 8, 1, false, true, true, 1u << 16 | 0x1000u | 0x80000000u, memory->GpuVirtAddr() + 8, true},
        // No memory and no pool: off, and the type becomes 0.
        {nullptr, 0, 3, false, false, false, 0, 0, false},
    };
    // The cases share one command buffer and their order matters: the last row finds predication
    // on from the row before, so it proves that it gets switched off.
    for (const auto& c : cases) {
        const std::vector<WalkedPacket> packets = Recorded([&] {
            cb->CmdSetPredication({nullptr, 0, c.memory, c.offset, c.type, c.polarity, c.wait, c.accumulate});
        });
        ASSERT_EQ(packets.size(), 1u);
        ASSERT_EQ(packets[0].Opcode(), OpPredication);
        EXPECT_EQ(packets[0].dwords[1], c.control) << c.type;
        EXPECT_EQ(packets[0].dwords[2], static_cast<uint32_t>(c.address));
        // Only eight bits of the upper address half go into the packet.
        EXPECT_EQ(packets[0].dwords[3], static_cast<uint32_t>(c.address >> 32) & 0xFF);
        EXPECT_EQ(cb->PredicateEnable(), c.enabled);
        // The blit base class has to report the same state as the command buffer itself.
        EXPECT_EQ(static_cast<GfxIp::BlitGraphicsCmdBuffer*>(cb.get())->ClientPredicationActive(), c.enabled);
    }
    EXPECT_EQ(cb->End(), Platform::Success);
    // Ends the object explicitly, while the buffer it lives in still exists.
    memory->Destroy();
}

} // namespace UniversalTargetsTest
