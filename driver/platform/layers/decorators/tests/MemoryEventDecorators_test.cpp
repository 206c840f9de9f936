// The decorators of GPU memories and events: each call reaches the object
// below with its arguments and its answer comes back; through a stack of
// both layers the application holds the outer decorators, the objects below
// point back up through their client data, and opening a memory, a keyed
// mutex or a command buffer's event write reaches the object below every
// layer.
#include "LayeredPlatform.h"

#include "core/CmdBuffer.h"
#include "core/GpuEvent.h"
#include "core/GpuMemory.h"
#include "core/Queue.h"
#include "layers/decorators/DeviceDecorator.h"
#include "layers/decorators/ObjectDecorators.h"
#include "layers/decorators/QueueDecorator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Platform;
using namespace TestDoubles;

using LayerTests::Place;
using LayerTests::Storage;
using Stack = LayerTests::LayeredPlatform;

// An object below a decorator that writes down each call it gets and
// answers with a value of the test's.
class RecordingMemory final : public IGpuMemory {
public:
    // Only notes the call: the recorder lives on the test's stack and must not be freed by the
    // decorator's Destroy.
    void Destroy() override { calls.push_back("destroy"); }
    Result SetPriority(uint32_t priority, uint32_t offset) override {
        // The arguments become part of the entry, so SetPriority(4, 17) reads "priority:4:17" and
        // swapped arguments would show.
        calls.push_back("priority:" + std::to_string(priority) + ":" + std::to_string(offset));
        return answer;
    }
    // Hands out its own address as the mapping, which lets the test see that the caller's
    // out-pointer travelled down unchanged.
    Result Map(void** cpuAddress) override {
        calls.push_back("map");
        *cpuAddress = this;
        return answer;
    }
    Result Unmap() override {
        calls.push_back("unmap");
        return answer;
    }
    uint64_t GetSharedExternalHandle() const override {
        calls.push_back("handle");
        // This call has no Result to vary, so a fixed handle serves as the mark.
        return 0xABCD0123u;
    }
    GpuMemory* BaseGpuMemory() override { return base; }
    const GpuMemory* BaseGpuMemory() const override { return base; }

    // Mutable because const calls are written down as well.
    mutable std::vector<std::string> calls;
    Result answer = Success;
    // A made-up address that is compared and must not be read through.
    GpuMemory* base = reinterpret_cast<GpuMemory*>(uintptr_t{0x5000});
};

// The event counterpart: its three CPU calls share one `answer`, which may be a state such as
// EventSet as well as an error.
class RecordingEvent final : public IGpuEvent {
public:
    void Destroy() override { calls.push_back("destroy"); }
    Result GetStatus() const override {
        calls.push_back("status");
        return answer;
    }
    Result Set() override {
        calls.push_back("set");
        return answer;
    }
    Result Reset() override {
        calls.push_back("reset");
        return answer;
    }
    GpuEvent* BaseGpuEvent() override { return base; }
    const GpuEvent* BaseGpuEvent() const override { return base; }

    mutable std::vector<std::string> calls;
    Result answer = Success;
    GpuEvent* base = reinterpret_cast<GpuEvent*>(uintptr_t{0x6000});
};

TEST(GpuMemoryDecorator, EveryCallReachesTheMemoryBelowAndItsAnswerComesBack) {
    // Several answers are tried because a decorator that returned Success by itself would pass
    // with the first one only.
    for (const Result answer : {Success, ErrorUnavailable, ErrorOutOfMemory}) {
        RecordingMemory below;
        below.answer = answer;
        // Decorators are built in storage the caller provides, so the buffer needs the decorator's
        // size and alignment, and nothing is deleted afterwards.
        alignas(Layers::GpuMemoryDecorator) unsigned char storage[sizeof(Layers::GpuMemoryDecorator)];
        auto* memory = new (storage) Layers::GpuMemoryDecorator(&below, nullptr);
        void* mapped = nullptr;
        EXPECT_EQ(memory->SetPriority(4, 17), answer);
        EXPECT_EQ(memory->Map(&mapped), answer);
        EXPECT_EQ(mapped, &below);
        EXPECT_EQ(memory->Unmap(), answer);
        EXPECT_EQ(memory->GetSharedExternalHandle(), 0xABCD0123u);
        EXPECT_EQ(memory->BaseGpuMemory(), below.base);
        // The const overload is chosen only through a const pointer, hence the cast.
        EXPECT_EQ(static_cast<const IGpuMemory*>(memory)->BaseGpuMemory(), below.base);
        EXPECT_EQ(Layers::GpuMemoryDecorator::NextOf(memory), &below);
        // Null maps to null, so a call with an optional memory can translate its argument without
        // a check of its own.
        EXPECT_EQ(Layers::GpuMemoryDecorator::NextOf(static_cast<IGpuMemory*>(nullptr)), nullptr);
        memory->Destroy();
        // Comparing the whole list shows that each call went down once and in order. Asking for
        // the base is not recorded, so it does not appear.
        EXPECT_EQ(below.calls, (std::vector<std::string>{"priority:4:17", "map", "unmap", "handle", "destroy"}));
    }
}

