// The Direct3D 11 device is made on the maker's adapter that drives the
// display; the extension's picture-in-picture plane shows what
// RenderPipShow hands it, and the probes tell a display with a usable plane
// from one without.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/DeviceDX11.h"
#include "devices/DeviceDX11Ext.h"
#include "machine/MachineRoot.h"

namespace {

// GPU 0 is another vendor's and drives DISPLAY1; the maker's GPU 1 drives
// DISPLAY2.
std::string MachineJson(const std::string& planeFields) {
    // planeFields is spliced in right after "bus":3 inside the second GPU's object, so a non-empty
    // value has to begin with a comma, as ,"pipPlane":0 does. An empty string leaves the JSON
    // valid with neither plane field set.
    return R"({"driver":{"version":"26.12.1","registryPath":"x"},
  "gpus":[{"name":"Other","vendorId":32902,"bus":0},
          {"name":"Valtor A","vendorId":7861,"deviceId":29775,"bus":3)" +
           planeFields + R"(}],
  "displays":[{"gpu":0,"primary":true,"current":{"width":1920,"height":1080}},
              {"gpu":1,"position":{"x":1920},"current":{"width":1920,"height":1080}}]})";
}

// The ASSERT returns from this helper only; a failed write marks the test as failed, but the
// caller runs on with whatever machine file is there.
void UseMachine(const std::string& planeFields = "") {
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), MachineJson(planeFields)));
}

// Looks the reader up by name in the already loaded vkqdxx64.dll and returns an all-zero state,
// with rgba untouched, when it is not found. The first read passes no buffer and yields the byte
// count; the second, made only when pixels are wanted, fills a buffer of that size.
QvxPipPlaneState Plane(std::vector<uint8_t>* rgba = nullptr) {
    auto read = reinterpret_cast<PFNQVXDXEXTSIMPLANE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(u"vkqdxx64.dll"), "QvxDxExtSim_Plane")));
    QvxPipPlaneState state{};
    if (!read) return state;
    const int size = read(&state, nullptr, 0);
    if (rgba) {
        rgba->resize(size_t(size));
        read(&state, rgba->data(), uint32_t(rgba->size()));
    }
    return state;
}

TEST(DeviceDX11, MadeOnTheMakersAdapterThatDrivesTheDisplay) {
    UseMachine();
    struct Case {
        // The lower-case name must still find DISPLAY2. DISPLAY1 exists but hangs on the other
        // vendor's GPU, and DISPLAY3 does not exist; both answer 1 and leave no device behind.
        const char16_t* name;
        int32_t result;
    } cases[] = {{u"\\\\.\\display2", 0}, {u"\\\\.\\DISPLAY1", 1}, {u"\\\\.\\DISPLAY3", 1}};
    for (const Case& c : cases) {
        DeviceDX11 device;
        ASSERT_EQ(device.Init(c.name), c.result);
        ID3D11Device* d3d = device.GetDevice();
        if (c.result != 0) {
            EXPECT_EQ(d3d, nullptr);
            continue;
        }
        ASSERT_NE(d3d, nullptr);
        // Index 1 is the maker's GPU in the machine file, so a device made on the first adapter by
        // default would be caught here.
        EXPECT_EQ(gfx::DeviceAdapterIndex(d3d), 1);
        EXPECT_EQ(d3d->GetFeatureLevel(), D3D_FEATURE_LEVEL_11_1);
        ID3D10Multithread* multithread = nullptr;
        ASSERT_EQ(d3d->QueryInterface(IID_ID3D10Multithread, reinterpret_cast<void**>(&multithread)), S_OK);
        EXPECT_TRUE(multithread->GetMultithreadProtected());
        multithread->Release();
        // GetDevice handed out a reference of its own, which is given back before the wrapper lets
        // go of the device.
        d3d->Release();
        EXPECT_EQ(device.Release(), 0);
        EXPECT_EQ(device.GetDevice(), nullptr);
    }
}

