// A picture drawn into a linear image of a device over the simulated kernel
// driver reaches a window through the queue's direct present: read back from
// the window and, with the window tied to an X window, from a screenshot of
// the X display. Without desktop composition (a 6.1 system whose user turned
// it off) the presenter takes the kernel present; with it, the picture is
// copied on the GPU into the window's redirection surface, whose update
// shows it.
#include "DeviceFixture.h"
#include "XvfbServer.h"
#include "core/CmdAllocator.h"
#include "core/CmdBuffer.h"
#include "core/Fence.h"
#include "core/Platform.h"
#include "core/QueueSemaphore.h"
#include "WaitFor.h"
#include "gfxip/DmaCmdBufferLevel4.h"
#include "d3dkmthk.h"
#include "kmt/KmtControl.h"
#include "layers/decorators/DeviceDecorator.h"
#include "layers/decorators/ImageDecorator.h"
#include "layers/decorators/PlatformDecorator.h"
#include "layers/decorators/SwapChainDecorator.h"
#include "wddm/DeviceWddm2.h"
#include "wddm/GdiPresentWorker.h"
#include "wddm/GpuMemory.h"
#include "wddm/PresentScheduler.h"
#include "wddm/QueueWddm2.h"
#include "wddm/SwapChain.h"
#include "wddm/WindowPresentHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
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

class WindowPresentTest : public RealDeviceTest {
protected:
    void SetUp() override {
        osJson = Os();
        machineExtra = Machine();
        ASSERT_EQ(Open(Adapters()), ::Platform::Success);
        // The window manager's entries, as the platform's Init loads them.
        ASSERT_EQ(real->LoadDwmEntries(), ::Platform::Success);
        // The screens, as the platform lists them with its devices before
        // their late initialisation: they say which adapter drives a display.
        uint32_t screens = 0;
        ASSERT_EQ(real->GetScreens(&screens, nullptr, nullptr), ::Platform::Success);
        device = static_cast<Wddm::DeviceWddm2*>(Dev(0));
        ASSERT_EQ(device->CommitSettingsAndInit(), ::Platform::Success);
        ::Platform::DeviceFinalizeInfo finalize{};
        finalize.requestedEngines[::Platform::EngineTypeUniversal] = 1;
        finalize.requestedEngines[::Platform::EngineTypeDma] = WantsDmaEngine() ? 1 : 0;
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
    // Where the layout puts pixel (x, y) of the picture, from the image's
    // first byte: row by row for a linear image, where the surface address
    // library places it for a tiled one (as the API's copies place what
    // applications upload).
    uint64_t PixelOffset(uint32_t x, uint32_t y) const {
        const ::Platform::SubresourceRecord& row = image->image->Subresources()[0];
        if (image->image->IsSubresourceLinear(0)) {
            return row.offset + y * row.rowPitch + x * 4;
        }
        uint64_t offset = 0;
        EXPECT_EQ(device->GetSurfaceLayoutManager()->ElementOffset(*image->image, 0, x, y, &offset),
                  ::Platform::Success);
        return row.offset + offset;
    }
    // An image stored blue first (or red first), linear or tiled, bound to
    // CPU-visible memory that holds the test picture in its channels.
    void MakePicture(uint32_t tiling = 0, bool blueFirst = true, bool drawOnCpu = true) {
        const ::Platform::SwizzledFormat bgra{
            32, {::Platform::SwizzleZ, ::Platform::SwizzleY, ::Platform::SwizzleX, ::Platform::SwizzleW}};
        const ::Platform::SwizzledFormat rgba{
            32, {::Platform::SwizzleX, ::Platform::SwizzleY, ::Platform::SwizzleZ, ::Platform::SwizzleW}};
        ::Platform::ImageCreateInfo imageInfo =
            PlacedImage::TwoDimensional(tiling, kWidth, kHeight, 1, blueFirst ? bgra : rgba);
        imageInfo.presentable = imageInfo.flipCapable = swapChainImage;
        image = std::make_unique<PlacedImage>(device, imageInfo);
        ASSERT_EQ(image->image->Init(), ::Platform::Success);
        ::Platform::GpuMemoryCreateInfo ci{};
        ci.size = (image->image->Size() + 0xFFFF) & ~uint64_t(0xFFFF);
        ci.heapCount = 1;
        ci.heaps[0] = 0;
        Result r = ::Platform::Success;
        void* placement = std::aligned_alloc(64, (device->GetGpuMemorySize(ci, &r) + 63) / 64 * 64);
        ASSERT_EQ(device->CreateGpuMemory(ci, placement, &memory), ::Platform::Success);
        ASSERT_EQ(image->image->BindGpuMemory(memory, 0), ::Platform::Success);
        if (!drawOnCpu) {
            return;
        }
        void* cpu = nullptr;
        ASSERT_EQ(memory->Map(&cpu), ::Platform::Success);
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                uint8_t* out = static_cast<uint8_t*>(cpu) + PixelOffset(x, y);
                const uint32_t rgb = Expected(x, y);
                out[blueFirst ? 0 : 2] = uint8_t(rgb);
                out[1] = uint8_t(rgb >> 8);
                out[blueFirst ? 2 : 0] = uint8_t(rgb >> 16);
                out[3] = 0xFF;
            }
        }
        ASSERT_EQ(memory->Unmap(), ::Platform::Success);
    }
    // The picture made again, in another layout or channel order.
    void RemakePicture(uint32_t tiling, bool blueFirst = true) {
        image.reset();
        if (memory != nullptr) {
            memory->Destroy();
            std::free(static_cast<void*>(memory));
            memory = nullptr;
        }
        MakePicture(tiling, blueFirst);
    }
    // Presents an image of the picture's size bound to no memory.
    Result PresentUnbound(uint32_t tiling) {
        const ::Platform::SwizzledFormat bgra{
            32, {::Platform::SwizzleZ, ::Platform::SwizzleY, ::Platform::SwizzleX, ::Platform::SwizzleW}};
        PlacedImage unbound(device, PlacedImage::TwoDimensional(tiling, kWidth, kHeight, 1, bgra));
        EXPECT_EQ(unbound.image->Init(), ::Platform::Success);
        ::Platform::PresentDirectInfo info{};
        info.sourceImage = unbound.image;
        info.destination = window;
        return queue->PresentDirect(info);
    }
    // A tiled picture, stored either way round, reaches the window; each
    // present makes the given number of kernel presents.
    void PresentTiledPictures(uint32_t kernelPresents) {
        for (bool blueFirst : {true, false}) {
            SCOPED_TRACE(blueFirst ? "blue first" : "red first");
            RemakePicture(1, blueFirst);
            ASSERT_FALSE(image->image->IsSubresourceLinear(0));
            ASSERT_NE(PixelOffset(0, 1), image->image->Subresources()[0].offset + kWidth * 4) << "not laid out as rows";
            const uint32_t presents = KmtPresentCount();
            ASSERT_EQ(queue->PresentDirect(Info()), ::Platform::Success);
            ExpectPicture();
            EXPECT_EQ(KmtPresentCount(), presents + kernelPresents);
        }
    }
    virtual std::string Os() const { return R"({"type": 1, "composition": false})"; }
    virtual bool WantsDmaEngine() const { return false; }
    // One GPU of the platform's maker, driving the machine's display.
    virtual std::string Machine() const {
        return R"("gpus": [{}], "displays": [{"gpu": 0, "position": {"x": 0, "y": 0}, "current": {"width": 640, "height": 480}}])";
    }
    virtual std::vector<std::string> Adapters() const { return {AdapterJson(GpuJson(141, 1), true)}; }
    ::Platform::PresentDirectInfo Info() const {
        ::Platform::PresentDirectInfo info{};
        info.sourceImage = image->image;
        info.destination = window;
        return info;
    }
    std::vector<uint32_t> WindowPicture(uint32_t* width, uint32_t* height) const {
        const uint32_t bytes = KmtReadWindowPicture(window, width, height, nullptr, 0);
        std::vector<uint32_t> pixels(bytes / 4);
        KmtReadWindowPicture(window, nullptr, nullptr, pixels.data(), bytes);
        return pixels;
    }
    // A window of the test's class made and destroyed again.
    static HWND ClosedWindow() {
        HWND closed = CreateWindowExW(0, u"PresentTarget", u"", WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, nullptr,
                                      nullptr, nullptr);
        if (closed != nullptr) {
            DestroyWindow(closed);
        }
        return closed;
    }
    // Whether the window shows the test picture, all of it and nothing more.
    bool ShowsPicture() const {
        uint32_t w = 0, h = 0;
        const std::vector<uint32_t> pixels = WindowPicture(&w, &h);
        if (w != kWidth || h != kHeight) {
            return false;
        }
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                if ((pixels[y * kWidth + x] & 0xFFFFFF) != Expected(x, y)) {
                    return false;
                }
            }
        }
        return true;
    }
    // The window shows the test picture, all of it and nothing more.
    void ExpectPicture() const {
        uint32_t w = 0, h = 0;
        const std::vector<uint32_t> pixels = WindowPicture(&w, &h);
        ASSERT_EQ(w, kWidth);
        ASSERT_EQ(h, kHeight);
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                ASSERT_EQ(pixels[y * kWidth + x] & 0xFFFFFF, Expected(x, y)) << x << "," << y;
            }
        }
    }

    // The window tied to an X window under Xvfb: after a present, a
    // screenshot of the display shows the picture where the X window is and
    // the background around it.
    void CheckScreenshot() {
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
        ASSERT_EQ(queue->PresentDirect(Info()), ::Platform::Success);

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

    // The main road: the device makes a universal queue and a command
    // buffer, which fills the image with a background and writes the
    // picture's upper rows over it; the simulated GPU carries the submission
    // out and the present on that queue shows what it wrote.
    void DrawOnTheGpuAndPresent() {
        constexpr uint32_t kBackground = 0x405060;
        constexpr uint32_t kDrawnRows = kHeight / 2;
        MakePicture(0, true, false);
        Result r = ::Platform::ErrorUnknown;
        ::Platform::QueueCreateInfo qi{};
        qi.queueType = ::Platform::QueueTypeUniversal;
        qi.engineType = ::Platform::EngineTypeUniversal;
        std::unique_ptr<void, decltype(&std::free)> queueMemory(
            std::aligned_alloc(64, (device->GetQueueSize(qi, &r) + 63) / 64 * 64), &std::free);
        ASSERT_EQ(r, ::Platform::Success);
        ::Platform::IQueue* gpuQueue = nullptr;
        ASSERT_EQ(device->CreateQueue(qi, queueMemory.get(), &gpuQueue), ::Platform::Success);
        ::Platform::CmdAllocatorCreateInfo ai{};
        for (auto& kind : ai.kinds) {
            kind = {3, 64 * 1024, 4096};
        }
        std::unique_ptr<void, decltype(&std::free)> allocatorMemory(
            std::aligned_alloc(64, (device->GetCmdAllocatorSize(ai, &r) + 63) / 64 * 64), &std::free);
        ::Platform::ICmdAllocator* allocator = nullptr;
        ASSERT_EQ(device->CreateCmdAllocator(ai, allocatorMemory.get(), &allocator), ::Platform::Success);
        ::Platform::CmdBufferCreateInfo ci{allocator, ::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal,
                                           0};
        std::unique_ptr<void, decltype(&std::free)> cbMemory(
            std::aligned_alloc(64, (device->GetCmdBufferSize(ci, &r) + 63) / 64 * 64), &std::free);
        ::Platform::CmdBuffer* cb = nullptr;
        ASSERT_EQ(device->CreateCmdBuffer(ci, cbMemory.get(), &cb), ::Platform::Success);

        const ::Platform::SubresourceRecord& row = image->image->Subresources()[0];
        ASSERT_EQ(cb->Begin(::Platform::CmdBufferBuildInfo{}), ::Platform::Success);
        cb->CmdFillMemory(*memory, 0, (image->image->Size() + 3) / 4 * 4, 0xFF000000u | kBackground);
        std::vector<uint32_t> pixels(kWidth);
        for (uint32_t y = 0; y < kDrawnRows; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                pixels[x] = 0xFF000000u | Expected(x, y);
            }
            cb->CmdUpdateMemory(*memory, row.offset + y * row.rowPitch, kWidth * 4, pixels.data());
        }
        ASSERT_EQ(cb->End(), ::Platform::Success);
        ::Platform::SubmitInfo submit{};
        submit.cmdBufferCount = 1;
        ::Platform::ICmdBuffer* const submitted[] = {cb};
        submit.cmdBuffers = submitted;
        const uint32_t context = static_cast<Wddm::QueueWddm2*>(gpuQueue)->ContextHandle();
        const uint32_t before = KmtSubmissionCount(context);
        ASSERT_EQ(gpuQueue->Submit(submit), ::Platform::Success);
        ASSERT_EQ(gpuQueue->WaitIdle(), ::Platform::Success);
        EXPECT_EQ(KmtSubmissionCount(context), before + 1);

        ::Platform::PresentDirectInfo info = Info();
        EXPECT_EQ(gpuQueue->PresentDirect(info), ::Platform::Success);
        uint32_t w = 0, h = 0;
        const std::vector<uint32_t> shown = WindowPicture(&w, &h);
        EXPECT_EQ(w, kWidth);
        EXPECT_EQ(h, kHeight);
        for (uint32_t y = 0; y < h && shown.size() == size_t(w) * h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                ASSERT_EQ(shown[y * w + x] & 0xFFFFFF, y < kDrawnRows ? Expected(x, y) : kBackground) << x << "," << y;
            }
        }
        EXPECT_EQ(device->PresentCount(), 1u);

        cb->Destroy();
        allocator->Destroy();
        gpuQueue->Destroy();
    }

    // Pictures made for a swap chain are presentable and flip-capable.
    bool swapChainImage = false;
    Wddm::DeviceWddm2* device = nullptr;
    Wddm::QueueWddm2* queue = nullptr;
    ::Platform::GpuMemory* memory = nullptr;
    std::unique_ptr<PlacedImage> image;
    HWND window = nullptr;
};