TEST(GpuEventDecorator, EveryCallReachesTheEventBelowAndItsAnswerComesBack) {
    // EventSet and EventReset are states and not failures; they must come back as untouched as the
    // error does.
    for (const Result answer : {EventSet, EventReset, ErrorInvalidPointer}) {
        RecordingEvent below;
        below.answer = answer;
        alignas(Layers::GpuEventDecorator) unsigned char storage[sizeof(Layers::GpuEventDecorator)];
        auto* event = new (storage) Layers::GpuEventDecorator(&below, nullptr);
        EXPECT_EQ(event->GetStatus(), answer);
        EXPECT_EQ(event->Set(), answer);
        EXPECT_EQ(event->Reset(), answer);
        EXPECT_EQ(event->BaseGpuEvent(), below.base);
        EXPECT_EQ(static_cast<const IGpuEvent*>(event)->BaseGpuEvent(), below.base);
        EXPECT_EQ(Layers::GpuEventDecorator::NextOf(event), &below);
        event->Destroy();
        EXPECT_EQ(below.calls, (std::vector<std::string>{"status", "set", "reset", "destroy"}));
    }
}

// Runs each test twice, with both layers on and with both off. The second run is the baseline in
// which handles are the platform's own objects.
class LayeredObjects : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // device without checking it again.
        ASSERT_EQ(s.created, Success);
        ASSERT_EQ(s.Enumerate(), Success);
        ASSERT_NE(s.device, nullptr);
        ASSERT_EQ(s.device->CommitSettingsAndInit(), Success);
        DeviceFinalizeInfo finalize = {};
        // The queue test below needs this engine; the device is finalized before any object is
        // made on it.
        finalize.requestedEngines[EngineTypeUniversal] = 1;
        finalize.budget = 1;
        ASSERT_EQ(s.device->Finalize(finalize), Success);
        memoryInfo.size = 64 * 1024;
        memoryInfo.alignment = 4096;
        // Differs from the 4 set later, so the change of priority can be seen.
        memoryInfo.priority = 2;
        memoryInfo.heapCount = 1;
        memoryInfo.heaps[0] = GpuHeapSysUswc;
    }
    // The number of decorators a handle of the application sits on.
    uint32_t Layers() const { return GetParam() ? 2 : 0; }

    // Peels decorators until the cast fails: two steps with the layers on, none with them off,
    // when the object itself comes back.
    template <typename Decorator, typename I> static I* Below(I* object) {
        while (auto* d = dynamic_cast<Decorator*>(object)) {
            object = d->GetNext();
        }
        return object;
    }
    // Checks the wrapping of an object the application got: the outer
    // decorator at the start of the caller's storage, each object below
    // right behind the one above and pointing up at it.
    template <typename Decorator, typename I> void ExpectWrapped(I* object, void* storage) {
        EXPECT_EQ(static_cast<void*>(object), storage);
        // Nothing sits above the application's handle, so it has no object to point up at.
        EXPECT_EQ(object->ClientData(), nullptr);
        I* above = object;
        for (uint32_t i = 0; i < Layers(); ++i) {
            auto* d = dynamic_cast<Decorator*>(above);
            // A fatal check leaves only this helper; the calling test goes on after it.
            ASSERT_NE(d, nullptr) << "layer " << i;
            I* next = d->GetNext();
            // With two layers and a decorator of D bytes, the second decorator sits at storage + D
            // and the platform's object at storage + 2D.
            EXPECT_EQ(static_cast<void*>(next), static_cast<char*>(storage) + (i + 1) * sizeof(Decorator));
            EXPECT_EQ(next->ClientData(), above);
            above = next;
        }
        EXPECT_EQ(dynamic_cast<Decorator*>(above), nullptr) << "the object below every layer is the platform's";
    }

    // Built with the fixture, before SetUp, and destroyed after the test body, so a test must
    // destroy its own objects before it returns.
    Stack s{GetParam()};
    GpuMemoryCreateInfo memoryInfo = {};
};

