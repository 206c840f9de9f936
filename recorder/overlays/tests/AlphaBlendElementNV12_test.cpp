// The NV12 compositing element on the real OpenCL implementation: an
// uploaded overlay blended into a frame's NV12 capture buffer, luma and
// chroma checked against BT.709 references computed here (within 1/255).
#include "overlays/AlphaBlendElementNV12.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "OpenCLTestDevice.h"
#include "capture/CaptureFrameBuffer.h"
#include "capture/KZRDSurface.h"
#include "core/ServiceLocator.h"

namespace {

// Both sides are even, so the chroma plane is exactly 32 x 16 samples. The flat values differ from
// the overlay's own (about 84 luma, 95 U, 195 V), so a missing blend shows up in each plane.
constexpr int kW = 64, kH = 32, kLuma = 120, kChroma = 128;
// As GDI+ hands it over: blue, green, red, alpha in memory.
constexpr uint8_t kOverlayBgra[4] = {10, 50, 200, 255};

// Opens the inherited placement flag to the test, which needs both settings.
class AbsoluteOverlay final : public Pipelines::AlphaBlendElementNV12 {
public:
    void SetAbsolute() { absolutePlacement_ = true; }
};

struct Nv12 {
    std::vector<uint8_t> luma, chroma; // chroma: four channels a sample, U and V first
};

class AlphaBlendNV12 : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests use device_
        // without checking it again.
        device_ = opencltest::SharedDevice();
        ASSERT_TRUE(device_);
    }
    void TearDown() override { Core::ServiceLocator::Teardown(); }

    // One frame whose capture buffer holds flat luma and neutral chroma,
    // with the picture at (left, top) of size width x height in it.
    Nv12 Run(Pipelines::AlphaBlendElementNV12& element, int left, int top, int width, int height) {
        std::vector<uint8_t> luma(size_t(kW) * kH, kLuma), chroma(size_t(kW / 2) * (kH / 2) * 4, kChroma);
        std::vector<uint8_t> desktop(size_t(kW) * kH * 4, 0);
        CaptureFrameBuffer buffer;
        buffer.yImage = opencltest::MakeImage(device_, CL_R, kW, kH, luma.data());
        buffer.uvImage = opencltest::MakeImage(device_, CL_RGBA, kW / 2, kH / 2, chroma.data());
        buffer.left = left;
        buffer.top = top;
        buffer.width = width;
        buffer.height = height;
        cl_mem image = opencltest::MakeImage(device_, CL_BGRA, kW, kH, desktop.data());
        auto* surface = new KZRDSurface(image, kW, kH, 0, kW, kH, 0, 1, OverlayStateFlags{}, false);
        surface->SetCaptureBuffer(&buffer);
        surface->Acquire();
        nqs::NQSDataPtr item = nqs::NQSDataPtr::Attach(surface);
        EXPECT_EQ(element.SubmitInput(item), MediaResult::Ok);
        nqs::NQSDataPtr out;
        EXPECT_EQ(element.QueryOutput(&out), MediaResult::Ok);
        // Waits for the commands on the device's queue, so that the planes are read after the
        // blend and not during it.
        clFinish(device_->GetQueue());
        Nv12 result{opencltest::ReadImage(device_, buffer.yImage, kW, kH, 1),
                    opencltest::ReadImage(device_, buffer.uvImage, kW / 2, kH / 2, 4)};
        // The buffer is a local of this function; the surface must not keep its address once it
        // returns.
        surface->SetCaptureBuffer(nullptr);
        return result;
    }
    // Gives the element a solid 16 x 8 picture with a 64-byte stride. The size it is drawn at
    // comes from w and h, separately from the picture's own size.
    void Start(Pipelines::AlphaBlendElementNV12& element, int w, int h, int x, int y, float opacity) {
        OverlayParameters parameters;
        parameters.deviceOpenCL = device_;
        element.Configure(parameters);
        std::vector<uint8_t> pixels;
        for (int i = 0; i < 16 * 8; ++i) pixels.insert(pixels.end(), kOverlayBgra, kOverlayBgra + 4);
        element.UploadImage(pixels.data(), 16, 8, 16 * 4);
        // The pixels are freed on return, so any upload still queued has to finish first.
        clFinish(device_->GetQueue());
        element.SetPlacement(w, h, x, y, opacity);
    }
    DeviceOpenCL* device_ = nullptr;
};

// The overlay value runs from 0 to 1, the one under it from 0 to 255. Luma 0.328 over 120 at half
// opacity gives 41.9 + 60, rounded to 102.
uint8_t Mix(float overlay, int under, float opacity) {
    return uint8_t(std::lround(overlay * 255.0f * opacity + under * (1 - opacity)));
}