TEST_F(WindowPresentTest, WithoutCompositionTheImageReachesTheWindow) {
    MakePicture();
    ASSERT_EQ(queue->PresentDirect(Info()), ::Platform::Success);
    EXPECT_EQ(queue->GetPresenterKind(), Wddm::Queue::PresenterKind::Windowed) << "the GPU drives the display";
    ExpectPicture();
    EXPECT_EQ(KmtPresentCount(), 1u);
    EXPECT_EQ(device->PresentCount(), 1u);
}

TEST_F(WindowPresentTest, PresentsTheKernelCannotTakeFailAndPresentNothing) {
    MakePicture();
    EXPECT_EQ(PresentUnbound(0), ::Platform::ErrorInvalidValue) << "no memory bound";
    EXPECT_EQ(PresentUnbound(1), ::Platform::ErrorInvalidValue) << "a tiled image bound to no memory";
    ::Platform::PresentDirectInfo info = Info();
    info.destination = nullptr;
    EXPECT_EQ(queue->PresentDirect(info), ::Platform::ErrorInvalidPointer) << "no window";
    info = Info();
    info.presentMode = ::Platform::PresentModeFullscreen;
    EXPECT_EQ(queue->PresentDirect(info), ::Platform::ErrorPresentationNotPossible)
        << "a full-screen flip of an image made for no screen";
    DestroyWindow(window);
    info = Info();
    window = nullptr;
    EXPECT_EQ(queue->PresentDirect(info), ::Platform::ErrorInvalidValue) << "a closed window";
    EXPECT_EQ(KmtPresentCount(), 0u);
}

TEST_F(WindowPresentTest, ScreenshotOfTheTiedXWindowShowsTheImage) { CheckScreenshot(); }

TEST_F(WindowPresentTest, WhatACommandBufferWroteIsPresented) { DrawOnTheGpuAndPresent(); }

// A tiled image, as real swap chains have, is made linear before the
// kernel present reads it.
TEST_F(WindowPresentTest, ATiledImageReachesTheWindow) { PresentTiledPictures(1); }

// On a device whose DMA engine records tiled copies, the kernel present's
// linear copy of a tiled image is untiled by the copy engine on a DMA queue:
// the picture reaches the window, either way round, and the presenting
// queue carries no copy.
class DmaWindowPresentTest : public WindowPresentTest {
protected:
    void SetUp() override {
        GfxIp::RegisterDmaCmdBufferClass(4, &GfxIp::DmaCmdBufferLevel4::Class());
        WindowPresentTest::SetUp();
    }
    void TearDown() override {
        WindowPresentTest::TearDown();
        GfxIp::RegisterDmaCmdBufferClass(4, nullptr);
    }
    bool WantsDmaEngine() const override { return true; }
};

TEST_F(DmaWindowPresentTest, ATiledImageIsUntiledByTheCopyEngine) {
    for (bool blueFirst : {true, false}) {
        SCOPED_TRACE(blueFirst ? "blue first" : "red first");
        RemakePicture(1, blueFirst);
        ASSERT_FALSE(image->image->IsSubresourceLinear(0));
        const uint32_t submitted = KmtSubmissionCount(queue->ContextHandle());
        const uint32_t presents = KmtPresentCount();
        ASSERT_EQ(queue->PresentDirect(Info()), ::Platform::Success);
        ExpectPicture();
        EXPECT_EQ(KmtPresentCount(), presents + 1);
        EXPECT_EQ(KmtSubmissionCount(queue->ContextHandle()), submitted) << "nothing copied on the presenting queue";
    }
}