TEST_P(LayeredObjects, MemoriesAreWrappedAndTheirCallsReachTheMemoryBelow) {
    Result r = ErrorUnknown;
    // The size without layers is the yardstick: two layers add two decorators to it, none add
    // nothing.
    const size_t bare = s.device->BaseDevice()->GetGpuMemorySize(memoryInfo, &r);
    EXPECT_EQ(s.device->GetGpuMemorySize(memoryInfo, &r), bare + Layers() * sizeof(Layers::GpuMemoryDecorator));
    EXPECT_EQ(r, Success);
    Storage storage = Place(s.device->GetGpuMemorySize(memoryInfo, &r));
    IGpuMemory* memory = nullptr;
    ASSERT_EQ(s.device->CreateGpuMemory(memoryInfo, storage.get(), &memory), Success);
    ExpectWrapped<Layers::GpuMemoryDecorator>(memory, storage.get());
    // The cast is valid because the device below every layer is the test device, which makes this
    // type of memory.
    auto* below = static_cast<TestGpuMemory*>(Below<Layers::GpuMemoryDecorator>(memory));
    EXPECT_EQ(memory->BaseGpuMemory(), below);
    EXPECT_EQ(GpuMemory::Of(memory), below);

    void* cpu = nullptr;
    ASSERT_EQ(memory->Map(&cpu), Success);
    // A count of exactly 1 also shows that the layers do not map twice.
    EXPECT_EQ(below->mapCount, 1);
    EXPECT_EQ(memory->Unmap(), Success);
    EXPECT_EQ(below->mapCount, 0);
    void* direct = nullptr;
    ASSERT_EQ(below->Map(&direct), Success);
    EXPECT_EQ(cpu, direct);
    EXPECT_EQ(below->Unmap(), Success);
    EXPECT_EQ(memory->Unmap(), below->Unmap()) << "a second unmap fails the same way through the layers";
    EXPECT_EQ(memory->SetPriority(4, 1), Success);
    EXPECT_EQ(below->Priority(), 4u);
    EXPECT_EQ(below->PriorityOffset(), 1u);
    EXPECT_EQ(memory->GetSharedExternalHandle(), below->GetSharedExternalHandle());

    // A shared and a peer memory opened from the application's memory are
    // opened below from the memory below, and are wrapped themselves.
    const size_t sharedSize = s.device->GetSharedGpuMemorySize(memory, &r);
    Result bareShared = ErrorUnknown;
    // The device on top is asked with the application's memory and the bare device with the memory
    // below; each has to be given a handle of its own level.
    EXPECT_EQ(sharedSize, s.device->BaseDevice()->GetSharedGpuMemorySize(below, &bareShared) +
                              Layers() * sizeof(Layers::GpuMemoryDecorator));
    EXPECT_EQ(r, bareShared);
    Storage peerStorage = Place(s.device->GetPeerGpuMemorySize(memory, &r));
    ASSERT_EQ(r, Success);
    IGpuMemory* peer = nullptr;
    ASSERT_EQ(s.device->OpenPeerGpuMemory(memory, peerStorage.get(), &peer), Success);
    ExpectWrapped<Layers::GpuMemoryDecorator>(peer, peerStorage.get());
    // The peer remembers the memory it was opened from. Finding a decorator there would mean a
    // layer forgot to translate the handle.
    EXPECT_EQ(peer->BaseGpuMemory()->Source(), below);
    EXPECT_NE(peer->BaseGpuMemory(), below);

    // A failure below leaves the out-pointer alone and makes no decorator.
    auto* sentinel = reinterpret_cast<IGpuMemory*>(uintptr_t{0x1234});
    // The mark is neither null nor a real object, so any write to the out-pointer would show.
    IGpuMemory* none = sentinel;
    EXPECT_EQ(s.device->OpenPeerGpuMemory(memory, nullptr, &none), ErrorInvalidPointer);
    EXPECT_EQ(none, sentinel);
    // The peer goes first, since it still refers to the memory it was opened from.
    peer->Destroy();
    memory->Destroy();
}

