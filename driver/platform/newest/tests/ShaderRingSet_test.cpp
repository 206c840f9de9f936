// Ring sets over rings a test makes: their prebuilt packets, growth on
// Validate and the descriptor table they keep.
#include "StreamFixture.h"

#include "core/Device.h"
#include "core/GpuMemory.h"
#include "gfxip/DescriptorRecords.h"
#include "newest/ShaderRingSet.h"

#include <cstring>

namespace {

using namespace NewestTest;
using PlatformTest::CmdStreamWalker;

// A ring without GPU memory behind it. Its address, wave count and value are fixed so that the
// expected packet dwords can be worked out by hand, and its public fields record what the set
// asked of it.
class TestRing final : public Ardo4::ShaderRing {
public:
    TestRing(uint32_t index, uint8_t* descriptors) : index_(index), descriptors_(descriptors) {}
    uint64_t Size() const override { return size_; }
    // Rounds up to 256 bytes, so a request for 5000 becomes 5120.
    uint64_t ComputeAllocationSize(uint64_t requested) const override { return (requested + 255) & ~uint64_t{255}; }
    // The flag is noted even when the call fails, but a failed call leaves the old size in place,
    // so the set still sees the ring it had.
    Platform::Result Allocate(uint64_t size, bool secondRing) override {
        allocatedAsSecond = secondRing;
        if (failAllocate) {
            return Platform::ErrorOutOfGpuMemory;
        }
        size_ = size;
        return Platform::Success;
    }
    bool HasMemory() const override { return size_ != 0; }
    // Rings lie 1 MiB apart and the low eight bits are zero, so nothing is lost when a register
    // takes the address shifted right by 8: ring 4 at 0x1234900000 gives 0x12349000.
    uint64_t GpuVirtAddr() const override { return 0x1234500000ull + index_ * 0x100000; }
    // The set must pass the same table copy that it gave the ring at creation. The ring fills only
    // its own 16 bytes with 0xA0 plus its index, so a table dump shows which rings wrote.
    void WriteDescriptors(uint8_t* copy) override {
        EXPECT_EQ(copy, descriptors_);
        ++descriptorWrites;
        std::memset(copy + index_ * 16, static_cast<int>(0xA0 + index_), 16);
    }
    Platform::Result UploadTable(const void* table) override {
        ++tableUploads;
        // Reads the last byte of a 4096-byte table, so callers must pass at least that much.
        lastTableByte = static_cast<const uint8_t*>(table)[4095];
        return Platform::Success;
    }
    uint32_t WaveCount() const override { return 0x123; }
    uint32_t PerLaneSize() const override { return 0x40; }
    uint32_t Value() const override { return 9; }