// A present held in a stalled queue's batch, with a submit behind it, runs
// when another queue signals the semaphore the queue waits on: its untiling
// waits for the kernel context, not for the batch it is replayed from.
TEST_F(DmaWindowPresentTest, APresentReplayedFromAStalledBatchIsUntiled) {
    RemakePicture(1, true);
    Result r = ::Platform::ErrorUnknown;
    ::Platform::QueueCreateInfo qi{};
    qi.queueType = ::Platform::QueueTypeUniversal;
    qi.engineType = ::Platform::EngineTypeUniversal;
    std::unique_ptr<void, decltype(&std::free)> otherMemory(
        std::aligned_alloc(64, (device->GetQueueSize(qi, &r) + 63) / 64 * 64), &std::free);
    ASSERT_EQ(r, ::Platform::Success);
    ::Platform::IQueue* other = nullptr;
    ASSERT_EQ(device->CreateQueue(qi, otherMemory.get(), &other), ::Platform::Success);
    const ::Platform::QueueSemaphoreCreateInfo si{0, 1, 0};
    std::unique_ptr<void, decltype(&std::free)> semaphoreMemory(
        std::aligned_alloc(64, (device->GetQueueSemaphoreSize(si, &r) + 63) / 64 * 64), &std::free);
    ::Platform::IQueueSemaphore* semaphore = nullptr;
    ASSERT_EQ(device->CreateQueueSemaphore(si, semaphoreMemory.get(), &semaphore), ::Platform::Success);
    ::Platform::CmdAllocatorCreateInfo ai{};
    for (auto& kind : ai.kinds) {
        kind = {3, 64 * 1024, 4096};
    }
    std::unique_ptr<void, decltype(&std::free)> allocatorMemory(
        std::aligned_alloc(64, (device->GetCmdAllocatorSize(ai, &r) + 63) / 64 * 64), &std::free);
    ::Platform::ICmdAllocator* allocator = nullptr;
    ASSERT_EQ(device->CreateCmdAllocator(ai, allocatorMemory.get(), &allocator), ::Platform::Success);
    const ::Platform::CmdBufferCreateInfo ci{allocator, ::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal,
                                             0};
    std::unique_ptr<void, decltype(&std::free)> cbMemory(
        std::aligned_alloc(64, (device->GetCmdBufferSize(ci, &r) + 63) / 64 * 64), &std::free);
    ::Platform::CmdBuffer* cb = nullptr;
    ASSERT_EQ(device->CreateCmdBuffer(ci, cbMemory.get(), &cb), ::Platform::Success);
    ASSERT_EQ(cb->Begin(::Platform::CmdBufferBuildInfo{}), ::Platform::Success);
    ASSERT_EQ(cb->End(), ::Platform::Success);

    ASSERT_EQ(queue->WaitQueueSemaphore(semaphore), ::Platform::Success);
    ASSERT_TRUE(queue->IsStalled());
    ASSERT_EQ(queue->PresentDirect(Info()), ::Platform::Success);
    ::Platform::ICmdBuffer* const buffers[] = {cb};
    ::Platform::SubmitInfo submit{};
    submit.cmdBufferCount = 1;
    submit.cmdBuffers = buffers;
    ASSERT_EQ(queue->Submit(submit), ::Platform::Success);
    const uint32_t presents = KmtPresentCount();
    std::atomic<bool> released{false};
    std::thread signaller([&] {
        EXPECT_EQ(other->SignalQueueSemaphore(semaphore), ::Platform::Success);
        released = true;
    });
    const bool done = valtor::test::WaitFor(10000, [&] { return released.load(); });
    if (!done) {
        signaller.detach(); // the replay hangs: nothing more can be checked
        FAIL() << "the replayed present never finished";
    }
    signaller.join();
    EXPECT_EQ(KmtPresentCount(), presents + 1);
    ExpectPicture();
    EXPECT_EQ(queue->WaitIdle(), ::Platform::Success);
    cb->Destroy();
    allocator->Destroy();
    semaphore->Destroy();
    other->Destroy();
}

// The system's default: a 10.0 system, where composition is always on.
class ComposedWindowPresentTest : public WindowPresentTest {
protected:
    std::string Os() const override { return std::string(); }
};

// With the desktop composed the picture is copied on the GPU into the
// window's redirection surface at its client area, and the update shows the
// client area's part: the whole picture in a frameless window of its size,
// the picture at the top left of a framed window's client area with the rest
// left black, and the picture's top-left part in a smaller window.
TEST_F(ComposedWindowPresentTest, PictureIsCopiedIntoTheSurfaceAndShownInTheWindow) {
    struct Case {
        const char* name;
        DWORD style;
        int width, height; // the window's
        uint32_t clientWidth, clientHeight;
    };
    const Case cases[] = {
        {"frameless, the picture's size", WS_VISIBLE, int(kWidth), int(kHeight), kWidth, kHeight},
        {"framed and larger", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 84, 41},
        {"frameless and smaller", WS_VISIBLE, 32, 12, 32, 12},
        {"frameless, one pixel narrower", WS_VISIBLE, int(kWidth) - 1, int(kHeight), kWidth - 1, kHeight},
    };
    MakePicture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND target = CreateWindowExW(0, u"PresentTarget", u"", c.style, 0, 0, c.width, c.height, nullptr, nullptr,
                                      nullptr, nullptr);
        ASSERT_NE(target, nullptr);
        ::Platform::PresentDirectInfo info = Info();
        info.destination = target;
        ASSERT_EQ(queue->PresentDirect(info), ::Platform::Success);
        ASSERT_EQ(queue->PresentDirect(info), ::Platform::Success) << "the same surface again";

        uint32_t w = 0, h = 0;
        const uint32_t bytes = KmtReadWindowPicture(target, &w, &h, nullptr, 0);
        std::vector<uint32_t> pixels(bytes / 4);
        KmtReadWindowPicture(target, nullptr, nullptr, pixels.data(), bytes);
        ASSERT_EQ(w, c.clientWidth);
        ASSERT_EQ(h, c.clientHeight);
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t want = x < kWidth && y < kHeight ? Expected(x, y) : 0;
                ASSERT_EQ(pixels[y * w + x] & 0xFFFFFF, want) << x << "," << y;
            }
        }
        DestroyWindow(target);
    }
    EXPECT_EQ(KmtPresentCount(), 0u) << "no kernel present on this path";
    EXPECT_EQ(device->PresentCount(), 2u * std::size(cases));
}

TEST_F(ComposedWindowPresentTest, ScreenshotOfTheTiedXWindowShowsTheCopiedImage) { CheckScreenshot(); }

TEST_F(ComposedWindowPresentTest, WhatACommandBufferWroteIsCopiedAndPresented) { DrawOnTheGpuAndPresent(); }

// A resized window gets a new surface: the presenter lets the old one go and
// copies into the new one, at the new size.
TEST_F(ComposedWindowPresentTest, ResizedWindowIsPresentedIntoItsNewSurface) {
    MakePicture();
    ASSERT_EQ(queue->PresentDirect(Info()), ::Platform::Success);
    ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 20, 10, SWP_NOZORDER));
    ASSERT_EQ(queue->PresentDirect(Info()), ::Platform::Success);
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> pixels = WindowPicture(&w, &h);
    // The window's picture keeps its larger extent; the client area is its
    // top-left 20 x 10.
    ASSERT_GE(w, 20u);
    ASSERT_GE(h, 10u);
    for (uint32_t y = 0; y < 10; ++y) {
        for (uint32_t x = 0; x < 20; ++x) {
            ASSERT_EQ(pixels[y * w + x] & 0xFFFFFF, Expected(x, y)) << x << "," << y;
        }
    }
    ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 60, 30, SWP_NOZORDER));
    ASSERT_EQ(queue->PresentDirect(Info()), ::Platform::Success);
    pixels = WindowPicture(&w, &h);
    ASSERT_EQ(w, 60u);
    ASSERT_EQ(h, 30u);
    EXPECT_EQ(pixels[(kHeight - 1) * w + kWidth - 1] & 0xFFFFFF, Expected(kWidth - 1, kHeight - 1));
    EXPECT_EQ(pixels[(kHeight - 1) * w + kWidth] & 0xFFFFFF, 0u) << "right of the picture";
    EXPECT_EQ(pixels[kHeight * w] & 0xFFFFFF, 0u) << "below the picture";
}

// A byte copy cannot reorder the channels of a linear image, so such
// sources are refused before anything is submitted, as are images bound to
// no memory, and the window keeps what it showed.
TEST_F(ComposedWindowPresentTest, SourcesTheCopyCannotCarryAreRefused) {
    MakePicture(0, false);
    EXPECT_EQ(queue->PresentDirect(Info()), ::Platform::ErrorInvalidValue) << "red first";
    EXPECT_EQ(PresentUnbound(1), ::Platform::ErrorInvalidValue) << "tiled, no memory bound";
    uint32_t w = 0, h = 0;
    const std::vector<uint32_t> pixels = WindowPicture(&w, &h);
    for (uint32_t p : pixels) {
        ASSERT_EQ(p & 0xFFFFFF, 0u);
    }
    EXPECT_EQ(device->PresentCount(), 2u);
}

// A tiled image is copied into the surface from its linear copy, which is
// blue first whichever way round the image stores its channels.
TEST_F(ComposedWindowPresentTest, ATiledImageIsCopiedIntoTheSurface) { PresentTiledPictures(0); }

// A laptop whose display hangs on another maker's GPU: this platform's GPU
// drives no display, so the kernel cannot present from it and its queues
// get the GDI blit presenter. The picture is copied on the queue into a
// CPU-visible linear image and drawn into the window with
// SetDIBitsToDevice; the window's pixels are read back from the window and
// from a screenshot of its X window.
std::string DisplayOnAnotherMakersGpu() {
    return R"("gpus": [{}, {}], "displays": [{"gpu": 1, "position": {"x": 0, "y": 0},
              "current": {"width": 640, "height": 480}}])";
}
std::vector<std::string> OursAndAnotherMakersAdapter() {
    return {AdapterJson(GpuJson(141, 1), true), R"({"badChecksum": true})"};
}