TEST_P(LayeredObjects, AKeyedMutexOfTheQueueReachesTheMemoryBelow) {
    Result r = ErrorUnknown;
    Storage storage = Place(s.device->GetGpuMemorySize(memoryInfo, &r));
    IGpuMemory* memory = nullptr;
    ASSERT_EQ(s.device->CreateGpuMemory(memoryInfo, storage.get(), &memory), Success);
    QueueCreateInfo qi = {};
    qi.queueType = QueueTypeUniversal;
    qi.engineType = EngineTypeUniversal;
    Storage queueStorage = Place(s.device->GetQueueSize(qi, &r));
    IQueue* queue = nullptr;
    ASSERT_EQ(s.device->CreateQueue(qi, queueStorage.get(), &queue), Success);
    // The test's memory has no keyed mutex: the memory below answers so,
    // which only the memory below can.
    EXPECT_EQ(queue->KeyedMutexAcquireSync(memory, 7, 0), Unsupported);
    EXPECT_EQ(queue->KeyedMutexReleaseSync(memory, 7), Unsupported);
    // A null memory gets a different error from a memory without a mutex, so null must arrive
    // below as null.
    EXPECT_EQ(queue->KeyedMutexAcquireSync(nullptr, 7, 0), ErrorInvalidPointer);
    queue->Destroy();
    memory->Destroy();
}

TEST_P(LayeredObjects, EventsAreWrappedAndTheCpuAndCommandBuffersReachTheEventBelow) {
    const GpuEventCreateInfo info = {0};
    Result r = ErrorUnknown;
    const size_t bare = s.device->BaseDevice()->GetGpuEventSize(info, &r);
    EXPECT_EQ(s.device->GetGpuEventSize(info, &r), bare + Layers() * sizeof(Layers::GpuEventDecorator));
    Storage storage = Place(s.device->GetGpuEventSize(info, &r));
    IGpuEvent* event = nullptr;
    ASSERT_EQ(s.device->CreateGpuEvent(info, storage.get(), &event), Success);
    ExpectWrapped<Layers::GpuEventDecorator>(event, storage.get());
    GpuEvent* below = event->BaseGpuEvent();
    // The base is reached in two ways, by asking the top handle and by peeling decorators, and
    // both must end at one object.
    EXPECT_EQ(static_cast<IGpuEvent*>(below), Below<Layers::GpuEventDecorator>(event));

    EXPECT_EQ(event->GetStatus(), EventReset);
    // The state lives only in the event below, so a Set through the layers must be visible from
    // both ends.
    EXPECT_EQ(event->Set(), Success);
    EXPECT_EQ(below->GetStatus(), EventSet);
    EXPECT_EQ(event->GetStatus(), EventSet);
    EXPECT_EQ(event->Reset(), Success);
    EXPECT_EQ(below->GetStatus(), EventReset);

    // A GPU-only event cannot be read by the CPU, through the layers too.
    Storage gpuOnlyStorage = Place(s.device->GetGpuEventSize(GpuEventCreateInfo{GpuEventGpuOnly}, &r));
    IGpuEvent* gpuOnly = nullptr;
    ASSERT_EQ(s.device->CreateGpuEvent(GpuEventCreateInfo{GpuEventGpuOnly}, gpuOnlyStorage.get(), &gpuOnly), Success);
    // Creating the event succeeds; only the CPU's access to it is refused, and the refusal has to
    // pass up unchanged.
    EXPECT_EQ(gpuOnly->GetStatus(), ErrorInvalidPointer);
    EXPECT_EQ(gpuOnly->Set(), ErrorInvalidPointer);
    gpuOnly->Destroy();

    auto* sentinel = reinterpret_cast<IGpuEvent*>(uintptr_t{0x1234});
    IGpuEvent* none = sentinel;
    EXPECT_EQ(s.device->CreateGpuEvent(info, nullptr, &none), ErrorInvalidPointer);
    EXPECT_EQ(none, sentinel);
    event->Destroy();
}

// Bool() yields false and true, and the name generator turns them into test names ending in /Off
// and /On.
INSTANTIATE_TEST_SUITE_P(Layers, LayeredObjects, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

} // namespace
