// The level-1 DMA engine's packets as its command buffer writes them,
// decoded from the recorded chunk.
#include "DmaLevel1Decoder.h"
#include "DmaTestGeneration.h"
#include "DmaRecordingFixture.h"
#include "TestDoubles.h"

#include "core/CmdAllocator.h"
#include "core/GpuMemory.h"
#include "newest/AddressEquation.h"
#include "newest/DmaCmdBufferLevel1.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

namespace {

using namespace Platform;
using NewestTest::DmaPacket;

// Records commands into a level-1 DMA command buffer, splits the resulting stream back into
// packets and compares headers and bodies with hand-worked values. Each test records through the
// fixture's `cb`, then calls `Packets()`, which ends the recording, so every command to be decoded
// has to come before it. Only the stream's first chunk is decoded, which means a test's commands
// must fit in one. The typed-copy and predicate writers fill a caller's array instead, so they are
// checked directly, after the recording has ended.
class DmaCmdBufferLevel1Test : public TestDoubles::DmaRecordingFixture<DmaCmdBufferLevel1> {
protected:
    // Every packet after the recording's opening no-op.
    std::vector<DmaPacket> Packets() {
        EXPECT_EQ(cb->End(), Success);
        const CmdStreamChunk* chunk = cb->Stream().FirstChunk();
        std::string error;
        std::vector<DmaPacket> packets = NewestTest::DecodeDma(chunk->cpuAddr, chunk->usedDwords, &error);
        EXPECT_EQ(error, "");
        // EXPECT lets the test go on after a failure, so the check below still has to guard
        // against indexing or erasing from an empty vector.
        EXPECT_FALSE(packets.empty());
        if (!packets.empty()) {
            EXPECT_EQ(packets[0].header, DmaCmdBufferLevel1::NopHeader) << "the preamble";
            // Dropping the no-op makes index 0 the first packet the test itself caused.
            packets.erase(packets.begin());
        }
        return packets;
    }
};

// On the DMA engine an equation's upload is its rows' data write alone.
TEST_F(DmaCmdBufferLevel1Test, AnEquationUploadIsItsRowsDataWriteAlone) {
    GpuMemory* dst = Memory(0x10000);
    const uint64_t base = dst->GpuVirtAddr();
    Ardo4::AddressEquation eq;
    eq.SetRowCount(2);
    for (uint32_t kind = 0; kind < Ardo4::EquationKinds; ++kind) {
        // Row and kind both show in the value, so a swapped or transposed write would change the
        // body's order.
        eq.Mask(0, kind) = 0xA0 + kind;
        eq.Mask(1, kind) = 0xB0 + kind;
    }
    eq.Upload(cb.get(), *dst, 0x80, 2); // past the rows: nothing
    eq.Upload(cb.get(), *dst, 0x80, 0);
    const std::vector<DmaPacket> packets = Packets();
    ASSERT_EQ(packets.size(), 1u);
    // The low 20 bits count the data dwords: 2 rows of 5 kinds give 10, or 0xA.
    EXPECT_EQ(packets[0].header, 0x2000000Au);
    EXPECT_EQ(packets[0].body, (std::vector<uint32_t>{uint32_t(base + 0x80), uint32_t(base >> 32) & 0xFF, 0xA0, 0xA1,
                                                      0xA2, 0xA3, 0xA4, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4}));
}

TEST_F(DmaCmdBufferLevel1Test, UpdateMemoryWritesWholeDwordsInline) {
    GpuMemory* dst = Memory(0x10000);
    const uint64_t base = dst->GpuVirtAddr();
    std::vector<uint32_t> data(600);
    // Dword k holds k + 1, so every value is distinct and a piece that resumes at the wrong source
    // dword is noticed.
    std::iota(data.begin(), data.end(), 1u);
    cb->CmdUpdateMemory(*dst, 0x40, 2, data.data()); // under a dword: nothing
    cb->CmdUpdateMemory(*dst, 0x80, 10, data.data()); // the partial dword is dropped
    cb->CmdUpdateMemory(*dst, 0x100, 600 * 4, data.data());
    const std::vector<DmaPacket> packets = Packets();
    ASSERT_EQ(packets.size(), 4u);
    EXPECT_EQ(packets[0].header, 0x20000002u);
    EXPECT_EQ(packets[0].body, (std::vector<uint32_t>{uint32_t(base + 0x80), uint32_t(base >> 32) & 0xFF, 1, 2}));
    // A packet holds what one reservation leaves after its three dwords.
    const uint32_t most = CmdStream::ReserveLimit - 3;
    uint32_t written = 0;
    for (size_t i = 1; i < packets.size(); ++i) {
        const uint32_t n = packets[i].header & 0xFFFFF;
        EXPECT_EQ(packets[i].header >> 20, 0x200u);
        // Every packet but the last must be full. Three packets carry the 600 dwords, which holds
        // only while `most` lies between 200 and 299; changing the reservation limit can therefore
        // change the packet count asserted above.
        EXPECT_EQ(n, std::min(most, 600 - written)) << i;
        EXPECT_EQ(packets[i].body[0], uint32_t(base + 0x100 + written * 4));
        EXPECT_EQ(packets[i].body[2], data[written]);
        EXPECT_EQ(packets[i].body.back(), data[written + n - 1]);
        written += n;
    }
    EXPECT_EQ(written, 600u);
}

TEST_F(DmaCmdBufferLevel1Test, LinearCopiesKeepToTheSourceBlockLimit) {
    GpuMemory* src = Memory(9 << 20);
    GpuMemory* dst = Memory(9 << 20);
    // Offset 12 is dword 3 of a block only if the allocation itself starts on a 32-byte boundary.
    ASSERT_EQ(src->GpuVirtAddr() % 32, 0u);
    // Source dword 3 of its 32-byte block: the first packet stops 3 short.
    const MemoryCopyRegion big{12, 0, 8 << 20};
    const MemoryCopyRegion odd{1, 4, 8};
    const MemoryCopyRegion tiny{0, 0, 3};
    cb->CmdCopyMemory(*src, *dst, 1, &big);
    cb->CmdCopyMemory(*src, *dst, 1, &odd);
    cb->CmdCopyMemory(*src, *dst, 1, &tiny);
    const std::vector<DmaPacket> packets = Packets();
    ASSERT_EQ(packets.size(), 5u);
    // The count field tops out at 1048575 dwords, and the source's position in its block comes off
    // that: 1048575 - 3 = 1048572. The next source dword is 3 + 1048572 = 1048575, which is 7
    // modulo 8, so the second packet takes 1048568. The last 12 complete the 2097152 dwords of 8
    // MiB.
    EXPECT_EQ(packets[0].header, 0x30000000u | 1048572u);
    EXPECT_EQ(packets[0].body, (std::vector<uint32_t>{uint32_t(dst->GpuVirtAddr()), uint32_t(src->GpuVirtAddr() + 12),
                                                      uint32_t(dst->GpuVirtAddr() >> 32) & 0xFF,
                                                      uint32_t(src->GpuVirtAddr() >> 32) & 0xFF}));
    EXPECT_EQ(packets[1].header, 0x30000000u | 1048568u) << "the next source lies at dword 7 of its block";
    EXPECT_EQ(packets[2].header, 0x30000000u | 12u);
    EXPECT_EQ(packets[3].header, 0x34000000u | 8u) << "an odd source moves bytes";
    EXPECT_EQ(packets[4].header, 0x34000000u | 3u) << "under a dword moves bytes";
}

TEST_F(DmaCmdBufferLevel1Test, FillsTypedCopiesPredicatesAndRefusedImageCopies) {
    GpuMemory* dst = Memory(11 << 20);
    cb->CmdFillMemory(*dst, 0, 10 << 20, 0xABCD);
    std::vector<DmaPacket> packets = Packets();
    ASSERT_EQ(packets.size(), 3u);
    // One fill packet covers at most 4194300 bytes, or 1048575 dwords. Two of them leave 10485760
    // - 8388600 = 2097160 bytes for the third.
    EXPECT_EQ(packets[0].header, 0xD0000000u | (4194300u / 4));
    EXPECT_EQ(packets[0].body[1], 0xABCDu);
    EXPECT_EQ(packets[1].body[0], uint32_t(dst->GpuVirtAddr() + 4194300));
    EXPECT_EQ(packets[2].header, 0xD0000000u | (2097160u / 4));

    // Writers that take a write pointer, on their own.
    struct Case {
        uint32_t width;
        std::vector<uint32_t> pieces;
    };
    // Widths 4096 and 8192 are cut 8 elements short with the rest in a second packet, while 5000
    // stays whole, so the split is not a plain maximum width.
    for (const Case& c : {Case{4096, {4088, 8}}, Case{5000, {5000}}, Case{8192, {8184, 8}}}) {
        TypedCopyInfo info{0x1000, 0x123400002000, 4, 2, 64, 4096, 32, 1024, c.width, 3, 2};
        uint32_t space[64] = {};
        const uint32_t* end = cb->WriteCopyTypedBuffer(info, space);
        ASSERT_EQ(end - space, std::ptrdiff_t(9 * c.pieces.size())) << c.width;
        uint32_t position = 0;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            const uint32_t* p = space + 9 * i;
            EXPECT_EQ(p[0], 0x34100000u);
            // Each side advances by its own element size. For width 4096 the second piece starts
            // 4088 elements in, at 0x1000 + 16352 = 0x4FE0 here and at 0x2000 + 8176 = 0x3FF0 on
            // the 2-byte side.
            EXPECT_EQ(p[1], 0x1000u + position * 4);
            EXPECT_EQ(p[2], 64u * 4 << 13);
            EXPECT_EQ(p[3], 4096u * 4);
            EXPECT_EQ(p[4], 0x2000u + position * 2);
            EXPECT_EQ(p[5], 0x34u | 32u * 2 << 13);
            EXPECT_EQ(p[7], 3u << 16 | c.pieces[i]) << c.width << " piece " << i;
            EXPECT_EQ(p[8], 2u | 1u << 29);
            position += c.pieces[i];
        }
    }
    uint32_t predicate[3] = {};
    EXPECT_EQ(cb->WritePredicateStart(predicate), predicate + 3);
    // The size is patched in after the packet is written. 0x14005 has bits 14 and 16 set above the
    // field, and masking to 14 bits leaves 5, so the opcode bits stay intact.
    cb->PatchPredicateSize(0x14005, predicate);
    EXPECT_EQ(predicate[0], 0xC0000005u) << "the count keeps to its 14 bits";

    // Confirms that nothing earlier failed, so the error below can only come from the image copy.
    // That call returns no status; the refusal shows in the recording error.
    EXPECT_EQ(cb->RecordingError(), Success);
    cb->CopyLinearToLinear(DmaImageCopyInfo{});
    EXPECT_EQ(cb->RecordingError(), ErrorUnavailable);
}

} // namespace
