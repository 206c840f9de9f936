// The webcam through the Media Foundation layer: the cameras of machine.json
// send their moving bar, which lands in the front ARGB surface of the
// desktop's Direct3D 9Ex device and is announced on the event window (a
// YUV camera's picture through the device's stretch copy); a camera without
// a usable format fails to start and reports its error.
#include "devices/CameraCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "core/base/RecorderComponentId.h"
#include "devices/CameraSelection.h"
#include "devices/DeviceDX9.h"
#include "machine/MachineRoot.h"

namespace {

class Counter final : public Core::EventManagerClient {
public:
    int32_t OnEvent(const Core::EventArgs*) override {
        ++count;
        return 0;
    }
    std::atomic<int> count{0};
};

template <typename Done> bool WaitUntil(Done done) {
    for (int i = 0; i < 2500 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
}

// One desktop on one GPU, the cameras given, and the event window running.
class CameraRun : public ::testing::Test {
protected:
    void Machine(const char* cameras) {
        const std::string machine = std::string(R"({"driver":{"version":"26.12.1","registryPath":"x"},
          "gpus":[{"name":"Valtor A","vendorId":7861,"deviceId":29775,"bus":3}],
          "displays":[{"gpu":0,"primary":true,"current":{"width":320,"height":180}}],
          "cameras":)") + cameras + "}";
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), machine));
        events_ = Core::ServiceLocator::GetEventManager();
        loop_ = std::thread([this] { events_->Run(nullptr); });
        ASSERT_TRUE(WaitUntil([&] { return events_->GetWindowHandle() != nullptr; }));
        events_->RegisterForEvent(Core::kPipelineComponent, Core::DVR_EVENT_CAMERA_IMAGE_CHANGED, &images_);
        events_->RegisterForEvent(Core::kPipelineComponent, Core::DVR_EVENT_CAMERA_DEVICE_ERROR, &errors_);
    }
    // Starts the listed camera at `index` of `listed` on the device and waits
    // for its third picture.
    std::shared_ptr<CameraCapture> StartCamera(DeviceDX9* device, size_t index, size_t listed) {
        std::vector<Devices::CameraEntry> all = Devices::EnumerateCameras();
        EXPECT_EQ(all.size(), listed);
        if (all.size() <= index) return nullptr;
        std::shared_ptr<CameraCapture> capture = CameraCapture::Create();
        const int before = images_.count.load();
        EXPECT_EQ(capture->Start(device, all[index].activate), S_OK);
        for (Devices::CameraEntry& entry : all) entry.activate->Release();
        EXPECT_TRUE(WaitUntil([&] { return images_.count.load() >= before + 3; }));
        return capture;
    }
    void TearDown() override {
        if (!loop_.joinable()) return;
        PostMessageW(events_->GetWindowHandle(), Core::DVR_CMD_EXIT, 0, 0);
        loop_.join();
        events_->UnregisterForEvent(Core::kPipelineComponent, Core::DVR_EVENT_CAMERA_IMAGE_CHANGED, &images_);
        events_->UnregisterForEvent(Core::kPipelineComponent, Core::DVR_EVENT_CAMERA_DEVICE_ERROR, &errors_);
        Core::ServiceLocator::Teardown();
    }

    Core::EventManager* events_ = nullptr;
    std::thread loop_;
    Counter images_, errors_;
};

