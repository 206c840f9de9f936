// The toolbar and its pointer in a game: the toolbar's picture blended into
// the frames that say it is shown, at 80 % opacity, and the pointer at the
// virtual cursor while the toolbar or the settings interface takes the mouse.
#include "overlays/ToolbarOverlay.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <vector>

#include "OpenCLTestDevice.h"
#include "GdiplusScope.h"
#include "capture/KZRDSurface.h"
#include "core/EventManager.h"
#include "core/MousePosManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "overlays/DVRToolBar.h"
#include "overlays/ToolbarCursorOverlay.h"

namespace {

// Sends white frames through the toolbar and pointer overlays and reads the pixels back, so that
// every changed pixel comes from a blend. Both overlays are AlphaBlendElements and go through the
// same Run helper: the frame's flags decide whether they show, and a frame without a surface hides
// them. They fade in, so pixel checks need one frame to start the fade, a wait, and a second frame
// to look at. The toolbar's picture comes from a DVRToolBar, the pointer's place from the shared
// MousePosManager.
constexpr int kW = 640, kH = 360;

class ToolbarInGame : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(gdiplus_.status, Gdiplus::Ok);
        device_ = opencltest::SharedDevice();
        ASSERT_TRUE(device_);
        parameters_.deviceOpenCL = device_;
        parameters_.desktop.width = kW;
        parameters_.desktop.height = kH;
        // The desktop's origin is deliberately not 0, 0, so that a mix-up of screen and frame
        // coordinates shows in the results.
        parameters_.desktop.x = 100;
        parameters_.desktop.y = 50;
    }
    void TearDown() override {
        // The implementation compiles kernels for new work sizes on its own
        // threads: nothing may still be queued when the process ends.
        clFinish(device_->GetQueue());
        clFinish(device_->GetQueue2());
        Core::ServiceLocator::Teardown();
    }
    // One white frame with the given flags through the element; the frame
    // read back (empty for a frame without a surface).
    std::vector<uint8_t> Run(Pipelines::AlphaBlendElement& element, const OverlayStateFlags& flags,
                             bool withSurface = true) {
        std::vector<uint8_t> white(size_t(kW) * kH * 4, 255);
        if (!withSurface) {
            // An empty item carries no flags, so whatever the caller passed in flags has no effect
            // on this path.
            element.SubmitInput(nqs::NQSDataPtr());
            nqs::NQSDataPtr out;
            element.QueryOutput(&out);
            return {};
        }
        cl_mem image = opencltest::MakeImage(device_, CL_BGRA, kW, kH, white.data());
        auto* surface = new KZRDSurface(image, kW, kH, 0, kW, kH, 0, 10, flags, false);
        surface->Acquire();
        // The item stays in scope until the image has been read, which keeps the surface and its
        // image in use until then.
        nqs::NQSDataPtr item = nqs::NQSDataPtr::Attach(surface);
        EXPECT_EQ(element.SubmitInput(item), MediaResult::Ok);
        nqs::NQSDataPtr out;
        element.QueryOutput(&out);
        // Blending is queued work; without this wait the read could return the frame as it was
        // before the blend.
        clFinish(device_->GetQueue2());
        return opencltest::ReadImage(device_, image, kW, kH, 4);
    }
    static const uint8_t* At(const std::vector<uint8_t>& frame, int x, int y) {
        // Rows are packed without padding, 4 bytes a pixel in BGRA order, so index 0 is blue and 2
        // is red. Pixel (220, 34) starts at byte (34 * 640 + 220) * 4 = 87920. The pointer is
        // valid only as long as the frame's vector.
        return &frame[(size_t(y) * kW + x) * 4];
    }
    static std::vector<Core::ToolbarButtonDesc> TwoButtons() {
        return {{3, 116, 102, -1, 1, 1}, {4, 107, 104, -1, 1, 1}};
    }

    overlaytest::GdiplusScope gdiplus_;
    DeviceOpenCL* device_ = nullptr;
    OverlayParameters parameters_;
};

