// A picture drawn into a linear image of a device over the simulated kernel
// driver reaches a window through the Windows presenter's kernel present:
// read back from the window and, with the window tied to an X window, from a
// screenshot of the X display.
#include "DeviceFixture.h"
#include "XvfbServer.h"
#include "core/Platform.h"
#include "d3dkmthk.h"
#include "kmt/KmtControl.h"
#include "wddm/DeviceWddm2.h"
#include "wddm/GpuMemory.h"
#include "wddm/QueueWddm2.h"
#include "wddm/WindowPresentHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// Xlib names its status 0 "Success", as the platform names its result 0.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Success

namespace {

using namespace wddmtest;
using ::Platform::Result;

constexpr uint32_t kWidth = 48;
constexpr uint32_t kHeight = 20;

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// Pixel (x, y) of the test picture as 0xRRGGBB.
uint32_t Expected(uint32_t x, uint32_t y) { return 0x300000u | (y * 9) << 8 | (x * 5); }

// The Windows host with desktop composition off, so the presenter takes
// its kernel present.
class NoCompositionHost final : public Wddm::WindowPresentHost {
public:
    using Wddm::WindowPresentHost::WindowPresentHost;
    bool CompositionEnabled() override { return false; }
};

class WindowPresentTest : public RealDeviceTest {
protected:
    void SetUp() override {
        ASSERT_EQ(Open({AdapterJson(GpuJson(141, 1), true)}), ::Platform::Success);
        device = static_cast<Wddm::DeviceWddm2*>(Dev(0));
        ASSERT_EQ(device->CommitSettingsAndInit(), ::Platform::Success);
        ::Platform::DeviceFinalizeInfo finalize{};
        ASSERT_EQ(device->Finalize(finalize), ::Platform::Success);
        ::Platform::QueueCreateInfo qci{};
        qci.queueType = ::Platform::QueueTypeUniversal;
        qci.engineType = ::Platform::EngineTypeUniversal;
        queue = new Wddm::QueueWddm2(device, qci);
        ASSERT_EQ(queue->InitKernelObjects(), ::Platform::Success);

        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = u"PresentTarget";
        RegisterClassExW(&wc);
        window = CreateWindowExW(0, u"PresentTarget", u"", WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, nullptr, nullptr,
                                 nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        image.reset();
        if (memory != nullptr) {
            memory->Destroy();
            std::free(static_cast<void*>(memory));
        }
        if (queue != nullptr) {
            queue->Destroy();
            ::operator delete(queue);
        }
        if (window != nullptr) {
            DestroyWindow(window);
        }
        RealDeviceTest::TearDown();
    }
    // A linear image stored blue first, bound to CPU-visible memory that
    // holds the test picture.
    void MakePicture(uint32_t tiling = 0) {
        const ::Platform::SwizzledFormat bgra{
            32, {::Platform::SwizzleZ, ::Platform::SwizzleY, ::Platform::SwizzleX, ::Platform::SwizzleW}};
        image = std::make_unique<PlacedImage>(device, tiling, kWidth, kHeight, 1, bgra);
        ASSERT_EQ(image->image->Init(), ::Platform::Success);
        ::Platform::GpuMemoryCreateInfo ci{};
        ci.size = (image->image->Size() + 0xFFFF) & ~uint64_t(0xFFFF);
        ci.heapCount = 1;
        ci.heaps[0] = 0;
        Result r = ::Platform::Success;
        void* placement = std::aligned_alloc(64, (device->GetGpuMemorySize(ci, &r) + 63) / 64 * 64);
        ASSERT_EQ(device->CreateGpuMemory(ci, placement, &memory), ::Platform::Success);
        ASSERT_EQ(image->image->BindGpuMemory(memory, 0), ::Platform::Success);
        if (tiling != 0) {
            return;
        }
        void* cpu = nullptr;
        ASSERT_EQ(memory->Map(&cpu), ::Platform::Success);
        const ::Platform::SubresourceRecord& row = image->image->Subresources()[0];
        for (uint32_t y = 0; y < kHeight; ++y) {
            auto* out = static_cast<uint8_t*>(cpu) + row.offset + y * row.rowPitch;
            for (uint32_t x = 0; x < kWidth; ++x) {
                const uint32_t rgb = Expected(x, y);
                out[x * 4 + 0] = uint8_t(rgb);
                out[x * 4 + 1] = uint8_t(rgb >> 8);
                out[x * 4 + 2] = uint8_t(rgb >> 16);
                out[x * 4 + 3] = 0xFF;
            }
        }
        ASSERT_EQ(memory->Unmap(), ::Platform::Success);
    }
    ::Platform::WindowPresentInfo Info() const {
        ::Platform::WindowPresentInfo info{};
        info.window = reinterpret_cast<uintptr_t>(window);
        info.source = image->image;
        return info;
    }
    std::vector<uint32_t> WindowPicture(uint32_t* width, uint32_t* height) const {
        const uint32_t bytes = KmtReadWindowPicture(window, width, height, nullptr, 0);
        std::vector<uint32_t> pixels(bytes / 4);
        KmtReadWindowPicture(window, nullptr, nullptr, pixels.data(), bytes);
        return pixels;
    }

    Wddm::DeviceWddm2* device = nullptr;
    Wddm::QueueWddm2* queue = nullptr;
    ::Platform::GpuMemory* memory = nullptr;
    std::unique_ptr<PlacedImage> image;
    HWND window = nullptr;
};

TEST_F(WindowPresentTest, PresenterWithoutCompositionShowsTheImageInTheWindow) {
    MakePicture();
    NoCompositionHost host(device, queue);
    ::Platform::WindowedPresenter presenter(device, queue, &host, nullptr, false, false);
    ASSERT_EQ(presenter.ChoosePath(), 'D');
    ASSERT_EQ(presenter.Present(Info()), ::Platform::Success);

    uint32_t w = 0, h = 0;
    const std::vector<uint32_t> pixels = WindowPicture(&w, &h);
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            ASSERT_EQ(pixels[y * kWidth + x] & 0xFFFFFF, Expected(x, y)) << x << "," << y;
        }
    }
    EXPECT_EQ(KmtPresentCount(), 1u);
}

