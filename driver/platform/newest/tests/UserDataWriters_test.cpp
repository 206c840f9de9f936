// Graphics user data: trimming what the command buffer holds already, the
// register writes per stage, spilled entries in constant-engine RAM and the
// rewrite of newly spilled entries at bind.
#include "StreamFixture.h"

#include "newest/UserDataWriters.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

using namespace Ardo4;

GraphicsUserDataLayout Layout() {
    GraphicsUserDataLayout l = {};
    l.spillThreshold = 0xFFFF;
    for (uint32_t i = 0; i < 4; ++i) {
        l.stage[UserDataVs].regs[i] = static_cast<uint16_t>(0x2C4C + i);
        l.stage[UserDataPs].regs[i] = static_cast<uint16_t>(0x2C0C + i);
    }
    l.stage[UserDataGs].regs[1] = 0x2CCE; // the GS stage maps only entry 1
    return l;
}

class UserDataWritersTest : public NewestTest::StreamFixture {
protected:
    std::vector<PlatformTest::WalkedPacket> Record(uint32_t stageMask, uint32_t first,
                                                   const std::vector<uint32_t>& values) {
        Ardo4::CmdStream* s = NewStream();
        EXPECT_EQ(s->Begin(0, nullptr), Platform::Success);
        uint32_t* p = s->ReserveCommands();
        s->CommitCommands(WriteUserDataRegisters(*s, Layout(), stageMask, first, static_cast<uint32_t>(values.size()),
                                                 values.data(), p));
        EXPECT_EQ(s->End(), Platform::Success);
        if (s->FirstChunk() == nullptr || s->FirstChunk()->finalDwords == 0) {
            return {};
        }
        auto memory = Memory({s});
        PlatformTest::CmdStreamWalker walker(memory.Reader());
        EXPECT_TRUE(WalkStream(&walker, s)) << walker.Error();
        std::vector<PlatformTest::WalkedPacket> packets;
        for (const auto& packet : walker.Packets()) {
            if (!packet.IsNop()) {
                packets.push_back(packet);
            }
        }
        return packets;
    }
};

TEST(UserDataStages, WriterOfEachPipelineKind) {
    EXPECT_EQ(UserDataStagesOf(false, false, false), StagesVertex);
    EXPECT_EQ(UserDataStagesOf(true, false, false), StagesGeometry);
    EXPECT_EQ(UserDataStagesOf(false, true, false), StagesTessellation);
    EXPECT_EQ(UserDataStagesOf(true, true, false), StagesFull);
    EXPECT_EQ(UserDataStagesOf(false, false, true), StagesGsVertex);
    EXPECT_EQ(UserDataStagesOf(false, true, true), StagesGsVertexTessellation);
}

TEST(UserDataShadowTrim, SameValuesTwiceWriteNothing) {
    UserDataShadow shadow = {};
    const uint32_t values[4] = {1, 2, 3, 4};
    uint32_t first = 2;
    uint32_t count = 4;
    const uint32_t* v = values;
    ASSERT_TRUE(TrimUnchangedUserData(shadow, &first, &count, &v)) << "never written";
    StoreUserData(&shadow, first, count, v);
    first = 2;
    count = 4;
    v = values;
    EXPECT_FALSE(TrimUnchangedUserData(shadow, &first, &count, &v));
    // Only the middle changed: the ends are trimmed.
    const uint32_t changed[4] = {1, 9, 8, 4};
    first = 2;
    count = 4;
    v = changed;
    ASSERT_TRUE(TrimUnchangedUserData(shadow, &first, &count, &v));
    EXPECT_EQ(first, 3u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(v, changed + 1);
    // An equal value that was never written still goes out.
    UserDataShadow zeros = {};
    const uint32_t zero = 0;
    first = 5;
    count = 1;
    v = &zero;
    EXPECT_TRUE(TrimUnchangedUserData(zeros, &first, &count, &v));
}

TEST_F(UserDataWritersTest, RegistersPerStage) {
    // Two entries, both mapped in VS and PS, only the second in GS.
    auto packets = Record(StagesGeometry, 0, {7, 8});
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[0].dwords, (std::vector<uint32_t>{0xC0017600, 0xCE, 8})) << "GS: entry 1 alone";
    EXPECT_EQ(packets[1].dwords, (std::vector<uint32_t>{0xC0027600, 0x4C, 7, 8}));
    EXPECT_EQ(packets[2].dwords, (std::vector<uint32_t>{0xC0027600, 0x0C, 7, 8}));
    // One entry that a stage does not map writes nothing there.
    packets = Record(StagesGsVertex, 2, {5});
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].dwords, (std::vector<uint32_t>{0xC0017600, 0x0E, 5}));
    // Entries past the sixteen with registers write none.
    EXPECT_TRUE(Record(StagesFull, 16, {1, 2}).empty());
    // A run that crosses entry 16 keeps the mapped part.
    packets = Record(StagesVertex, 3, std::vector<uint32_t>(20, 6));
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].dwords, (std::vector<uint32_t>{0xC0017600, 0x4F, 6}));
}

