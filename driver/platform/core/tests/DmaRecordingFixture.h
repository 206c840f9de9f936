#pragma once
// A DMA command buffer of one hardware layer, begun on a test device, with the
// GPU memories a test asks for; everything is destroyed after the test.
//
//   class MyDmaTest : public TestDoubles::DmaRecordingFixture<DmaCmdBufferLevel4> {};
//   TEST_F(MyDmaTest, X) { Platform::GpuMemory* dst = Memory(0x1000); cb->CmdFillMemory(...); }
#include "TestDoubles.h"

#include "core/CmdAllocator.h"
#include "core/GpuMemory.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace TestDoubles {

template <typename DmaCmdBuffer> class DmaRecordingFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(f.device, nullptr);
        allocator = f.CreateCmdAllocator(Platform::CmdAllocatorAutoReuse, 64 * 1024, 1 << 20);
        ASSERT_NE(allocator, nullptr);
        cb = std::make_unique<DmaCmdBuffer>(
            f.device, Platform::CmdBufferCreateInfo{allocator, Platform::QueueTypeDma, Platform::EngineTypeDma, 0});
        ASSERT_EQ(cb->Init({}), Platform::Success);
        ASSERT_EQ(cb->Begin(Platform::CmdBufferBuildInfo{}), Platform::Success);
    }
    void TearDown() override {
        cb.reset();
        for (Platform::GpuMemory* m : memories) {
            m->Destroy();
        }
        f.DestroyCmdAllocator(allocator);
    }
    Platform::GpuMemory* Memory(uint64_t size) { return MakeTestMemory(f.device, size, &places, &memories); }

    DeviceFixture f;
    Platform::CmdAllocator* allocator = nullptr;
    std::unique_ptr<DmaCmdBuffer> cb;
    std::vector<std::vector<char>> places;
    std::vector<Platform::GpuMemory*> memories;
};

} // namespace TestDoubles