    // Starts nonzero, so HasMemory is true from the beginning and growth is measured against 1024.
    uint64_t size_ = 1024;
    bool failAllocate = false;
    bool allocatedAsSecond = false;
    int descriptorWrites = 0;
    int tableUploads = 0;
    uint8_t lastTableByte = 0;

private:
    uint32_t index_;
    uint8_t* descriptors_;
};

class RingSetTest : public StreamFixture {
protected:
    struct Rings {
        // Borrowed pointers: the set destroys the rings through Destroy, so these may be read only
        // while the set lives. An entry that stays null shows that the factory was not asked for
        // that ring or refused it.
        TestRing* made[6] = {};
        // No ring has this index, so nothing is missing unless a test says otherwise.
        uint32_t missing = 99; // index the factory cannot make
    };
    static Ardo4::ShaderRing* Create(void* context, uint32_t index, Platform::Device*, uint8_t* descriptors) {
        auto* rings = static_cast<Rings*>(context);
        if (index == rings->missing) {
            return nullptr;
        }
        rings->made[index] = new TestRing(index, descriptors);
        return rings->made[index];
    }
    static void Destroy(void*, Ardo4::ShaderRing* ring) { delete ring; }
    // The factory's context is the fixture's own rings member, so each set made from this must go
    // before the fixture does. The 64 is multiplied by a ring's size per lane for the scratch
    // registers, the two register numbers appear in the listing as 0x4c and 0x10c, counted from
    // 0x2C00, and the 0x2 ends up at bit 9 of a packet value.
    Ardo4::RingSetSetup Setup(uint32_t generation) {
        return {generation, 64, {0x2C4C, 0x2D0C}, 0x2, {&Create, &Destroy, &rings}, false, {}};
    }
    // The descriptor table as the GPU would read it.
    std::vector<uint8_t> Table(const Ardo4::ShaderRingSet& set, uint32_t descriptors) {
        Platform::GpuMemory* memory = nullptr;
        uint64_t offset = 0;
        FindTable(set, &memory, &offset);
        void* cpu = nullptr;
        // Not an ASSERT, because those can stand only in functions that return void.
        EXPECT_EQ(memory->Map(&cpu), Platform::Success);
        const auto* p = static_cast<const uint8_t*>(cpu) + offset;
        std::vector<uint8_t> bytes(p, p + descriptors * 16);
        memory->Unmap();
        return bytes;
    }
    // Spoils entry 0 in GPU memory behind the set's back. The set's own copy stays intact, so a
    // later upload wipes the mark, and a mark that is still there proves that no upload took
    // place.
    void Scribble(const Ardo4::ShaderRingSet& set) {
        Platform::GpuMemory* memory = nullptr;
        uint64_t offset = 0;
        FindTable(set, &memory, &offset);
        void* cpu = nullptr;
        ASSERT_EQ(memory->Map(&cpu), Platform::Success);
        std::memset(static_cast<uint8_t*>(cpu) + offset, 0x5A, 16);
        memory->Unmap();
    }
    // Hands its results back through pointers because ASSERT_NE needs a void function. A failure
    // there ends this helper alone, not the test that called it.
    static void FindTable(const Ardo4::ShaderRingSet& set, Platform::GpuMemory** memory, uint64_t* offset) {
        *memory = set.DescriptorTableMemory();
        *offset = set.DescriptorTableOffset();
        ASSERT_NE(*memory, nullptr);
    }
    Rings rings;
};

TEST_F(RingSetTest, UniversalBlockOfTheNewestGenerationTellsWhereEveryRingIs) {
    Ardo4::UniversalRingSet set(f.device, Setup(5));
    ASSERT_EQ(set.Init(), Platform::Success);
    ASSERT_EQ(set.BlockDwords(), 38u);
    CmdStreamWalker walker(nullptr);
    // Walks the packets before any dword is looked up by position, so that a malformed block is
    // reported as such.
    ASSERT_TRUE(walker.WalkHost(set.Block(), set.BlockDwords())) << walker.Error();
    EXPECT_EQ(walker.Listing(), "OP 0x46 2\nOP 0x46 2\nSET_UCONFIG 0x24e x1\nSET_UCONFIG 0x24f x1\nSET_UCONFIG 0x241 "
                                "x1\nSET_SH 0x4c x1\nSET_SH 0x10c x1\nSET_SH 0x4c x1\nSET_SH 0xc x1\nSET_SH 0x240 x1 "
                                "typed\nSET_CONTEXT 0x1ba x1\nSET_SH 0x218 x1 typed\nSET_UCONFIG 0x250 x2\n");
    // Two packets of two dwords come first, then each single register takes three: header,
    // register offset, value. The values therefore stand at 6, 9, 12 and so on up to 33, and the
    // last packet holds two, at 36 and 37. Adding or moving a packet shifts these positions.
    const uint32_t* b = set.Block();
    const auto table = static_cast<uint32_t>(set.DescriptorTableAddress());
    // A zero address would let dwords that were never filled in pass the loop below.
    ASSERT_NE(table, 0u);
    for (uint32_t at : {15u, 18u, 21u, 24u, 27u}) {
        EXPECT_EQ(b[at], table) << at;
    }
    EXPECT_EQ(b[6], 1024u / 4);
    // Ring 5 reports 9, so the field holds 8, and the setting's 2 shifted by 9 adds 1024.
    EXPECT_EQ(b[9], 8u | 2u << 9) << "ring 5's value - 1 and the setting's bits";
    EXPECT_EQ(b[12], 1024u / 256);
    // 64 times 0x40 is 4096, or 16 units of 256 bytes; shifted by 12 and joined with the wave
    // count this is 0x10123. Both scratch registers expect it because the test rings all report
    // the same numbers.
    const uint32_t scratch = 0x123 | ((64u * 0x40) >> 8) << 12;
    EXPECT_EQ(b[30], scratch);
    EXPECT_EQ(b[33], scratch);
    EXPECT_EQ(b[36], static_cast<uint32_t>(rings.made[4]->GpuVirtAddr() >> 8));

    // Written through a stream as one run of packets.
    Ardo4::CmdStream* s = NewStream();
    uint32_t space[64];
    // The return value points just past the last dword written, so the difference is the length of
    // the block.
    EXPECT_EQ(set.WriteCommands(s, space) - space, 38);
}

// The device's untyped views as a test writes them: address, stride and
// range of each, and the counts of each call.
std::vector<uint32_t> gViewCalls;
// Stands in for the device's own encoder with a layout that is easy to check: the address in the
// first 64 bits, then the stride above the range, so stride 16 and range 0x100 give 0x1000000100.
// Each call logs its count, which shows how the views were grouped.
void WriteTestViews(const Platform::Device*, uint32_t count, const void* in, void* out) {
    gViewCalls.push_back(count);
    const auto* views = static_cast<const GfxIp::BufferViewInfo*>(in);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t words[2] = {views[i].gpuAddr, views[i].stride << 32 | views[i].range};
        std::memcpy(static_cast<uint8_t*>(out) + 16 * i, words, 16);
    }
}