TEST(UserDataSpill, RangesAroundTheThresholdAndLimit) {
    const CeTableParams params = NewestTest::SmallCeTables();
    CeTables tables;
    ASSERT_EQ(tables.Init(params, nullptr), Platform::Success);
    tables.ResetState(false);
    GraphicsUserDataLayout layout = Layout();
    layout.spillThreshold = 10;
    layout.userDataLimit = 12;
    std::vector<uint32_t> space(64);
    std::vector<uint32_t> values(5);
    std::iota(values.begin(), values.end(), 100);
    // Wholly below the threshold: nothing.
    EXPECT_EQ(WriteGraphicsSpill(tables, layout, 3, 5, values.data(), space.data()), space.data());
    EXPECT_EQ(tables.ComputeSpill().address & CeRamTable::ContentsChanged, 0u);
    // [T - 2, T + 3) writes T and T + 1, clipped at the limit.
    uint32_t* end = WriteGraphicsSpill(tables, layout, 8, 5, values.data(), space.data());
    ASSERT_EQ(end - space.data(), 4);
    EXPECT_EQ(space[0], 0xC0028100u);
    EXPECT_EQ(space[1], 4u * 32 + 4 * 10);
    EXPECT_EQ(space[2], 102u);
    EXPECT_EQ(space[3], 103u);
    EXPECT_NE(tables.GraphicsSpill().address & CeRamTable::ContentsChanged, 0u);
    EXPECT_NE(tables.ComputeSpill().address & CeRamTable::ContentsChanged, 0u) << "the shared ring";
    // A layout that spills nothing writes nothing.
    layout.spillThreshold = 0xFFFF;
    EXPECT_EQ(WriteGraphicsSpill(tables, layout, 8, 5, values.data(), space.data()), space.data());
}

TEST(UserDataSpill, RewriteOfNewlySpilledEntries) {
    CeRamTable table = {32, 128, nullptr, 0};
    std::vector<uint32_t> values(32);
    std::iota(values.begin(), values.end(), 0);
    std::vector<uint32_t> space(128);
    auto ranges = [&](uint32_t* end) {
        std::vector<std::pair<uint32_t, uint32_t>> out; // first entry, count
        for (uint32_t* p = space.data(); p < end;) {
            const uint32_t count = (p[0] >> 16) & 0x3FFF; // body minus one: the values
            out.emplace_back((p[1] - 128) / 4, count);
            p += 2 + count;
        }
        return out;
    };
    // Threshold 8 and limit 20 after threshold 12 and limit 16.
    uint32_t* end = RewriteSpill(&table, values.data(), 12, 16, 8, 20, space.data());
    EXPECT_EQ(ranges(end), (std::vector<std::pair<uint32_t, uint32_t>>{{8, 4}, {16, 4}}));
    EXPECT_EQ(space[2], 8u);
    // After a layout that spilled nothing: [T, L).
    end = RewriteSpill(&table, values.data(), 0xFFFF, 0, 6, 9, space.data());
    EXPECT_EQ(ranges(end), (std::vector<std::pair<uint32_t, uint32_t>>{{6, 3}}));
    // A lower threshold, same limit: [Tn, To).
    end = RewriteSpill(&table, values.data(), 12, 16, 10, 16, space.data());
    EXPECT_EQ(ranges(end), (std::vector<std::pair<uint32_t, uint32_t>>{{10, 2}}));
    // Nothing new spills, or the new layout spills nothing: no writes.
    EXPECT_EQ(RewriteSpill(&table, values.data(), 8, 20, 12, 16, space.data()), space.data());
    EXPECT_EQ(RewriteSpill(&table, values.data(), 8, 20, 0xFFFF, 0, space.data()), space.data());
}

} // namespace
