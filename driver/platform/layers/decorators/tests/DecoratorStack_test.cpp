// A stack of base decorators behaves like the platform alone: one workload
// (settings, finalize, a queue, a command buffer, a submission with a fence,
// a present, fence waits and resets, a memory and an event) gives the same
// results and the same operating-system log with both layers on as with
// both off.
#include "LayeredPlatform.h"

#include "core/CmdAllocator.h"
#include "core/CmdBuffer.h"
#include "core/Fence.h"
#include "core/GpuEvent.h"
#include "core/GpuMemory.h"
#include "core/Queue.h"
#include "core/QueueSemaphore.h"
#include "layers/decorators/DeviceDecorator.h"
#include "layers/decorators/ImageDecorator.h"
#include "layers/decorators/ObjectDecorators.h"
#include "layers/decorators/PlatformDecorator.h"
#include "layers/decorators/PrivateDisplayDecorator.h"
#include "layers/decorators/QueueDecorator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace Platform;
using namespace TestDoubles;

using LayerTests::Place;
using LayerTests::Storage;
using Stack = LayerTests::LayeredPlatform;

IQueue* Bottom(IQueue* queue) {
    while (auto* d = dynamic_cast<Layers::QueueDecorator*>(queue)) {
        queue = d->GetNext();
    }
    return queue;
}

IFence* Bottom(IFence* fence) {
    while (auto* d = dynamic_cast<Layers::FenceDecorator*>(fence)) {
        fence = d->GetNext();
    }
    return fence;
}

// Everything the workload saw: each result in order, then the log.
struct Outcome {
    std::vector<int64_t> results;
    std::vector<std::string> log;
};

