// The per-mip records beside an image's compression metadata: where each
// lies, and the write-data packets that set them, split by the walker.
#include "newest/MetadataRecords.h"
#include "testsupport/CmdStreamWalker.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace {

using namespace Ardo4;

constexpr uint32_t OpWriteData = 0x37;
constexpr uint32_t WriteControl = 0x40100500;
// The address needs more than 32 bits (high dword 1, low dword 0x23400000), so a packet that
// dropped its upper address dword would fail the address checks.
constexpr uint64_t kImage = 0x123400000ull;

// Asks for every kind of record for a 100 x 60 image of three mips and six slices. Placement
// begins at *running and moves it past the last record, so the caller's starting value decides
// every offset the tests see.
MetadataRecords PlaceAll(uint64_t* running, MetadataMemoryLayout* layout) {
    MetadataRecordsRequest request{};
    request.clearValues = request.zRange = request.dccState = request.fastClearEliminate = request.lookupTables = true;
    request.mipLevels = 3;
    request.dccStateSlices = 6;
    request.arraySize = 6;
    const uint32_t widths[3] = {100, 50, 25};
    const uint32_t heights[3] = {60, 30, 15};
    for (uint32_t i = 0; i < 3; ++i) {
        request.mipWidth[i] = widths[i];
        request.mipHeight[i] = heights[i];
    }
    MetadataRecords records{};
    PlaceMetadataRecords(request, running, layout, &records);
    return records;
}

// The packets written into out up to end, each a write-data packet with
// the one control word the records take.
std::vector<PlatformTest::WalkedPacket> Walk(const uint32_t* out, const uint32_t* end) {
    PlatformTest::CmdStreamWalker walker(nullptr);
    // The length is a pointer difference in dwords, not bytes. A failed walk is reported without
    // stopping the test, so callers assert the packet count before they index.
    EXPECT_TRUE(walker.WalkHost(out, uint32_t(end - out))) << walker.Error();
    for (const PlatformTest::WalkedPacket& p : walker.Packets()) {
        EXPECT_EQ(p.Opcode(), OpWriteData);
        EXPECT_EQ(p.dwords[1], WriteControl);
    }
    return walker.Packets();
}

// The high dword is widened before the shift, as shifting a 32-bit value by 32 is undefined.
uint64_t AddressOf(const PlatformTest::WalkedPacket& p) { return p.dwords[2] | uint64_t{p.dwords[3]} << 32; }

// The payload follows four dwords: header, control word, low and high address.
std::vector<uint32_t> DataOf(const PlatformTest::WalkedPacket& p) { return {p.dwords.begin() + 4, p.dwords.end()}; }

TEST(MetadataRecords, RecordsArePlacedInTheirOrderEachAligned) {
    // A misaligned start makes the rounding visible: 1001 goes up to 1004 for the dword records.
    uint64_t running = 1001;
    MetadataMemoryLayout layout{0, 0, 1};
    const MetadataRecords r = PlaceAll(&running, &layout);
    EXPECT_EQ(r.clearValueOffset, 1004u);
    EXPECT_EQ(r.clearValueStride, 8u);
    EXPECT_EQ(r.zRangeOffset, 1028u);
    EXPECT_EQ(r.zRangeStride, 4u);
    EXPECT_EQ(r.dccStateOffset, 1040u);
    // One 16-byte record per slice of each mip, 288 bytes, so the next record starts at 1040 + 288
    // = 1328.
    EXPECT_EQ(r.dccStateSize, 6u * 3 * 16);
    EXPECT_EQ(r.fastClearMetaOffset, 1328u);
    EXPECT_EQ(r.fastClearMetaSize, 48u);
    EXPECT_EQ(layout.headerOffset, 1004u);
    // The header runs from the first clear value to the end of the fast clear records. The lookup
    // tables start where it ends and are not counted in it.
    EXPECT_EQ(layout.headerSize, 1376u - 1004);
    // Lookup tables smallest level first: 8 x 8-pixel tiles x 6 slices x 4.
    EXPECT_EQ(r.lookupTableOffset[2], 1376u);
    // Partial tiles round up: 25 x 15 pixels take 4 x 2 tiles, 192 bytes, which puts the next
    // table at 1568.
    EXPECT_EQ(r.lookupTableSize[2], 4u * 2 * 6 * 4);
    EXPECT_EQ(r.lookupTableOffset[1], 1568u);
    EXPECT_EQ(r.lookupTableSize[1], 7u * 4 * 6 * 4);
    EXPECT_EQ(r.lookupTableOffset[0], 2240u);
    EXPECT_EQ(r.lookupTableSize[0], 13u * 8 * 6 * 4);
    EXPECT_EQ(running, 2240u + 2496);
    EXPECT_EQ(layout.alignment, 16u);

    // Nothing asked for: nothing placed and no header.
    MetadataRecordsRequest none{};
    none.mipLevels = 3;
    MetadataRecords empty{};
    MetadataMemoryLayout untouched{0, 0, 1};
    // Back to the misaligned value, so that even rounding without placing anything would show.
    running = 1001;
    PlaceMetadataRecords(none, &running, &untouched, &empty);
    EXPECT_EQ(running, 1001u);
    EXPECT_EQ(untouched.headerOffset, 0u);
    EXPECT_EQ(empty.clearValueOffset, 0u);
}

