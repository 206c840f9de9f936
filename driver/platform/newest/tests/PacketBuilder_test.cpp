/*
 * Checks that PacketBuilder turns its arguments into exact command packets, by comparing literal
 * 32-bit words and the returned size. A packet's first word holds its length minus two from bit 16
 * and its opcode from bit 8, so 0xC0044000 is a six-word packet with opcode 0x40. Most tests build
 * into 64 words of a known fill, compare the head, and in places check that the next word still
 * holds the fill. Hardware level and microcode version reach the builder through
 * PacketBuilderSetup, while the static builders take everything as arguments.
 */
#include "newest/PacketBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace Ardo4;

constexpr uint32_t kFill = 0xDEADBEEFu;

std::vector<uint32_t> Space() { return std::vector<uint32_t>(64, kFill); }

std::vector<uint32_t> Head(const std::vector<uint32_t>& v, uint32_t n) { return {v.begin(), v.begin() + n}; }

TEST(PacketBuilder, DataCopyAddressWidthsFollowTheSelects) {
    // Both addresses have distinct low and high words, so each row shows which words survive.
    // Destination selects 1 and 5 keep the high word, while 0, 3 and 4 zero it. Source selects 1
    // and 2 keep it, 0 and 4 zero it, and 3 zeroes both words. The selects share word 1, the
    // destination from bit 8, so 5/3 gives 0x503.
    const struct {
        uint32_t dstSel, srcSel;
        std::vector<uint32_t> expected;
    } cases[] = {
        {1, 1, {0xC0044000u, 0x00000101u, 0x89ABCDEFu, 0x01234567u, 0x76543210u, 0xFEDCBA98u}},
        {0, 0, {0xC0044000u, 0x00000000u, 0x89ABCDEFu, 0, 0x76543210u, 0}},
        {4, 4, {0xC0044000u, 0x00000404u, 0x89ABCDEFu, 0, 0x76543210u, 0}},
        {5, 3, {0xC0044000u, 0x00000503u, 0, 0, 0x76543210u, 0xFEDCBA98u}},
        {3, 2, {0xC0044000u, 0x00000302u, 0x89ABCDEFu, 0x01234567u, 0x76543210u, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dstSel << "/" << c.srcSel);
        auto out = Space();
        EXPECT_EQ(PacketBuilder::BuildDataCopy(c.dstSel, 0xFEDCBA9876543210ull, c.srcSel, 0x0123456789ABCDEFull, 0, 0,
                                               out.data()),
                  6u);
        EXPECT_EQ(Head(out, 6), c.expected);
        EXPECT_EQ(out[6], kFill);
    }
    auto out = Space();
    PacketBuilder::BuildDataCopy(0, 0, 0, 0, 1, 1, out.data());
    EXPECT_EQ(out[1], 0x00110000u);
}

TEST(PacketBuilder, DataCopyToAnUnknownDestinationWritesNothing) {
    auto out = Space();
    // Starts at 1 so that the 0 expected below can only come from the call. In a debug build the
    // call runs in the death test's child process and this copy stays 1, hence the NDEBUG
    // condition on the checks.
    uint32_t written = 1;
    EXPECT_DEBUG_DEATH(written = PacketBuilder::BuildDataCopy(6, 0x1000, 1, 0x2000, 0, 0, out.data()), "");
#ifdef NDEBUG
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(out, Space());
#else
    (void)written;
#endif
}

TEST(PacketBuilder, IndirectDraws) {
    auto out = Space();
    // Registers are stored as offsets from 0x2C00, so 0x2C4C becomes 0x4C. A third register of 0
    // means none, and its half of word 2 and its enable bit 28 stay clear.
    EXPECT_EQ(PacketBuilder::BuildDrawIndexIndirect(0x40, 0x2C4C, 0x2C4D, 0, 1, out.data()), 5u);
    EXPECT_EQ(Head(out, 5), (std::vector<uint32_t>{0xC0032501u, 0x40, 0x4C, 0x4D, 0}));
    out = Space();
    PacketBuilder::BuildDrawIndexIndirect(0x40, 0x2C4C, 0x2C4D, 0x2C4E, 0, out.data());
    EXPECT_EQ(Head(out, 5), (std::vector<uint32_t>{0xC0032500u, 0x40, 0x004E004Cu, 0x1000004Du, 0}));

    out = Space();
    // Word 4 joins the offset 0x4F with three enable bits: 31 for that register, 30 for the count
    // address and 28 for the register in the upper half of word 2.
    EXPECT_EQ(PacketBuilder::BuildDrawIndexIndirectMulti(8, 0x2C4C, 0x2C4D, 0x2C4F, 0x2C4E, 20, 7,
                                                         0x0000001200003400ull, 0, out.data()),
              10u);
    EXPECT_EQ(Head(out, 10),
              (std::vector<uint32_t>{0xC0083800u, 8, 0x004E004Cu, 0x4D, 0xD000004Fu, 7, 0x3400, 0x12, 20, 0}));
    out = Space();
    PacketBuilder::BuildDrawIndexIndirectMulti(8, 0x2C4C, 0x2C4D, 0, 0, 20, 7, 0, 0, out.data());
    EXPECT_EQ(out[2], 0x4Cu);
    EXPECT_EQ(out[4], 0u);

    out = Space();
    EXPECT_EQ(PacketBuilder::BuildDrawIndirectMulti(8, 0x2C4C, 0x2C4D, 0x2C4F, 16, 3, 0, 1, out.data()), 10u);
    EXPECT_EQ(Head(out, 10), (std::vector<uint32_t>{0xC0082C01u, 8, 0x4C, 0x4D, 0x8000004Fu, 3, 0, 0, 16, 2}));
    EXPECT_EQ(out[10], kFill);
}

TEST(PacketBuilder, MemoryTransfer) {
    MemoryTransferInfo info = {};
    // Word 1 packs source select 3 at bit 29, destination select 2 at bit 20, cpSync at bit 31 and
    // engineFlag at bit 0, giving 0xE0200001. The size fills its 26 bits, and the address spaces,
    // rawWait and disableWc take bits 26, 27, 30 and 31 above it.
    info.dstSel = 2;
    info.dstAddr = 0x0000000500001000ull;
    info.dstAddrSpace = 1;
    info.srcSel = 3;
    info.srcAddr = 0x0000000600002000ull;
    info.srcAddrSpace = 1;
    info.numBytes = 0x3FFFFFF;
    info.engineFlag = true;
    info.cpSync = true;
    info.rawWait = true;
    info.disableWc = true;
    info.predicate = 1;
    auto out = Space();
    EXPECT_EQ(PacketBuilder::BuildMemoryTransfer(info, out.data()), 7u);
    EXPECT_EQ(Head(out, 7), (std::vector<uint32_t>{0xC0055001u, 0xE0200001u, 0x2000, 6, 0x1000, 5, 0xCFFFFFFFu}));

    info = {};
    // Source select 2 sends srcData in place of the address, so the 0x9999 below must not reach
    // the packet.
    info.srcSel = 2;
    info.srcData = 0xCAFE;
    info.srcAddr = 0x9999;
    info.numBytes = 0x4000000; // one past the field: wraps to 0
    out = Space();
    PacketBuilder::BuildMemoryTransfer(info, out.data());
    EXPECT_EQ(Head(out, 7), (std::vector<uint32_t>{0xC0055000u, 0x40000000u, 0xCAFE, 0, 0, 0, 0}));
}

TEST(PacketBuilder, ConstantEngineRamPacketsPadToAFixedSize) {
    const uint64_t data[11] = {0x1111111122222222ull, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // A load takes at least 17 words and a write at least 25. The packet itself is 2 * qwords + 3
    // words, so a load of 1 is 5 words and 12 of filler, a load of 7 fits exactly, and a load of 8
    // grows to 19.
    const struct {
        bool load;
        uint32_t qwords, returned;
        bool filler;
    } cases[] = {{true, 1, 17, true},   {true, 6, 17, true},    {true, 7, 17, false}, {true, 8, 19, false},
                 {false, 10, 25, true}, {false, 11, 25, false}, {false, 1, 25, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.load ? "load " : "write ") << c.qwords);
        auto out = Space();
        const uint32_t n = c.load ? PacketBuilder::BuildCeRamLoad(0x1003, data, c.qwords, 1, out.data())
                                  : PacketBuilder::BuildCeRamWrite(0x1003, data, c.qwords, out.data());
        EXPECT_EQ(n, c.returned);
        const uint32_t opcode = c.load ? 0x5F : 0x5E;
        EXPECT_EQ(out[0], 0xC0000000u | (2 * c.qwords + 1) << 16 | opcode << 8 | (c.load ? 2u : 0u));
        EXPECT_EQ(out[1], 0x1000u);
        EXPECT_EQ(out[3], 0x22222222u);
        EXPECT_EQ(out[4], 0x11111111u);
        const uint32_t packet = 2 * c.qwords + 3;
        if (c.filler) {
            EXPECT_EQ(out[packet], 0xC0001000u | (n - packet - 2) << 16);
        } else {
            EXPECT_EQ(out[packet], kFill);
        }
        EXPECT_EQ(out[n], kFill);
    }
}

TEST(PacketBuilder, EndOfPipeEvents) {
    PacketBuilderSetup setup;
    setup.eventWriteBeforeEndOfPipe = true;
    setup.dummyWriteAddress = 0x0000000700008000ull;
    const PacketBuilder withWrite(setup);
    // Event 40 gets a four-word event write to dummyWriteAddress ahead of its own eight words, 12
    // in all.
    EndOfPipeEventInfo info = {0, 40, 2, 0x0000000300004000ull, 2, 0x0000000A0000000Bull};
    auto out = Space();
    EXPECT_EQ(withWrite.BuildEndOfPipeEvent(info, out.data()), 12u);
    EXPECT_EQ(Head(out, 12), (std::vector<uint32_t>{0xC0024600u, 0x115, 0x8000, 7, 0xC0064900u, 0x000A8528u,
                                                    0x43000000u, 0x4000, 3, 0xB, 0xA, 0}));
    // Compute engines and events outside the table get no event write.
    info.engineType = 1;
    EXPECT_EQ(withWrite.BuildEndOfPipeEvent(info, out.data()), 8u);
    info = {0, 47, 8, 0x10, 5, 0};
    out = Space();
    // The two extra arguments travel as the low and high halves of one data word, so 0x1234 and
    // 0x5678 become 0x56781234.
    EXPECT_EQ(withWrite.BuildEndOfPipeEvent(info, out.data(), 0x1234, 0x5678), 8u);
    EXPECT_EQ(Head(out, 8), (std::vector<uint32_t>{0xC0064900u, 0x0001162Fu, 0xA3000000u, 0x10, 0, 0x56781234u, 0, 0}));
    info = {0, 10, 9, 0, 0, 0};
    PacketBuilder().BuildEndOfPipeEvent(info, out.data());
    EXPECT_EQ(out[1], 10u);
    EXPECT_EQ(out[2], 0u);

    PacketBuilderSetup older = setup;
    older.hwLevel = 4;
    info = {0, 4, 0, 0, 0, 0};
    EXPECT_EQ(PacketBuilder(older).BuildEndOfPipeEvent(info, out.data()), 4u);
    older.eventWriteBeforeEndOfPipe = false;
    EXPECT_EQ(PacketBuilder(older).BuildEndOfPipeEvent(info, out.data()), 0u);
}

TEST(PacketBuilder, EndOfPipeWait) {
    auto out = Space();
    // Three packets in a fixed order: 5 words store 0x11111111, 8 words have the event write
    // 0x22222222 to the same address, and 7 words wait to read that value. Storing another value
    // first keeps a 0x22222222 left by an earlier wait from ending this one at once.
    EXPECT_EQ(PacketBuilder().BuildEndOfPipeWait(0, 10, 0, 0x0000000100000040ull, out.data()), 20u);
    EXPECT_EQ(Head(out, 5), (std::vector<uint32_t>{0xC0033700u, 0x00100500u, 0x40, 1, 0x11111111u}));
    EXPECT_EQ(out[5], 0xC0064900u);
    EXPECT_EQ(out[7], 0x23000000u);
    EXPECT_EQ(out[10], 0x22222222u);
    EXPECT_EQ(std::vector<uint32_t>(out.begin() + 13, out.begin() + 20),
              (std::vector<uint32_t>{0xC0053C00u, 0x13, 0x40, 1, 0x22222222u, 0xFFFFFFFFu, 10}));
}

TEST(PacketBuilder, ShaderRegisterHeaderByMicrocode) {
    const struct {
        uint32_t level, microcode, header, offset;
    } cases[] = {{5, 25, 0xC0027600u, 0x46}, {5, 26, 0xC0029B00u, 0x30000046u}, {4, 10, 0xC0029B00u, 0x30000046u}};
    for (const auto& c : cases) {
        PacketBuilderSetup setup;
        setup.hwLevel = c.level;
        setup.microcodeVersion = c.microcode;
        // Two words are enough because just the header and offset are written. The returned 4 also
        // counts the two register values, which are left for the caller to append.
        uint32_t out[2];
        EXPECT_EQ(PacketBuilder(setup).BuildShaderRegHeader(0x2C46, 0x2C47, 0, out), 4u);
        EXPECT_EQ(out[0], c.header) << c.microcode;
        EXPECT_EQ(out[1], c.offset);
    }
    PacketBuilderSetup setup;
    setup.microcodeVersion = 40;
    uint32_t out[2];
    EXPECT_EQ(PacketBuilder(setup).BuildShaderRegHeader(0x2C87, 0x2C87, 1, out), 3u);
    EXPECT_EQ(out[0], 0xC0019B02u);
}

TEST(PacketBuilder, Predication) {
    uint32_t out[4];
    EXPECT_EQ(PacketBuilder::BuildPredication(0x0000012300000040ull, true, true, 1, true, out), 4u);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 4), (std::vector<uint32_t>{0xC0022000u, 0x80011100u, 0x40, 0x23}));
    // Operation 2 leaves only its own number at bit 16, although two of the flags are passed as
    // true.
    PacketBuilder::BuildPredication(0x40, false, true, 2, true, out);
    EXPECT_EQ(out[1], 0x00020000u);
}