Outcome RunWorkload(bool layersOn) {
    Outcome out;
    auto seen = [&](int64_t r) { out.results.push_back(r); };
    // A private screen of the device: it outlives the device, as a device's
    // screens do.
    TestScreen screen(21);
    Stack s(layersOn);
    seen(s.created);
    seen(s.Enumerate());
    if (s.device == nullptr) {
        return out;
    }
    IDevice* device = s.device;
    seen(device->CommitSettingsAndInit());
    DeviceFinalizeInfo finalize = {};
    finalize.requestedEngines[EngineTypeUniversal] = 1;
    finalize.requestedEngines[EngineTypeTimer] = 1;
    finalize.budget = 1;
    seen(device->Finalize(finalize));
    DeviceProperties props = {};
    seen(device->GetProperties(&props));
    seen(props.deviceId);
    seen(device->GetGdsSize());

    OsLog log;
    QueueCreateInfo qi = {};
    qi.queueType = QueueTypeUniversal;
    qi.engineType = EngineTypeUniversal;
    Result r = ErrorUnknown;
    Storage queueStorage = Place(device->GetQueueSize(qi, &r));
    seen(r);
    IQueue* queue = nullptr;
    seen(device->CreateQueue(qi, queueStorage.get(), &queue));
    auto* bottomQueue = static_cast<TestQueue*>(Queue::Of(Bottom(queue)));
    bottomQueue->name = "universal";
    bottomQueue->log = &log;
    seen(queue->GetQueueType());
    seen(queue->GetEngineType());

    const CmdAllocatorCreateInfo ai = LayerTests::SmallCmdAllocatorInfo();
    Storage allocatorStorage = Place(device->GetCmdAllocatorSize(ai, &r));
    ICmdAllocator* cmdAllocator = nullptr;
    seen(device->CreateCmdAllocator(ai, allocatorStorage.get(), &cmdAllocator));
    CmdBufferCreateInfo ci = {cmdAllocator, QueueTypeUniversal, EngineTypeUniversal, 0};
    Storage cmdStorage = Place(device->GetCmdBufferSize(ci, &r));
    ICmdBuffer* cmd = nullptr;
    seen(device->CreateCmdBuffer(ci, cmdStorage.get(), &cmd));
    // Submissions name the command buffer below every layer.
    CmdBuffer* cmdBelow = cmd->BaseCmdBuffer();
    // Submissions name the command buffer of the layer they are given to.
    ICmdBuffer* submitted = cmd;
    seen(cmd->Begin(CmdBufferBuildInfo{}));
    seen(cmd->End());

    Storage fenceStorage = Place(device->GetFenceSize(&r));
    IFence* fence = nullptr;
    seen(device->CreateFence(FenceCreateInfo{}, fenceStorage.get(), &fence));
    seen(fence->GetStatus());
    SubmitInfo submit = {};
    submit.cmdBufferCount = 1;
    submit.cmdBuffers = &submitted;
    submit.fence = fence;
    seen(queue->Submit(submit));
    seen(device->WaitForFences(1, &fence, true, 0));
    bottomQueue->RetireAll();
    seen(device->WaitForFences(1, &fence, true, 1'000'000'000));
    seen(fence->GetStatus());
    // The test GPU offers windowed presents on its universal queues.
    device->BaseDevice()->SetPresentModes(QueueTypeUniversal, 1);
    PresentDirectInfo present = {};
    seen(queue->PresentDirect(present));
    Storage otherStorage = Place(device->GetFenceSize(&r));
    IFence* other = nullptr;
    seen(device->CreateFence(FenceCreateInfo{}, otherStorage.get(), &other));
    seen(queue->AssociateFenceWithLastSubmit(other));
    IFence* both[] = {fence, other};
    seen(device->WaitForFences(2, both, true, 1'000'000'000));
    seen(device->ResetFences(2, both));
    seen(fence->GetStatus());
    seen(queue->WaitIdle());
    seen(device->AddGpuMemoryReferences(0, nullptr, queue, 0));

    // A memory and an event, used by the CPU and named by a submission.
    GpuMemoryCreateInfo mi = {};
    mi.size = 64 * 1024;
    mi.alignment = 4096;
    mi.priority = 2;
    mi.heapCount = 1;
    mi.heaps[0] = GpuHeapSysUswc;
    Storage memoryStorage = Place(device->GetGpuMemorySize(mi, &r));
    seen(r);
    IGpuMemory* memory = nullptr;
    seen(device->CreateGpuMemory(mi, memoryStorage.get(), &memory));
    void* cpu = nullptr;
    seen(memory->Map(&cpu));
    seen(cpu != nullptr);
    seen(memory->Unmap());
    seen(memory->Unmap());
    seen(memory->SetPriority(4, 0));
    seen(memory->BaseGpuMemory()->Priority());
    seen(queue->KeyedMutexAcquireSync(memory, 1, 0));
    const GpuMemoryRef reference = {0, memory};
    SubmitInfo referencing = {};
    referencing.cmdBufferCount = 1;
    referencing.cmdBuffers = &submitted;
    referencing.memoryRefCount = 1;
    referencing.memoryRefs = &reference;
    seen(queue->Submit(referencing));
    bottomQueue->RetireAll();
    seen(queue->WaitIdle());
    Storage eventStorage = Place(device->GetGpuEventSize(GpuEventCreateInfo{0}, &r));
    IGpuEvent* event = nullptr;
    seen(device->CreateGpuEvent(GpuEventCreateInfo{0}, eventStorage.get(), &event));
    seen(event->GetStatus());
    seen(event->Set());
    seen(event->GetStatus());
    seen(event->Reset());
    seen(event->GetStatus());
    // A recording through every layer, of a copy between two memories, an
    // event's set and reset and a dispatch: the command buffer below records
    // the memories below, and its submission reaches the kernel as without
    // layers.
    Storage secondStorage = Place(device->GetGpuMemorySize(mi, &r));
    IGpuMemory* second = nullptr;
    seen(device->CreateGpuMemory(mi, secondStorage.get(), &second));
    seen(cmd->Reset(nullptr, true));
    seen(cmd->State());
    seen(cmd->Begin(CmdBufferBuildInfo{}));
    const MemoryCopyRegion region = {16, 32, 64};
    cmd->CmdCopyMemory(*memory, *second, 1, &region);
    cmd->CmdSetEvent(event, 1);
    cmd->CmdResetEvent(event, 1);
    cmd->CmdDispatch(1, 2, 3);
    seen(cmd->State());
    seen(cmd->End());
    seen(cmd->State());
    auto* recorded = dynamic_cast<TestCmdBuffer*>(cmdBelow);
    EXPECT_NE(recorded, nullptr);
    if (recorded != nullptr) {
        EXPECT_EQ(recorded->copies.size(), 1u);
        seen(recorded->copies.size());
        for (const TestCmdBuffer::Copy& c : recorded->copies) {
            seen(c.src - memory->BaseGpuMemory()->GpuVirtAddr());
            seen(c.dst - second->BaseGpuMemory()->GpuVirtAddr());
            seen(c.size);
            EXPECT_EQ(c.src, memory->BaseGpuMemory()->GpuVirtAddr() + 16);
            EXPECT_EQ(c.dst, second->BaseGpuMemory()->GpuVirtAddr() + 32);
            EXPECT_EQ(c.size, 64u);
        }
    }
    seen(queue->Submit(submit));
    bottomQueue->RetireAll();
    seen(queue->WaitIdle());
    second->Destroy();
    event->Destroy();
    memory->Destroy();

    const QueueSemaphoreCreateInfo si = {0, 1, 0};
    Storage semaphoreStorage = Place(device->GetQueueSemaphoreSize(si, &r));
    IQueueSemaphore* semaphore = nullptr;
    seen(device->CreateQueueSemaphore(si, semaphoreStorage.get(), &semaphore));
    seen(semaphore->GetKernelHandle());
    seen(queue->SignalQueueSemaphore(semaphore));
    seen(queue->WaitQueueSemaphore(semaphore));
    seen(semaphore->HasStalledQueues());
    seen(semaphore->GetShareHandle());
    semaphore->Destroy();

    // A timer queue's delay after the vertical blank of a private screen
    // the device reports: the screen below every layer reaches the queue.
    static_cast<TestDevice*>(device->BaseDevice())->privateScreens[2] = &screen;
    uint32_t screenCount = 0;
    IPrivateScreen* screens[MaxPrivateScreens] = {};
    seen(device->EnumeratePrivateScreens(&screenCount, screens));
    seen(screenCount);
    seen(screens[2] != nullptr ? screens[2]->ScreenId() : 0);
    QueueCreateInfo ti = {};
    ti.queueType = QueueTypeTimer;
    ti.engineType = EngineTypeTimer;
    Storage timerStorage = Place(device->GetQueueSize(ti, &r));
    IQueue* timer = nullptr;
    seen(device->CreateQueue(ti, timerStorage.get(), &timer));
    if (timer != nullptr) {
        auto* bottomTimer = static_cast<TestQueue*>(Queue::Of(Bottom(timer)));
        bottomTimer->name = "timer";
        bottomTimer->log = &log;
        seen(timer->DelayAfterVsync(1.5f, screens[2]));
        seen(bottomTimer->lastDelayScreen == &screen);
        timer->Destroy();
    }

    other->Destroy();
    fence->Destroy();
    cmd->Destroy();
    cmdAllocator->Destroy();
    queue->Destroy();
    out.log = log.Lines();
    return out;
}

TEST(DecoratorStack, BothLayersOnGiveTheBarePlatformsResultsAndLog) {
    const Outcome bare = RunWorkload(false);
    const Outcome layered = RunWorkload(true);
    EXPECT_EQ(layered.results, bare.results);
    EXPECT_EQ(layered.log, bare.log);
    EXPECT_EQ(std::count(bare.log.begin(), bare.log.end(), "universal:submit:1"), 3);
    EXPECT_EQ(std::count(bare.log.begin(), bare.log.end(), "universal:present:0"), 1);
    EXPECT_EQ(std::count(bare.log.begin(), bare.log.end(), "timer:delay-after-vsync:21"), 1);
    EXPECT_EQ(std::count_if(bare.log.begin(), bare.log.end(),
                            [](const std::string& line) { return line.rfind("universal:signal:", 0) == 0; }),
              1);
}

TEST(DecoratorStack, WithBothLayersOffTheDevicesAreTheCoresOwn) {
    Stack s(false);
    ASSERT_EQ(s.created, Success);
    ASSERT_EQ(s.Enumerate(), Success);
    EXPECT_EQ(dynamic_cast<Layers::DeviceDecorator*>(s.device), nullptr);
    EXPECT_EQ(s.device->BaseDevice(), s.device);
}

class LayeredStack : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(s.created, Success);
        ASSERT_EQ(s.Enumerate(), Success);
        ASSERT_NE(s.device, nullptr);
        overlay = dynamic_cast<Layers::DeviceDecorator*>(s.device);
        ASSERT_NE(overlay, nullptr);
        profiler = dynamic_cast<Layers::DeviceDecorator*>(overlay->GetNext());
        ASSERT_NE(profiler, nullptr);
        core = profiler->GetNext();
        ASSERT_EQ(s.device->CommitSettingsAndInit(), Success);
        DeviceFinalizeInfo finalize = {};
        finalize.requestedEngines[EngineTypeUniversal] = 1;
        finalize.budget = 1;
        ASSERT_EQ(s.device->Finalize(finalize), Success);
    }

    // Screens a test gives the device; they outlive the stack.
    TestScreen a{11};
    TestScreen b{12};
    TestScreen more[5] = {TestScreen(31), TestScreen(32), TestScreen(33), TestScreen(34), TestScreen(35)};
    TestScreen replacement{36};
    Stack s{true};
    Layers::DeviceDecorator* overlay = nullptr;
    Layers::DeviceDecorator* profiler = nullptr;
    IDevice* core = nullptr;
};

TEST_F(LayeredStack, EachLayerWrapsTheDeviceBelowAndItsClientDataPointsUp) {
    EXPECT_EQ(dynamic_cast<Layers::DeviceDecorator*>(core), nullptr);
    EXPECT_EQ(core->reserved, profiler);
    EXPECT_EQ(profiler->reserved, overlay);
    EXPECT_EQ(s.device->BaseDevice(), core);
    // Each device decorator is a block of the platform's callbacks of its own kind.
    const std::vector<uint32_t> kinds = s.allocator.Kinds();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), Layers::PlatformDecorator::AllocDeviceDecorator), 2);
}

