// The game cursor in the encoded picture on the real OpenCL implementation:
// the system's cursor picture drawn at the pointer less its hotspot, hidden
// with the system cursor, in privacy mode and outside a captured region;
// animated cursors step one frame per change event; pictures a cursor
// cannot have leave the previous one in place.
#include "overlays/GameCursorOverlay.h"

#include <gtest/gtest.h>

#include <vector>

#include "OpenCLTestDevice.h"
#include "capture/CaptureFrameBuffer.h"
#include "capture/KZRDSurface.h"
#include "core/Configurations.h"
#include "core/ServiceLocator.h"
#include "win32/inject.h"

namespace {

constexpr int kW = 64, kH = 32, kLuma = 120, kChroma = 128;
// White in BT.709 video range.
constexpr int kWhiteLuma = 235;

class Cursor final : public Pipelines::GameCursorOverlay {
public:
    int32_t Width() const { return placementWidth_; }
};

class GameCursor : public testing::Test {
protected:
    void SetUp() override {
        device_ = opencltest::SharedDevice();
        ASSERT_TRUE(device_);
    }
    void TearDown() override {
        ValtorInjectCursorShown(TRUE);
        Core::ServiceLocator::Teardown();
    }

    void Start(Cursor& cursor) {
        OverlayParameters parameters;
        parameters.deviceOpenCL = device_;
        cursor.Configure(parameters);
        clFinish(device_->GetQueue());
    }

    // The luma plane of one frame drawn by the cursor overlay.
    std::vector<uint8_t> Draw(Cursor& cursor, bool cursorFlag, bool privacy) {
        std::vector<uint8_t> luma(size_t(kW) * kH, kLuma), chroma(size_t(kW / 2) * (kH / 2) * 4, kChroma);
        std::vector<uint8_t> desktop(size_t(kW) * kH * 4, 0);
        CaptureFrameBuffer buffer;
        buffer.yImage = opencltest::MakeImage(device_, CL_R, kW, kH, luma.data());
        buffer.uvImage = opencltest::MakeImage(device_, CL_RGBA, kW / 2, kH / 2, chroma.data());
        buffer.width = kW;
        buffer.height = kH;
        OverlayStateFlags flags;
        flags.gameCursorEnabled = cursorFlag;
        auto* surface = new KZRDSurface(opencltest::MakeImage(device_, CL_BGRA, kW, kH, desktop.data()), kW, kH, 0, kW,
                                        kH, 0, 1, flags, privacy);
        surface->SetCaptureBuffer(&buffer);
        surface->Acquire();
        nqs::NQSDataPtr item = nqs::NQSDataPtr::Attach(surface);
        EXPECT_EQ(cursor.SubmitInput(item), MediaResult::Ok);
        nqs::NQSDataPtr out;
        EXPECT_EQ(cursor.QueryOutput(&out), MediaResult::Ok);
        clFinish(device_->GetQueue());
        std::vector<uint8_t> result = opencltest::ReadImage(device_, buffer.yImage, kW, kH, 1);
        surface->SetCaptureBuffer(nullptr);
        return result;
    }