TEST(PacketBuilder, MemoryWrites) {
    auto out = Space();
    // The header's length covers three data words that do not follow yet, so it describes 7 words
    // while the call returns 4.
    EXPECT_EQ(PacketBuilder::BuildMemoryWriteHeader(0x0000000200000100ull, 3, 1, 4, 1, 1, out.data()), 4u);
    EXPECT_EQ(Head(out, 4), (std::vector<uint32_t>{0xC0053701u, 0x40100400u, 0x100, 2}));
    const uint32_t data[2] = {7, 8};
    out = Space();
    EXPECT_EQ(PacketBuilder::BuildMemoryWrite(0x100, 2, 3, 0, data, 0, out.data()), 10u);
    EXPECT_EQ(Head(out, 10), (std::vector<uint32_t>{0xC0083700u, 0x00100500u, 0x100, 0, 7, 8, 7, 8, 7, 8}));
    EXPECT_EQ(out[10], kFill);
}

TEST(PacketBuilder, CacheActions) {
    const PacketBuilder builder;
    CacheActionInfo info = {};
    // The range is widened to 256-byte units: bytes 0x1F0 to 0x20F touch units 1 and 2, so the
    // packet carries base 1 and size 2.
    info.baseAddress = 0x1F0;
    info.size = 0x20;
    uint32_t out[7];
    EXPECT_EQ(builder.BuildCacheAction(info, out), 7u);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 7), (std::vector<uint32_t>{0xC0055800u, 0x80000000u, 2, 0, 1, 0, 10}));

    // An all-ones size must come out as 56 one bits of units and not wrap to a small number when
    // rounded up.
    info = {0x3F, 1, 0x4, 2, 0x0000123400000000ull, ~uint64_t{0}};
    builder.BuildCacheAction(info, out);
    EXPECT_EQ(out[1], 0x6E84000Cu);
    EXPECT_EQ(out[2], 0xFFFFFFFFu);
    EXPECT_EQ(out[3], 0x00FFFFFFu);
    EXPECT_EQ(out[4], 0x34000000u);
    EXPECT_EQ(out[5], 0x12u);

    // Graphics engines without flag bit 0 set bit 31; the table's bit 31 never
    // survives.
    info = {1, 0, 0, 8, 0, 0x100};
    builder.BuildCacheAction(info, out);
    EXPECT_EQ(out[1], 0x00408000u);

    PacketBuilderSetup older;
    older.hwLevel = 4;
    PacketBuilder(older).BuildCacheAction(info, out);
    EXPECT_EQ(out[1], 0u);
}

TEST(PacketBuilder, EventIndexTable) {
    const struct {
        uint32_t type, index;
    } cases[] = {{0, 0}, {1, 3}, {3, 3}, {4, 0}, {7, 4}, {16, 4}, {21, 1}, {30, 2}, {32, 3}, {56, 1}, {57, 1}, {63, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(EventIndex(c.type), c.index) << c.type;
    }
}

} // namespace
