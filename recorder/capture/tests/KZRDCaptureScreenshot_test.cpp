// Screenshots of desktop frames and of the screen, read back from the
// written files by ffmpeg: the desktop-image path takes a frame of the
// chain's size (a new size on the way makes a new image first), a taken name
// gets a free "_n" one, and the GDI path copies the screen's rectangle
// without any frame.
#include "capture/KZRDCaptureScreenshot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../../devices/tests/OpenCLTestDevice.h"
#include "Nv12Harness.h"
#include "gfx/gdiplus.h"
#include "testsupport/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using Pipelines::KZRDCaptureScreenshot;

// The picture of a w x h file as blue, green, red, alpha rows.
std::vector<uint8_t> Decode(const fs::path& file) {
    const std::string command = "ffmpeg -v error -i '" + file.string() + "' -f rawvideo -pix_fmt bgra - 2>/dev/null";
    std::vector<uint8_t> out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        uint8_t buffer[65536];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.insert(out.end(), buffer, buffer + n);
        if (pclose(pipe) != 0) out.clear();
    }
    return out;
}

// Blue x, green y, red the seed: every picture and place differs.
std::vector<uint8_t> Pattern(int width, int height, uint8_t seed) {
    std::vector<uint8_t> bgra(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &bgra[(size_t(y) * width + x) * 4];
            p[0] = uint8_t(x * 3);
            p[1] = uint8_t(y * 5);
            p[2] = seed;
            p[3] = 255;
        }
    return bgra;
}

class KZRDCaptureScreenshotTest : public testing::Test {
protected:
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
        device_ = opencltest::SharedDevice();
        ASSERT_TRUE(device_);
        folder_ = valtor::test::EmptyFolderInRoot("shots");
        OverlayParameters parameters;
        parameters.deviceOpenCL = device_;
        element_.Init(parameters);
    }
    void TearDown() override {
        element_.StopInput(0);
        Gdiplus::GdiplusShutdown(token_);
    }
    // Submits frames of the picture until the file is there and answers how
    // many it took; -1 after two minutes (the OpenCL implementation builds a
    // kernel for each new work size, which takes long on a loaded machine).
    int FeedUntil(const fs::path& file, std::vector<uint8_t>& bgra, int width, int height) {
        const ULONGLONG deadline = GetTickCount64() + 120000;
        for (int frames = 1; GetTickCount64() < deadline; ++frames) {
            KZRDSurface* surface = capturetest::MakeDesktopSurface(device_, bgra, width, height);
            if (!surface) return -1;
            element_.SubmitInput(nqs::NQSDataPtr::Attach(surface));
            nqs::NQSDataPtr out;
            EXPECT_EQ(element_.QueryOutput(&out), 0);
            EXPECT_EQ(out.Get(), surface) << "every frame goes on unchanged";
            if (fs::exists(file) && !Decode(file).empty()) return frames;
            Sleep(10);
        }
        return -1;
    }

    ULONG_PTR token_ = 0;
    DeviceOpenCL* device_ = nullptr;
    fs::path folder_;
    KZRDCaptureScreenshot element_;
};