// Each mip holds two dwords, stencil then depth. Writing both aspects (mask 3) fills consecutive
// mips without a gap, so one packet does; a single aspect leaves every other dword untouched and
// needs a packet per mip.
TEST(MetadataRecords, ClearValuesOfBothAspectsGoInOnePacketAndOfOneInAPacketAMip) {
    uint64_t running = 0;
    MetadataMemoryLayout layout{0, 0, 1};
    const MetadataRecords r = PlaceAll(&running, &layout);
    std::vector<uint32_t> out(256);
    const float depth = 0.25f;
    const uint32_t bits = std::bit_cast<uint32_t>(depth);

    auto packets = Walk(out.data(), WriteClearValues(r, kImage, {1, 2, 0, 6}, 3, depth, 7, false, out.data()));
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(AddressOf(packets[0]), kImage + r.clearValueOffset + 8);
    EXPECT_EQ(DataOf(packets[0]), (std::vector<uint32_t>{7, bits, 7, bits}));
    // Bit 0 of the header carries the predication flag passed to the writer.
    EXPECT_EQ(packets[0].Header() & 1u, 0u);

    packets = Walk(out.data(), WriteClearValues(r, kImage, {0, 2, 0, 6}, 1, depth, 7, true, out.data()));
    ASSERT_EQ(packets.size(), 2u);
    for (uint32_t mip = 0; mip < 2; ++mip) {
        EXPECT_EQ(AddressOf(packets[mip]), kImage + r.clearValueOffset + 8 * mip + 4);
        EXPECT_EQ(DataOf(packets[mip]), std::vector<uint32_t>{bits});
        EXPECT_EQ(packets[mip].Header() & 1u, 1u) << "predicated";
    }

    packets = Walk(out.data(), WriteClearValues(r, kImage, {2, 1, 0, 6}, 2, depth, 9, false, out.data()));
    ASSERT_EQ(packets.size(), 1u);
    // Stencil is the first dword of its mip, so mip 2 is written at 2 * 8 with nothing added;
    // depth would add 4.
    EXPECT_EQ(AddressOf(packets[0]), kImage + r.clearValueOffset + 16);
    EXPECT_EQ(DataOf(packets[0]), std::vector<uint32_t>{9});
}

TEST(MetadataRecords, StateRecordsAndWordsOfARange) {
    uint64_t running = 0;
    MetadataMemoryLayout layout{0, 0, 1};
    const MetadataRecords r = PlaceAll(&running, &layout);
    std::vector<uint32_t> out(512);

    // Five slices from slice 1 in runs of at most four records.
    auto packets = Walk(out.data(), WriteDccStateRecords(r, kImage, {1, 2, 1, 5}, true, 4, false, out.data()));
    // Each mip's five slices split into runs of four and one. Runs don't join across mips, because
    // slice 0 is outside the range: mip 1 covers records 7 to 11 and mip 2 covers 13 to 17.
    ASSERT_EQ(packets.size(), 4u);
    const uint64_t base = kImage + r.dccStateOffset;
    EXPECT_EQ(AddressOf(packets[0]), base + (1 + 1 * 6) * 16);
    EXPECT_EQ(DataOf(packets[0]).size(), 16u);
    EXPECT_EQ(AddressOf(packets[1]), base + (5 + 1 * 6) * 16);
    // The flag lands in the first dword of a record and the other three are written as zero.
    EXPECT_EQ(DataOf(packets[1]), (std::vector<uint32_t>{1, 0, 0, 0}));
    EXPECT_EQ(AddressOf(packets[2]), base + (1 + 2 * 6) * 16);
    EXPECT_EQ(AddressOf(packets[3]), base + (5 + 2 * 6) * 16);

    packets = Walk(out.data(), WriteFastClearMetaRecords(r, kImage, {1, 2, 0, 6}, 0xAB, false, out.data()));
    ASSERT_EQ(packets.size(), 1u);
    // These records are per mip, not per slice, so the offset is 1 * 16 and mips 1 and 2 adjoin in
    // one packet.
    EXPECT_EQ(AddressOf(packets[0]), kImage + r.fastClearMetaOffset + 16);
    EXPECT_EQ(DataOf(packets[0]), (std::vector<uint32_t>{0xAB, 0, 0, 0, 0xAB, 0, 0, 0}));

    for (float depth : {0.0f, 1.0f}) {
        packets = Walk(out.data(), WriteZRangeWords(r, kImage, {0, 3, 0, 6}, depth, false, out.data()));
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(AddressOf(packets[0]), kImage + r.zRangeOffset);
        // A clear to 0.0 sets every bit of the word, and a clear to 1.0 writes zero.
        const uint32_t word = depth == 0.0f ? 0xFFFFFFFFu : 0u;
        EXPECT_EQ(DataOf(packets[0]), (std::vector<uint32_t>{word, word, word}));
    }
}

} // namespace