TEST_F(LayeredStack, ObjectsAreWrappedInTheCallersStorageInFrontOfTheObjectBelow) {
    Result r = ErrorUnknown;
    const size_t coreSize = core->GetFenceSize(&r);
    EXPECT_EQ(s.device->GetFenceSize(&r), coreSize + 2 * sizeof(Layers::FenceDecorator));
    Storage storage = Place(s.device->GetFenceSize(&r));
    IFence* fence = nullptr;
    ASSERT_EQ(s.device->CreateFence(FenceCreateInfo{}, storage.get(), &fence), Success);
    EXPECT_EQ(static_cast<void*>(fence), storage.get());
    IFence* middle = static_cast<Layers::FenceDecorator*>(fence)->GetNext();
    IFence* below = static_cast<Layers::FenceDecorator*>(middle)->GetNext();
    EXPECT_EQ(static_cast<void*>(middle), static_cast<char*>(storage.get()) + sizeof(Layers::FenceDecorator));
    EXPECT_EQ(static_cast<void*>(below), static_cast<char*>(storage.get()) + 2 * sizeof(Layers::FenceDecorator));
    EXPECT_EQ(middle->ClientData(), fence);
    EXPECT_EQ(below->ClientData(), middle);
    EXPECT_EQ(fence->ClientData(), nullptr);
    EXPECT_EQ(static_cast<Layers::FenceDecorator*>(fence)->GetDevice(), overlay);
    fence->Destroy();

    QueueCreateInfo qi = {};
    qi.queueType = QueueTypeUniversal;
    qi.engineType = EngineTypeUniversal;
    EXPECT_EQ(s.device->GetQueueSize(qi, &r), core->GetQueueSize(qi, &r) + 2 * sizeof(Layers::QueueDecorator));
}

