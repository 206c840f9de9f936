/*
 * Checks the platform chain from both ends: one decorator over a hand-written platform, and the
 * whole chain that CreatePlatform builds in a block the caller owns. The fixture hands its
 * registry to the statics of TestPlatform and its counting allocator to the create info, so a test
 * changes settings, GPU count or callbacks first and calls Create afterwards. Inner layers are
 * reached by casting the outer platform and following GetNext twice, down to the platform proper.
 * Teardown destroys the chain, then frees its block, then requires that no allocation is left.
 */
#include "PlainMemory.h"
#include "TestDoubles.h"

#include "core/SettingsLoader.h"
#include "layers/decorators/LayerStack.h"
#include "layers/decorators/ObjectDecorators.h"
#include "layers/decorators/PlatformDecorator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

namespace {

using namespace Platform;
using namespace TestDoubles;

// A platform below a decorator that keeps the last screen-control request
// it was handed.
class ScreenControlPlatform final : public IPlatform {
public:
    void Destroy() override {}
    Result EnumerateDevices(uint32_t*, IDevice* [MaxDevices]) override { return Success; }
    size_t GetScreenObjectSize() const override { return 0; }
    Result GetScreens(uint32_t*, void*[], void*[]) override { return Success; }
    Result GetApplicationGpuAffinity(const void*, void*) override { return Success; }
    Result QueryApplicationProfile(const void*, void*) override { return Success; }
    Result GetProperties(PlatformProperties*) override { return Success; }
    void InstallDeveloperCallback(DeveloperCallback, void*) override {}
    Result ReservedControl() override { return Success; }
    // Compared by address only; it is not read through later, because the request a decorator
    // hands down need not outlive the call.
    Result SendScreenControl(const ScreenControlRequest* request) override {
        given = request;
        // The contents are copied while the request is still alive. A null request leaves the
        // earlier copy in place, so `given` is what tells the two cases apart.
        if (request != nullptr) {
            seen = *request;
        }
        // A value the decorator would not come up with by itself, so a 7 seen above shows that the
        // answer came from here.
        return Result(7);
    }
    void CallClientCallback(uint32_t, uint32_t, void*) override {}
    Result Init() override { return Success; }

