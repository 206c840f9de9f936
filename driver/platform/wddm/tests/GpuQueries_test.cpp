// Query pools the newest device makes through its factory, whose samples
// are recorded into a universal command buffer and carried out by the
// simulated GPU: the ready marker of a pipeline-statistics slot lands.
#include "GpuWorkFixture.h"
#include "gfxip/GfxIpDevice.h"
#include "newest/QueryPools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using namespace wddmtest;

using QueryPoolDeviceTest = GpuWorkTest;

TEST_F(QueryPoolDeviceTest, APipelineStatisticsEndLandsItsReadyMarker) {
    auto* gfx = static_cast<GfxIp::Device*>(device->GetGfxDevice());
    ASSERT_NE(gfx, nullptr);
    const GfxIp::QueryPoolCreateInfo info{1, 4, 0x7FF};
    ::Platform::Result r = ::Platform::ErrorUnknown;
    const size_t size = gfx->GetQueryPoolSize(info, &r);
    ASSERT_EQ(r, ::Platform::Success);
    ASSERT_GT(size, 0u);
    void* placement = std::aligned_alloc(64, (size + 63) / 64 * 64);
    void* object = nullptr;
    ASSERT_EQ(gfx->CreateQueryPool(info, placement, &object), ::Platform::Success);
    auto* pool = static_cast<Ardo4::QueryPoolBase*>(static_cast<::Platform::QueryPool*>(object));
    EXPECT_EQ(pool->QueryType(), 1u);
    EXPECT_EQ(pool->RequiredSize(), 4u * 180);
    ASSERT_EQ(pool->BindGpuMemory(dst, 0), ::Platform::Success);

    ::Platform::IQueue* queue = MakeQueue(::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal);
    ASSERT_NE(queue, nullptr);
    ::Platform::CmdBuffer* cb = MakeCmdBuffer(::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal);
    ASSERT_NE(cb, nullptr);
    ASSERT_EQ(cb->Begin(::Platform::CmdBufferBuildInfo{}), ::Platform::Success);
    pool->Begin(nullptr, cb->GetCmdStream(0), 0, 2, 0);
    pool->End(nullptr, cb->GetCmdStream(0), 0, 2);
    ASSERT_EQ(cb->End(), ::Platform::Success);
    Run(queue, {cb});

    const uint64_t markers = pool->MarkerOffset();
    uint32_t marker[4] = {};
    std::memcpy(marker, dstCpu + markers, sizeof marker);
    EXPECT_EQ(marker[2], Ardo4::QueryPoolBase::ReadyMarker);
    EXPECT_EQ(marker[1], 0xEEEEEEEEu) << "only slot 2's marker";
    EXPECT_EQ(marker[3], 0xEEEEEEEEu);
    pool->Destroy();
    std::free(placement);
}

} // namespace
