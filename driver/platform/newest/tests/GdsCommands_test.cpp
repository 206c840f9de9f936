#include "StreamFixture.h"

#include "newest/GdsCommands.h"
#include "newest/PacketBuilder.h"
#include "newest/ShaderPrefetcher.h"

#include <vector>

namespace {

using NewestTest::StreamFixture;

class GdsTest : public StreamFixture {
protected:
    // Records f into a fresh stream and returns its packets (padding left
    // out), each packet's dwords whole.
    template <typename F> std::vector<PlatformTest::WalkedPacket> Record(F f, Platform::Result expected) {
        Ardo4::CmdStream* s = NewStream();
        EXPECT_EQ(s->Begin(0, nullptr), Platform::Success);
        EXPECT_EQ(f(*s), expected);
        EXPECT_EQ(s->End(), Platform::Success);
        if (s->FirstChunk() == nullptr) {
            return {}; // nothing was recorded at all
        }
        const PlatformTest::GpuMemoryMap memory = Memory({s});
        PlatformTest::CmdStreamWalker walker(memory.Reader());
        EXPECT_TRUE(WalkStream(&walker, s)) << walker.Error();
        std::vector<PlatformTest::WalkedPacket> out;
        for (const PlatformTest::WalkedPacket& p : walker.Packets()) {
            if (!p.IsNop()) {
                out.push_back(p);
            }
        }
        return out;
    }
    static constexpr uint32_t Share = 4096;
    static constexpr uint64_t Address = 0x123450000ull;
};

TEST_F(GdsTest, LoadAndFillAreOneTransferEachAndStayInsideTheShare) {
    auto load = Record([](Ardo4::CmdStream& s) { return Ardo4::CmdLoadGds(s, 64, Share, Address + 8, 256); },
                       Platform::Success);
    ASSERT_EQ(load.size(), 1u);
    EXPECT_EQ(load[0].Opcode(), 0x50u);
    EXPECT_EQ(load[0].dwords[2], static_cast<uint32_t>(Address + 8)); // source: the memory
    EXPECT_EQ(load[0].dwords[4], 64u); // destination: the GDS offset
    EXPECT_EQ(load[0].dwords[6] & 0x3FFFFFFu, 256u);
    auto fill = Record([](Ardo4::CmdStream& s) { return Ardo4::CmdFillGds(s, 0, Share, Share, 0xABCD1234u); },
                       Platform::Success);
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_EQ(fill[0].dwords[2], 0xABCD1234u);
    // The last byte of the share is the edge: one past it records nothing.
    EXPECT_TRUE(
        Record([](Ardo4::CmdStream& s) { return Ardo4::CmdFillGds(s, 4, Share, Share - 4, 0); }, Platform::Success)
            .size() == 1);
    EXPECT_TRUE(Record([](Ardo4::CmdStream& s) { return Ardo4::CmdFillGds(s, 4, Share, Share - 3, 0); },
                       Platform::ErrorInvalidValue)
                    .empty());
    EXPECT_TRUE(Record([](Ardo4::CmdStream& s) { return Ardo4::CmdLoadGds(s, 0xFFFFFFF0u, Share, Address, 32); },
                       Platform::ErrorInvalidValue)
                    .empty());
}

TEST_F(GdsTest, UpdatesAreWholeDwordsSplitOverReservations) {
    std::vector<uint32_t> data(600);
    for (uint32_t i = 0; i < data.size(); ++i) {
        data[i] = i + 1;
    }
    const struct {
        uint32_t bytes;
        Platform::Result result;
        std::vector<uint32_t> packetDwords; // data dwords per packet
    } cases[] = {
        {0, Platform::Success, {}},
        {3, Platform::ErrorInvalidValue, {}}, // not a whole dword: nothing, not a silent drop
        {6, Platform::ErrorInvalidValue, {}},
        {4, Platform::Success, {1}},
        {252 * 4, Platform::Success, {252}}, // exactly one reservation
        {253 * 4, Platform::Success, {252, 1}},
        {600 * 4, Platform::Success, {252, 252, 96}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const auto packets = Record(
            [&](Ardo4::CmdStream& s) { return Ardo4::CmdUpdateGds(s, 16, 4096 * 4, c.bytes, data.data()); }, c.result);
        ASSERT_EQ(packets.size(), c.packetDwords.size());
        uint32_t next = 1;
        uint32_t offset = 16;
        for (size_t i = 0; i < packets.size(); ++i) {
            const auto& p = packets[i];
            EXPECT_EQ(p.dwords[0], ((c.packetDwords[i] + 2) << 16) | 0xC0003700u);
            EXPECT_EQ(p.dwords[2], offset);
            EXPECT_EQ(p.dwords.size(), c.packetDwords[i] + 4);
            EXPECT_EQ(p.dwords[4], next);
            next += c.packetDwords[i];
            offset += 4 * c.packetDwords[i];
        }
    }
}

TEST_F(GdsTest, StoresCopyAtOnceOrWhenTheShadersAreDone) {
    const Ardo4::PacketBuilder packets;
    const struct {
        uint32_t pipePoint;
        bool engineFlag;
        uint32_t firstOpcode;
        uint32_t event; // 0: an immediate transfer
    } cases[] = {
        {0, false, 0x50, 0},  {1, false, 0x50, 0}, {3, false, 0x49, 48}, {5, false, 0x49, 47}, {6, false, 0x46, 48},
        {7, false, 0x46, 48}, {5, true, 0x49, 47}, {7, true, 0x49, 47},  {4, true, 0x49, 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pipePoint) + (c.engineFlag ? " engine" : ""));
        const auto list = Record(
            [&](Ardo4::CmdStream& s) {
                return Ardo4::CmdStoreGds(s, packets, c.pipePoint, 32, Share, Address, 64, false, 0, c.engineFlag);
            },
            Platform::Success);
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list[0].Opcode(), c.firstOpcode);
        if (c.event != 0) {
            const auto& eop = list.back();
            EXPECT_EQ(eop.dwords[1] & 0x3Fu, c.event);
            // Data selection 5: GDS dword 8, 16 dwords.
            EXPECT_EQ(eop.dwords[2] >> 29, 5u);
            EXPECT_EQ(eop.dwords[5], 8u | 16u << 16);
        }
    }
    // The wait: a mark at the wait address, the same end-of-shader event
    // writing it again, and a wait on memory for that value.
    constexpr uint64_t Mark = 0x55550000ull;
    const auto waited = Record(
        [&](Ardo4::CmdStream& s) {
            return Ardo4::CmdStoreGds(s, packets, 5, 0, Share, Address, 64, true, Mark, false);
        },
        Platform::Success);
    ASSERT_EQ(waited.size(), 4u);
    EXPECT_EQ(waited[0].dwords[2] >> 29, 5u) << "the copy from GDS";
    EXPECT_EQ(waited[1].dwords[2], static_cast<uint32_t>(Mark));
    EXPECT_EQ(waited[2].dwords[1] & 0x3Fu, 47u) << "the copy's own event";
    EXPECT_EQ(waited[2].dwords[3], static_cast<uint32_t>(Mark));
    EXPECT_EQ(waited[3].dwords[2], static_cast<uint32_t>(Mark));
    EXPECT_EQ(waited[3].dwords[4], waited[2].dwords[5]) << "waits for the value the event writes";
    // Pipe point 0 copies at once: nothing to wait for.
    EXPECT_EQ(Record(
                  [&](Ardo4::CmdStream& s) {
                      return Ardo4::CmdStoreGds(s, packets, 0, 0, Share, Address, 64, true, Mark, false);
                  },
                  Platform::Success)
                  .size(),
              1u);
}