TEST_F(LayeredStack, AFailureBelowLeavesTheOutPointerAlone) {
    QueueCreateInfo qi = {};
    qi.queueType = 9;
    alignas(64) char storage[4096];
    auto* sentinel = reinterpret_cast<IQueue*>(uintptr_t{0x1234});
    IQueue* queue = sentinel;
    const Result expected = [&] {
        IQueue* q = nullptr;
        return core->CreateQueue(qi, storage, &q);
    }();
    ASSERT_NE(expected, Success);
    EXPECT_EQ(s.device->CreateQueue(qi, storage, &queue), expected);
    EXPECT_EQ(queue, sentinel);
}

TEST_F(LayeredStack, FenceListsPastTheInlineRoomTakeABlockOrFailWithoutCallingBelow) {
    constexpr uint32_t Inline = Layers::DeviceDecorator::InlineFences;
    Result r = ErrorUnknown;
    const size_t size = s.device->GetFenceSize(&r);
    std::vector<Storage> storage;
    std::vector<IFence*> fences;
    for (uint32_t i = 0; i <= Inline; ++i) {
        storage.push_back(Place(size));
        fences.push_back(nullptr);
        ASSERT_EQ(
            s.device->CreateFence(FenceCreateInfo{FenceCreateSignaled, nullptr}, storage.back().get(), &fences.back()),
            Success);
    }
    // Signalled and never submitted: every fence is done, so each wait
    // answers at once.
    EXPECT_EQ(s.device->WaitForFences(Inline + 1, fences.data(), true, 0), Success);
    s.allocator.FailAfter(0);
    EXPECT_EQ(s.device->WaitForFences(Inline, fences.data(), true, 0), Success) << "the inline room needs no block";
    EXPECT_EQ(s.device->WaitForFences(Inline + 1, fences.data(), true, 0), ErrorOutOfMemory);
    EXPECT_EQ(s.device->ResetFences(Inline + 1, fences.data()), ErrorOutOfMemory);
    s.allocator.FailAfter(-1);
    EXPECT_EQ(Bottom(fences[0])->GetStatus(), Success) << "the failed reset never reached the fences below";
    EXPECT_EQ(s.device->ResetFences(Inline + 1, fences.data()), Success);
    EXPECT_EQ(Bottom(fences[0])->GetStatus(), ErrorFenceNeverSubmitted);
    for (IFence* f : fences) {
        f->Destroy();
    }
}