// With the layer's setting on, the universal set points descriptor 11 at the
// first of the device's buffers and descriptors 13-15 at the other three
// (one call, then three), strides 16, 16, 4 and 1, and uploads them; a
// buffer not given is the set's own, one element of its stride; without the
// setting, no view is made.
TEST_F(RingSetTest, ASettingAddsViewsOfTheDevicesBuffersAtElevenAndThirteenToFifteen) {
    const Platform::DescriptorBuilder before = f.device->createUntypedBufferViewSrds;
    f.device->createUntypedBufferViewSrds = &WriteTestViews;
    gViewCalls.clear();
    {
        // Made while the logging builder is in place, so an empty log really means that no view
        // was asked for.
        Ardo4::UniversalRingSet plain(f.device, Setup(5));
        ASSERT_EQ(plain.Init(), Platform::Success);
        EXPECT_TRUE(gViewCalls.empty());
    }
    Ardo4::RingSetSetup setup = Setup(5);
    setup.extraDescriptors = true;
    // Only three buffers are given; the fourth stays empty so that the set has to supply its own.
    setup.extraBuffers[0] = {0x10000, 0x100};
    setup.extraBuffers[1] = {0x20000, 0x200};
    setup.extraBuffers[2] = {0x30000, 0x40};
    Ardo4::UniversalRingSet set(f.device, setup);
    ASSERT_EQ(set.Init(), Platform::Success);
    f.device->createUntypedBufferViewSrds = before;
    EXPECT_EQ(gViewCalls, (std::vector<uint32_t>{1, 3}));
    // Sixteen entries are just enough to reach descriptor 15.
    const std::vector<uint8_t> table = Table(set, 16);
    const auto descriptor = [&](uint32_t d) {
        uint64_t words[2] = {};
        std::memcpy(words, table.data() + 16 * d, 16);
        return std::pair<uint64_t, uint64_t>(words[0], words[1]);
    };
    EXPECT_EQ(descriptor(11), std::make_pair(uint64_t{0x10000}, uint64_t{16} << 32 | 0x100));
    EXPECT_EQ(descriptor(12), std::make_pair(uint64_t{0}, uint64_t{0})) << "between the two runs: untouched";
    EXPECT_EQ(descriptor(13), std::make_pair(uint64_t{0x20000}, uint64_t{16} << 32 | 0x200));
    EXPECT_EQ(descriptor(14), std::make_pair(uint64_t{0x30000}, uint64_t{4} << 32 | 0x40));
    const Ardo4::RingSetBuffer own = set.ExtraBuffer(3);
    EXPECT_NE(own.gpuAddr, 0u);
    EXPECT_EQ(descriptor(15), std::make_pair(own.gpuAddr, uint64_t{1} << 32 | 1)) << "the set's own byte";
}

// Given no buffers, the set makes all four in one allocation, 16
// bytes apart, of one element each (16, 16, 4 and 1 bytes), and gives it
// back with the set.
TEST_F(RingSetTest, FurtherBuffersNotGivenAreTheSetsOwn) {
    const Platform::DescriptorBuilder before = f.device->createUntypedBufferViewSrds;
    f.device->createUntypedBufferViewSrds = &WriteTestViews;
    Ardo4::RingSetSetup setup = Setup(5);
    setup.extraDescriptors = true;
    {
        Ardo4::UniversalRingSet set(f.device, setup);
        ASSERT_EQ(set.Init(), Platform::Success);
        const uint64_t first = set.ExtraBuffer(0).gpuAddr;
        ASSERT_NE(first, 0u);
        const uint64_t sizes[4] = {16, 16, 4, 1};
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(set.ExtraBuffer(i).gpuAddr, first + 16 * i) << i;
            EXPECT_EQ(set.ExtraBuffer(i).size, sizes[i]) << i;
        }
        // Entry 13 describes buffer 1, since buffer 0 went to entry 11: it starts 16 bytes into
        // the allocation, with a stride and a size of 16.
        const std::vector<uint8_t> table = Table(set, 16);
        uint64_t words[2] = {};
        std::memcpy(words, table.data() + 16 * 13, 16);
        EXPECT_EQ(words[0], first + 16);
        EXPECT_EQ(words[1], uint64_t{16} << 32 | 16);
    }
    f.device->createUntypedBufferViewSrds = before;
}

