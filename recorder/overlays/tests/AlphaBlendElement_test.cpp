// The compositing element on the real OpenCL implementation: an uploaded
// overlay picture blended into a desktop frame, checked against references
// computed here (within 1/255).
#include "overlays/AlphaBlendElement.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "OpenCLTestDevice.h"
#include "capture/FormatGeneration.h"
#include "capture/KZRDSurface.h"
#include "core/ServiceLocator.h"
#include "testsupport/WaitFor.h"

namespace {

constexpr int kFrameW = 64, kFrameH = 32, kGrey = 100;
// The overlay as GDI+ hands it over: blue, green, red, alpha in memory.
constexpr uint8_t kOverlayBgra[4] = {10, 50, 200, 128};

struct Frame {
    std::vector<uint8_t> bgra;
    uint8_t* At(int x, int y) { return &bgra[(size_t(y) * kFrameW + x) * 4]; }
};

class AlphaBlend : public testing::Test {
protected:
    void SetUp() override {
        device_ = opencltest::SharedDevice();
        ASSERT_TRUE(device_);
        Pipelines::FormatGeneration::Reset();
    }
    void TearDown() override { Core::ServiceLocator::Teardown(); }

    // One frame of the given rotation through the element; the frame read back.
    Frame Run(Pipelines::AlphaBlendElement& element, int rotation) {
        cl_mem image = Compose(element, rotation);
        Frame frame;
        frame.bgra = opencltest::ReadImage(device_, image, kFrameW, kFrameH, 4);
        clReleaseMemObject(image);
        return frame;
    }
    // One frame through the element on the frame path's queue alone; the
    // frame's image, held for the caller to read and release (the surface
    // lets go of its own).
    cl_mem Compose(Pipelines::AlphaBlendElement& element, int rotation) {
        std::vector<uint8_t> grey(size_t(kFrameW) * kFrameH * 4, kGrey);
        cl_mem image = opencltest::MakeImage(device_, CL_BGRA, kFrameW, kFrameH, grey.data());
        auto* surface =
            new KZRDSurface(image, kFrameW, kFrameH, rotation, kFrameW, kFrameH, 0, 1, OverlayStateFlags{}, false);
        surface->SetPts(0);
        surface->Acquire();
        nqs::NQSDataPtr item = nqs::NQSDataPtr::Attach(surface);
        EXPECT_EQ(element.SubmitInput(item), MediaResult::Ok);
        nqs::NQSDataPtr out;
        EXPECT_EQ(element.QueryOutput(&out), MediaResult::Ok);
        EXPECT_EQ(out.Get(), surface);
        clFinish(device_->GetQueue2());
        clRetainMemObject(image);
        return image;
    }
    void Start(Pipelines::AlphaBlendElement& element) {
        OverlayParameters parameters;
        parameters.deviceOpenCL = device_;
        element.Init(parameters, 1);
    }
    void Upload(Pipelines::AlphaBlendElement& element, uint32_t w, uint32_t h) {
        std::vector<uint8_t> pixels;
        for (uint32_t i = 0; i < w * h; ++i) pixels.insert(pixels.end(), kOverlayBgra, kOverlayBgra + 4);
        element.UploadImage(pixels.data(), w, h, w * 4);
        clFinish(device_->GetQueue());
    }
    DeviceOpenCL* device_ = nullptr;
};

// The blended colour of one channel at the given opacity.
uint8_t Blended(uint8_t overlay, float opacity) {
    const float a = kOverlayBgra[3] / 255.0f * opacity;
    return uint8_t(std::lround(overlay * a + kGrey * (1 - a)));
}

TEST_F(AlphaBlend, OverlaysBlendAtTheirPlacementOpacityAndRotation) {
    struct Case {
        const char* name;
        bool shown;
        float opacity;
        int width, height, x, y, rotation;
        // The rectangle of the frame the overlay covers.
        int left, top, right, bottom;
    } cases[] = {
        {"placed", true, 1.0f, 16, 8, 4, 2, 0, 4, 2, 20, 10},
        {"half opacity", true, 0.5f, 16, 8, 4, 2, 0, 4, 2, 20, 10},
        {"opacity 0", true, 0.0f, 16, 8, 4, 2, 0, 0, 0, 0, 0},
        {"hidden", false, 1.0f, 16, 8, 4, 2, 0, 0, 0, 0, 0},
        {"scaled to twice the picture", true, 1.0f, 32, 16, 10, 6, 0, 10, 6, 42, 22},
        {"frame turned 180", true, 1.0f, 16, 8, 4, 2, 180, 45, 23, 61, 31},
    };
    for (const Case& c : cases) {
        Pipelines::AlphaBlendElement element;
        Start(element);
        Upload(element, 16, 8);
        element.SetPlacement(c.width, c.height, c.x, c.y, c.opacity);
        if (c.shown) element.SetHidden(false);
        Sleep(Pipelines::AlphaBlendElement::kFadeInMs + 30); // past the fade-in
        Frame frame = Run(element, c.rotation);
        for (int y = 0; y < kFrameH; ++y)
            for (int x = 0; x < kFrameW; ++x) {
                const bool covered = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                const uint8_t* p = frame.At(x, y);
                for (int ch = 0; ch < 3; ++ch) {
                    const int expected = covered ? Blended(kOverlayBgra[ch], c.opacity) : kGrey;
                    ASSERT_NEAR(p[ch], expected, 1) << c.name << " at " << x << "," << y << " channel " << ch;
                }
            }
        element.StopInput(0);
    }
}

// Shown, the overlay fades in over 100 ms; hidden, it is gone from the next
// frame.
TEST_F(AlphaBlend, ShowingFadesInAndHidingIsAtOnce) {
    Pipelines::AlphaBlendElement element;
    Start(element);
    Upload(element, 16, 8);
    element.SetPlacement(16, 8, 0, 0, 1.0f);
    EXPECT_TRUE(element.SetHidden(false));
    EXPECT_FALSE(element.SetHidden(false));
    const int early = Run(element, 0).At(0, 0)[2];
    EXPECT_LT(std::abs(early - kGrey), std::abs(Blended(kOverlayBgra[2], 1.0f) - kGrey)) << "still fading in";
    Sleep(Pipelines::AlphaBlendElement::kFadeInMs + 30);
    EXPECT_NEAR(Run(element, 0).At(0, 0)[2], Blended(kOverlayBgra[2], 1.0f), 1);
    EXPECT_TRUE(element.SetHidden(true));
    EXPECT_EQ(Run(element, 0).At(0, 0)[2], kGrey);
    element.StopInput(0);
    nqs::NQSDataPtr out;
    EXPECT_EQ(element.QueryOutput(&out), MediaResult::EndOfStream);
}

// The frame path takes the newest completed upload; before any upload the
// pool is empty and nothing is blended.
TEST_F(AlphaBlend, TheNewestCompletedUploadIsBlended) {
    Pipelines::AlphaBlendElement element;
    Start(element);
    EXPECT_EQ(element.GetReadyImage().image, nullptr);
    Upload(element, 16, 8);
    const cl_mem first = element.GetReadyImage().image;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(element.GetReadyImage().image, first) << "no newer upload";
    Upload(element, 16, 8);
    const cl_mem second = element.GetReadyImage().image;
    EXPECT_NE(second, first) << "the other of the two images";
    Upload(element, 20, 10);
    const cl_mem resized = element.GetReadyImage().image;
    EXPECT_NE(resized, nullptr);
    element.StopInput(0);
    EXPECT_EQ(element.GetReadyImage().image, nullptr);
}

class PooledOverlay final : public Pipelines::AlphaBlendElement {
public:
    size_t Pooled() {
        Core::ScopedLock guard(&imageLock_);
        return images_.size();
    }
};

// An upload of a new size (a chat panel or a cursor that changes size) is
// copied while frames go on: a frame composed before it is complete still
// shows the picture it had, and the first frame after it the new one.
TEST_F(AlphaBlend, AFrameDuringAnUploadOfANewSizeKeepsTheOverlay) {
    PooledOverlay element;
    Start(element);
    Upload(element, 16, 8);
    element.SetPlacement(16, 8, 0, 0, 1.0f);
    element.SetHidden(false);
    Sleep(Pipelines::AlphaBlendElement::kFadeInMs + 30); // past the fade-in
    const uint8_t shown = Blended(kOverlayBgra[2], 1.0f);
    ASSERT_NEAR(Run(element, 0).At(0, 0)[2], shown, 1);

    // The upload's queue held behind an event of the test's: the upload
    // waits in its copy, with its image taken out of the pair.
    cl_int error = CL_SUCCESS;
    cl_event gate = clCreateUserEvent(device_->GetContext(), &error);
    ASSERT_EQ(error, CL_SUCCESS);
    ASSERT_EQ(clEnqueueMarkerWithWaitList(device_->GetQueue(), 1, &gate, nullptr), CL_SUCCESS);
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 20 * 10; ++i) pixels.insert(pixels.end(), kOverlayBgra, kOverlayBgra + 4);
    std::thread uploader([&] { element.UploadImage(pixels.data(), 20, 10, 20 * 4); });
    const bool copying = valtor::test::WaitFor(5000, [&] { return element.Pooled() == 1; });
    cl_mem during = copying ? Compose(element, 0) : nullptr;
    clSetUserEventStatus(gate, CL_COMPLETE);
    uploader.join();
    clReleaseEvent(gate);
    ASSERT_TRUE(copying) << "the upload did not take its image";
    clFinish(device_->GetQueue());
    Frame frame;
    frame.bgra = opencltest::ReadImage(device_, during, kFrameW, kFrameH, 4);
    clReleaseMemObject(during);
    EXPECT_NEAR(frame.At(0, 0)[2], shown, 1) << "the frame during the upload lost the overlay";
    EXPECT_NEAR(frame.At(15, 7)[2], shown, 1);
    EXPECT_EQ(frame.At(16, 8)[2], kGrey);