TEST_F(CameraRun, A24BitCameraFillsTheFrontSurfaceWithOpaqueArgb) {
    Machine(R"([{"name":"Desk Cam","formats":["MJPG","RGB24"],"width":64,"height":48,"fps":120}])");
    Devices::CameraEntry camera = Devices::SelectConfiguredCamera();
    ASSERT_TRUE(camera.activate);
    EXPECT_EQ(camera.name, u"Desk Cam");
    DeviceDX9 device;
    ASSERT_EQ(device.Init(u"\\\\.\\DISPLAY1"), 0);
    std::shared_ptr<CameraCapture> capture = CameraCapture::Create();
    ASSERT_EQ(capture->Start(&device, camera.activate), S_OK);
    camera.activate->Release();
    EXPECT_EQ(capture->GetCameraFormat(), 20u);
    EXPECT_EQ(capture->GetWidth(), 64);
    EXPECT_EQ(capture->GetHeight(), 48);
    ASSERT_TRUE(WaitUntil([&] { return images_.count.load() >= 3; }));

    IDirect3DSurface9* front = capture->AcquireFrontFrame();
    ASSERT_TRUE(front);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(front->LockRect(&locked, nullptr, D3DLOCK_READONLY), S_OK);
    // Every pixel is the field or the bar, opaque; the bar is 8 pixels wide.
    int white = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const BYTE* p = static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch + x * 4;
            const std::vector<int> argb{p[3], p[2], p[1], p[0]};
            if (argb == std::vector<int>{255, 255, 255, 255})
                ++white;
            else
                ASSERT_EQ(argb, (std::vector<int>{255, 230, 40, 180})) << x << "," << y;
        }
    }
    EXPECT_EQ(white, 8 * 48);
    front->UnlockRect();
    capture->ReleaseOldestFrame();

    EXPECT_EQ(capture->Close(), S_OK);
    const int seen = images_.count.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LE(images_.count.load(), seen + 1) << "no picture after the close";
    EXPECT_EQ(capture->AcquireFrontFrame(), nullptr);
    capture->ReleaseOldestFrame();
    EXPECT_EQ(errors_.count.load(), 0);
}

TEST_F(CameraRun, ACameraWithoutAUsableFormatFailsAndReportsIt) {
    // AYUV is a YUV format the device's stretch copy does not read.
    Machine(R"([{"name":"Jpeg Cam","formats":["MJPG","AYUV"]}])");
    Devices::CameraEntry camera = Devices::SelectConfiguredCamera();
    ASSERT_TRUE(camera.activate);
    DeviceDX9 device;
    ASSERT_EQ(device.Init(u"\\\\.\\DISPLAY1"), 0);
    std::shared_ptr<CameraCapture> capture = CameraCapture::Create();
    EXPECT_EQ(capture->Start(&device, camera.activate), MF_E_NO_MORE_TYPES);
    camera.activate->Release();
    EXPECT_TRUE(WaitUntil([&] { return errors_.count.load() == 1; }));
    EXPECT_EQ(images_.count.load(), 0);
    EXPECT_EQ(capture->Start(&device, nullptr), E_POINTER);
    EXPECT_TRUE(WaitUntil([&] { return errors_.count.load() == 2; }));
}

TEST_F(CameraRun, YuvOnlyCamerasStartAndShowTheirPictureAsArgb) {
    // YUY2 and NV12 alone: the camera is read as is and converted by the GPU.
    Machine(R"([{"name":"Yuy2 Cam","formats":["YUY2"],"width":64,"height":48,"fps":120},
                {"name":"Nv12 Cam","formats":["NV12"],"width":64,"height":48,"fps":120}])");
    DeviceDX9 device;
    ASSERT_EQ(device.Init(u"\\\\.\\DISPLAY1"), 0);
    const struct {
        uint32_t format;
        int index;
    } cameras[] = {{0x32595559u, 0}, {0x3231564Eu, 1}};
    for (const auto& c : cameras) {
        SCOPED_TRACE(c.format);
        std::shared_ptr<CameraCapture> capture = StartCamera(&device, static_cast<size_t>(c.index), 2);
        ASSERT_TRUE(capture);
        EXPECT_EQ(capture->GetCameraFormat(), c.format);

        IDirect3DSurface9* front = capture->AcquireFrontFrame();
        ASSERT_TRUE(front);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(front->LockRect(&locked, nullptr, D3DLOCK_READONLY), S_OK);
        // The field and the 8-pixel bar, opaque, within the rounding of
        // studio-range YUV.
        int white = 0, field = 0;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                const BYTE* p = static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch + x * 4;
                const auto near = [&](int r, int g, int b) {
                    return p[3] == 255 && std::abs(p[2] - r) <= 3 && std::abs(p[1] - g) <= 3 && std::abs(p[0] - b) <= 3;
                };
                if (near(255, 255, 255))
                    ++white;
                else if (near(230, 40, 180))
                    ++field;
            }
        }
        front->UnlockRect();
        capture->ReleaseOldestFrame();
        EXPECT_EQ(white, 8 * 48);
        EXPECT_EQ(field, 56 * 48);
        EXPECT_EQ(capture->Close(), S_OK);
    }
    EXPECT_EQ(errors_.count.load(), 0);
}

