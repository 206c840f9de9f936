// Placement of the camera picture and the chat panel: corners, scale,
// aspect fitting and the chat panel stacked against the camera picture.
#include "overlays/UICompositor.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <ostream>

#include "core/ServiceLocator.h"
#include "core/base/RegistryAccess.h"
#include "devices/CameraCapture.h"

namespace Core {
bool operator==(const RegionRect& a, const RegionRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::ostream& operator<<(std::ostream& out, const RegionRect& r) {
    return out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
} // namespace Core

namespace {

using Core::RegionRect;
using Pipelines::UICompositor;

Core::DesktopInfo Desktop(int32_t width, int32_t height) {
    Core::DesktopInfo d;
    d.width = width;
    d.height = height;
    return d;
}

UICompositor::Settings Camera(int32_t anchor, RegionRect rect) {
    UICompositor::Settings s;
    s.cameraAnchor = anchor;
    s.cameraRect = rect;
    s.cameraEnabled = true;
    return s;
}

TEST(UICompositor, CameraBoxesAreScaledFittedAndAnchored) {
    const struct {
        const char* name;
        UICompositor::Settings settings;
        float scale;
        int32_t cameraWidth, cameraHeight;
        RegionRect expected;
    } cases[] = {
        {"free anchor at 1.0: only fitted", Camera(4, {100, 50, 420, 290}), 1.0f, 1280, 720, {100, 50, 420, 230}},
        {"320 x 240 for 16:9 becomes 320 x 180", Camera(0, {40, 40, 360, 280}), 1.0f, 1920, 1080, {40, 40, 360, 220}},
        {"4:3 box for a 4:3 camera unchanged", Camera(0, {40, 40, 360, 280}), 1.0f, 640, 480, {40, 40, 360, 280}},
        {"a square box gets shorter", Camera(0, {0, 0, 300, 300}), 1.0f, 640, 480, {0, 0, 300, 225}},
        {"a wide box for a 4:3 camera narrows", Camera(0, {0, 0, 400, 225}), 1.0f, 640, 480, {0, 0, 300, 225}},
        {"no frame yet: unfitted", Camera(0, {40, 40, 360, 280}), 1.0f, 0, 0, {40, 40, 360, 280}},
        {"top right", Camera(1, {40, 40, 360, 280}), 1.0f, 640, 480, {1560, 40, 1880, 280}},
        {"bottom left", Camera(2, {40, 40, 360, 280}), 1.0f, 640, 480, {40, 800, 360, 1040}},
        {"bottom right", Camera(3, {40, 40, 360, 280}), 1.0f, 640, 480, {1560, 800, 1880, 1040}},
        {"scale 2 doubles offsets and size", Camera(0, {40, 40, 360, 280}), 2.0f, 640, 480, {80, 80, 720, 560}},
        {"scale truncates", Camera(0, {3, 3, 103, 78}), 1.5f, 0, 0, {4, 4, 154, 116}},
        {"free anchor keeps its offsets at scale", Camera(4, {40, 40, 360, 280}), 2.0f, 640, 480, {40, 40, 680, 520}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UICompositor::CameraRect(c.settings, Desktop(1920, 1080), c.scale, c.cameraWidth, c.cameraHeight),
                  c.expected)
            << c.name;
    UICompositor::Settings keep = Camera(0, {40, 40, 360, 280});
    keep.keepSize = true;
    EXPECT_EQ(UICompositor::CameraRect(keep, Desktop(1920, 1080), 2.0f, 640, 480), (RegionRect{80, 80, 400, 320}))
        << "a kept size still moves its offsets";
}

TEST(UICompositor, ChatPanelsStackAgainstTheCameraInASharedCorner) {
    auto chat = [](int32_t chatAnchor, int32_t cameraAnchor) {
        UICompositor::Settings s = Camera(cameraAnchor, {40, 40, 360, 220});
        s.chatAnchor = chatAnchor;
        s.chatRect = {20, 30, 220, 330};
        s.chatEnabled = true;
        return s;
    };
    UICompositor::Settings cameraOff = chat(1, 1);
    cameraOff.cameraEnabled = false;
    UICompositor::Settings region = chat(1, 1);
    region.regionCapture = true;
    UICompositor::Settings badge = chat(0, 0);
    badge.chatEnabled = false;
    badge.chatShowViewer = true;
    UICompositor::Settings badgeBelowIndicator = badge;
    badgeBelowIndicator.indicatorPosition = 0;
    badge.indicatorPosition = 1;
    UICompositor::Settings badgeBottom = badgeBelowIndicator;
    badgeBottom.chatAnchor = 3;
    badgeBottom.indicatorPosition = 3;
    const struct {
        const char* name;
        UICompositor::Settings settings;
        RegionRect expected;
    } cases[] = {
        {"top left: below the camera", chat(0, 0), {40, 220, 240, 520}},
        {"top right: below, right edges aligned", chat(1, 1), {1680, 220, 1880, 520}},
        {"bottom left: above", chat(2, 2), {40, 560, 240, 860}},
        {"bottom right: above, right edges aligned", chat(3, 3), {1680, 560, 1880, 860}},
        {"other corners: its own anchor", chat(1, 0), {1700, 30, 1900, 330}},
        {"camera off: its own anchor", cameraOff, {1700, 30, 1900, 330}},
        {"region capture: its own anchor", region, {1700, 30, 1900, 330}},
        {"free chat anchor beside a free camera", chat(4, 4), {20, 30, 220, 330}},
        {"viewer badge", badge, {0, 0, 72, 30}},
        {"viewer badge under the indicator", badgeBelowIndicator, {0, 28, 72, 58}},
        {"viewer badge lifted above a bottom indicator", badgeBottom, {1848, 1022, 1920, 1052}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UICompositor::ChatRect(c.settings, Desktop(1920, 1080), 1.0f, 1920, 1080), c.expected) << c.name;
}

// The compositor reads the settings and the camera it was made on.
TEST(UICompositor, ReadsTheRecorderSettingsAndTheCameraFrameSize) {
    DWORD topRight = 1;
    ASSERT_TRUE(Utilities::WriteRegistryDwordRecorder(u"CameraAnchor", &topRight));
    auto camera = CameraCapture::Create();
    UICompositor compositor(camera);
    // The default box, 240 x 180 at (40, 40), in the top right corner.
    EXPECT_EQ(compositor.GetCameraRect(Desktop(1920, 1080), 1.0f), (RegionRect{1640, 40, 1880, 220}));
    camera->SetFrameSize(1280, 720);
    EXPECT_EQ(compositor.GetCameraRect(Desktop(1920, 1080), 1.0f), (RegionRect{1640, 40, 1880, 175}));
    Core::ServiceLocator::Teardown();
}

} // namespace
