/*
 * Drives the windowed presenter against a fake operating-system side and checks which calls a
 * present makes, in what order, and what it returns. A test sets the fake's answer fields, builds
 * a presenter with Make, presents, and compares the recorded call strings. A developer callback
 * counts present events, which shows that failing presents are reported too. The presenters of one
 * test share the fake and the copy command buffer, so recorded calls pile up until a test clears
 * them.
 */
#include "TestDoubles.h"
#include "core/CmdAllocator.h"
#include "core/Image.h"
#include "core/WindowPresenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Platform;
using namespace TestDoubles;

// The operating-system side as a record of what the presenter asked.
class FakeHost final : public WindowPresentHost {
public:
    bool CompositionEnabled() override { return composition; }
    // Both outputs are filled whatever the status, so a test can pair a refusal with a valid
    // handle or an accepted status with a zero one.
    uint32_t GetRedirectionSurface(uint64_t, uint32_t mode, uint32_t* allocation, uint64_t* surface) override {
        calls.push_back("redirection " + std::to_string(mode));
        *allocation = this->allocation;
        *surface = this->surface;
        return redirectionStatus;
    }
    bool GetClientRect(uint64_t, PresentRect* out) override {
        *out = client;
        return clientKnown;
    }
    uint32_t PresentWindowSurface(uint64_t s, const PresentRect&) override {
        calls.push_back("present surface " + std::to_string(s));
        return 0;
    }
    uint32_t KernelPresent(const KernelPresentArgs& args) override {
        calls.push_back("kernel present");
        presents.push_back(args);
        return kernelStatus;
    }
    bool IsWindow(uint64_t window) override { return window != closedWindow; }
    bool NotifyDisplayDriver(const PresenterRegistration& r, uint64_t window) override {
        calls.push_back("notify " + std::to_string(window));
        registration = r;
        return true;
    }
    LoaderPresentProc GetLoaderPresent() override { return loader; }
    // LoaderPresent accepts only this handle, and the release records it. Getting the handle is
    // not recorded, so the expected call lists show releases alone.
    uint64_t GetDC(uint64_t) override { return 77; }
    void ReleaseDC(uint64_t, uint64_t dc) override { calls.push_back("release dc " + std::to_string(dc)); }
    // The attempt is recorded before it can fail, and a failure leaves both outputs untouched. The
    // memory handed out is only a distinct address inside memoryTokens, reused after four opens;
    // there is no GpuMemory behind it, so nothing may read through it.
    Result OpenRedirectedImage(uint32_t a, Image** image, GpuMemory** memory) override {
        calls.push_back("open " + std::to_string(a));
        if (openResult != Success) {
            return openResult;
        }
        *image = destination;
        *memory = reinterpret_cast<GpuMemory*>(&memoryTokens[opened++ % 4]);
        return Success;
    }
    void CloseRedirectedImage(Image*, GpuMemory*) override { calls.push_back("close"); }
    // The strings carry only the position, so the two images are checked here by address.
    Result RecordPresentCopy(CmdBuffer*, const Image& source, const Image& dest, int32_t x, int32_t y) override {
        calls.push_back("copy " + std::to_string(x) + "," + std::to_string(y));
        EXPECT_EQ(&source, this->source);
        EXPECT_EQ(&dest, destination);
        return copyResult;
    }
    Result SubmitPresentCopy(CmdBuffer*, uint64_t s) override {
        calls.push_back("submit " + std::to_string(s));
        return Success;
    }
    Result MapStatus(uint32_t status) override { return status == 0 ? Success : ErrorDeviceLost; }