// A packed YUV camera of odd width: its rows end in a whole pixel pair (the
// last pixel repeated), read into a surface one pixel wider, and only the
// camera's width reaches the ARGB frames: the pixels are the field or the
// 7-pixel bar, the last column whole.
TEST_F(CameraRun, AnOddWidthPackedYuvCameraShowsEveryColumn) {
    Machine(R"([{"name":"Odd Cam","formats":["YUY2"],"width":63,"height":48,"fps":120},
                {"name":"Odd Uyvy","formats":["UYVY"],"width":1,"height":2,"fps":120}])");
    DeviceDX9 device;
    ASSERT_EQ(device.Init(u"\\\\.\\DISPLAY1"), 0);
    const struct { int index, width, height; } cameras[] = {{0, 63, 48}, {1, 1, 2}};
    for (const auto& c : cameras) {
        SCOPED_TRACE(c.width);
        std::shared_ptr<CameraCapture> capture = StartCamera(&device, static_cast<size_t>(c.index), 2);
        ASSERT_TRUE(capture);
        IDirect3DSurface9* front = capture->AcquireFrontFrame();
        ASSERT_TRUE(front);
        D3DSURFACE_DESC desc{};
        front->GetDesc(&desc);
        EXPECT_EQ(desc.Width, static_cast<UINT>(c.width));
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(front->LockRect(&locked, nullptr, D3DLOCK_READONLY), S_OK);
        int white = 0, field = 0, lastColumn = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const BYTE* p = static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch + x * 4;
                const auto near = [&](int r, int g, int b) {
                    return p[3] == 255 && std::abs(p[2] - r) <= 3 && std::abs(p[1] - g) <= 3 && std::abs(p[0] - b) <= 3;
                };
                const bool isWhite = near(255, 255, 255), isField = near(230, 40, 180);
                white += isWhite;
                field += isField;
                if (x == c.width - 1) lastColumn += isWhite || isField;
            }
        }
        front->UnlockRect();
        capture->ReleaseOldestFrame();
        // A pair across an edge of the bar shares one chroma between a bar
        // and a field pixel (the bar moves by 8 on an odd width, so it may
        // start or end mid-pair): at most two such columns. The last pixel
        // has a pair of its own.
        EXPECT_GE(white + field, (c.width - 2) * c.height);
        if (c.width == 63) EXPECT_GE(white, 6 * 48);
        EXPECT_EQ(lastColumn, c.height);
        EXPECT_EQ(capture->Close(), S_OK);
    }
    EXPECT_EQ(errors_.count.load(), 0);
}

TEST(CameraCapture, RowsAreCopiedFromTheTopWithSignedPitches) {
    // Three rows of 4 bytes stored bottom-up (pitch -4 from the last row).
    const BYTE bottomUp[12] = {3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1};
    BYTE out[24] = {};
    CameraCapture::CopyRows(bottomUp + 8, -4, out, 8, 3);
    const BYTE expected[24] = {1, 1, 1, 1, 0, 0, 0, 0, 2, 2, 2, 2, 0, 0, 0, 0, 3, 3, 3, 3, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);
    // Equal pitches: one block; a wider source is cut at the destination's pitch.
    BYTE same[12] = {};
    CameraCapture::CopyRows(bottomUp, 4, same, 4, 3);
    EXPECT_EQ(std::memcmp(same, bottomUp, sizeof same), 0);
    BYTE narrow[6] = {};
    CameraCapture::CopyRows(bottomUp, 4, narrow, 2, 3);
    const BYTE cut[6] = {3, 3, 2, 2, 1, 1};
    EXPECT_EQ(std::memcmp(narrow, cut, sizeof narrow), 0);
}