TEST_F(KZRDCaptureScreenshotTest, DesktopImageJobsSaveTheFrameOfTheChainsSize) {
    nqs::NQSDataPtr none;
    EXPECT_EQ(element_.QueryOutput(&none), 44) << "nothing held";

    // The job waits while no frame comes; the first frame tells the size,
    // a later one is copied.
    const fs::path first = folder_ / "shot.png";
    element_.SaveImage(u"png", first.u16string(), 0, 0, 0, 0, false);
    EXPECT_EQ(element_.QueuedJobs(), 1u);
    std::vector<uint8_t> small = Pattern(64, 32, 9);
    ASSERT_GE(FeedUntil(first, small, 64, 32), 2);
    EXPECT_EQ(Decode(first), small);

    // The desktop grows after the job's image was made at the old size: the
    // job comes back with a new image and saves the new size. Its name is
    // taken, so it gets the first free one. The element still knows the old
    // size, so the job's image is made without a frame (a frame of the old
    // size would be copied and end the job, whenever the image is ready first).
    element_.SaveImage(u"png", first.u16string(), 0, 0, 0, 0, false);
    for (const ULONGLONG end = GetTickCount64() + 120000; GetTickCount64() < end && element_.QueuedJobs(true) == 0;)
        Sleep(10);
    ASSERT_EQ(element_.QueuedJobs(true), 1u) << "the image of the old size";
    std::vector<uint8_t> large = Pattern(80, 48, 77);
    const fs::path second = folder_ / "shot_1.png";
    ASSERT_GT(FeedUntil(second, large, 80, 48), 0);
    EXPECT_EQ(Decode(second), large);
    EXPECT_EQ(Decode(first), small) << "the earlier file stays";

    // The file type picks the encoder: "bmp" a bitmap, anything else PNG.
    const fs::path bitmap = folder_ / "shot.bmp";
    element_.SaveImage(u"bmp", bitmap.u16string(), 0, 0, 0, 0, false);
    ASSERT_GT(FeedUntil(bitmap, large, 80, 48), 0);
    EXPECT_EQ(Decode(bitmap), large);
    FILE* f = fopen(bitmap.c_str(), "rb");
    ASSERT_TRUE(f);
    char magic[2] = {};
    EXPECT_EQ(fread(magic, 1, 2, f), 2u);
    fclose(f);
    EXPECT_EQ(std::string(magic, 2), "BM");
}

TEST_F(KZRDCaptureScreenshotTest, EncodersAreFoundByTheirExactMimeType) {
    CLSID clsid{};
    const CLSID untouched = clsid;
    EXPECT_EQ(KZRDCaptureScreenshot::FindImageEncoder(u"image/PNG", &clsid), -1);
    EXPECT_EQ(KZRDCaptureScreenshot::FindImageEncoder(u"image/pn", &clsid), -1);
    EXPECT_EQ(memcmp(&clsid, &untouched, sizeof clsid), 0);
    EXPECT_GE(KZRDCaptureScreenshot::FindImageEncoder(u"image/png", &clsid), 0);
    EXPECT_NE(memcmp(&clsid, &untouched, sizeof clsid), 0);
}

BOOL WINAPI PatternScreen(LONG left, LONG top, LONG width, LONG height, BYTE* bgra, LONG pitch) {
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x) {
            BYTE* p = bgra + size_t(y) * pitch + size_t(x) * 4;
            p[0] = BYTE((left + x) * 3);
            p[1] = BYTE((top + y) * 5);
            p[2] = 200;
            p[3] = 0;
        }
    return TRUE;
}

// The GDI path needs no frame: the rectangle from the desktop's own left and
// top, negative ones included, opaque whatever the screen's fourth byte.
TEST_F(KZRDCaptureScreenshotTest, GdiJobsCopyTheScreenRectangleAtOnce) {
    ValtorSetScreenReader(PatternScreen);
    const fs::path file = folder_ / "gdi.png";
    element_.SaveImage(u"png", file.u16string(), -16, 8, 40, 24, true);
    EXPECT_EQ(element_.QueuedJobs(), 0u);
    for (const ULONGLONG end = GetTickCount64() + 120000; GetTickCount64() < end && Decode(file).empty();) Sleep(25);
    const std::vector<uint8_t> got = Decode(file);
    ValtorSetScreenReader(nullptr);
    ASSERT_EQ(got.size(), size_t(40 * 24 * 4));
    for (int y = 0; y < 24; y += 23)
        for (int x = 0; x < 40; x += 39) {
            const uint8_t* p = &got[(size_t(y) * 40 + x) * 4];
            EXPECT_EQ(p[0], uint8_t((x - 16) * 3));
            EXPECT_EQ(p[1], uint8_t((y + 8) * 5));
            EXPECT_EQ(p[2], 200);
            EXPECT_EQ(p[3], 255);
        }
}

} // namespace