TEST(ShaderPrefetcher, PrefetchesFromTheMinimumSizeAndCountsPagesInclusive) {
    Ardo4::ShaderPrefetcher prime({Ardo4::ShaderPrefetcher::MethodPrime, 256, 0});
    uint32_t out[16] = {};
    // One byte below the minimum: nothing; at it: one packet.
    EXPECT_EQ(prime.Prefetch(0, 0x10000, 255, out), out);
    ASSERT_EQ(prime.Prefetch(0, 0x10000, 256, out), out + 5);
    EXPECT_EQ(out[0], 0xC0035D00u);
    EXPECT_EQ(out[4], 1u);
    // Two bytes across a page boundary are two pages.
    Ardo4::ShaderPrefetcher any({Ardo4::ShaderPrefetcher::MethodPrime, 0, 0});
    ASSERT_EQ(any.Prefetch(1, 0x1FFF, 2, out), out + 5);
    EXPECT_EQ(out[2], 0x1000u);
    EXPECT_EQ(out[4], 2u);
    // Zero bytes warm nothing; a huge range saturates the 14-bit count.
    EXPECT_EQ(any.Prefetch(1, 0x1000, 0, out), out);
    ASSERT_EQ(any.Prefetch(1, 0x1000, uint64_t{1} << 40, out), out + 5);
    EXPECT_EQ(out[4], 0x3FFFu);
    // Kind 6 keeps the cache-only copy without a clamp; a disabled kind does nothing.
    ASSERT_EQ(any.Prefetch(6, 0x2000, 100, out), out + Ardo4::PacketBuilder::MemoryTransferDwords);
    EXPECT_EQ(out[6] & 0x3FFFFFFu, 100u);
    any.SetEnableMask(~(1u << 2));
    EXPECT_EQ(any.Prefetch(2, 0x2000, 100, out), out);
    // The clamp cuts the size.
    Ardo4::ShaderPrefetcher clamped({Ardo4::ShaderPrefetcher::MethodCopy, 0, 64});
    ASSERT_EQ(clamped.Prefetch(0, 0x2000, 100, out), out + Ardo4::PacketBuilder::MemoryTransferDwords);
    EXPECT_EQ(out[6] & 0x3FFFFFFu, 64u);
}

} // namespace