TEST(CameraCapture, PacingWaitsOutTheRestOfTheInterval) {
    nqs::NQSPreciseWaiter waiter;
    int64_t last = -1;
    EXPECT_EQ(CameraCapture::WaitForFrameInterval(&waiter, &last, 60), 166666);
    EXPECT_NE(last, -1);
    last -= 1000000; // long ago: nothing to wait
    EXPECT_LT(CameraCapture::WaitForFrameInterval(&waiter, &last, 60), 0);
}

// The camera box of the settings on a frame: scaled, fitted to the picture's
// aspect and centred in the box, then measured from its corner.
TEST(CameraCapture, TheOverlayBoxIsScaledFittedCentredAndAnchored) {
    using Box = CameraCapture::BoxSettings;
    const Core::RegionRect standard{40, 40, 360, 280};
    const struct {
        const char* name;
        Box box;
        int32_t cameraWidth, cameraHeight, frameWidth, frameHeight;
        double scale;
        Core::RegionRect expected;
    } cases[] = {
        {"square box, 4:3 camera: shorter and centred",
         {0, {0, 0, 320, 320}, false},
         640,
         480,
         1920,
         1080,
         1.0,
         {0, 40, 320, 280}},
        {"wide box, 4:3 camera: narrower and centred",
         {0, {0, 0, 400, 225}, false},
         640,
         480,
         1920,
         1080,
         1.0,
         {50, 0, 350, 225}},
        {"matching aspect unchanged", {0, standard, false}, 640, 480, 1920, 1080, 1.0, {40, 40, 360, 280}},
        {"aspect 0.001 off: unchanged", {0, {0, 0, 1001, 1000}, false}, 500, 500, 1920, 1080, 1.0, {0, 0, 1001, 1000}},
        {"aspect 0.002 off: fitted", {0, {0, 0, 1002, 1000}, false}, 500, 500, 1920, 1080, 1.0, {1, 0, 1001, 1000}},
        {"odd leftover: centring truncates", {0, {0, 0, 320, 241}, false}, 640, 480, 1920, 1080, 1.0, {0, 0, 320, 240}},
        {"top right", {1, standard, false}, 640, 480, 1920, 1080, 1.0, {1560, 40, 1880, 280}},
        {"bottom left", {2, standard, false}, 640, 480, 1920, 1080, 1.0, {40, 800, 360, 1040}},
        {"bottom right", {3, standard, false}, 640, 480, 1920, 1080, 1.0, {1560, 800, 1880, 1040}},
        {"scaled", {0, standard, false}, 640, 480, 1280, 720, 0.8, {32, 32, 288, 224}},
        {"scaled, free box keeps its place", {4, standard, false}, 640, 480, 1280, 720, 0.8, {40, 40, 296, 232}},
        {"scaled, kept size", {0, standard, true}, 640, 480, 1280, 720, 0.8, {32, 32, 352, 272}},
        {"scaled bottom right", {3, standard, false}, 640, 480, 1280, 720, 0.8, {992, 496, 1248, 688}},
        {"no picture yet", {0, standard, false}, 0, 480, 1920, 1080, 1.0, {0, 0, 0, 0}},
        {"empty box: nothing to fit", {0, {10, 10, 330, 10}, false}, 640, 480, 1920, 1080, 1.0, {10, 10, 330, 10}},
    };
    for (const auto& c : cases) {
        const Core::RegionRect r = CameraCapture::ComputeOverlayRect(c.box, c.cameraWidth, c.cameraHeight, c.frameWidth,
                                                                     c.frameHeight, c.scale);
        EXPECT_EQ(r.left, c.expected.left) << c.name;
        EXPECT_EQ(r.top, c.expected.top) << c.name;
        EXPECT_EQ(r.right, c.expected.right) << c.name;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.name;
    }
}

} // namespace