    DeviceOpenCL* device_ = nullptr;
};

// A 4 x 4 white cursor without alpha whose mask makes its top left 2 x 2
// opaque; hotspot 1, 1.
void SetColourCursor() {
    static const std::vector<uint32_t> white(16, 0x00FFFFFF);
    static const uint8_t mask[8] = {0x3F, 0xFF, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ValtorCursorFrame f{};
    f.hotspotX = 1;
    f.hotspotY = 1;
    f.colour = {4, 4, 32, white.data()};
    f.mask = {4, 4, 1, mask};
    ASSERT_TRUE(ValtorInjectCursor(&f, 1, 0));
}

TEST_F(GameCursor, DrawnAtThePointerUnlessHiddenPrivateOrOutsideTheRegion) {
    SetColourCursor();
    ASSERT_TRUE(ValtorInjectMouse(20, 10, 0, 0, VALTOR_MOUSE_ABSOLUTE));
    Cursor cursor;
    Start(cursor);
    Core::Configurations* config = Core::ServiceLocator::GetConfigurations();
    struct Case {
        const char* name;
        bool systemShown, cursorFlag, privacy, region;
        Core::RegionRect rect;
        bool drawn;
    } cases[] = {
        {"shown", true, true, false, false, {}, true},
        {"system cursor hidden", false, true, false, false, {}, false},
        {"shown again at once", true, true, false, false, {}, true},
        {"privacy", true, true, true, false, {}, false},
        {"cursor off in the draw state", true, false, false, false, {}, false},
        // The picture's corner (19, 9) on the region's right and bottom edge.
        {"on the region's edge", true, true, false, true, {0, 0, 19, 9}, true},
        {"past the right edge", true, true, false, true, {0, 0, 18, 9}, false},
        {"past the bottom edge", true, true, false, true, {0, 0, 19, 8}, false},
    };
    for (const Case& c : cases) {
        ValtorInjectCursorShown(c.systemShown);
        config->SetRegionCaptureMode(c.region);
        if (c.region) config->SetRegionCaptureRect(c.rect);
        const std::vector<uint8_t> luma = Draw(cursor, c.cursorFlag, c.privacy);
        for (int y = 7; y < 13; ++y)
            for (int x = 17; x < 24; ++x) {
                const bool opaque = c.drawn && x >= 19 && x < 21 && y >= 9 && y < 11;
                ASSERT_NEAR(luma[size_t(y) * kW + x], opaque ? kWhiteLuma : kLuma, 1)
                    << c.name << " at " << x << "," << y;
            }
    }
    config->SetRegionCaptureMode(false);
    cursor.StopInput(0);
}

TEST_F(GameCursor, AnimatedCursorsStepAFramePerChangeAndBadPicturesKeepThePrevious) {
    // Frame i is i + 1 pixels wide, so the placement tells which is shown.
    std::vector<uint32_t> pixels(8 * 2, 0xFF000000);
    const uint16_t mask[2] = {};
    std::vector<ValtorCursorFrame> frames(8);
    for (int i = 0; i < 8; ++i) {
        frames[size_t(i)].colour = {i + 1, 2, 32, pixels.data()};
        frames[size_t(i)].mask = {i + 1, 2, 1, mask};
    }
    ASSERT_TRUE(ValtorInjectCursor(frames.data(), 8, 6));
    Cursor cursor;
    Start(cursor);
    EXPECT_EQ(cursor.Width(), 1) << "frame 0 first";
    const Core::EventArgs changed{0x8083, 0, 0};
    for (int expected : {2, 3, 4, 5, 6, 7, 8, 1, 2}) {
        cursor.OnEvent(&changed);
        EXPECT_EQ(cursor.Width(), expected);
    }

    // A 24-bit picture and a monochrome mask not twice as high as wide are
    // skipped; a still monochrome cursor then replaces the picture.
    // As large as the largest picture read from it: 3x2 at 24 bits and 5x10
    // at one bit both take 20 bytes in word-aligned rows.
    const uint8_t rgb[20] = {};
    ValtorCursorFrame deep{};
    deep.colour = {3, 2, 24, rgb};
    deep.mask = {3, 2, 1, mask};
    ValtorCursorFrame flat{};
    flat.mask = {3, 3, 1, rgb};
    ValtorCursorFrame mono{};
    mono.mask = {5, 10, 1, rgb};
    for (const ValtorCursorFrame* f : {&deep, &flat}) {
        ASSERT_TRUE(ValtorInjectCursor(f, 1, 0));
        cursor.OnEvent(&changed);
        EXPECT_EQ(cursor.Width(), 2);
    }
    ASSERT_TRUE(ValtorInjectCursor(&mono, 1, 0));
    cursor.OnEvent(&changed);
    EXPECT_EQ(cursor.Width(), 5);
    cursor.StopInput(0);
}

// Monochrome cursors: black where they invert the screen (AND 1, XOR 1);
// their white, black and transparent pixels let the game show through.
TEST(GameCursorPicture, MonochromeCursorsKeepOnlyTheirInvertingPixels) {
    // 2 x 2: (0,0) inverts, (1,0) white, (0,1) black, (1,1) transparent.
    const uint8_t bits[8] = {0x80, 0, 0x40, 0, 0xC0, 0, 0x00, 0};
    Pipelines::GameCursorOverlay::CursorBitmap mask, colour;
    mask.header = BITMAP{0, 2, 4, 2, 1, 1, nullptr};
    mask.pixels.assign(bits, bits + 8);
    ASSERT_TRUE(Pipelines::GameCursorOverlay::ConvertMonochromeCursor(mask, &colour));
    ASSERT_EQ(colour.pixels.size(), 16u);
    EXPECT_EQ(colour.header.bmWidthBytes, 8);
    const uint8_t expected[16] = {0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(expected, expected + 16), colour.pixels);

    // Colour pictures that carry alpha keep it; a mismatched mask is refused.
    Pipelines::GameCursorOverlay::CursorBitmap withAlpha;
    withAlpha.header = BITMAP{0, 2, 2, 8, 1, 32, nullptr};
    withAlpha.pixels = {1, 2, 3, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    mask.header.bmHeight = 2;
    const auto before = withAlpha.pixels;
    EXPECT_TRUE(Pipelines::GameCursorOverlay::ApplyCursorMask(mask, &withAlpha));
    EXPECT_EQ(withAlpha.pixels, before);
    mask.header.bmWidth = 3;
    EXPECT_FALSE(Pipelines::GameCursorOverlay::ApplyCursorMask(mask, &withAlpha));
}

} // namespace
