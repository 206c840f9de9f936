// Toast cards: where they sit and how large they are on each desktop, which
// style and icon a package version gives them, what they draw, and when the
// composed card is shown, hidden or left to the peer.
#include "overlays/ToastOverlay.h"

#include <gtest/gtest.h>

#include "OpenCLTestDevice.h"
#include "GdiplusScope.h"
#include "capture/KZRDSurface.h"
#include "overlays/ToastCard.h"

namespace {

using Pipelines::ToastCard;

// Tests toast cards first as plain pictures and then inside the overlay. ToastCard.Build fixes the
// card's place, size and icon from the desktop, an identity and the package version, and Render
// then paints the bitmap that the pixel checks read. ToastOverlay needs an OpenCL device:
// Configure alone leaves it inactive, Show loads a card, the frames passed through it set whether
// the composed card is hidden, and StopInput unloads it.
class Toasts : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(gdiplus_.status, Gdiplus::Ok); }
    static Core::DesktopInfo Desktop(int32_t width, int32_t height) {
        Core::DesktopInfo desktop;
        desktop.width = width;
        desktop.height = height;
        return desktop;
    }
    // Packs the message into the upper 32 bits and the kind into the lower 32. Both go through
    // uint32_t first, since a negative kind would otherwise spread its sign bits over the message.
    static uint64_t Identity(int32_t kind, int32_t message) {
        return uint64_t(uint32_t(message)) << 32 | uint32_t(kind);
    }
    overlaytest::GdiplusScope gdiplus_;
};

// At 1920 x 1080 the right margin is 20: 1920 - 334 - 20 = 1566. The scale doesn't go below 0.8,
// so 1280 x 720 gets a top margin of 50 * 0.8 = 40 and a right margin of 16 instead of two thirds
// of the full values. The portrait desktop gets the same card, so its greater height doesn't
// enlarge it. Widths aren't strictly proportional: 648 at scale 2, not 668.
TEST_F(Toasts, CardsSitInTheTopRightCornerAtTheDesktopsScale) {
    struct Case {
        const char* name;
        int32_t width, height;
        int32_t x, y, cardWidth, cardHeight;
    } cases[] = {
        {"1920 x 1080", 1920, 1080, 1566, 50, 334, 64},
        {"3840 x 2160", 3840, 2160, 3152, 100, 648, 128},
        {"1280 x 720, at the least scale", 1280, 720, 993, 40, 271, 51},
        {"portrait 1080 x 1920", 1080, 1920, 793, 40, 271, 51},
    };
    for (const Case& c : cases) {
        ToastCard card;
        ASSERT_TRUE(card.Build(Desktop(c.width, c.height), Identity(132, 169), u"Saved", u"", 201749)) << c.name;
        EXPECT_EQ(card.X(), c.x) << c.name;
        EXPECT_EQ(card.Y(), c.y) << c.name;
        EXPECT_EQ(card.Width(), c.cardWidth) << c.name;
        EXPECT_EQ(card.Height(), c.cardHeight) << c.name;
    }
    ToastCard tall;
    ASSERT_TRUE(tall.Build(Desktop(1920, 1080), Identity(132, 169), u"Streaming bandwidth is low",
                           u"Lower the bit rate or the resolution in the settings to keep the stream going; "
                           u"a wired connection helps more than any setting does",
                           201749));
    EXPECT_GT(tall.Height(), 64) << "more lines make the card taller";
    EXPECT_EQ(tall.Width(), 334) << "never wider";
}

TEST_F(Toasts, NewerPackagesDrawTheRecordingKindsWithoutAnIcon) {
    // 132 is the control: it keeps its icon in both versions, while the other four kinds lose it
    // from 201750 on.
    for (int32_t kind : {107, 108, 111, 115, 132}) {
        ToastCard older, newer;
        ASSERT_TRUE(older.Build(Desktop(1920, 1080), Identity(kind, 1), u"x", u"", 201749));
        ASSERT_TRUE(newer.Build(Desktop(1920, 1080), Identity(kind, 1), u"x", u"", 201750));
        EXPECT_TRUE(older.HasIcon()) << kind;
        EXPECT_EQ(newer.HasIcon(), kind == 132) << kind;
        older.Render(201749, false);
        newer.Render(201750, false);
        // Without an icon the text moves 48 pixels to the left, from 74 to 26, so no empty icon
        // area remains.
        EXPECT_EQ(older.TextLeft(), 74) << kind;
        EXPECT_EQ(newer.TextLeft(), kind == 132 ? 74 : 26) << kind;
    }
}