    const ScreenControlRequest* given = nullptr;
    ScreenControlRequest seen = {};
};

// A layer that wraps devices hands the platform below a copy of a screen
// control naming the memories below (null stays null, the caller's request
// unchanged); a layer that is off hands the request on as it came.
TEST(PlatformDecorator, AScreenControlNamesTheMemoriesBelow) {
    CountingAllocator allocator;
    const AllocCallbacks callbacks = allocator.Callbacks();
    ScreenControlPlatform below;
    LayerTests::PlainMemory memories[3];
    unsigned char storage[3][sizeof(Layers::GpuMemoryDecorator)];
    IGpuMemory* wrapped[3];
    for (int i = 0; i < 3; ++i) {
        // wrapped[i] and &memories[i] are two addresses for one memory, which lets the
        // expectations tell a handle of the upper layer from one of the lower.
        wrapped[i] = new (storage[i]) Layers::GpuMemoryDecorator(&memories[i], nullptr);
    }
    // The empty braces null every object, so entries not set below must still be null after the
    // copy.
    ScreenControlRequest request{2, 9, {}};
    request.objects[0][0] = wrapped[0];
    request.objects[0][1] = wrapped[1];
    // Index 0 has both halves set and index 15 only its second, so a loop that stops early or
    // translates one half of a pair is caught.
    request.objects[15][1] = wrapped[2];
    {
        // The last argument decides: 1 makes the decorator translate handles, 0 further down makes
        // it pass them on.
        Layers::PlatformDecorator on(callbacks, &below, 1);
        EXPECT_EQ(on.SendScreenControl(&request), Result(7));
        EXPECT_NE(below.given, &request) << "a copy goes down";
        EXPECT_EQ(below.seen.mode, 2u);
        EXPECT_EQ(below.seen.value, 9u);
        EXPECT_EQ(below.seen.objects[0][0], &memories[0]);
        EXPECT_EQ(below.seen.objects[0][1], &memories[1]);
        EXPECT_EQ(below.seen.objects[15][1], &memories[2]) << "the last pair";
        EXPECT_EQ(below.seen.objects[1][0], nullptr);
        EXPECT_EQ(request.objects[0][0], wrapped[0]) << "the caller's request is unchanged";
        EXPECT_EQ(on.SendScreenControl(nullptr), Result(7));
        EXPECT_EQ(below.given, nullptr);
    }
    Layers::PlatformDecorator off(callbacks, &below, 0);
    // The null request before this left below.given null, so a match here can only come from this
    // call.
    EXPECT_EQ(off.SendScreenControl(&request), Result(7));
    EXPECT_EQ(below.given, &request) << "a layer that is off wraps nothing";
}

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTestLayers();
        // These statics outlive a test, so each one is set again here. A test that needs another
        // GPU count changes it after SetUp and before Create.
        TestPlatform::s_gpuCount = 1;
        TestPlatform::s_registry = &registry;
        TestPlatform::s_chip = ChipSetup{};
        TestPlatform::s_kernel = nullptr;
        callbacks = allocator.Callbacks();
        // info points at the fixture's own callbacks, which therefore stay valid until the
        // platform has been destroyed in TearDown.
        info.allocCallbacks = &callbacks;
        info.clientApiName = "BRV";
    }
    void TearDown() override {
        // The platform stays null in tests whose creation is refused. Otherwise Destroy has to
        // come before the free, since the chain lives inside the block, and the count is read last
        // so that Destroy has given everything back.
        if (platform != nullptr) {
            platform->Destroy();
        }
        std::free(block);
        EXPECT_EQ(allocator.Outstanding(), 0u);
    }
    Result Create() {
        // aligned_alloc wants a multiple of the alignment, so the size is rounded up to 16: 100
        // bytes become (100 + 15) / 16 * 16 = 112.
        block = std::aligned_alloc(16, (GetPlatformSize(info) + 15) / 16 * 16);
        return CreatePlatform(&info, block, &platform);
    }

    CountingAllocator allocator;
    AllocCallbacks callbacks{};
    TestRegistry registry;
    PlatformCreateInfo info{};
    void* block = nullptr;
    IPlatform* platform = nullptr;
};

TEST_F(PlatformTest, BadCreateInfoConstructsNothing) {
    // Only the middle field is filled, so the set is incomplete and has to be refused as a whole.
    AllocCallbacks halfCallbacks = {nullptr, callbacks.alloc, nullptr};
    PlatformCreateInfo bad = info;
    bad.allocCallbacks = &halfCallbacks;
    char place[1024];
    EXPECT_EQ(CreatePlatform(&bad, place, &platform), ErrorInvalidPointer);
    // Starting again from the good info keeps a single field wrong at a time, so each refusal has
    // one possible cause.
    bad = info;
    bad.clientApiName = nullptr;
    EXPECT_EQ(CreatePlatform(&bad, place, &platform), ErrorInvalidPointer);
    EXPECT_EQ(CreatePlatform(&info, nullptr, &platform), ErrorInvalidPointer);
    EXPECT_EQ(platform, nullptr);
    EXPECT_EQ(allocator.Allocations(), 0u);
}

TEST_F(PlatformTest, ChainIsPlacedInTheCallersBlockOutermostFirst) {
    ASSERT_EQ(Create(), Success);
    EXPECT_EQ(static_cast<void*>(platform), block);
    auto* overlay = static_cast<Layers::PlatformDecorator*>(platform);
    auto* profiler = static_cast<Layers::PlatformDecorator*>(overlay->GetNext());
    // These casts are unchecked and rely on the order overlay, profiler, platform proper. A change
    // to the chain's order has to be followed here and in the tests below.
    auto* proper = static_cast<::Platform::Platform*>(profiler->GetNext());
    EXPECT_EQ(static_cast<void*>(profiler), static_cast<char*>(block) + sizeof(Layers::PlatformDecorator));
    EXPECT_EQ(proper->GetLayerAbove(), profiler);
    // No debug setting was written, so both layers are present in the chain but switched off.
    EXPECT_FALSE(overlay->WrapsObjects());
    EXPECT_FALSE(profiler->InterceptsCallbacks());
    PlatformProperties props = {};
    EXPECT_EQ(platform->GetProperties(&props), Success);
    EXPECT_EQ(props.platformValue, 141u);
    EXPECT_EQ(platform->GetProperties(nullptr), ErrorInvalidPointer);
    // Every device was placed in memory of the client's callbacks.
    for (uint32_t kind : allocator.Kinds()) {
        EXPECT_TRUE(kind == AllocInternal || kind == AllocObject) << std::hex << kind;
    }
}