class GdiWindowPresentTest : public WindowPresentTest {
protected:
    std::string Os() const override { return std::string(); }
    std::string Machine() const override { return DisplayOnAnotherMakersGpu(); }
    std::vector<std::string> Adapters() const override { return OursAndAnotherMakersAdapter(); }
    // A second, smaller picture (a solid colour) with memory of its own.
    void MakeSolid(uint32_t width, uint32_t height, uint32_t rgb) {
        const ::Platform::SwizzledFormat bgra{
            32, {::Platform::SwizzleZ, ::Platform::SwizzleY, ::Platform::SwizzleX, ::Platform::SwizzleW}};
        solid = std::make_unique<PlacedImage>(device, PlacedImage::TwoDimensional(0, width, height, 1, bgra));
        ASSERT_EQ(solid->image->Init(), ::Platform::Success);
        ::Platform::GpuMemoryCreateInfo ci{};
        ci.size = (solid->image->Size() + 0xFFFF) & ~uint64_t(0xFFFF);
        ci.heapCount = 1;
        Result r = ::Platform::Success;
        solidMemoryPlace.reset(std::aligned_alloc(64, (device->GetGpuMemorySize(ci, &r) + 63) / 64 * 64));
        ASSERT_EQ(device->CreateGpuMemory(ci, solidMemoryPlace.get(), &solidMemory), ::Platform::Success);
        ASSERT_EQ(solid->image->BindGpuMemory(solidMemory, 0), ::Platform::Success);
        void* cpu = nullptr;
        ASSERT_EQ(solidMemory->Map(&cpu), ::Platform::Success);
        const ::Platform::SubresourceRecord& row = solid->image->Subresources()[0];
        for (uint32_t y = 0; y < height; ++y) {
            auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(cpu) + row.offset + y * row.rowPitch);
            for (uint32_t x = 0; x < width; ++x) {
                out[x] = 0xFF000000u | rgb;
            }
        }
        ASSERT_EQ(solidMemory->Unmap(), ::Platform::Success);
    }
    void TearDown() override {
        solid.reset();
        if (solidMemory != nullptr) {
            solidMemory->Destroy();
        }
        solidMemoryPlace.reset();
        WindowPresentTest::TearDown();
    }

    std::unique_ptr<PlacedImage> solid;
    std::unique_ptr<void, decltype(&std::free)> solidMemoryPlace{nullptr, &std::free};
    ::Platform::GpuMemory* solidMemory = nullptr;
};

TEST_F(GdiWindowPresentTest, TheImageIsDrawnIntoTheWindowThroughGdi) {
    MakePicture();
    const uint32_t context = queue->ContextHandle();
    const uint32_t submitted = KmtSubmissionCount(context);
    ASSERT_EQ(queue->PresentDirect(Info()), ::Platform::Success);
    EXPECT_EQ(queue->GetPresenterKind(), Wddm::Queue::PresenterKind::GdiBlit);
    ExpectPicture();
    EXPECT_EQ(KmtPresentCount(), 0u) << "no kernel present";
    EXPECT_EQ(KmtSubmissionCount(context), submitted + 1) << "the copy into the readback image";
    EXPECT_EQ(device->PresentCount(), 1u);

    // Presented again after the window was painted over: the same picture.
    const uint32_t black[4] = {};
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC dc = GetDC(window);
    ASSERT_EQ(SetDIBitsToDevice(dc, 0, 0, 2, 2, 0, 0, 0, 2, black, &info, DIB_RGB_COLORS), 2);
    ReleaseDC(window, dc);
    ASSERT_EQ(queue->PresentDirect(Info()), ::Platform::Success);
    ExpectPicture();
    EXPECT_EQ(KmtSubmissionCount(context), submitted + 2);
}

TEST_F(GdiWindowPresentTest, ScreenshotOfTheTiedXWindowShowsTheImage) { CheckScreenshot(); }

TEST_F(GdiWindowPresentTest, WhatACommandBufferWroteIsDrawn) { DrawOnTheGpuAndPresent(); }

// The readback image is made again for an image of another size, so a
// smaller picture lands as itself at the client area's corner and leaves
// the rest of the window as the larger one left it.
TEST_F(GdiWindowPresentTest, AnImageOfAnotherSizeGetsAReadbackImageOfItsOwn) {
    MakePicture();
    ASSERT_EQ(queue->PresentDirect(Info()), ::Platform::Success);
    MakeSolid(7, 5, 0x1188EE);
    ::Platform::PresentDirectInfo info = Info();
    info.sourceImage = solid->image;
    ASSERT_EQ(queue->PresentDirect(info), ::Platform::Success);
    uint32_t w = 0, h = 0;
    const std::vector<uint32_t> pixels = WindowPicture(&w, &h);
    ASSERT_EQ(w, kWidth);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint32_t expected = x < 7 && y < 5 ? 0x1188EEu : Expected(x, y);
            ASSERT_EQ(pixels[y * kWidth + x] & 0xFFFFFF, expected) << x << "," << y;
        }
    }
}

// A red-first image is drawn with its colours in place: its readback image
// is blue first, as a bitmap is.
TEST_F(GdiWindowPresentTest, ARedFirstImageIsDrawnInItsOwnColours) {
    MakePicture(0, false);
    ASSERT_EQ(queue->PresentDirect(Info()), ::Platform::Success);
    ExpectPicture();
}

// What the copy cannot carry and a window that is gone are refused, and
// nothing is drawn; the queue presents again afterwards.
TEST_F(GdiWindowPresentTest, WhatCannotBeDrawnIsRefusedAndTheNextPresentWorks) {
    for (uint32_t tiling : {0u, 1u}) {
        EXPECT_EQ(PresentUnbound(tiling), ::Platform::ErrorInvalidValue) << "no memory bound, tiling " << tiling;
    }
    EXPECT_EQ(KmtReadWindowPicture(window, nullptr, nullptr, nullptr, 0), 0u) << "nothing drawn";

    MakePicture();
    ::Platform::PresentDirectInfo info = Info();
    info.destination = ClosedWindow();
    ASSERT_NE(info.destination, nullptr);
    EXPECT_EQ(queue->PresentDirect(info), ::Platform::ErrorUnknown) << "a closed window";

    ASSERT_EQ(queue->PresentDirect(Info()), ::Platform::Success);
    ExpectPicture();
    EXPECT_EQ(device->PresentCount(), 4u) << "every present counted, failed or not";
}

// A tiled image (the layout real swap chains and render targets get) is
// drawn as its picture, stored either way round: its bytes are copied on
// the queue as they are and placed into the readback rows where the
// surface address library put each pixel.
TEST_F(GdiWindowPresentTest, ATiledImageIsDrawnAsItsPicture) {
    for (bool blueFirst : {true, false}) {
        SCOPED_TRACE(blueFirst ? "blue first" : "red first");
        RemakePicture(1, blueFirst);
        ASSERT_FALSE(image->image->IsSubresourceLinear(0));
        ASSERT_NE(PixelOffset(0, 1), image->image->Subresources()[0].offset + kWidth * 4) << "not laid out as rows";
        const uint32_t context = queue->ContextHandle();
        const uint32_t submitted = KmtSubmissionCount(context);
        ASSERT_EQ(queue->PresentDirect(Info()), ::Platform::Success);
        ExpectPicture();
        EXPECT_EQ(KmtSubmissionCount(context), submitted + 1) << "one copy of the tiled bytes";
    }
}

// Tiled and linear images of one size and format take turns: each present
// shows its own picture, so the presenter does not read a linear image as
// tiled or the other way round.
TEST_F(GdiWindowPresentTest, TiledAndLinearImagesOfOneSizeTakeTurns) {
    MakePicture(1);
    MakeSolid(kWidth, kHeight, 0x1188EE);
    ::Platform::PresentDirectInfo solidInfo = Info();
    solidInfo.sourceImage = solid->image;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(queue->PresentDirect(Info()), ::Platform::Success);
        ExpectPicture();
        ASSERT_EQ(queue->PresentDirect(solidInfo), ::Platform::Success);
        uint32_t w = 0, h = 0;
        const std::vector<uint32_t> pixels = WindowPicture(&w, &h);
        ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight);
        for (uint32_t p : pixels) {
            ASSERT_EQ(p & 0xFFFFFF, 0x1188EEu);
        }
    }
}