TEST_F(LayeredStack, ReEnumerationMakesNewDecoratorsAndGivesTheOldOnesBack) {
    const uint64_t outstanding = s.allocator.Outstanding();
    ASSERT_EQ(s.Enumerate(), Success);
    auto* again = dynamic_cast<Layers::DeviceDecorator*>(s.device);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(s.device->BaseDevice()->reserved, again->GetNext());
    EXPECT_EQ(again->GetNext()->reserved, again);
    EXPECT_LE(s.allocator.Outstanding(), outstanding);
    EXPECT_EQ(s.allocator.StrayFrees(), 0u);
}

// Calibrated clock values come from the device below every layer, in its
// order.
TEST_F(LayeredStack, CalibratedTimestampsAreTheDeviceBelowsOwn) {
    auto* bottom = static_cast<TestDevice*>(s.device->BaseDevice());
    bottom->calibrated[0] = 0x123456789ull;
    bottom->calibrated[1] = 0xABCDEF;
    uint64_t values[2] = {};
    ASSERT_EQ(s.device->ReadCalibratedTimestamps(values), Success);
    EXPECT_EQ(values[0], 0x123456789ull);
    EXPECT_EQ(values[1], 0xABCDEFu);
}

// A target view's image, and an image view's being checked, reaches the
// device below every layer as the image below every layer (each decorator takes off its own); no image stays none,
// and the caller's record keeps the image it named.
TEST_F(LayeredStack, TargetViewsNameTheImageBelowEveryLayer) {
    auto* bottom = static_cast<TestDevice*>(s.device->BaseDevice());
    alignas(Layers::ImageDecorator) unsigned char storage[2][sizeof(Layers::ImageDecorator)];
    const auto* below = reinterpret_cast<IImage*>(uintptr_t{0x4000});
    auto* middle = new (storage[1]) Layers::ImageDecorator(const_cast<IImage*>(below), profiler);
    auto* top = new (storage[0]) Layers::ImageDecorator(middle, overlay);
    alignas(64) char place[256];
    for (const IImage* image : {static_cast<const IImage*>(top), static_cast<const IImage*>(nullptr)}) {
        bottom->viewImages.clear();
        ColorTargetViewInfo color = {};
        color.image = image;
        ColorTargetView* colorView = nullptr;
        EXPECT_EQ(s.device->CreateColorTargetView(color, place, &colorView), ErrorUnavailable);
        EXPECT_EQ(color.image, image);
        DepthStencilViewInfo depth = {};
        depth.image = image;
        DepthStencilView* depthView = nullptr;
        EXPECT_EQ(s.device->CreateDepthStencilView(depth, place, &depthView), ErrorUnavailable);
        EXPECT_EQ(depth.image, image);
        ImageViewRecord imageView = {};
        imageView.image = image;
        EXPECT_EQ(s.device->ValidateImageViewInfo(imageView), image == nullptr ? ErrorInvalidPointer : Success);
        EXPECT_EQ(imageView.image, image);
        const IImage* expected = image == nullptr ? nullptr : below;
        EXPECT_EQ(bottom->viewImages, (std::vector<const IImage*>{expected, expected, expected}));
    }
}

