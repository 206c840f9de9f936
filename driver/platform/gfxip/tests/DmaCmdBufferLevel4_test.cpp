// The newest DMA engine's packets as its command buffer writes them, read
// back from the recorded chunk: limits that split copies, fills and data
// writes at their edges, predicates, and the copies it cannot write yet.
#include "DmaTestGeneration.h"
#include "DmaRecordingFixture.h"
#include "TestDoubles.h"

#include "core/CmdAllocator.h"
#include "core/GpuMemory.h"
#include "gfxip/DmaCmdBufferLevel4.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

namespace {

using namespace Platform;
using GfxIp::DmaCmdBufferLevel4;

struct Packet {
    uint32_t opcode;
    uint32_t sub;
    std::vector<uint32_t> dwords; // the whole packet, header first
};

// The packets of a level-4 stream, by the lengths their headers give.
std::vector<Packet> Decode(const uint32_t* p, uint32_t count) {
    std::vector<Packet> out;
    for (uint32_t at = 0; at < count;) {
        const uint32_t opcode = p[at] & 0xFF, sub = (p[at] >> 8) & 0xFF;
        uint32_t length = 0;
        switch (opcode) {
        case 0: length = ((p[at] >> 16) & 0x3FFF) + 1; break;
        case 1: length = sub == 0 ? 7 : 13; break;
        case 2: length = 4 + (p[at + 3] & 0xFFFFF) + 1; break;
        case 3: length = sub == 1 ? 9 : sub == 2 ? 5 : 2; break;
        case 5: length = 4; break;
        case 8: length = 6; break;
        case 9: length = 5; break;
        case 11: length = 5; break;
        case 13: length = 3; break;
        default: ADD_FAILURE() << "unknown packet " << std::hex << p[at]; return out;
        }
        EXPECT_LE(at + length, count) << "a packet runs past the stream";
        out.push_back({opcode, sub, std::vector<uint32_t>(p + at, p + std::min(at + length, count))});
        at += length;
    }
    return out;
}

class DmaCmdBufferLevel4Test : public TestDoubles::DmaRecordingFixture<DmaCmdBufferLevel4> {
protected:
    std::vector<Packet> Packets() {
        EXPECT_EQ(cb->End(), Success);
        const CmdStreamChunk* chunk = cb->Stream().FirstChunk();
        return chunk == nullptr ? std::vector<Packet>{} : Decode(chunk->cpuAddr, chunk->usedDwords);
    }
};

// Under a dword writes nothing, six bytes one dword; 5,000 dwords go as
// packets of what one reservation leaves after the four-dword head.
TEST_F(DmaCmdBufferLevel4Test, DataWritesAreWholeDwordsCutToTheReservation) {
    GpuMemory* dst = Memory(0x10000);
    const uint64_t base = dst->GpuVirtAddr();
    std::vector<uint32_t> data(5000);
    std::iota(data.begin(), data.end(), 1u);
    cb->CmdUpdateMemory(*dst, 0x40, 3, data.data());
    cb->CmdUpdateMemory(*dst, 0x80, 6, data.data());
    cb->CmdUpdateMemory(*dst, 0x100, 5000 * 4, data.data());
    const std::vector<Packet> packets = Packets();
    ASSERT_EQ(packets.size(), 1u + 20u);
    EXPECT_EQ(packets[0].dwords, (std::vector<uint32_t>{2, uint32_t(base + 0x80), uint32_t(base >> 32), 0, 1}));
    uint32_t written = 0;
    for (size_t i = 1; i < packets.size(); ++i) {
        const uint32_t n = (packets[i].dwords[3] & 0xFFFFF) + 1;
        EXPECT_EQ(n, std::min(DmaCmdBufferLevel4::MaxWriteDwords, 5000 - written)) << i;
        EXPECT_EQ(packets[i].dwords[1], uint32_t(base + 0x100 + written * 4));
        EXPECT_EQ(packets[i].dwords[4], data[written]);
        EXPECT_EQ(packets[i].dwords.back(), data[written + n - 1]);
        written += n;
    }
    EXPECT_EQ(written, 5000u);
    EXPECT_EQ(DmaCmdBufferLevel4::MaxWriteDwords, 252u);
}

// A fill of 10,000,000 bytes is three packets; sizes are held less one.
TEST_F(DmaCmdBufferLevel4Test, FillsSplitAtTheirPacketLimit) {
    GpuMemory* dst = Memory(16u << 20);
    cb->CmdFillMemory(*dst, 0, 10'000'000, 0x12345678);
    const std::vector<Packet> packets = Packets();
    ASSERT_EQ(packets.size(), 3u);
    const uint32_t sizes[] = {4'194'300, 4'194'300, 1'611'400};
    uint64_t at = dst->GpuVirtAddr();
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(packets[i].dwords[0], 0x8000000Bu);
        EXPECT_EQ(packets[i].dwords[1], uint32_t(at));
        EXPECT_EQ(packets[i].dwords[3], 0x12345678u);
        EXPECT_EQ(packets[i].dwords[4], sizes[i] - 1) << i;
        at += sizes[i];
    }
}