TEST_F(PlatformTest, ClientApiNameIsCutTo255Characters) {
    // The name is 45 characters over the limit. Reading the result back as a C string also shows
    // that the cut name ends in a zero after character 255.
    const std::string longName(300, 'N');
    info.clientApiName = longName.c_str();
    ASSERT_EQ(Create(), Success);
    auto* profiler =
        static_cast<Layers::PlatformDecorator*>(static_cast<Layers::PlatformDecorator*>(platform)->GetNext());
    auto* proper = static_cast<::Platform::Platform*>(profiler->GetNext());
    EXPECT_EQ(std::string(proper->GetClientApiName()), std::string(255, 'N'));
}

TEST_F(PlatformTest, DefaultCallbacksAreUsedWhenTheClientGivesNone) {
    info.allocCallbacks = nullptr;
    ASSERT_EQ(Create(), Success);
    auto* profiler =
        static_cast<Layers::PlatformDecorator*>(static_cast<Layers::PlatformDecorator*>(platform)->GetNext());
    auto* proper = static_cast<::Platform::Platform*>(profiler->GetNext());
    // Bit 0 of the flags is set when the default callbacks stand in for missing ones.
    EXPECT_EQ(proper->GetFlags() & 1u, 1u);
    EXPECT_EQ(proper->GetAllocCallbacks().alloc, &DefaultAlloc);
    // The fixture's allocator is not part of this platform, so it must not have been called at
    // all.
    EXPECT_EQ(allocator.Allocations(), 0u);
}

TEST_F(PlatformTest, WithoutGpuBothLayersAreOffAndScreensUnavailable) {
    TestPlatform::s_gpuCount = 0;
    ASSERT_EQ(Create(), Success);
    auto* overlay = static_cast<Layers::PlatformDecorator*>(platform);
    EXPECT_FALSE(overlay->WrapsObjects());
    uint32_t count = 0;
    EXPECT_EQ(platform->GetScreens(&count, nullptr, nullptr), ErrorUnavailable);
    EXPECT_EQ(platform->GetApplicationGpuAffinity(nullptr, nullptr), ErrorUnavailable);
}

TEST_F(PlatformTest, DebugSwitchesComeFromPlainNamedSettingsOfDeviceZero) {
    registry.SetBool(SettingScopeCore, "DebugOverlayEnabled", true);
    registry.SetBool(SettingScopeCore, "#3490085415", true);
    ASSERT_EQ(Create(), Success);
    auto* overlay = static_cast<Layers::PlatformDecorator*>(platform);
    auto* profiler = static_cast<Layers::PlatformDecorator*>(overlay->GetNext());
    EXPECT_TRUE(overlay->WrapsObjects());
    EXPECT_TRUE(overlay->InterceptsCallbacks());
    // Both switches act on the overlay alone; the profiler stays in the chain and hands devices
    // through unwrapped.
    EXPECT_FALSE(profiler->WrapsObjects());
    // Only the overlay wraps the core's devices.
    uint32_t count = 0;
    IDevice* devices[MaxDevices] = {};
    ASSERT_EQ(platform->EnumerateDevices(&count, devices), Success);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(overlay->WrappedDeviceCount(), 1u);
    EXPECT_EQ(profiler->WrappedDeviceCount(), 0u);
    // The application holds the overlay's decorator, and the device below points back up at it
    // through `reserved`.
    EXPECT_NE(devices[0], devices[0]->BaseDevice());
    EXPECT_EQ(devices[0]->BaseDevice()->reserved, devices[0]);
}