// A power schedule reaches the device below every layer naming the screen
// below every layer, its entries as given; profiles without a schedule go
// down with none.
TEST_F(LayeredStack, PowerSchedulesNameTheScreenBelow) {
    auto* bottom = static_cast<TestDevice*>(s.device->BaseDevice());
    bottom->privateScreens[2] = &a;
    uint32_t count = 0;
    IPrivateScreen* screens[MaxPrivateScreens] = {};
    ASSERT_EQ(s.device->EnumeratePrivateScreens(&count, screens), Success);
    ASSERT_NE(screens[2], &a) << "wrapped by both layers";
    PowerSchedule schedule{screens[2], 3, {{0, 100}, {2000, 45}, {9000, 100}}};
    ASSERT_EQ(s.device->SetPowerSchedule(1, &schedule), Success);
    ASSERT_EQ(s.device->SetPowerSchedule(2, nullptr), Success);
    ASSERT_EQ(bottom->powerSchedules.size(), 2u);
    EXPECT_EQ(bottom->powerProfiles, (std::vector<uint32_t>{1, 2}));
    const PowerSchedule& below = bottom->powerSchedules[0];
    EXPECT_EQ(below.screen, &a);
    ASSERT_EQ(below.entryCount, 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(below.entries[i].startTime, schedule.entries[i].startTime) << i;
        EXPECT_EQ(below.entries[i].percentage, schedule.entries[i].percentage) << i;
    }
    EXPECT_EQ(schedule.screen, screens[2]) << "the caller's schedule unchanged";
    EXPECT_EQ(bottom->powerSchedules[1].screen, nullptr);
    EXPECT_EQ(bottom->powerSchedules[1].entryCount, 0u);
    bottom->privateScreens[2] = nullptr;
    ASSERT_EQ(s.device->EnumeratePrivateScreens(&count, screens), Success);
}

