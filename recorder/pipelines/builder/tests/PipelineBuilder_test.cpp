// The builder's device sets and desktop pipeline over the real layers: a
// preloaded desktop draws frames from the desktop texture once started, the
// driver's capture state can refuse the start, and a desktop that was not
// preloaded gets its device set at its start.
#include "builder/PipelineBuilder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

#include "../../../devices/tests/OpenCLTestDevice.h"
#include "core/ServiceLocator.h"
#include "core/base/DisplayLibrary.h"

namespace {

class PipelineBuilderTest : public testing::Test {
protected:
    void SetUp() override {
        unsetenv("DISPLAY");
        if (!Core::DisplayLibrary::IsBound()) {
            ASSERT_TRUE(Core::DisplayLibrary::Load());
        }
        opencltest::RegisterPlatform();
        setState_ = reinterpret_cast<void (*)(int)>(
            reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(u"vkqoxlxx.dll"), "OXLSim_SetWtvmState")));
        ASSERT_TRUE(setState_);
        setState_(1);
    }
    void TearDown() override {
        if (setState_) setState_(1);
        Core::ServiceLocator::Teardown();
    }
    static Core::DesktopInfo Desktop(int32_t gpu) {
        Core::DesktopInfo d;
        d.gpu = gpu;
        d.adapterIndex = 0;
        d.width = 320;
        d.height = 180;
        d.name = u"\\\\.\\DISPLAY1";
        return d;
    }
    static int32_t FramesWithin(Pipelines::PipelineBuilder& builder, int32_t frames, int ms) {
        auto render = builder.GetDrawPipeline()->GetRenderSource();
        for (int waited = 0; waited < ms && render->GetFrameCount() < frames; waited += 20) Sleep(20);
        return render->GetFrameCount();
    }
    void (*setState_)(int) = nullptr;
};

TEST_F(PipelineBuilderTest, PreloadedDesktopDrawsOnceStartedUntilStopped) {
    Pipelines::PipelineBuilder builder;
    EXPECT_EQ(builder.PreloadDesktops({Desktop(0x100)}), 0);
    EXPECT_TRUE(builder.HasDeviceSet(0x100));
    EXPECT_FALSE(builder.HasDeviceSet(0x200));
    ASSERT_EQ(builder.StartDesktopPipeline(Desktop(0x100)), 0);
    EXPECT_EQ(builder.GetDrawPipeline()->GetState(), PipelineState::Running);
    EXPECT_GE(FramesWithin(builder, 30, 10000), 30);
    EXPECT_EQ(builder.StopDesktopPipeline(), 0);
    EXPECT_EQ(builder.GetDrawPipeline()->GetState(), PipelineState::Empty);
}

TEST_F(PipelineBuilderTest, CaptureStatesThatRefuseTheDesktopPipeline) {
    Pipelines::PipelineBuilder builder;
    builder.PreloadDesktops({Desktop(0x100)});
    struct Case {
        int state;
        int32_t result;
    } cases[] = {{3, -1}, {4, -1}, {5, -1}, {7, -1}, {13, -1}, {6, 0}, {14, 0}, {2, 0}};
    for (const Case& c : cases) {
        setState_(c.state);
        int32_t state = 0;
        EXPECT_EQ(builder.StartDesktopPipeline(Desktop(0x100), &state), c.result) << c.state;
        EXPECT_EQ(state, c.result == -1 ? c.state : 0) << c.state;
        builder.StopDesktopPipeline();
    }
    // A desktop the library does not know: its error code.
    Core::DesktopInfo unknown = Desktop(0x100);
    unknown.adapterIndex = 1000;
    EXPECT_NE(builder.StartDesktopPipeline(unknown), 0);
    EXPECT_NE(builder.GetDrawPipeline()->GetState(), PipelineState::Running);
}

TEST_F(PipelineBuilderTest, ADesktopNotPreloadedGetsItsDeviceSetAtItsStart) {
    Pipelines::PipelineBuilder builder;
    ASSERT_FALSE(builder.HasDeviceSet(0x300));
    ASSERT_EQ(builder.StartDesktopPipeline(Desktop(0x300)), 0);
    EXPECT_TRUE(builder.HasDeviceSet(0x300));
    EXPECT_GE(FramesWithin(builder, 10, 10000), 10);
    builder.StopDesktopPipeline();
}

} // namespace
