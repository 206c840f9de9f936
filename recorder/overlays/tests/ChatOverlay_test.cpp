// The chat overlay: shown in the frames only while a started panel is
// attached and the frame's state shows the chat, sent to its peer instead
// while desktop-texture rendering is off; every redraw uploads the panel's
// picture.
#include "overlays/ChatOverlay.h"

#include <gtest/gtest.h>

#include "ChatTestSupport.h"
#include "GdiplusScope.h"
#include "OpenCLTestDevice.h"
#include "capture/KZRDSurface.h"
#include "overlays/DVRChatPanel.h"
#include "overlays/UICompositor.h"

namespace {

class ChatOverlayTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(gdiplus_.status, Gdiplus::Ok); }
    void TearDown() override { Core::ServiceLocator::Teardown(); }
    overlaytest::GdiplusScope gdiplus_;
};

TEST_F(ChatOverlayTest, ThePanelShowsOnlyWhileStartedAttachedAndAskedFor) {
    DeviceOpenCL* device = opencltest::SharedDevice();
    ASSERT_TRUE(device);
    overlaytest::ChatSettings(true, true);
    auto compositor = std::make_shared<Pipelines::UICompositor>(nullptr);
    Pipelines::ChatOverlay chat(compositor);
    OverlayParameters parameters;
    parameters.deviceOpenCL = device;
    parameters.desktop.width = 1920;
    parameters.desktop.height = 1080;
    chat.Configure(parameters);
    Core::DVRChatPanel panel;

    std::vector<uint8_t> pixels(320 * 180 * 4, 0);
    auto submit = [&](bool chatShown, bool renderingOff) {
        OverlayStateFlags flags;
        flags.chatShown = chatShown;
        flags.kzrdRenderingOff = renderingOff;
        auto* surface = new KZRDSurface(opencltest::MakeImage(device, CL_BGRA, 320, 180, pixels.data()), 320, 180, 0,
                                        320, 180, 0, 1, flags, false);
        surface->Acquire();
        chat.SubmitInput(nqs::NQSDataPtr::Attach(surface));
        nqs::NQSDataPtr out;
        chat.QueryOutput(&out);
    };
    submit(true, false);
    EXPECT_TRUE(chat.IsComposedHidden()) << "no panel";
    chat.SetChatPanel(&panel);
    submit(true, false);
    EXPECT_TRUE(chat.IsComposedHidden()) << "the panel is not started";
    panel.StartChatClient(1, 0x8301);
    const uint64_t before = chat.RedrawCount();
    chat.Redraw();
    EXPECT_EQ(chat.RedrawCount(), before + 1) << "the panel's picture is uploaded";
    struct Case {
        const char* name;
        bool chatShown, renderingOff;
        bool hidden, peer;
    } cases[] = {
        {"chat shown", true, false, false, false},
        {"rendering off: the peer shows it", true, true, true, true},
        {"chat not shown", false, false, true, false},
    };
    for (const Case& c : cases) {
        submit(c.chatShown, c.renderingOff);
        EXPECT_EQ(chat.IsComposedHidden(), c.hidden) << c.name;
        EXPECT_EQ(chat.IsPeerMode(), c.peer) << c.name;
    }
    panel.StopChat();
    submit(true, false);
    EXPECT_TRUE(chat.IsComposedHidden()) << "stopped";
    chat.SetChatPanel(nullptr);
    chat.StopInput(0);
    clFinish(device->GetQueue());
    clFinish(device->GetQueue2());
}

} // namespace