// The private screens of the device below, each in the decorator the
// device decorator's cache keeps for it: the same decorator whenever the
// same screen is reported, a block of its own kind, let go when the screen
// is no longer reported; a decorator that cannot be had gives -4 and
// leaves the cached ones as they were.
TEST_F(LayeredStack, PrivateScreensAreWrappedOnceInTheDevicesCache) {
    auto* bottom = static_cast<TestDevice*>(s.device->BaseDevice());
    bottom->privateScreens[0] = &a;
    bottom->privateScreens[3] = &b;
    const uint64_t before = s.allocator.Outstanding();
    auto displayBlocks = [&] {
        const std::vector<uint32_t> kinds = s.allocator.Kinds();
        return std::count(kinds.begin(), kinds.end(), 0x80000001u);
    };
    const auto blocksBefore = displayBlocks();
    uint32_t count = 0;
    IPrivateScreen* screens[MaxPrivateScreens] = {};
    ASSERT_EQ(s.device->EnumeratePrivateScreens(&count, screens), Success);
    EXPECT_EQ(count, 2u);
    auto* top = dynamic_cast<Layers::PrivateDisplayDecorator*>(screens[0]);
    ASSERT_NE(top, nullptr);
    auto* middle = dynamic_cast<Layers::PrivateDisplayDecorator*>(top->GetNext());
    ASSERT_NE(middle, nullptr);
    EXPECT_EQ(middle->GetNext(), &a);
    EXPECT_EQ(a.ClientData(), middle);
    EXPECT_EQ(middle->ClientData(), top);
    EXPECT_EQ(top->GetDevice(), overlay);
    EXPECT_EQ(screens[0]->ScreenId(), 11u);
    EXPECT_EQ(screens[3]->ScreenId(), 12u);
    for (uint32_t i : {1u, 2u, 4u, 5u}) {
        EXPECT_EQ(screens[i], nullptr) << i;
    }
    EXPECT_EQ(displayBlocks() - blocksBefore, 4) << "two screens in two layers";

    const uint64_t wrapped = s.allocator.Outstanding();
    IPrivateScreen* again[MaxPrivateScreens] = {};
    ASSERT_EQ(s.device->EnumeratePrivateScreens(&count, again), Success);
    EXPECT_EQ(again[0], screens[0]);
    EXPECT_EQ(again[3], screens[3]);
    EXPECT_EQ(s.allocator.Outstanding(), wrapped) << "nothing new for a screen reported again";
    count = 0;
    EXPECT_EQ(s.device->EnumeratePrivateScreens(&count, nullptr), Success);
    EXPECT_EQ(count, 2u) << "the count alone";

    // b goes: its decorators go with it; a keeps its own.
    bottom->privateScreens[3] = nullptr;
    ASSERT_EQ(s.device->EnumeratePrivateScreens(&count, again), Success);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(again[0], screens[0]);
    EXPECT_EQ(again[3], nullptr);
    EXPECT_LT(s.allocator.Outstanding(), wrapped);

    // Six screens fill the cache. The layer below wraps the five new ones
    // (five blocks); the top layer gets one more and then none: it stops
    // with -4, null from there on, and no cached decorator is lost.
    for (uint32_t i = 1; i < MaxPrivateScreens; ++i) {
        bottom->privateScreens[i] = &more[i - 1];
    }
    s.allocator.FailAfter(6);
    IPrivateScreen* failed[MaxPrivateScreens] = {};
    EXPECT_EQ(s.device->EnumeratePrivateScreens(&count, failed), ErrorOutOfMemory);
    s.allocator.FailAfter(-1);
    EXPECT_EQ(failed[0], screens[0]);
    ASSERT_NE(failed[1], nullptr);
    EXPECT_EQ(failed[1]->ScreenId(), 31u);
    for (uint32_t i = 2; i < MaxPrivateScreens; ++i) {
        EXPECT_EQ(failed[i], nullptr) << i;
    }
    // A failure below is answered as it is, with nothing written.
    s.allocator.FailAfter(0);
    bottom->privateScreens[1] = nullptr;
    bottom->privateScreens[1] = &replacement;
    IPrivateScreen* untouched[MaxPrivateScreens] = {};
    EXPECT_EQ(s.device->EnumeratePrivateScreens(&count, untouched), ErrorOutOfMemory);
    s.allocator.FailAfter(-1);
    EXPECT_EQ(untouched[0], nullptr);
    bottom->privateScreens[1] = &more[0];
    IPrivateScreen* full[MaxPrivateScreens] = {};
    ASSERT_EQ(s.device->EnumeratePrivateScreens(&count, full), Success);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(full[0], screens[0]) << "the first screen's decorator survived the failure";
    for (uint32_t i = 0; i < MaxPrivateScreens; ++i) {
        ASSERT_NE(full[i], nullptr) << i;
        EXPECT_EQ(full[i]->ScreenId(), i == 0 ? 11u : 30u + i) << i;
        EXPECT_EQ(overlay->CachedPrivateDisplay(static_cast<Layers::PrivateDisplayDecorator*>(full[i])->CacheIndex()),
                  full[i]);
    }
    for (IPrivateScreen*& screen : bottom->privateScreens) {
        screen = nullptr;
    }
    ASSERT_EQ(s.device->EnumeratePrivateScreens(&count, full), Success);
    EXPECT_EQ(s.allocator.Outstanding(), before) << "every decorator was given back";
}

std::vector<void*> g_removedOwners;