TEST_F(ToolbarInGame, TheToolbarShowsOnFramesThatSaySoAtEightyPercent) {
    Pipelines::ToolbarOverlay overlay;
    overlay.Configure(parameters_);
    Core::EventManager* events = Core::ServiceLocator::GetEventManager();
    EXPECT_TRUE(events->HasSubscribers(Core::DVR_EVENT_TOOLBAR_IMAGE_CHANGED));
    const Core::EventArgs changed{Core::DVR_EVENT_TOOLBAR_IMAGE_CHANGED, 0, 0};
    // The event arrives before a toolbar is set and must be harmless then.
    overlay.OnEvent(&changed);
    EXPECT_FALSE(overlay.GetReadyImage().image) << "no toolbar: nothing uploaded";

    // 2 buttons of 102 at the least scale: x 218, y 32, 204 x 102.
    Core::DVRToolBar toolbar(parameters_.desktop, Core::DVRToolBar::kInGame, 0, TwoButtons(), 0x8310);
    // Setting the toolbar takes its picture at once, with no event needed, and clears its dirty
    // mark.
    overlay.SetToolbar(&toolbar);
    ASSERT_TRUE(overlay.GetReadyImage().image);
    EXPECT_FALSE(toolbar.IsDirty()) << "the picture was taken";
    clFinish(device_->GetQueue());

    OverlayStateFlags shown;
    shown.toolbarShown = true;
    Run(overlay, shown);
    EXPECT_FALSE(overlay.IsHidden());
    // The first frame only starts the fade; the extra 20 ms make sure that the next one is blended
    // at full strength.
    Sleep(Pipelines::AlphaBlendElement::kFadeInMs + 20);
    std::vector<uint8_t> frame = Run(overlay, shown);
    // A cell's background, black at 180 of 255, blended at 0.8 over white.
    const int expected = int(std::lround(255 * (1 - 0.8 * 180 / 255.0)));
    // The value is 255 - 0.8 * 180 = 111 in each colour channel, with 1 allowed for rounding. The
    // point lies 2 pixels inside the toolbar's corner.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(At(frame, 218 + 2, 32 + 2)[c], expected, 1) << c;
    // This and the next two checks look at the first pixel outside each edge: column 217, column
    // 422 and row 134. A picture one pixel too large or out of place would darken one of them.
    EXPECT_EQ(At(frame, 217, 34)[0], 255) << "left of the toolbar";
    EXPECT_EQ(At(frame, 218 + 204, 34)[0], 255) << "right of the toolbar";
    EXPECT_EQ(At(frame, 220, 32 + 102)[0], 255) << "below the toolbar";

    frame = Run(overlay, OverlayStateFlags{});
    EXPECT_TRUE(overlay.IsHidden());
    EXPECT_EQ(At(frame, 220, 34)[0], 255) << "the toolbar is closed on this frame";
    // Shown again first, so that the hidden state checked below comes from the empty frame and not
    // from the closed one before it.
    Run(overlay, shown);
    Run(overlay, shown, false);
    EXPECT_TRUE(overlay.IsHidden()) << "a frame without a surface hides it";

    overlay.StopInput(0);
    EXPECT_FALSE(events->HasSubscribers(Core::DVR_EVENT_TOOLBAR_IMAGE_CHANGED))
        << "after the stop the toolbar's requests no longer reach it";
}

TEST_F(ToolbarInGame, ThePointerFollowsTheVirtualCursorWhileTheMouseIsTaken) {
    Pipelines::ToolbarCursorOverlay pointer;
    pointer.Configure(parameters_);
    ASSERT_TRUE(pointer.HasPicture()) << "the pointer picture";
    Pipelines::ToolbarOverlay toolbar;
    toolbar.Configure(parameters_);
    MousePosManager* mouse = Core::ServiceLocator::GetMousePosManager();

    struct Case {
        const char* name;
        bool toolbarShown, uiShown, surface;
        int32_t cursorX, cursorY;
        bool pointerShown, toolbarVisible;
        LONG x, y;
    } cases[] = {
        {"toolbar open", true, false, true, 400, 200, true, true, 300, 150},
        {"settings interface only", false, true, true, 400, 200, true, false, 300, 150},
        {"the desktop's top-left corner", false, true, true, 100, 50, true, false, 0, 0},
        {"neither", false, false, true, 400, 200, false, false, 0, 0},
        {"no surface", true, true, false, 400, 200, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        // The position is set before the frame runs because the pointer takes its place as a frame
        // passes. Cursor 400, 200 less the desktop's origin 100, 50 gives 300, 150 in the frame.
        mouse->SetPosition(c.cursorX, c.cursorY);
        OverlayStateFlags flags;
        flags.toolbarShown = c.toolbarShown;
        flags.inGameUiShown = c.uiShown;
        Run(pointer, flags, c.surface);
        Run(toolbar, flags, c.surface);
        EXPECT_EQ(!pointer.IsHidden(), c.pointerShown) << c.name;
        // No toolbar picture was ever set here; the visible state follows the frame's flag alone.
        EXPECT_EQ(!toolbar.IsHidden(), c.toolbarVisible) << c.name;
        // A hidden pointer's place is not checked, so the zeros in those rows are fillers.
        if (c.pointerShown) {
            EXPECT_EQ(pointer.Position().x, c.x) << c.name;
            EXPECT_EQ(pointer.Position().y, c.y) << c.name;
        }
    }
    // Drawn once faded in: the picture's opaque pixels land at the cursor.
    mouse->SetPosition(400, 200);
    OverlayStateFlags flags;
    flags.toolbarShown = true;
    Run(pointer, flags);
    Sleep(Pipelines::AlphaBlendElement::kFadeInMs + 20);
    const std::vector<uint8_t> frame = Run(pointer, flags);
    // Splits the changed pixels at the 32 x 32 square whose top-left corner is the cursor. Any
    // pixel outside it would mean a wrong place or size.
    int changed = 0, outside = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Pixels that are still pure white count as untouched, so white parts of the pointer
            // picture are not counted either.
            if (At(frame, x, y)[0] == 255 && At(frame, x, y)[1] == 255 && At(frame, x, y)[2] == 255) continue;
            (x >= 300 && x < 332 && y >= 150 && y < 182 ? changed : outside)++;
        }
    EXPECT_GT(changed, 30);
    EXPECT_EQ(outside, 0);
    pointer.StopInput(0);
    toolbar.StopInput(0);
}

} // namespace