    bool composition = true;
    uint32_t allocation = 5;
    uint64_t surface = 900;
    uint32_t redirectionStatus = 0;
    Result copyResult = Success;
    // The corner 8,30 is where copies are expected to land. The area measures 648 - 8 = 640 by 390
    // - 30 = 360, the size of the source image.
    PresentRect client{8, 30, 648, 390};
    bool clientKnown = true;
    uint32_t kernelStatus = 0;
    // No test presents to window 0, so every window counts as open until a test changes this.
    uint64_t closedWindow = 0;
    LoaderPresentProc loader = nullptr;
    Result openResult = Success;
    Image* source = nullptr;
    Image* destination = nullptr;
    uint64_t memoryTokens[4] = {};
    uint32_t opened = 0;
    PresenterRegistration registration{};
    std::vector<std::string> calls;
    std::vector<KernelPresentArgs> presents;
};

// The present procedure is a plain function that gets no pointer to the fixture, so it leaves a
// copy of its record in a global.
LoaderPresentRecord g_loaderRecord{};
int LoaderPresent(uint64_t dc, const LoaderPresentRecord* record) {
    g_loaderRecord = *record;
    return dc == 77 ? 1 : 0;
}

// Owns everything a presenter borrows: the device, the copy command buffer, the fake host and the
// images. Images are built in place inside the blocks of storage, which must therefore outlive the
// presenter; their destructors are not run.
class WindowPresenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(f.device, nullptr);
        allocator = f.CreateCmdAllocator(CmdAllocatorAutoReuse, 64 * 1024, 1 << 20);
        ASSERT_NE(allocator, nullptr);
        copy = f.CreateCmdBuffer(allocator);
        ASSERT_NE(copy, nullptr);
        host.source = MakeImage(640, 360);
        host.destination = MakeImage(1280, 720);
        // Other callback types arrive here too, so only present events are counted. The count is
        // reached through the user pointer because a lambda passed as a plain function cannot
        // capture.
        f.platform->InstallDeveloperCallback(
            [](void* user, uint32_t, uint32_t type, void*) {
                if (type == WindowedPresenter::PresentEvent) {
                    ++*static_cast<int*>(user);
                }
            },
            &presentEvents);
    }
    // Goes backwards through the set-up: the callback that points into the fixture is removed
    // first, then the presenter goes before the command buffer it records into, and that buffer
    // before its allocator.
    void TearDown() override {
        f.platform->InstallDeveloperCallback(nullptr, nullptr);
        presenter.reset();
        f.DestroyCmdBuffer(copy);
        f.DestroyCmdAllocator(allocator);
    }
    // Puts the Image object and its placement memory in one block of 64-bit words. The placement
    // starts sizeof(Image) / 8 + 1 words in, which clears the object even when its size is not a
    // multiple of eight. The second spare word in the total covers the remainder lost when
    // PlacementSize is divided by eight.
    Image* MakeImage(uint32_t width, uint32_t height) {
        ImageCreateInfo ci{};
        ci.imageType = 1;
        ci.swizzledFormat = SwizzledFormat{32, {2, 3, 4, 5}};
        ci.width = width;
        ci.height = height;
        ci.depth = 1;
        ci.mipLevels = 1;
        ci.arraySize = 1;
        ci.samples = 1;
        ci.fragments = 1;
        storage.push_back(
            std::make_unique<std::vector<uint64_t>>(Image::PlacementSize(f.device, ci, 0) / 8 + sizeof(Image) / 8 + 2));
        uint64_t* memory = storage.back()->data();
        return new (memory) Image(f.device, ci, InternalImageCreateInfo{}, memory + sizeof(Image) / 8 + 1);
    }
    // Replaces the fixture's presenter, so a reference from an earlier call is dead once this
    // returns. The new presenter is built before the old one is destroyed.
    WindowedPresenter& Make(bool redirection, bool loader) {
        presenter = std::make_unique<WindowedPresenter>(f.device, nullptr, &host, copy, redirection, loader);
        return *presenter;
    }
    WindowPresentInfo Info(uint64_t window = 42, uint32_t flag = 0) const {
        return WindowPresentInfo{window, flag, host.source, {}, {1, 2, 3, 4}, 0};
    }

    DeviceFixture f;
    CmdAllocator* allocator = nullptr;
    TestCmdBuffer* copy = nullptr;
    FakeHost host;
    std::vector<std::unique_ptr<std::vector<uint64_t>>> storage;
    std::unique_ptr<WindowedPresenter> presenter;
    int presentEvents = 0;
};

