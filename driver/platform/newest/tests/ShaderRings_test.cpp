// The ring kinds an engine makes: their sizes from the device's requests,
// the descriptors the shaders read and the registers that point the engine
// at them.
#include "StreamFixture.h"

#include "core/GpuMemory.h"
#include "newest/Engines.h"
#include "newest/ShaderRings.h"

#include <array>
#include <cstring>

namespace {

using namespace NewestTest;

class ShaderRingsTest : public StreamFixture {
protected:
    // The 16-byte descriptor of ring-table entry i as the GPU reads it.
    static std::array<uint32_t, 4> Descriptor(const Ardo4::ShaderRingSet& set, uint32_t i) {
        void* cpu = nullptr;
        EXPECT_EQ(set.DescriptorTableMemory()->Map(&cpu), Platform::Success);
        std::array<uint32_t, 4> words = {};
        // The words are copied out while the memory is mapped, as the pointer must not be used
        // after Unmap.
        std::memcpy(words.data(), static_cast<const uint8_t*>(cpu) + set.DescriptorTableOffset() + i * 16, 16);
        set.DescriptorTableMemory()->Unmap();
        return words;
    }
    // The address has 48 bits: the first word and the low half of the second. The upper half of
    // the second word holds the stride and must be masked off.
    static uint64_t Address(const std::array<uint32_t, 4>& d) { return d[0] | uint64_t{d[1] & 0xFFFFu} << 32; }
};

TEST_F(ShaderRingsTest, SizesFollowTheirRequests) {
    // Scratch requests count dwords for each lane, so with 64 and 100 a request of 1 takes 4 x 64
    // x 100 = 25600 bytes, and 3 takes three times that.
    const Ardo4::ShaderRingParams params = {64, 100};
    const struct {
        uint32_t index;
        uint64_t request;
        uint64_t bytes;
    } cases[] = {
        {Ardo4::RingScratchCompute, 0, 0},
        {Ardo4::RingScratchCompute, 1, 4 * 64 * 100},
        {Ardo4::RingScratchGraphics, 3, 3 * 4 * 64 * 100},
        {Ardo4::RingSamplePositions, 1, 4096},
        {Ardo4::RingKind3, 5, 5 * 4 * 64 * 16},
        {Ardo4::RingKind4, 1, Ardo4::TessFactorRing::Bytes},
        {Ardo4::RingKind5, 508, 508 * 8192},
        {Ardo4::RingKind5, 512, 512 * 8192},
        {Ardo4::RingKind5, 513, 512 * 8192}, // the register counts no more
    };
    const Ardo4::ShaderRingFactory factory = Ardo4::RingFactoryFor(&params);
    uint8_t descriptors[16 * 16] = {};
    EXPECT_EQ(factory.create(factory.context, 6, f.device, descriptors), nullptr) << "no seventh kind";
    for (const auto& c : cases) {
        Ardo4::ShaderRing* ring = factory.create(factory.context, c.index, f.device, descriptors);
        ASSERT_NE(ring, nullptr);
        EXPECT_EQ(ring->ComputeAllocationSize(c.request), c.bytes) << c.index << " " << c.request;
        // A ring goes back through the factory that made it, not through a plain delete.
        factory.destroy(factory.context, ring);
    }
}

// A device asks for scratch, a GS ring and tessellation: the engine's rings
// grow once, the table describes them and the image points at them.
TEST_F(ShaderRingsTest, EngineRingsGrowWithTheRequestsAndTheImageFollows) {
    Ardo4::UniversalEngine engine(f.device, Platform::EngineTypeUniversal, 0);
    ASSERT_EQ(engine.Init(), Platform::Success);
    Ardo4::ShaderRingSet& set = engine.RingSet();
    for (uint32_t i = 0; i < 6; ++i) {
        ASSERT_NE(set.Ring(i), nullptr) << i;
        EXPECT_FALSE(set.Ring(i)->HasMemory()) << "nothing asked yet";
    }
    // Indexed by ring: ring 1 asks for nothing and must stay without memory, while ring 2, the
    // graphics scratch, asks for four dwords a lane.
    const uint64_t sizes[6] = {2, 0, 4, 8, 1, 508};
    ASSERT_TRUE(engine.Request().Offer(sizes));
    // The caller's note of which request it has already applied. The same variable goes into each
    // update, which lets the last one find nothing new.
    uint32_t seen = 0;
    bool changed = false;
    ASSERT_EQ(engine.UpdateRingTable(&seen, &changed), Platform::Success);
    EXPECT_TRUE(changed);
    const Ardo4::ShaderRing* gs = set.Ring(3);
    const Ardo4::ShaderRing* factors = set.Ring(4);
    const Ardo4::ShaderRing* offchip = set.Ring(5);
    ASSERT_TRUE(gs->HasMemory() && factors->HasMemory() && offchip->HasMemory());
    EXPECT_FALSE(set.Ring(1)->HasMemory()) << "no sample positions asked";

    const uint32_t* image = engine.RingImage();
    EXPECT_EQ(image[6], static_cast<uint32_t>(Ardo4::TessFactorRing::Bytes / 4));
    // The field stores the count less one, so 508 reads as 507. Nine bits reach 511, which is why
    // SizesFollowTheirRequests stops at 512 buffers.
    EXPECT_EQ(image[9] & 0x1FFu, 507u);
    EXPECT_EQ(image[12], static_cast<uint32_t>(gs->Size() / 256));
    const Ardo4::ShaderRing* scratch = set.Ring(Ardo4::RingScratchGraphics);
    EXPECT_EQ(scratch->PerLaneSize(), 16u) << "four dwords a lane";
    EXPECT_EQ(image[30] & 0xFFFu, scratch->WaveCount());
    // 64 lanes of 16 bytes make 1024, or 4 units of 256 bytes, above the twelve bits of the wave
    // count.
    EXPECT_EQ((image[30] >> 12) & 0x1FFFu, (64u * 16) >> 8);
    EXPECT_EQ(image[36], static_cast<uint32_t>(factors->GpuVirtAddr() >> 8));

    // Ring 1 is left out because it has no memory to describe.
    for (uint32_t i : {0u, 2u, 3u, 4u, 5u}) {
        const auto d = Descriptor(set, i);
        EXPECT_EQ(Address(d), set.Ring(i)->GpuVirtAddr()) << i;
        EXPECT_EQ(d[3], Ardo4::GpuRing::RawBufferWord3) << i;
    }
    // With 508 buffers of 8192 bytes this comes to 260096 records. Ring 3 below is counted in
    // bytes instead.
    EXPECT_EQ(Descriptor(set, 5)[2], offchip->Size() / 16) << "off-chip buffers counted in 16-byte records";
    EXPECT_EQ(Descriptor(set, 5)[1] >> 16, 16u);
    EXPECT_EQ(Descriptor(set, 3)[2], gs->Size());

    // A smaller request keeps the rings; a larger one replaces the scratch.
    const uint64_t smaller[6] = {1, 0, 3, 0, 0, 0};
    EXPECT_FALSE(engine.Request().Offer(smaller)) << "sizes only grow";
    // Zeros ask for nothing, so only ring 2 exceeds what was offered before, 5 against 4.
    const uint64_t larger[6] = {0, 0, 5, 0, 0, 0};
    ASSERT_TRUE(engine.Request().Offer(larger));
    ASSERT_EQ(engine.UpdateRingTable(&seen, &changed), Platform::Success);
    EXPECT_TRUE(changed);
    // Five dwords of four bytes. The ring object is the same as before, so the pointer taken
    // earlier shows the new size and address.
    EXPECT_EQ(scratch->PerLaneSize(), 20u);
    EXPECT_EQ(Address(Descriptor(set, 2)), scratch->GpuVirtAddr());
    EXPECT_EQ(set.Ring(3)->GpuVirtAddr(), gs->GpuVirtAddr()) << "the GS ring stays";
    // Nothing was offered since the last update, so the call has to set the flag back to false
    // itself.
    ASSERT_EQ(engine.UpdateRingTable(&seen, &changed), Platform::Success);
    EXPECT_FALSE(changed);
}

} // namespace