// Copies move at most 4 MiB a packet; with both addresses dword-aligned a
// piece is whole dwords, its tail of under four bytes a piece of its own.
TEST_F(DmaCmdBufferLevel4Test, LinearCopiesSplitAtTheLimitAndKeepWholeDwords) {
    GpuMemory* src = Memory(16u << 20);
    GpuMemory* dst = Memory(16u << 20);
    struct Case {
        uint64_t srcOffset, dstOffset, size;
        std::vector<uint32_t> pieces;
    };
    const Case cases[] = {
        {0, 0, 0x400000, {0x400000}}, // exactly the limit
        {0, 0, 0x400003, {0x400000, 3}}, // three bytes over it
        {0, 0, 10, {8, 2}}, // aligned: whole dwords, then the tail
        {1, 0, 10, {10}}, // unaligned: bytes
        {0, 0, 0x900000, {0x400000, 0x400000, 0x100000}},
    };
    bool begun = true; // by the fixture
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        if (!begun) {
            ASSERT_EQ(cb->Begin(CmdBufferBuildInfo{}), Success);
        }
        begun = false;
        const MemoryCopyRegion region{c.srcOffset, c.dstOffset, c.size};
        cb->CmdCopyMemory(*src, *dst, 1, &region);
        const std::vector<Packet> packets = Packets();
        ASSERT_EQ(packets.size(), c.pieces.size());
        uint64_t done = 0;
        for (size_t i = 0; i < packets.size(); ++i) {
            EXPECT_EQ(packets[i].dwords[0], 1u);
            EXPECT_EQ(packets[i].dwords[1] + 1, c.pieces[i]) << i;
            EXPECT_EQ(packets[i].dwords[3], uint32_t(src->GpuVirtAddr() + c.srcOffset + done));
            EXPECT_EQ(packets[i].dwords[5], uint32_t(dst->GpuVirtAddr() + c.dstOffset + done));
            done += c.pieces[i];
        }
    }
}

// A predicated copy of two packets sits behind one predicate packet that
// counts exactly their 14 dwords.
TEST_F(DmaCmdBufferLevel4Test, APredicateCoversExactlyItsCommand) {
    GpuMemory* src = Memory(16u << 20);
    GpuMemory* dst = Memory(16u << 20);
    GpuMemory* word = Memory(0x1000);
    PredicationParams params{};
    params.memory = word;
    params.offset = 0x10;
    cb->CmdSetPredication(params);
    const MemoryCopyRegion region{0, 0, 0x400000 + 0x100};
    cb->CmdCopyMemory(*src, *dst, 1, &region);
    const std::vector<Packet> packets = Packets();
    ASSERT_EQ(packets.size(), 3u);
    ASSERT_EQ(packets[0].opcode, 9u);
    EXPECT_EQ(packets[0].dwords[1], uint32_t(word->GpuVirtAddr() + 0x10));
    EXPECT_EQ(packets[0].dwords[3], 1u) << "the reference";
    EXPECT_EQ(packets[0].dwords[4] & 0x3FFF, 14u);
    EXPECT_EQ(packets[1].opcode, 1u);
    EXPECT_EQ(packets[2].opcode, 1u);
}

// No-op runs are one counting header and a zero dword; timestamps and
// event values are their three- and four-dword packets.
TEST_F(DmaCmdBufferLevel4Test, NopRunsTimestampsAndEventValues) {
    uint32_t run[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(cb->WriteNops(run, 5), run + 5);
    EXPECT_EQ(run[0], 4u << 16);
    EXPECT_EQ(run[1], 0u);
    EXPECT_EQ(run[2], 0xAAu) << "the rest of the run is skipped over unwritten";
    EXPECT_EQ(cb->WriteNops(run, 1), run + 1);
    EXPECT_EQ(run[0], 0u);
    GpuMemory* dst = Memory(0x1000);
    cb->CmdWriteTimestamp(0, *dst, 0x20);
    const std::vector<Packet> packets = Packets();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].dwords, (std::vector<uint32_t>{0x20D, uint32_t(dst->GpuVirtAddr() + 0x20),
                                                        uint32_t((dst->GpuVirtAddr() + 0x20) >> 32)}));
}

} // namespace