TEST_F(WindowPresenterTest, ThePathFollowsCompositionRedirectionAndTheLoaderSwitch) {
    struct Row {
        bool composition;
        bool redirection;
        bool loader;
        char path;
    };
    // Composition off gives D even with both switches on. With composition, missing redirection
    // gives A although the loader switch is on; the loader switch then decides between B and C.
    const Row rows[] = {
        {false, true, true, 'D'}, {true, false, true, 'A'}, {true, true, false, 'B'}, {true, true, true, 'C'}};
    for (const Row& r : rows) {
        host.composition = r.composition;
        EXPECT_EQ(Make(r.redirection, r.loader).ChoosePath(), r.path);
    }
}

TEST_F(WindowPresenterTest, SurfaceCopiesBindTheRedirectionOnceAndReportEachPresent) {
    WindowedPresenter& p = Make(false, false);
    ASSERT_EQ(p.Present(Info()), Success);
    ASSERT_EQ(p.Present(Info()), Success);
    // The second present asks for the redirection surface again but skips the open, because the
    // allocation it gets back is still 5.
    const std::vector<std::string> calls = {
        "redirection 0", "open 5",    "copy 8,30",  "submit 900",          "present surface 900",
        "redirection 0", "copy 8,30", "submit 900", "present surface 900",
    };
    EXPECT_EQ(host.calls, calls) << "one bind for one window";
    EXPECT_EQ(f.device->resident.size(), 1u);
    EXPECT_EQ(presentEvents, 2);
    EXPECT_EQ(copy->State(), CmdBufferExecutable);

    // A surface the kernel refuses, or one without a handle, fails the
    // present and still reports it.
    host.redirectionStatus = 0xC0000001;
    EXPECT_EQ(p.Present(Info()), ErrorUnknown);
    host.redirectionStatus = WindowedPresenter::RedirectedCopyOk;
    host.surface = 0;
    EXPECT_EQ(p.Present(Info()), ErrorUnknown);
    EXPECT_EQ(presentEvents, 4);
}

// A copy that cannot be recorded fails its present only: the copy command
// buffer is left ready to begin again, so the next present goes through.
TEST_F(WindowPresenterTest, AFailedCopyLeavesTheCommandBufferReadyForTheNextPresent) {
    WindowedPresenter& p = Make(false, false);
    host.copyResult = ErrorInvalidValue;
    EXPECT_EQ(p.Present(Info()), ErrorInvalidValue);
    // The failure comes after recording has begun, so the presenter has to leave the building
    // state itself; otherwise the next present could not begin the buffer.
    EXPECT_NE(copy->State(), CmdBufferBuilding);
    host.copyResult = Success;
    ASSERT_EQ(p.Present(Info()), Success);
    EXPECT_EQ(copy->State(), CmdBufferExecutable);
    EXPECT_EQ(host.calls.back(), "present surface 900");
    EXPECT_EQ(presentEvents, 2);
}

TEST_F(WindowPresenterTest, AFailedBindKeepsNoHandleAndAFailedReleaseKeepsTheImage) {
    WindowedPresenter& p = Make(false, false);
    host.openResult = ErrorOutOfMemory;
    EXPECT_EQ(p.Present(Info()), ErrorOutOfMemory);
    EXPECT_EQ(p.BoundAllocation(), 0u) << "nothing open, nothing recorded";
    EXPECT_EQ(p.BoundImage(), nullptr);
    host.openResult = Success;
    host.calls.clear();
    ASSERT_EQ(p.Present(Info()), Success);
    // Entry 0 is the redirection query, so the open is entry 1.
    EXPECT_EQ(host.calls[1], "open 5") << "the next present binds again instead of copying into nothing";

    // The window's allocation changes, but the old memory's residency cannot
    // be dropped: the old image stays bound and no second one is opened.
    f.device->resident.clear();
    // A different allocation calls for a new bind, which first has to drop the old memory's
    // residency. With the resident list emptied that fails, and the call list shows the present
    // stopping before any close, open or copy.
    host.allocation = 6;
    host.calls.clear();
    EXPECT_EQ(p.Present(Info()), ErrorInvalidValue);
    EXPECT_EQ(p.BoundAllocation(), 5u);
    EXPECT_EQ(host.calls, std::vector<std::string>{"redirection 0"});
}