TEST_F(WindowPresentTest, ImagesTheKernelCannotReadAreRefusedBeforeThePresent) {
    MakePicture(1);
    NoCompositionHost host(device, queue);
    ::Platform::WindowedPresenter presenter(device, queue, &host, nullptr, false, false);
    EXPECT_EQ(presenter.Present(Info()), ::Platform::ErrorInvalidValue) << "a tiled image";
    EXPECT_EQ(KmtPresentCount(), 0u);
}

TEST_F(WindowPresentTest, ClosedWindowFailsThePresent) {
    MakePicture();
    NoCompositionHost host(device, queue);
    ::Platform::WindowedPresenter presenter(device, queue, &host, nullptr, false, false);
    DestroyWindow(window);
    const ::Platform::WindowPresentInfo info = Info();
    window = nullptr;
    EXPECT_EQ(presenter.Present(info), ::Platform::ErrorInvalidValue);
    EXPECT_EQ(KmtPresentCount(), 0u);
}

TEST_F(WindowPresentTest, WithCompositionTheWindowManagerGivesNoSurfaceAndNothingIsPresented) {
    MakePicture();
    Wddm::WindowPresentHost host(device, queue);
    ASSERT_TRUE(host.CompositionEnabled());
    ::Platform::WindowedPresenter presenter(device, queue, &host, nullptr, false, false);
    EXPECT_EQ(presenter.ChoosePath(), 'A');
    EXPECT_EQ(presenter.Present(Info()), ::Platform::ErrorUnknown);
    EXPECT_EQ(KmtPresentCount(), 0u);
}

TEST_F(WindowPresentTest, ScreenshotOfTheTiedXWindowShowsTheImage) {
    gfx::test::XvfbServer server(200, 120);
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(server.Fill(0, 0, 200, 120, 0x0A0B0C));
    Display* dpy = XOpenDisplay(server.Name().c_str());
    ASSERT_NE(dpy, nullptr);
    const Window xw = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 30, 40, kWidth, kHeight, 0, 0, 0xFFFFFF);
    XMapWindow(dpy, xw);
    XSync(dpy, False);
    ASSERT_TRUE(KmtLinkWindow(window, uint32_t(std::stoul(server.Name().substr(1))), xw));

    MakePicture();
    NoCompositionHost host(device, queue);
    ::Platform::WindowedPresenter presenter(device, queue, &host, nullptr, false, false);
    ASSERT_EQ(presenter.Present(Info()), ::Platform::Success);

    XImage* shot = XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, 200, 120, AllPlanes, ZPixmap);
    ASSERT_NE(shot, nullptr);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            ASSERT_EQ(XGetPixel(shot, int(30 + x), int(40 + y)) & 0xFFFFFF, Expected(x, y)) << x << "," << y;
        }
    }
    EXPECT_EQ(XGetPixel(shot, 29, 40) & 0xFFFFFF, 0x0A0B0Cu) << "left of the window";
    EXPECT_EQ(XGetPixel(shot, 30, 40 + kHeight) & 0xFFFFFF, 0x0A0B0Cu) << "below the window";
    XDestroyImage(shot);
    XDestroyWindow(dpy, xw);
    XCloseDisplay(dpy);
}

} // namespace
