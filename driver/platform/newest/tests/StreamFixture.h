#pragma once
// A finalised test device, a command allocator and helpers that walk what a
// stream recorded through the GPU addresses of its chunks.
#include "CmdStreamWalker.h"
#include "TestDoubles.h"

#include "core/GfxCmdStream.h"
#include "core/Pm4Packet.h"
#include "core/VirtualLinearAllocator.h"
#include "newest/CeTables.h"
#include "newest/CmdStream.h"

#include <gtest/gtest.h>

#include <memory>

namespace NewestTest {

inline constexpr uint32_t RegA = 0xA100;
inline constexpr uint32_t RegB = 0xA101;
inline constexpr uint32_t RegC = 0xA102;
inline constexpr uint32_t RegD = 0xA103;

// Constant-engine tables of 32 user-data entries and 8 indirect entries,
// with four-slot rings in a 1 MiB dump memory at 0x100000.
inline Ardo4::CeTableParams SmallCeTables() {
    Ardo4::CeTableParams params = {};
    params.userDataEntries = 32;
    params.indirectEntries = 8;
    params.indirectSlots = 4;
    params.spillSlots = 4;
    params.streamOutSlots = 4;
    params.dumpMemoryBase = 0x100000;
    params.dumpMemorySize = 1 << 20;
    return params;
}

class StreamFixture : public ::testing::Test {
protected:
    explicit StreamFixture(const TestDoubles::TestRegistry* registry = nullptr) : f(registry) {}
    void SetUp() override {
        ASSERT_NE(f.device, nullptr);
        allocator =
            f.CreateCmdAllocator(Platform::CmdAllocatorAutoReuse | Platform::CmdAllocatorThreadSafe, 4096, 65536);
        ASSERT_NE(allocator, nullptr);
        ASSERT_EQ(linear.Init(), Platform::Success);
    }
    void TearDown() override {
        streams.clear();
        f.DestroyCmdAllocator(allocator);
    }
    Ardo4::CmdStream* NewStream(uint32_t engineType = Platform::EngineTypeUniversal, bool nested = false) {
        streams.push_back(
            std::make_unique<Ardo4::CmdStream>(f.device, &setup, allocator, engineType, 0, nested, false));
        EXPECT_EQ(streams.back()->Init(), Platform::Success);
        return streams.back().get();
    }
    // A context register write through the stream's reserve and commit.
    static void SetContext(Ardo4::CmdStream* s, uint32_t reg, uint32_t value) {
        uint32_t* p = s->ReserveCommands();
        s->CommitCommands(s->WriteSetOneContextReg(reg, value, p));
    }
    static void Raw(Ardo4::CmdStream* s, uint32_t reg, uint32_t value) {
        uint32_t* p = s->ReserveCommands();
        p[0] = Platform::Type3Header(0x69, 2);
        p[1] = reg - Platform::ContextRegBase;
        p[2] = value;
        s->CommitCommands(p + 3);
    }
    // Every chunk of the streams, readable at its GPU address.
    PlatformTest::GpuMemoryMap Memory(std::initializer_list<const Platform::CmdStream*> list) const {
        PlatformTest::GpuMemoryMap map;
        for (const Platform::CmdStream* s : list) {
            for (uint32_t i = 0; i < s->ChunkCount(); ++i) {
                const Platform::CmdStreamChunk* c = s->Chunk(i);
                map.Add(c->GpuVirtAddr(), c->cpuAddr, c->ChunkSizeDwords());
            }
        }
        return map;
    }
    // Walks a stream as a queue submits it: its first chunk's first block.
    static bool WalkStream(PlatformTest::CmdStreamWalker* walker, const Platform::CmdStream* s) {
        const Platform::CmdStreamChunk* first = s->FirstChunk();
        return walker->Walk(first->GpuVirtAddr(), first->finalDwords);
    }

    TestDoubles::DeviceFixture f;
    Platform::CmdAllocator* allocator = nullptr;
    Platform::VirtualLinearAllocator linear{1 << 20};
    Ardo4::CmdStreamSetup setup{nullptr, 0, 1};
    std::vector<std::unique_ptr<Ardo4::CmdStream>> streams;
};

// The same with internal memory below 2^40, where a pipeline's program
// address reaches.
class LowAddressStreamFixture : public StreamFixture {
protected:
    void SetUp() override {
        TestDoubles::TestGpuMemory::lowAddresses = true;
        StreamFixture::SetUp();
    }
    void TearDown() override {
        StreamFixture::TearDown();
        TestDoubles::TestGpuMemory::lowAddresses = false;
    }
};

} // namespace NewestTest