TEST_F(WindowPresenterTest, KernelPresentsWithAndWithoutComposition) {
    host.composition = false;
    WindowedPresenter& d = Make(true, true);
    ASSERT_EQ(d.Present(Info()), Success);
    ASSERT_EQ(host.presents.size(), 1u);
    EXPECT_EQ(host.calls, std::vector<std::string>{"kernel present"}) << "no redirection without composition";
    // This refers into the vector of recorded presents. The next present appends to that vector
    // and may move its elements, so the checks on it have to come before that call.
    const KernelPresentArgs& plain = host.presents[0];
    EXPECT_EQ(plain.flags, 0x20C1u);
    EXPECT_EQ(plain.destAllocation, 0u);
    EXPECT_EQ(plain.sourceSubRect.right, 640);
    EXPECT_EQ(plain.sourceSubRect.bottom, 360);
    host.kernelStatus = 5;
    EXPECT_EQ(d.Present(Info()), ErrorDeviceLost) << "the status is mapped";

    host.composition = true;
    host.kernelStatus = 0;
    WindowedPresenter& b = Make(true, false);
    ASSERT_EQ(b.Present(Info(42, 1)), Success);
    const KernelPresentArgs& redirected = host.presents.back();
    // The calls were not cleared: entries 0 and 1 are the first presenter's two kernel presents,
    // which makes this query entry 2.
    EXPECT_EQ(host.calls[2], "redirection 17") << "mode 17 with the present flag";
    EXPECT_EQ(redirected.flags, 0x10081u);
    EXPECT_EQ(redirected.destAllocation, 5u);
    EXPECT_EQ(redirected.windowSurface, 900u);
    EXPECT_EQ(redirected.field3, 3u);
    EXPECT_EQ(redirected.byte1, 1u);
}

TEST_F(WindowPresenterTest, TheLoaderPathRegistersEachWindowOnceAndFallsBack) {
    WindowedPresenter& c = Make(true, true);
    host.loader = &LoaderPresent;
    ASSERT_EQ(c.Present(Info(42, 1)), Success);
    ASSERT_EQ(c.Present(Info(42, 1)), Success);
    // The window is announced once, while each present takes and releases its own device context.
    // No kernel present appears, since the loader's procedure reported success.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"notify 42", "release dc 77", "release dc 77"}));
    EXPECT_EQ(host.registration.presenter, &c);
    EXPECT_EQ(host.registration.value, 2u);
    EXPECT_EQ(g_loaderRecord.kind, 3u);
    EXPECT_EQ(g_loaderRecord.presenter, &c);
    EXPECT_EQ(g_loaderRecord.presentFlag, 1u);
    EXPECT_EQ(g_loaderRecord.client.top, 30);

    // A closed window fails and is still reported.
    host.closedWindow = 43;
    const int before = presentEvents;
    EXPECT_EQ(c.Present(Info(43)), ErrorUnknown);
    EXPECT_EQ(presentEvents, before + 1);

    // Without a present procedure the kernel's redirected present runs.
    host.loader = nullptr;
    host.calls.clear();
    ASSERT_EQ(c.Present(Info(44)), Success);
    // Window 44 is new to this presenter, so it is announced even though no present procedure
    // exists. The flags checked next are those of the redirected present in the kernel test.
    EXPECT_EQ(host.calls.front(), "notify 44");
    EXPECT_EQ(host.presents.back().flags, 0x10081u);
}

} // namespace