TEST_F(PlatformTest, EnumerateDevicesRecreatesDevices) {
    TestPlatform::s_gpuCount = 2;
    ASSERT_EQ(Create(), Success);
    uint32_t count = 0;
    IDevice* first[MaxDevices] = {};
    ASSERT_EQ(platform->EnumerateDevices(&count, first), Success);
    EXPECT_EQ(count, 2u);
    const uint64_t outstanding = allocator.Outstanding();
    // Marks the first device. The next enumeration must show 0 again, which proves a new device
    // even if it lands at the same address. The cast to Device holds only because the layers are
    // off here.
    static_cast<Device*>(first[0])->ChipProps().deviceId = 0xBEEF;
    IDevice* second[MaxDevices] = {};
    ASSERT_EQ(platform->EnumerateDevices(&count, second), Success);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(static_cast<Device*>(second[0])->GetChipProperties().deviceId, 0u);
    // An equal count means the two old devices were released; keeping them would make it grow with
    // each enumeration.
    EXPECT_EQ(allocator.Outstanding(), outstanding);
}

TEST_F(PlatformTest, FailingClientAllocatorYieldsOutOfMemoryAndLeaksNothing) {
    // Fail the n-th allocation of the whole bring-up for every n until the
    // bring-up no longer allocates: each failure must surface as -4 and
    // destroying what exists must give every block back.
    bool completed = false;
    // The bound of 64 ends the loop even if the bring-up never succeeds; the check after the loop
    // tells the two endings apart.
    for (int64_t budget = 0; budget < 64 && !completed; ++budget) {
        allocator.FailAfter(budget);
        block = std::aligned_alloc(16, (GetPlatformSize(info) + 15) / 16 * 16);
        // A local pointer instead of the fixture's, so that TearDown does not destroy the same
        // platform a second time.
        IPlatform* p = nullptr;
        Result result = CreatePlatform(&info, block, &p);
        if (result == Success) {
            uint32_t count = 0;
            IDevice* devices[MaxDevices] = {};
            result = p->EnumerateDevices(&count, devices);
            // Each step runs only after the one before succeeded, so `result` keeps the first
            // failure and devices[0] is read only when it exists.
            if (result == Success) {
                result = devices[0]->CommitSettingsAndInit();
            }
            if (result == Success) {
                DeviceFinalizeInfo finalize = {};
                finalize.requestedEngines[EngineTypeUniversal] = 1;
                finalize.requestedEngines[EngineTypeTimer] = 1;
                result = devices[0]->Finalize(finalize);
            }
            completed = result == Success;
            // Runs after a failed later step too, because the chain itself exists by then. When
            // CreatePlatform failed there is nothing to destroy, and it must have returned its own
            // blocks.
            p->Destroy();
        }
        if (!completed) {
            EXPECT_EQ(result, ErrorOutOfMemory) << budget;
        }
        std::free(block);
        // TearDown frees `block` again, so it must be null by then.
        block = nullptr;
        EXPECT_EQ(allocator.Outstanding(), 0u) << budget;
    }
    EXPECT_TRUE(completed);
    allocator.FailAfter(-1);
}

TEST_F(PlatformTest, DeveloperCallbackReachesTheInstaller) {
    ASSERT_EQ(Create(), Success);
    struct Seen {
        int calls = 0;
        uint32_t type = 99;
    } seen;
    // A lambda without captures converts to a plain function pointer, so its state travels through
    // the user pointer.
    platform->InstallDeveloperCallback(
        [](void* user, uint32_t, uint32_t type, void*) {
            auto* s = static_cast<Seen*>(user);
            ++s->calls;
            s->type = type;
        },
        &seen);
    auto* profiler =
        static_cast<Layers::PlatformDecorator*>(static_cast<Layers::PlatformDecorator*>(platform)->GetNext());
    // Raises the event at the bottom of the chain with type 2; the start value 99 shows that the
    // type was really written.
    static_cast<::Platform::Platform*>(profiler->GetNext())->DeveloperCb(0, 2, nullptr);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.type, 2u);
    // `seen` dies with this test body while the platform lives until TearDown, so the callback is
    // taken out first.
    platform->InstallDeveloperCallback(nullptr, nullptr);
}

} // namespace