// Queues of a GPU that drives no display, on a device whose DMA engine has
// its command buffers: presents go through the GDI present worker, which
// copies on a DMA queue and draws on its own thread.
class GdiWorkerPresentTest : public GdiWindowPresentTest {
protected:
    void SetUp() override {
        GfxIp::RegisterDmaCmdBufferClass(4, &GfxIp::DmaCmdBufferLevel4::Class());
        GdiWindowPresentTest::SetUp();
    }
    void TearDown() override {
        GdiWindowPresentTest::TearDown();
        GfxIp::RegisterDmaCmdBufferClass(4, nullptr);
    }
    bool WantsDmaEngine() const override { return true; }
    // The window painted over, so a frame drawn later is seen.
    void PaintBlack() const {
        const std::vector<uint32_t> black(size_t(kWidth) * kHeight, 0);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), LONG(kWidth), -LONG(kHeight), 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        HDC dc = GetDC(window);
        SetDIBitsToDevice(dc, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, black.data(), &info, DIB_RGB_COLORS);
        ReleaseDC(window, dc);
    }
    // Waits (bounded) until the worker has drawn this many frames.
    bool FramesArrive(uint32_t frames) const {
        const auto* worker = static_cast<const Wddm::GdiPresentWorker*>(queue->Presenter());
        return valtor::test::WaitFor(10000, [&] { return worker->FramesDrawn() >= frames; }) &&
               worker->FramesDrawn() == frames;
    }
    // Waits (bounded) until the window shows the picture.
    bool PictureArrives() const {
        return valtor::test::WaitFor(10000, [this] { return ShowsPicture(); });
    }
};

// The worker draws the picture, whichever way round and tiled or not; the
// copy runs on the DMA queue, not the presenting one.
TEST_F(GdiWorkerPresentTest, PicturesAreDrawnByTheWorker) {
    struct Case {
        uint32_t tiling;
        bool blueFirst;
    };
    for (const Case c : {Case{0, true}, Case{0, false}, Case{1, true}, Case{1, false}}) {
        SCOPED_TRACE(testing::Message() << "tiling " << c.tiling << (c.blueFirst ? ", blue first" : ", red first"));
        RemakePicture(c.tiling, c.blueFirst);
        PaintBlack();
        ASSERT_FALSE(ShowsPicture());
        const uint32_t submitted = KmtSubmissionCount(queue->ContextHandle());
        ASSERT_EQ(queue->PresentDirect(Info()), ::Platform::Success);
        ASSERT_EQ(queue->GetPresenterKind(), Wddm::Queue::PresenterKind::GdiWorker);
        EXPECT_TRUE(PictureArrives());
        EXPECT_EQ(KmtSubmissionCount(queue->ContextHandle()), submitted) << "nothing copied on the presenting queue";
    }
}

// The device's DMA command buffer, but one that refuses every copy out of
// a tiled image, as it does for a layout its tiled copies cannot place.
class RefusingTiledReads final : public GfxIp::DmaCmdBufferLevel4 {
public:
    using DmaCmdBufferLevel4::DmaCmdBufferLevel4;
    uint32_t* WriteCopyTiledImageToMemory(const ::Platform::DmaImageInfo&, const ::Platform::DmaBox&,
                                          const ::Platform::DmaMemorySide&, uint32_t* space) override {
        SetRecordingError(::Platform::ErrorUnavailable);
        return space;
    }
};

// Where the DMA command buffer refuses the tiled copy, the worker copies
// the image's bytes and places the elements on the CPU: the picture still
// arrives, untiled by no copy.
class GdiRefusedDmaPresentTest : public GdiWorkerPresentTest {
protected:
    void SetUp() override {
        GdiWorkerPresentTest::SetUp();
        GfxIp::RegisterDmaCmdBufferClass(4, &RefusingClass());
    }

public:
    static const GfxIp::DmaCmdBufferClass& RefusingClass() {
        static constexpr GfxIp::DmaCmdBufferClass refusing = {
            sizeof(RefusingTiledReads),
            [](void* placement, ::Platform::Device* device, const ::Platform::CmdBufferCreateInfo& createInfo)
                -> ::Platform::CmdBuffer* { return new (placement) RefusingTiledReads(device, createInfo); }};
        return refusing;
    }
};

TEST_F(GdiRefusedDmaPresentTest, TiledImagesAreUntiledOnTheCpu) {
    for (bool blueFirst : {true, false}) {
        SCOPED_TRACE(blueFirst ? "blue first" : "red first");
        RemakePicture(1, blueFirst);
        ASSERT_FALSE(image->image->IsSubresourceLinear(0));
        PaintBlack();
        const auto* before = static_cast<const Wddm::GdiPresentWorker*>(queue->Presenter());
        const uint32_t drawn = before != nullptr ? before->FramesDrawn() : 0;
        ASSERT_EQ(queue->PresentDirect(Info()), ::Platform::Success);
        const auto* worker = static_cast<const Wddm::GdiPresentWorker*>(queue->Presenter());
        ASSERT_NE(worker, nullptr);
        EXPECT_TRUE(PictureArrives());
        EXPECT_TRUE(FramesArrive(drawn + 1));
        EXPECT_EQ(worker->FramesUntiledByTheCopy(), 0u) << "the copy engine untiled nothing";
        // What the copy queue ran was the bytes' copy alone.
        const uint32_t context = static_cast<const Wddm::Queue*>(worker->CopyQueue())->ContextHandle();
        const uint32_t last = KmtSubmissionCount(context) - 1;
        for (uint32_t ib = 0; ib < KmtSubmissionIbCount(context, last); ++ib) {
            std::vector<uint32_t> dwords(KmtGetSubmissionIb(context, last, ib, nullptr, 0) / 4);
            KmtGetSubmissionIb(context, last, ib, dwords.data(), uint32_t(dwords.size() * 4));
            for (uint32_t d : dwords) {
                EXPECT_FALSE((d & 0xFFFFu) == 0x501u && (d >> 31) != 0) << "a tiled-to-rows packet";
            }
        }
    }
}

// The kernel present's linear copy, where the copy engine refuses the
// tiled copy: the elements are placed on the CPU and the picture arrives.
class DmaRefusedWindowPresentTest : public DmaWindowPresentTest {
protected:
    void SetUp() override {
        DmaWindowPresentTest::SetUp();
        GfxIp::RegisterDmaCmdBufferClass(4, &GdiRefusedDmaPresentTest::RefusingClass());
    }
};

TEST_F(DmaRefusedWindowPresentTest, ATiledImageIsUntiledOnTheCpu) {
    for (bool blueFirst : {true, false}) {
        SCOPED_TRACE(blueFirst ? "blue first" : "red first");
        RemakePicture(1, blueFirst);
        ASSERT_FALSE(image->image->IsSubresourceLinear(0));
        const uint32_t submitted = KmtSubmissionCount(queue->ContextHandle());
        const uint32_t presents = KmtPresentCount();
        ASSERT_EQ(queue->PresentDirect(Info()), ::Platform::Success);
        ExpectPicture();
        EXPECT_EQ(KmtPresentCount(), presents + 1);
        // The image's bytes were copied on the presenting queue for the CPU.
        EXPECT_EQ(KmtSubmissionCount(queue->ContextHandle()), submitted + 1);
    }
}

// A tiled image is untiled by the DMA queue's copy engine: the copy queue's
// submission holds a tiled-to-rows packet, the worker draws the rows the
// copy left (turning a red-first image's bytes round) and places nothing.
TEST_F(GdiWorkerPresentTest, TiledImagesAreUntiledByTheCopyEngine) {
    for (bool blueFirst : {true, false}) {
        SCOPED_TRACE(blueFirst ? "blue first" : "red first");
        RemakePicture(1, blueFirst);
        PaintBlack();
        // The worker is made at the first present.
        const auto* before = static_cast<const Wddm::GdiPresentWorker*>(queue->Presenter());
        const uint32_t untiled = before != nullptr ? before->FramesUntiledByTheCopy() : 0;
        ASSERT_EQ(queue->PresentDirect(Info()), ::Platform::Success);
        const auto* worker = static_cast<const Wddm::GdiPresentWorker*>(queue->Presenter());
        ASSERT_NE(worker, nullptr);
        EXPECT_TRUE(PictureArrives());
        EXPECT_TRUE(valtor::test::WaitFor(10000, [&] { return worker->FramesUntiledByTheCopy() == untiled + 1; }));
        const uint32_t context = static_cast<const Wddm::Queue*>(worker->CopyQueue())->ContextHandle();
        const uint32_t last = KmtSubmissionCount(context) - 1;
        bool towardsRows = false;
        for (uint32_t ib = 0; ib < KmtSubmissionIbCount(context, last); ++ib) {
            std::vector<uint32_t> dwords(KmtGetSubmissionIb(context, last, ib, nullptr, 0) / 4);
            KmtGetSubmissionIb(context, last, ib, dwords.data(), uint32_t(dwords.size() * 4));
            for (uint32_t d : dwords) {
                towardsRows = towardsRows || ((d & 0xFFFFu) == 0x501u && (d >> 31) != 0);
            }
        }
        EXPECT_TRUE(towardsRows) << "the copy engine wrote the rows";
    }
}

// The worker draws from what the present described and copied: a tiled
// image the application destroys right after presenting it still reaches
// the window as its picture.
TEST_F(GdiWorkerPresentTest, AnImageGoneBeforeTheDrawIsStillDrawn) {
    MakePicture(1);
    const ::Platform::PresentDirectInfo info = Info();
    ASSERT_EQ(queue->PresentDirect(info), ::Platform::Success);
    image.reset();
    ASSERT_TRUE(FramesArrive(1));
    ExpectPicture();
}