TEST_F(Toasts, FlatCardsShowBackgroundIconAndText) {
    ToastCard card;
    ASSERT_TRUE(card.Build(Desktop(1920, 1080), Identity(107, 1), u"Recording started", u"", 201749));
    card.Render(201749, false);
    Gdiplus::Bitmap& bitmap = *card.GetBitmap();
    Gdiplus::Color at;
    // A point in the card's corner, clear of icon and text. The background is black at alpha 180,
    // so the desktop shows through it.
    ASSERT_EQ(bitmap.GetPixel(1, 1, &at), Gdiplus::Ok);
    EXPECT_EQ(at.GetValue(), Gdiplus::Color(180, 0, 0, 0).GetValue()) << "the card's background";
    ASSERT_EQ(bitmap.GetPixel(32, 32, &at), Gdiplus::Ok);
    EXPECT_GT(at.GetR(), 150) << "the red recording symbol in the middle of the icon area";
    EXPECT_LT(at.GetG(), 80);
    // Counting starts at TextLeft so that the icon can't add to the result. The limit of 50 is a
    // floor, as the number of bright pixels depends on the font.
    int white = 0;
    for (INT y = 0; y < card.Height(); ++y)
        for (INT x = card.TextLeft(); x < card.Width(); ++x)
            if (bitmap.GetPixel(x, y, &at) == Gdiplus::Ok && at.GetR() > 200 && at.GetG() > 200 && at.GetB() > 200)
                ++white;
    EXPECT_GT(white, 50) << "the text";
}

// Shown only on frames that carry the toast flag; with desktop-texture
// rendering off the composed card stays hidden (the peer shows it).
TEST_F(Toasts, TheFramesFlagsDecideWhereTheCardShows) {
    DeviceOpenCL* device = opencltest::SharedDevice();
    ASSERT_TRUE(device);
    Pipelines::ToastOverlay toast;
    OverlayParameters parameters;
    parameters.deviceOpenCL = device;
    parameters.desktop = Desktop(640, 360);
    toast.Configure(parameters);
    EXPECT_FALSE(toast.IsActive());
    toast.Show(Desktop(640, 360), Identity(132, 1), u"", false);
    EXPECT_TRUE(toast.IsActive());
    struct Case {
        const char* name;
        bool toastShown, renderingOff;
        bool composedHidden;
    } cases[] = {
        {"toast flag set", true, false, false},
        {"rendering off", true, true, true},
        {"toast flag cleared", false, false, false},
    };
    std::vector<uint8_t> pixels(640 * 360 * 4, 0);
    // One overlay takes the three frames in turn, so each case starts from the state that the one
    // before it left behind.
    for (const Case& c : cases) {
        OverlayStateFlags flags;
        flags.toastShown = c.toastShown;
        flags.kzrdRenderingOff = c.renderingOff;
        auto* surface = new KZRDSurface(opencltest::MakeImage(device, CL_BGRA, 640, 360, pixels.data()), 640, 360, 0,
                                        640, 360, 0, 1, flags, false);
        surface->Acquire();
        // The overlay reads the flags from the surface inside the item, so every case needs a new
        // surface.
        toast.SubmitInput(nqs::NQSDataPtr::Attach(surface));
        nqs::NQSDataPtr out;
        toast.QueryOutput(&out);
        EXPECT_EQ(toast.IsComposedHidden(), c.composedHidden) << c.name;
        EXPECT_TRUE(toast.IsActive()) << c.name << ": a toast that timed out stays loaded";
    }
    toast.StopInput(0);
    EXPECT_FALSE(toast.IsActive());
    // The implementation compiles kernels for new work sizes on its own
    // threads: nothing may still be queued when the process ends.
    clFinish(device->GetQueue());
    clFinish(device->GetQueue2());
}

} // namespace