// A screen that goes is announced by the device below to the decorator that
// wraps it, which tells the layer above with its own owner and goes: the
// client hears of its own owner, the cache entries are free again, and a
// cleanup lets the screens forget the decorators that remain.
TEST(DecoratorStackScreens, ARemovedScreenTellsTheClientAndTakesItsDecoratorsAlong) {
    g_removedOwners.clear();
    TestScreen a(11);
    TestScreen b(12);
    Stack s(true);
    ASSERT_EQ(s.created, Success);
    ASSERT_EQ(s.Enumerate(), Success);
    ASSERT_EQ(s.device->CommitSettingsAndInit(), Success);
    DeviceFinalizeInfo finalize = {};
    finalize.requestedEngines[EngineTypeUniversal] = 1;
    finalize.budget = 1;
    finalize.screenCallbacks.screenRemoved = [](void* owner) { g_removedOwners.push_back(owner); };
    ASSERT_EQ(s.device->Finalize(finalize), Success);
    auto* top = dynamic_cast<Layers::DeviceDecorator*>(s.device);
    ASSERT_NE(top, nullptr);
    auto* bottom = static_cast<TestDevice*>(s.device->BaseDevice());
    bottom->privateScreens[0] = &a;
    bottom->privateScreens[1] = &b;
    uint32_t count = 0;
    IPrivateScreen* screens[MaxPrivateScreens] = {};
    ASSERT_EQ(s.device->EnumeratePrivateScreens(&count, screens), Success);
    int owners[2] = {};
    screens[0]->SetOwner(&owners[0]);
    screens[1]->SetOwner(&owners[1]);
    EXPECT_NE(a.Owner(), &owners[0]) << "the owner stays in the decorator";
    ASSERT_NE(bottom->ScreenCallbacks().screenRemoved, nullptr);
    EXPECT_NE(bottom->ScreenCallbacks().screenRemoved, finalize.screenCallbacks.screenRemoved)
        << "the layer below calls the decorators' handler";

    // The device below announces a's removal as a platform would.
    bottom->ScreenCallbacks().screenRemoved(a.Owner());
    bottom->privateScreens[0] = nullptr;
    ASSERT_EQ(g_removedOwners.size(), 1u);
    EXPECT_EQ(g_removedOwners[0], &owners[0]);
    EXPECT_EQ(top->CachedPrivateDisplay(0), nullptr);
    EXPECT_NE(top->CachedPrivateDisplay(1), nullptr);
    IPrivateScreen* again[MaxPrivateScreens] = {};
    ASSERT_EQ(s.device->EnumeratePrivateScreens(&count, again), Success);
    EXPECT_EQ(again[1], screens[1]);

    // The cleanup gives back every decorator and leaves b without an owner.
    EXPECT_EQ(s.device->Cleanup(), Success);
    EXPECT_EQ(b.Owner(), nullptr);
    auto* middle = static_cast<Layers::DeviceDecorator*>(top->GetNext());
    for (uint32_t i = 0; i < Layers::DeviceDecorator::PrivateDisplayCacheSize; ++i) {
        EXPECT_EQ(top->CachedPrivateDisplay(i), nullptr) << i;
        EXPECT_EQ(middle->CachedPrivateDisplay(i), nullptr) << i;
    }
    EXPECT_EQ(s.allocator.StrayFrees(), 0u);
    EXPECT_EQ(g_removedOwners.size(), 1u) << "a cleanup announces nothing";
}

TEST(DecoratorStackAllocation, AFailedDeviceDecoratorGivesOutOfMemoryAndNoDevice) {
    Stack s(true);
    ASSERT_EQ(s.created, Success);
    // The layer below enumerates first; let it have what it asks for and
    // fail the first device decorator's block.
    for (int64_t budget = 0; budget < 64; ++budget) {
        s.allocator.FailAfter(budget);
        uint32_t count = 0;
        IDevice* devices[MaxDevices] = {};
        const Result result = s.platform->EnumerateDevices(&count, devices);
        s.allocator.FailAfter(-1);
        if (result == Success) {
            EXPECT_NE(dynamic_cast<Layers::DeviceDecorator*>(devices[0]), nullptr);
            break;
        }
        EXPECT_EQ(result, ErrorOutOfMemory) << budget;
        if (count > 0) {
            EXPECT_EQ(dynamic_cast<Layers::DeviceDecorator*>(devices[0]) == nullptr, devices[0] == nullptr) << budget;
        }
    }
}

} // namespace