// Images of alternating sizes take turns in the two slots, each slot making
// its memories again when the size changes; the last frame is the picture.
TEST_F(GdiWorkerPresentTest, AlternatingSizesEndOnTheLastFrame) {
    MakePicture();
    MakeSolid(7, 5, 0x1188EE);
    ::Platform::PresentDirectInfo solidInfo = Info();
    solidInfo.sourceImage = solid->image;
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(queue->PresentDirect(solidInfo), ::Platform::Success);
        ASSERT_EQ(queue->PresentDirect(Info()), ::Platform::Success);
    }
    ASSERT_TRUE(FramesArrive(6));
    ExpectPicture();
    EXPECT_EQ(device->PresentCount(), 6u);
}

// A present into a window that is gone is queued and draws nothing; what
// cannot be copied is refused at once; the worker goes on with the next.
TEST_F(GdiWorkerPresentTest, AClosedWindowOrAnUnboundImageDoesNotStopTheWorker) {
    MakePicture();
    ::Platform::PresentDirectInfo info = Info();
    info.destination = ClosedWindow();
    ASSERT_NE(info.destination, nullptr);
    EXPECT_EQ(queue->PresentDirect(info), ::Platform::Success) << "queued; the worker draws nothing";
    EXPECT_EQ(PresentUnbound(0), ::Platform::ErrorInvalidValue);
    ASSERT_EQ(queue->PresentDirect(Info()), ::Platform::Success);
    ASSERT_TRUE(FramesArrive(1)) << "only the frame of the open window";
    ExpectPicture();
}

// Without DMA command buffers for the chip's level the worker cannot copy,
// and the queue presents through the blit presenter instead.
TEST_F(GdiWindowPresentTest, WithoutDmaCommandBuffersTheBlitPresenterServes) {
    MakePicture();
    ASSERT_EQ(queue->PresentDirect(Info()), ::Platform::Success);
    EXPECT_EQ(queue->GetPresenterKind(), Wddm::Queue::PresenterKind::GdiBlit);
    ExpectPicture();
}

// A Windows swap chain over the simulated kernel: acquires hand out its
// images first in, first out, each acquire's fence is reached through the
// scheduler's queue, and a present shows the image in the window and gives
// its index back. Presents the calling queue may carry out run at once;
// synchronised ones go through the scheduler's worker.
class SwapChainPresentTest : public WindowPresentTest {
protected:
    void SetUp() override {
        WindowPresentTest::SetUp();
        Result r = ::Platform::ErrorUnknown;
        ::Platform::QueueCreateInfo qi{};
        qi.queueType = ::Platform::QueueTypeUniversal;
        qi.engineType = ::Platform::EngineTypeUniversal;
        gpuQueueMemory.reset(std::aligned_alloc(64, (device->GetQueueSize(qi, &r) + 63) / 64 * 64));
        ASSERT_EQ(device->CreateQueue(qi, gpuQueueMemory.get(), &gpuQueue), ::Platform::Success);
        fenceMemory.reset(std::aligned_alloc(64, (device->GetFenceSize(nullptr) + 63) / 64 * 64));
        ASSERT_EQ(device->CreateFence(::Platform::FenceCreateInfo{}, fenceMemory.get(), &fence), ::Platform::Success);
        swapChainImage = true;
        MakePicture();
    }
    void TearDown() override {
        if (chain != nullptr) {
            chain->Destroy();
        }
        if (fence != nullptr) {
            fence->Destroy();
        }
        if (gpuQueue != nullptr) {
            gpuQueue->Destroy();
        }
        WindowPresentTest::TearDown();
    }
    ::Platform::SwapChainCreateInfo Info(uint32_t images, bool synchronised) const {
        ::Platform::SwapChainCreateInfo info{};
        info.fields[Wddm::SwapChainWindowField] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
        info.fields[Wddm::SwapChainSyncField] = synchronised ? 1 : 0;
        info.fields[7] = images;
        return info;
    }
    // Through the device's interface, as the API core makes swap chains.
    void MakeChain(uint32_t images, bool synchronised) {
        const ::Platform::SwapChainCreateInfo info = Info(images, synchronised);
        ::Platform::IDevice* made = device;
        Result r = ::Platform::ErrorUnknown;
        const size_t size = made->GetSwapChainSize(info, &r);
        ASSERT_EQ(r, ::Platform::Success);
        EXPECT_EQ(size, Wddm::SwapChain::GetPlacementSize(info, device));
        chainMemory.reset(std::aligned_alloc(64, (size + 63) / 64 * 64));
        ::Platform::ISwapChain* out = nullptr;
        ASSERT_EQ(made->CreateSwapChain(info, chainMemory.get(), &out), ::Platform::Success);
        ASSERT_NE(out, nullptr);
        chain = static_cast<Wddm::SwapChain*>(::Platform::SwapChain::Of(out));
        EXPECT_EQ(static_cast<void*>(chain), chainMemory.get());
    }
    Result Acquire(uint32_t* index, uint64_t timeoutNs = 0) {
        ::Platform::AcquireNextImageInfo acquire{timeoutNs, nullptr, fence};
        EXPECT_EQ(device->ResetFences(1, &fence), ::Platform::Success);
        return chain->AcquireNextImage(acquire, index);
    }
    // Through the queue, as the API's presents come.
    Result Present(uint32_t index, uint32_t mode = 0, uint32_t flags = 0) {
        return gpuQueue->PresentSwapChain({mode, image->image, chain, index, flags});
    }