TEST(DeviceDX11Ext, PipProbesTellAUsablePlaneFromNone) {
    struct Case {
        const char* name;
        std::string planeFields;
        const char16_t* display;
        bool usable;
    } cases[] = {
        {"plane", "", u"\\\\.\\DISPLAY2", true},
        {"no plane", R"(,"pipPlane":0)", u"\\\\.\\DISPLAY2", false},
        {"no RGBA format", R"(,"pipRgba":0)", u"\\\\.\\DISPLAY2", false},
        {"another vendor's GPU", "", u"\\\\.\\DISPLAY1", false},
    };
    for (const Case& c : cases) {
        // The machine file is rewritten for each case before the device object exists, so both
        // probes below see this case's plane fields.
        UseMachine(c.planeFields);
        DeviceDX11Ext device;
        EXPECT_EQ(device.QueryPipSupport(c.display), c.usable) << c.name;
        // The counter is read after QueryPipSupport, so the difference below counts
        // CheckPipForDisplay alone: one more probe for a usable plane, none when the display is
        // turned down.
        const uint64_t probes = Plane().probes;
        EXPECT_EQ(device.CheckPipForDisplay(c.display), c.usable) << c.name;
        const QvxPipPlaneState after = Plane();
        EXPECT_EQ(after.probes, probes + (c.usable ? 1 : 0)) << c.name;
        EXPECT_EQ(after.swapChains, 0) << c.name << ": the probe tears its swap chain down";
    }
}

// A frame larger than the plane is cut to 1920 x 720; each row starts width x
// 4 bytes after the previous one and copies no more than a plane row.
TEST(DeviceDX11Ext, RenderPipShowPutsTheFrameOnThePlane) {
    UseMachine();
    DeviceDX11Ext device;
    ASSERT_EQ(device.Init(u"\\\\.\\DISPLAY2"), 0);
    EXPECT_EQ(Plane().swapChains, 1);
    struct Case {
        uint32_t width, height, shownWidth, shownHeight;
    } cases[] = {{320, 200, 320, 200}, {2000, 800, 1920, 720}};
    for (const Case& c : cases) {
        std::vector<uint8_t> frame(size_t(c.width) * c.height * 4);
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x) {
                uint8_t* p = &frame[(size_t(y) * c.width + x) * 4];
                // Each pixel encodes its own position: x = 1919 gives 127 in byte 0 and 7 in byte
                // 2, since 7 * 256 + 127 = 1919. Byte 1 holds y modulo 256, so row 719 reads 207.
                p[0] = uint8_t(x);
                p[1] = uint8_t(y);
                p[2] = uint8_t(x >> 8);
                p[3] = 255;
            }
        const uint32_t rowBytes = c.width * 4;
        ASSERT_EQ(device.RenderPipShow(frame.data(), 40, 30, c.width, c.height, rowBytes, 0.75f), 0);
        std::vector<uint8_t> shown;
        const QvxPipPlaneState state = Plane(&shown);
        EXPECT_EQ(state.width, c.shownWidth);
        EXPECT_EQ(state.height, c.shownHeight);
        EXPECT_EQ(state.destination.left, 40);
        EXPECT_EQ(state.destination.top, 30);
        // The destination takes the cut size, not the frame's: for the large frame it ends at 40 +
        // 1920 = 1960 and 30 + 720 = 750.
        EXPECT_EQ(state.destination.right, 40 + int32_t(c.shownWidth));
        EXPECT_EQ(state.destination.bottom, 30 + int32_t(c.shownHeight));
        EXPECT_FLOAT_EQ(state.opacity, 0.75f);
        EXPECT_EQ(std::u16string(state.output), u"\\\\.\\DISPLAY2");
        // The plane is read back tightly packed at the shown width, so the large frame's rows are
        // 7680 bytes here but 8000 in the source.
        ASSERT_EQ(shown.size(), size_t(c.shownWidth) * c.shownHeight * 4);
        // Nine samples, at the edges and inside, are enough to show a wrong row step. If source
        // rows were taken 7680 bytes apart, row 360 would start inside source row 345 and byte 1
        // would read 89 instead of 104.
        for (uint32_t y : {0u, c.shownHeight / 2, c.shownHeight - 1})
            for (uint32_t x : {0u, c.shownWidth / 3, c.shownWidth - 1}) {
                const uint8_t* p = &shown[(size_t(y) * c.shownWidth + x) * 4];
                ASSERT_EQ(p[0], uint8_t(x)) << x << "," << y;
                ASSERT_EQ(p[1], uint8_t(y)) << x << "," << y;
                ASSERT_EQ(p[2], uint8_t(x >> 8)) << x << "," << y;
            }
    }
    // Uninit comes after the last frame and must take down the swap chain that Init made, which
    // brings the count from 1 back to 0.
    device.SyncPipLock();
    device.Uninit();
    EXPECT_EQ(Plane().swapChains, 0);
    std::vector<uint8_t> frame(16 * 16 * 4);
    EXPECT_EQ(device.RenderPipShow(frame.data(), 0, 0, 16, 16, 64, 1.0f), 0) << "no context: nothing tried";
}

} // namespace