TEST_F(AlphaBlendNV12, OverlaysBlendIntoLumaAndChromaAtTheirPlacement) {
    const float b = kOverlayBgra[0] / 255.0f, g = kOverlayBgra[1] / 255.0f, r = kOverlayBgra[2] / 255.0f;
    const float y = 0.062f + 0.062f * b + 0.614f * g + 0.183f * r;
    const float u = 0.5f + 0.439f * b - 0.338f * g - 0.101f * r;
    const float v = 0.5f - 0.040f * b - 0.399f * g + 0.439f * r;
    // The covered edges are half-open and in luma pixels. For the letterboxed case, left is 8 + 4
    // / 2 = 10 and right is 10 + 16 / 2 = 18. Absolute placement ignores the picture's offset and
    // size, so it covers the same pixels as the whole-frame case.
    struct Case {
        const char* name;
        bool absolute;
        float opacity;
        int left, top, width, height; // the picture in the buffer
        int coveredLeft, coveredTop, coveredRight, coveredBottom;
    } cases[] = {
        {"whole frame", false, 1.0f, 0, 0, kW, kH, 4, 2, 20, 10},
        {"half opacity", false, 0.5f, 0, 0, kW, kH, 4, 2, 20, 10},
        // Placement (4, 2, 16 x 8) in a picture at (8, 4) of half the size.
        {"letterboxed picture", false, 1.0f, 8, 4, kW / 2, kH / 2, 10, 5, 18, 9},
        {"absolute placement", true, 1.0f, 8, 4, kW / 2, kH / 2, 4, 2, 20, 10},
    };
    for (const Case& c : cases) {
        AbsoluteOverlay element;
        if (c.absolute) element.SetAbsolute();
        Start(element, 16, 8, 4, 2, c.opacity);
        EXPECT_TRUE(element.SetHidden(false));
        const Nv12 frame = Run(element, c.left, c.top, c.width, c.height);
        for (int py = 0; py < kH; ++py)
            for (int px = 0; px < kW; ++px) {
                const bool covered =
                    px >= c.coveredLeft && px < c.coveredRight && py >= c.coveredTop && py < c.coveredBottom;
                // ASSERT stops at the first wrong pixel instead of reporting up to 2048 of them.
                ASSERT_NEAR(frame.luma[size_t(py) * kW + px], covered ? Mix(y, kLuma, c.opacity) : kLuma, 1)
                    << c.name << " luma at " << px << "," << py;
            }
        // One sample in from the covered corner, to stay clear of chroma samples that the overlay
        // covers only in part. The letterboxed case starts at row 5, halfway through chroma row 2,
        // so row 3 and column 6 are read, at index (3 * 32 + 6) * 4 = 408.
        const size_t at = (size_t(c.coveredTop / 2 + 1) * (kW / 2) + c.coveredLeft / 2 + 1) * 4;
        EXPECT_NEAR(frame.chroma[at], Mix(u, kChroma, c.opacity), 1) << c.name;
        EXPECT_NEAR(frame.chroma[at + 1], Mix(v, kChroma, c.opacity), 1) << c.name;
        // The first sample stands for luma pixels 0 and 1 in both directions, which no case
        // covers.
        EXPECT_EQ(frame.chroma[0], kChroma) << c.name << ": outside";
        element.StopInput(0);
    }
}

// Hidden, or without a capture buffer, the frame passes untouched; shown,
// the overlay is there at once, with no fade.
TEST_F(AlphaBlendNV12, HiddenOverlaysAndFramesWithoutBufferAreLeftAlone) {
    Pipelines::AlphaBlendElementNV12 element;
    // Placed at the origin, so the first luma pixel alone tells whether the overlay was drawn.
    // Each Run builds new planes, so nothing carries over from the frame before.
    Start(element, 16, 8, 0, 0, 1.0f);
    EXPECT_EQ(Run(element, 0, 0, kW, kH).luma[0], kLuma) << "hidden at first";
    EXPECT_TRUE(element.SetHidden(false));
    EXPECT_NE(Run(element, 0, 0, kW, kH).luma[0], kLuma) << "shown at once";
    std::vector<uint8_t> desktop(size_t(kW) * kH * 4, 0);
    // The element is still shown here, so only the absent capture buffer can keep it from drawing.
    // Both calls must still report Ok.
    auto* surface = new KZRDSurface(opencltest::MakeImage(device_, CL_BGRA, kW, kH, desktop.data()), kW, kH, 0, kW, kH,
                                    0, 1, OverlayStateFlags{}, false);
    surface->Acquire();
    EXPECT_EQ(element.SubmitInput(nqs::NQSDataPtr::Attach(surface)), MediaResult::Ok);
    nqs::NQSDataPtr out;
    EXPECT_EQ(element.QueryOutput(&out), MediaResult::Ok);
    element.StopInput(0);
}

} // namespace