    // Presents on a queue that may carry them out run at once.
    void PresentsAtOnceAndGivesImagesBack() {
        MakeChain(2, false);
        uint32_t index = 99;
        ASSERT_EQ(Acquire(&index), ::Platform::Success);
        EXPECT_EQ(index, 0u);
        EXPECT_EQ(device->WaitForFences(1, &fence, true, 1'000'000'000), ::Platform::Success)
            << "the acquire's fence is reached once the image is free on the GPU";
        ASSERT_EQ(Acquire(&index), ::Platform::Success);
        EXPECT_EQ(index, 1u);
        EXPECT_EQ(Acquire(&index), ::Platform::Timeout) << "both images are out";

        ASSERT_EQ(Present(0), ::Platform::Success);
        EXPECT_FALSE(chain->Scheduler()->WorkerRunning()) << "the universal queue presents at once";
        ExpectPicture();
        ASSERT_EQ(Acquire(&index), ::Platform::Success) << "the presented image is free again";
        EXPECT_EQ(index, 0u);
        ASSERT_EQ(Present(1), ::Platform::Success);
        ASSERT_EQ(Present(0), ::Platform::Success);
        ASSERT_EQ(Acquire(&index), ::Platform::Success);
        EXPECT_EQ(index, 1u) << "first in, first out";
        EXPECT_EQ(chain->WaitIdle(), ::Platform::Success);
        EXPECT_EQ(device->PresentCount(), 3u) << "each swap-chain present counted once";
    }
    void SynchronisedPresentsRunOnTheWorker() {
        MakeChain(3, true);
        uint32_t indices[3] = {};
        for (uint32_t& index : indices) {
            ASSERT_EQ(Acquire(&index), ::Platform::Success);
        }
        for (uint32_t index : indices) {
            ASSERT_EQ(Present(index), ::Platform::Success);
        }
        EXPECT_TRUE(chain->Scheduler()->WorkerRunning());
        ASSERT_EQ(chain->WaitIdle(), ::Platform::Success) << "returns once the queued presents have run";
        ExpectPicture();
        for (uint32_t expected = 0; expected < 3; ++expected) {
            uint32_t index = 99;
            ASSERT_EQ(Acquire(&index), ::Platform::Success);
            EXPECT_EQ(index, expected) << "given back in the order they were presented";
        }
        // An immediate present does not wait for the worker.
        ASSERT_EQ(Present(0, 0, Wddm::SwapChainPresentFlag::Immediate), ::Platform::Success);
        uint32_t index = 99;
        ASSERT_EQ(Acquire(&index), ::Platform::Success);
        EXPECT_EQ(index, 0u);
    }

    struct FreeDeleter {
        void operator()(void* p) const { std::free(p); }
    };
    std::unique_ptr<void, FreeDeleter> gpuQueueMemory, fenceMemory, chainMemory;
    ::Platform::IQueue* gpuQueue = nullptr;
    ::Platform::IFence* fence = nullptr;
    Wddm::SwapChain* chain = nullptr;
};

TEST_F(SwapChainPresentTest, AcquiredImagesArePresentedAtOnceAndComeBack) { PresentsAtOnceAndGivesImagesBack(); }

// Through a layer of base decorators, as each debug layer stands: the swap
// chain, queue and fence made through the device decorator, the image
// wrapped. The acquire's fence below is reached, the present reaches the
// swap chain and image below, and the window shows what it shows without.
TEST_F(SwapChainPresentTest, ThroughALayerTheWindowShowsWhatItShowsWithout) {
    Layers::PlatformDecorator platformLayer(callbacks, nullptr, 0);
    Layers::DeviceDecorator deviceLayer(&platformLayer, device);
    const ::Platform::SwapChainCreateInfo info = Info(2, false);
    Result r = ::Platform::ErrorUnknown;
    const size_t size = deviceLayer.GetSwapChainSize(info, &r);
    ASSERT_EQ(r, ::Platform::Success);
    EXPECT_EQ(size, device->GetSwapChainSize(info, nullptr) + sizeof(Layers::SwapChainDecorator));
    std::unique_ptr<void, FreeDeleter> chainStorage(std::aligned_alloc(64, (size + 63) / 64 * 64));
    ::Platform::ISwapChain* layered = nullptr;
    ASSERT_EQ(deviceLayer.CreateSwapChain(info, chainStorage.get(), &layered), ::Platform::Success);
    auto* decorator = dynamic_cast<Layers::SwapChainDecorator*>(layered);
    ASSERT_NE(decorator, nullptr);
    EXPECT_EQ(decorator->GetNext()->ClientData(), layered);

    ::Platform::QueueCreateInfo qi{};
    qi.queueType = ::Platform::QueueTypeUniversal;
    qi.engineType = ::Platform::EngineTypeUniversal;
    std::unique_ptr<void, FreeDeleter> queueStorage(
        std::aligned_alloc(64, (deviceLayer.GetQueueSize(qi, &r) + 63) / 64 * 64));
    ::Platform::IQueue* queue = nullptr;
    ASSERT_EQ(deviceLayer.CreateQueue(qi, queueStorage.get(), &queue), ::Platform::Success);
    std::unique_ptr<void, FreeDeleter> fenceStorage(
        std::aligned_alloc(64, (deviceLayer.GetFenceSize(nullptr) + 63) / 64 * 64));
    ::Platform::IFence* layeredFence = nullptr;
    ASSERT_EQ(deviceLayer.CreateFence(::Platform::FenceCreateInfo{}, fenceStorage.get(), &layeredFence),
              ::Platform::Success);
    alignas(Layers::ImageDecorator) unsigned char imageStorage[sizeof(Layers::ImageDecorator)];
    auto* layeredImage = new (imageStorage) Layers::ImageDecorator(image->image, &deviceLayer);

    const uint64_t presents = device->PresentCount();
    uint32_t index = 99;
    ASSERT_EQ(deviceLayer.ResetFences(1, &layeredFence), ::Platform::Success);
    ASSERT_EQ(layered->AcquireNextImage({0, nullptr, layeredFence}, &index), ::Platform::Success);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(deviceLayer.WaitForFences(1, &layeredFence, true, 1'000'000'000), ::Platform::Success)
        << "the acquire's fence is reached once the image is free on the GPU";
    ASSERT_EQ(queue->PresentSwapChain({0, layeredImage, layered, index, 0}), ::Platform::Success);
    ExpectPicture();
    ASSERT_EQ(layered->AcquireNextImage({0, nullptr, nullptr}, &index), ::Platform::Success);
    EXPECT_EQ(index, 1u);
    ASSERT_EQ(layered->AcquireNextImage({0, nullptr, nullptr}, &index), ::Platform::Success)
        << "the presented image is free again";
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(layered->WaitIdle(), ::Platform::Success);
    EXPECT_EQ(device->PresentCount(), presents + 1);

    layered->Destroy();
    layeredFence->Destroy();
    queue->Destroy();
}

TEST_F(SwapChainPresentTest, SynchronisedPresentsRunOnTheSchedulersWorker) { SynchronisedPresentsRunOnTheWorker(); }

// The same swap chains on a GPU that drives no display: every present,
// the worker's too, is drawn into the window through GDI.
class GdiSwapChainPresentTest : public SwapChainPresentTest {
protected:
    std::string Machine() const override { return DisplayOnAnotherMakersGpu(); }
    std::vector<std::string> Adapters() const override { return OursAndAnotherMakersAdapter(); }
    void TearDown() override {
        EXPECT_EQ(KmtPresentCount(), 0u) << "no kernel present";
        SwapChainPresentTest::TearDown();
    }
};

TEST_F(GdiSwapChainPresentTest, AcquiredImagesArePresentedAtOnceAndComeBack) { PresentsAtOnceAndGivesImagesBack(); }

TEST_F(GdiSwapChainPresentTest, SynchronisedPresentsRunOnTheSchedulersWorker) { SynchronisedPresentsRunOnTheWorker(); }

// Swap chains of tiled images, as applications' swap chains are, on both
// GPUs: presents at once and through the worker show the picture.
class TiledSwapChainPresentTest : public SwapChainPresentTest {
protected:
    void SetUp() override {
        SwapChainPresentTest::SetUp();
        RemakePicture(1);
        ASSERT_FALSE(image->image->IsSubresourceLinear(0));
    }
};

TEST_F(TiledSwapChainPresentTest, AcquiredImagesArePresentedAtOnceAndComeBack) { PresentsAtOnceAndGivesImagesBack(); }

TEST_F(TiledSwapChainPresentTest, SynchronisedPresentsRunOnTheSchedulersWorker) {
    SynchronisedPresentsRunOnTheWorker();
}

class TiledGdiSwapChainPresentTest : public GdiSwapChainPresentTest {
protected:
    void SetUp() override {
        GdiSwapChainPresentTest::SetUp();
        RemakePicture(1);
        ASSERT_FALSE(image->image->IsSubresourceLinear(0));
    }
};

TEST_F(TiledGdiSwapChainPresentTest, AcquiredImagesArePresentedAtOnceAndComeBack) {
    PresentsAtOnceAndGivesImagesBack();
}

TEST_F(TiledGdiSwapChainPresentTest, SynchronisedPresentsRunOnTheSchedulersWorker) {
    SynchronisedPresentsRunOnTheWorker();
}

// A flipped image stays on screen, so it is given back only when the next
// flip has been issued. These images are made for no screen, so the kernel
// flip is refused (-33); the images come back all the same.
TEST_F(SwapChainPresentTest, AFlippedImageIsGivenBackAtTheNextFlip) {
    MakeChain(2, false);
    uint32_t first = 99, second = 99, index = 99;
    ASSERT_EQ(Acquire(&first), ::Platform::Success);
    ASSERT_EQ(Acquire(&second), ::Platform::Success);
    EXPECT_EQ(Present(first, ::Platform::PresentModeFullscreen), ::Platform::ErrorPresentationNotPossible)
        << "an image of no screen";
    ASSERT_EQ(chain->WaitIdle(), ::Platform::Success);
    EXPECT_EQ(Acquire(&index), ::Platform::Timeout) << "the first image is on screen";
    EXPECT_EQ(Present(second, ::Platform::PresentModeFullscreen), ::Platform::ErrorPresentationNotPossible);
    ASSERT_EQ(chain->WaitIdle(), ::Platform::Success);
    ASSERT_EQ(Acquire(&index), ::Platform::Success);
    EXPECT_EQ(index, first);
    EXPECT_EQ(Acquire(&index), ::Platform::Timeout) << "the second one is on screen now";
}

// A synchronised flip runs on the worker, which then waits for two batches
// of its queue (its work so far, then one that references the flipped
// image's memory); the flipped image is still held until the next flip.
TEST_F(SwapChainPresentTest, ASynchronisedFlipWaitsForTwoBatchesOfItsQueue) {
    MakeChain(2, true);
    uint32_t first = 99, second = 99, index = 99;
    ASSERT_EQ(Acquire(&first), ::Platform::Success);
    ASSERT_EQ(Acquire(&second), ::Platform::Success);
    ASSERT_EQ(Present(first, ::Platform::PresentModeFullscreen), ::Platform::Success) << "queued for the worker";
    ASSERT_EQ(chain->WaitIdle(), ::Platform::Success);
    const auto* presentQueue = static_cast<const Wddm::Queue*>(chain->Scheduler()->PresentQueue());
    const uint32_t context = presentQueue->ContextHandle();
    EXPECT_EQ(KmtSubmissionCount(context), 2u) << "the queue's work, then the batch referencing the image";
    EXPECT_EQ(Acquire(&index), ::Platform::Timeout) << "the first image is on screen";
    ASSERT_EQ(Present(second, ::Platform::PresentModeFullscreen), ::Platform::Success);
    ASSERT_EQ(chain->WaitIdle(), ::Platform::Success);
    EXPECT_EQ(KmtSubmissionCount(context), 4u);
    ASSERT_EQ(Acquire(&index), ::Platform::Success);
    EXPECT_EQ(index, first);
}

TEST_F(SwapChainPresentTest, PlacementAndCreationChecks) {
    ::Platform::SwapChainCreateInfo info = Info(4, false);
    const size_t withImages = Wddm::SwapChain::GetPlacementSize(info, device);
    info.fields[15] = ::Platform::PresentModeOsImages;
    const size_t osImages = Wddm::SwapChain::GetPlacementSize(info, device);
    const ::Platform::QueueSemaphoreCreateInfo semaphore{0, device->MaxQueueSemaphoreCount(), 1};
    EXPECT_EQ(withImages - osImages, 4 * device->GetQueueSemaphoreSize(semaphore, nullptr))
        << "present mode 1 keeps no image semaphores";
    Wddm::SwapChain* out = nullptr;
    EXPECT_EQ(Wddm::SwapChain::Create(Info(2, false), device, nullptr, &out), ::Platform::ErrorInvalidPointer);
    EXPECT_EQ(out, nullptr);
    std::vector<uint64_t> memory(withImages / 8 + 1);
    EXPECT_EQ(Wddm::SwapChain::Create(Info(2, false), device, memory.data(), nullptr), ::Platform::ErrorInvalidPointer);
    EXPECT_EQ(Wddm::SwapChain::Create(Info(17, false), device, memory.data(), &out), ::Platform::ErrorInvalidValue)
        << "more images than a swap chain holds";
    EXPECT_EQ(out, nullptr);

    // Through the device's interface: the size's check takes 1 to 16
    // images, and a refused swap chain leaves the out-pointer as it was.
    ::Platform::IDevice* made = device;
    const struct {
        uint32_t images;
        Result expected;
    } counts[] = {{0, ::Platform::ErrorInvalidValue},
                  {1, ::Platform::Success},
                  {16, ::Platform::Success},
                  {17, ::Platform::ErrorInvalidValue}};
    for (const auto& c : counts) {
        Result r = ::Platform::ErrorUnknown;
        EXPECT_EQ(made->GetSwapChainSize(Info(c.images, false), &r),
                  Wddm::SwapChain::GetPlacementSize(Info(c.images, false), device))
            << c.images;
        EXPECT_EQ(r, c.expected) << c.images;
    }
    auto* sentinel = reinterpret_cast<::Platform::ISwapChain*>(uintptr_t{0x1234});
    ::Platform::ISwapChain* chainOut = sentinel;
    std::vector<uint64_t> big(Wddm::SwapChain::GetPlacementSize(Info(17, false), device) / 8 + 1);
    EXPECT_EQ(made->CreateSwapChain(Info(17, false), big.data(), &chainOut), ::Platform::ErrorInvalidValue);
    EXPECT_EQ(chainOut, sentinel);
    EXPECT_EQ(made->CreateSwapChain(Info(2, false), nullptr, &chainOut), ::Platform::ErrorInvalidPointer);
    EXPECT_EQ(chainOut, sentinel);
    EXPECT_EQ(made->CreateSwapChain(Info(2, false), memory.data(), nullptr), ::Platform::ErrorInvalidPointer);
}

// Synchronised presents wait for the vertical blank of the display the
// window is on, on the device's adapter: after the present with the desktop
// composed, before it without. Two displays at 100 and 50 Hz side by side.
class VerticalBlankPresentTest : public SwapChainPresentTest, public ::testing::WithParamInterface<bool> {
protected:
    std::string Machine() const override {
        return R"("gpus": [{}], "displays": [
          {"gpu": 0, "position": {"x": 0, "y": 0}, "current": {"width": 640, "height": 480, "refreshHz": 100}},
          {"gpu": 0, "position": {"x": 640, "y": 0}, "current": {"width": 800, "height": 600, "refreshHz": 50}}])";
    }
    std::string Os() const override { return GetParam() ? R"({"type": 4})" : R"({"type": 1, "composition": false})"; }
    void PresentOnce(uint32_t flags = 0) {
        uint32_t index = 99;
        ASSERT_EQ(Acquire(&index), ::Platform::Success);
        ASSERT_EQ(Present(index, 0, flags), ::Platform::Success);
        ASSERT_EQ(chain->WaitIdle(), ::Platform::Success);
    }
};

TEST_P(VerticalBlankPresentTest, SynchronisedPresentsWaitForTheBlankOfTheWindowsDisplay) {
    MakeChain(2, true);
    PresentOnce();
    ExpectPicture();
    ASSERT_TRUE(MoveWindow(window, 700, 10, kWidth, kHeight, FALSE));
    PresentOnce();
    PresentOnce(Wddm::SwapChainPresentFlag::Immediate);
    ASSERT_EQ(KmtVerticalBlankWaitCount(), 2u) << "one wait for each synchronised present, none for the immediate one";
    const struct {
        uint32_t source;
        uint32_t refreshHz;
    } expected[] = {{0, 100}, {1, 50}};
    for (uint32_t i = 0; i < 2; ++i) {
        KmtVerticalBlankWait wait{};
        ASSERT_TRUE(KmtGetVerticalBlankWait(i, &wait));
        EXPECT_EQ(wait.adapter, device->AdapterHandle()) << i;
        EXPECT_EQ(wait.device, 0u) << i;
        EXPECT_EQ(wait.source, expected[i].source) << i;
        EXPECT_EQ(wait.refreshHz, expected[i].refreshHz) << i;
    }
    EXPECT_EQ(KmtOpenAdapterCount(), 1u) << "the display's adapter is closed again; the device's stays";

    // A window that has gone gets no wait; its image still comes back.
    ASSERT_TRUE(DestroyWindow(window));
    window = nullptr;
    PresentOnce();
    EXPECT_EQ(KmtVerticalBlankWaitCount(), 2u);
    uint32_t index = 99;
    ASSERT_EQ(Acquire(&index), ::Platform::Success);
    ASSERT_EQ(Acquire(&index), ::Platform::Success);
}

INSTANTIATE_TEST_SUITE_P(Composition, VerticalBlankPresentTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Composed" : "NotComposed";
                         });

// Placing the whole source at (x, y) of the destination, clipped to it.
TEST(PresentCopyPlan, RowsAreClippedToTheDestination) {
    struct Case {
        const char* name;
        int32_t x, y;
        uint32_t regions;
        ::Platform::MemoryCopyRegion first;
        ::Platform::MemoryCopyRegion last;
    };
    // A 10 x 4 source at offset 100 with a pitch of 64 into a 12 x 6
    // destination with a pitch of 48.
    const Wddm::PresentCopyLayout source{10, 4, 100, 64};
    const Wddm::PresentCopyLayout destination{12, 6, 0, 48};
    const Case cases[] = {
        {"inside", 1, 2, 4, {100, 2 * 48 + 4, 40}, {100 + 3 * 64, 5 * 48 + 4, 40}},
        {"last column fits", 2, 0, 4, {100, 8, 40}, {100 + 3 * 64, 3 * 48 + 8, 40}},
        {"one column over", 3, 0, 4, {100, 12, 36}, {100 + 3 * 64, 3 * 48 + 12, 36}},
        {"left of it", -3, 0, 4, {112, 0, 28}, {112 + 3 * 64, 3 * 48, 28}},
        {"above it", 0, -3, 1, {100 + 3 * 64, 0, 40}, {100 + 3 * 64, 0, 40}},
        {"last row fits", 0, 2, 4, {100, 2 * 48, 40}, {100 + 3 * 64, 5 * 48, 40}},
        {"one row over", 0, 3, 3, {100, 3 * 48, 40}, {100 + 2 * 64, 5 * 48, 40}},
        {"right past the edge", 12, 0, 0, {}, {}},
        {"below the edge", 0, 6, 0, {}, {}},
        {"wholly left", -10, 0, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::Platform::MemoryCopyRegion regions[4] = {};
        ASSERT_EQ(Wddm::PlanPresentCopy(source, destination, c.x, c.y, regions), c.regions);
        if (c.regions == 0) {
            continue;
        }
        const ::Platform::MemoryCopyRegion& last = regions[c.regions - 1];
        EXPECT_EQ(regions[0].srcOffset, c.first.srcOffset);
        EXPECT_EQ(regions[0].dstOffset, c.first.dstOffset);
        EXPECT_EQ(regions[0].size, c.first.size);
        EXPECT_EQ(last.srcOffset, c.last.srcOffset);
        EXPECT_EQ(last.dstOffset, c.last.dstOffset);
        EXPECT_EQ(last.size, c.last.size);
    }
    // Sides packed alike go in one piece.
    const Wddm::PresentCopyLayout packed{12, 4, 0, 48};
    ::Platform::MemoryCopyRegion one[4] = {};
    ASSERT_EQ(Wddm::PlanPresentCopy(packed, destination, 0, 1, one), 1u);
    EXPECT_EQ(one[0].srcOffset, 0u);
    EXPECT_EQ(one[0].dstOffset, 48u);
    EXPECT_EQ(one[0].size, 4u * 48u);
}

// The loader's present and the surface copy place the picture at the client
// area within the window's rectangle.
TEST_F(ComposedWindowPresentTest, HostPlacesTheClientAreaWithinTheFrame) {
    HWND framed = CreateWindowExW(0, u"PresentTarget", u"", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(framed, nullptr);
    Wddm::WindowPresentHost host(device, queue);
    ::Platform::PresentRect client{};
    ASSERT_TRUE(host.GetClientRect(reinterpret_cast<uintptr_t>(framed), &client));
    EXPECT_EQ(client.left, 8);
    EXPECT_EQ(client.top, 31);
    EXPECT_EQ(client.right, 292);
    EXPECT_EQ(client.bottom, 192);
    EXPECT_TRUE(host.IsWindow(reinterpret_cast<uintptr_t>(framed)));
    DestroyWindow(framed);
    EXPECT_FALSE(host.GetClientRect(reinterpret_cast<uintptr_t>(framed), &client));
    EXPECT_FALSE(host.IsWindow(reinterpret_cast<uintptr_t>(framed)));
}

} // namespace