    element.SetPlacement(20, 10, 0, 0, 1.0f);
    Frame after = Run(element, 0);
    EXPECT_NEAR(after.At(19, 9)[2], shown, 1) << "the new picture at its size";
    EXPECT_EQ(after.At(20, 10)[2], kGrey);
    element.StopInput(0);
}

class KeyedOverlay final : public Pipelines::AlphaBlendElement {
public:
    void Key(int32_t strength, const std::u16string& colour) {
        chromaKeyEnabled_ = true;
        chromaKeyStrength_ = strength;
        chromaKeyColour_ = colour;
    }
};

// The key colour becomes transparent and the rest stays opaque, at every
// strength; well inside each half, the softened edge does not reach.
TEST_F(AlphaBlend, ChromaKeyTakesOutTheKeyColour) {
    constexpr uint32_t kW = 64, kH = 8;
    const uint8_t green[4] = {0, 255, 0, 255}, red[4] = {0, 0, 255, 255};
    std::vector<uint8_t> pixels;
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            const uint8_t* colour = x < kW / 2 ? green : red;
            pixels.insert(pixels.end(), colour, colour + 4);
        }
    for (int32_t strength : {0, 1, 2}) {
        KeyedOverlay element;
        Start(element);
        element.Key(strength, u"00ff00");
        element.UploadImage(pixels.data(), kW, kH, kW * 4);
        clFinish(device_->GetQueue());
        element.SetPlacement(int32_t(kW), int32_t(kH), 0, 0, 1.0f);
        element.SetHidden(false);
        Sleep(Pipelines::AlphaBlendElement::kFadeInMs + 30);
        Frame frame = Run(element, 0);
        for (int y : {2, 5}) {
            const uint8_t* keyed = frame.At(8, y);
            EXPECT_NEAR(keyed[1], kGrey, 1) << "strength " << strength << ": the key colour is gone";
            const uint8_t* kept = frame.At(56, y);
            EXPECT_NEAR(kept[2], 255, 1) << "strength " << strength << ": the rest stays";
            EXPECT_NEAR(kept[1], 0, 1) << "strength " << strength;
        }
        element.StopInput(0);
    }
}

TEST(AlphaBlendScale, ByTheShorterSideAtLeastPointEight) {
    struct Case {
        int width, height;
        double scale;
    } cases[] = {{1920, 1080, 1.0}, {3840, 2160, 2.0}, {1080, 1920, 0.8}, {1280, 720, 0.8}, {2160, 3840, 1.125}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Pipelines::AlphaBlendElement::ScaleFactor(c.width, c.height), c.scale)
            << c.width << "x" << c.height;
}

} // namespace
