#include "TestDoubles.h"
#include "core/CmdBuffer.h"
#include "core/GfxDevice.h"
#include "core/GpuMemory.h"

#include <gtest/gtest.h>

namespace {

using namespace Platform;
using namespace TestDoubles;

TEST(PrePresentCmdBuffer, BuiltOncePerQueueTypeWhenTheLayerNamesARegister) {
    DeviceFixture f;
    ASSERT_NE(f.device, nullptr);
    GfxDevice* gfx = f.device->GetGfxDevice();
    ASSERT_NE(gfx, nullptr);
    CmdBuffer* cb = reinterpret_cast<CmdBuffer*>(&f);
    const uint64_t live = f.allocator.Outstanding();
    EXPECT_EQ(gfx->GetPrePresentCmdBuffer(f.device, QueueTypeUniversal, 0, &cb), Success);
    EXPECT_EQ(cb, nullptr) << "no register: the feature is off";
    EXPECT_EQ(f.allocator.Outstanding(), live);

    gfx->SetPrePresentRegister(0x2A5C);
    ASSERT_EQ(gfx->GetPrePresentCmdBuffer(f.device, QueueTypeUniversal, 0, &cb), Success);
    ASSERT_NE(cb, nullptr);
    auto* universal = static_cast<TestCmdBuffer*>(cb);
    EXPECT_EQ(universal->State(), CmdBufferExecutable);
    EXPECT_EQ(universal->loads, 1u);
    EXPECT_EQ(universal->loadedRegister, 0x2A5Cu);
    EXPECT_NE(universal->loadedFrom, 0u);

    CmdBuffer* again = nullptr;
    ASSERT_EQ(gfx->GetPrePresentCmdBuffer(f.device, QueueTypeUniversal, 0, &again), Success);
    EXPECT_EQ(again, cb);
    EXPECT_EQ(universal->loads, 1u) << "nothing recorded a second time";

    CmdBuffer* compute = nullptr;
    ASSERT_EQ(gfx->GetPrePresentCmdBuffer(f.device, QueueTypeCompute, 1, &compute), Success);
    ASSERT_NE(compute, nullptr);
    EXPECT_NE(compute, cb);
    EXPECT_EQ(static_cast<TestCmdBuffer*>(compute)->loadedFrom, universal->loadedFrom) << "one word for both";

    CmdBuffer* dma = cb;
    EXPECT_EQ(gfx->GetPrePresentCmdBuffer(f.device, QueueTypeDma, 3, &dma), ErrorInvalidQueueType);
    EXPECT_EQ(dma, nullptr);
    // The device's clean-up destroys both and frees the word; the fixture's
    // allocator would report what stayed.
}

} // namespace