TEST_F(RingSetTest, OlderGenerationValuesNeverWriteTheLastPacket) {
    Ardo4::UniversalRingSet set(f.device, Setup(4));
    ASSERT_EQ(set.Init(), Platform::Success);
    // Four dwords fewer than the newest generation's 38: the header, offset and two values of the
    // closing packet.
    EXPECT_EQ(set.BlockDwords(), 34u);
    CmdStreamWalker walker(nullptr);
    ASSERT_TRUE(walker.WalkHost(set.Block(), set.BlockDwords())) << walker.Error();
    EXPECT_EQ(walker.Listing().find("0x250"), std::string::npos);
}

TEST_F(RingSetTest, ValidateGrowsOnlyWhatIsTooSmallAndAlwaysUploadsSamplePositions) {
    // Has to be set before the set asks the factory for its rings.
    rings.missing = 3;
    Ardo4::UniversalRingSet set(f.device, Setup(5));
    ASSERT_EQ(set.Init(), Platform::Success);
    EXPECT_EQ(set.Ring(3), nullptr);
    std::vector<uint8_t> positions(4096, 0);
    positions[4095] = 0x77;

    // Nothing too small: the table is left alone.
    Scribble(set);
    // One wanted size for each ring. Ring 3 asks for 1 GiB but does not exist, and this must
    // neither fail nor count as growth.
    const uint64_t same[6] = {1024, 10, 1024, 1u << 30, 1024, 1024};
    ASSERT_EQ(set.Validate(same, positions.data()), Platform::Success);
    EXPECT_EQ(Table(set, 16)[0], 0x5A) << "no upload without growth";
    EXPECT_EQ(rings.made[1]->tableUploads, 1);
    EXPECT_EQ(rings.made[1]->lastTableByte, 0x77);

    // Ring 4 and the sample-position ring grow; the missing ring 3 is skipped.
    const uint64_t more[6] = {1024, 4096, 1024, 1u << 30, 5000, 1024};
    ASSERT_EQ(set.Validate(more, positions.data()), Platform::Success);
    EXPECT_EQ(rings.made[4]->Size(), 5120u);
    EXPECT_TRUE(rings.made[1]->allocatedAsSecond);
    EXPECT_EQ(rings.made[4]->descriptorWrites, 1);
    // Only rings that grew rewrite their entries; ring 0 had enough.
    EXPECT_EQ(rings.made[0]->descriptorWrites, 0);
    const std::vector<uint8_t> table = Table(set, 16);
    // Ring 0 never wrote its entry, so the set's copy still holds zeros there. Their return in
    // place of the 0x5A marks shows that the table was uploaded beyond the entries that changed.
    EXPECT_EQ(std::vector<uint8_t>(table.begin(), table.begin() + 16), std::vector<uint8_t>(16, 0)) << "re-uploaded";
    EXPECT_EQ(table[4 * 16], 0xA4);
    EXPECT_EQ(table[1 * 16], 0xA1);
    EXPECT_EQ(set.Block()[6], 5120u / 4) << "refreshed";
    EXPECT_EQ(rings.made[1]->tableUploads, 2);

    // A failed growth is reported and later rings are not tried.
    rings.made[4]->failAllocate = true;
    // Ring 4 fails at 9000, and ring 5 asks for as much but keeps its 1024, since the walk goes up
    // by index and stops at the first error.
    const uint64_t most[6] = {1024, 4096, 1024, 0, 9000, 9000};
    EXPECT_EQ(set.Validate(most, positions.data()), Platform::ErrorOutOfGpuMemory);
    EXPECT_EQ(rings.made[5]->Size(), 1024u);
}

TEST_F(RingSetTest, ComputeSetHasTwoRingsAndASixDwordBlock) {
    // The same setup as for the universal set, yet the factory is asked for the first rings only,
    // so the entry for ring 2 stays null.
    Ardo4::ComputeRingSet set(f.device, Setup(5));
    ASSERT_EQ(set.Init(), Platform::Success);
    EXPECT_EQ(set.RingCount(), 2u);
    EXPECT_EQ(rings.made[2], nullptr);
    ASSERT_EQ(set.BlockDwords(), 6u);
    const uint32_t* b = set.Block();
    // Two packets of three dwords. The offsets 576 and 536 are 0x240 and 0x218, the ones the
    // universal block lists as typed writes, and they carry the table address and the scratch
    // value.
    EXPECT_EQ(b[0], 0xC0017602u);
    EXPECT_EQ(b[1], 576u);
    EXPECT_EQ(b[2], static_cast<uint32_t>(set.DescriptorTableAddress()));
    EXPECT_EQ(b[3], 0xC0017602u);
    EXPECT_EQ(b[4], 536u);
    EXPECT_EQ(b[5], 0x123u | ((64u * 0x40) >> 8) << 12);
}

} // namespace
