// The decorators of GPU memories, events, images and swap chains: each call
// reaches the
// object below with its arguments (a bind with the memory below) and its
// answer comes back; through a stack of both layers the application holds
// the outer decorators, the objects below point back up through their
// client data, and opening a memory or a keyed mutex reaches the memory
// below every layer.
#include "LayeredPlatform.h"

#include "core/CmdBuffer.h"
#include "core/GpuEvent.h"
#include "core/GpuMemory.h"
#include "core/Queue.h"
#include "layers/decorators/CmdBufferDecorator.h"
#include "layers/decorators/DeviceDecorator.h"
#include "layers/decorators/ImageDecorator.h"
#include "layers/decorators/ObjectDecorators.h"
#include "layers/decorators/QueueDecorator.h"
#include "layers/decorators/SwapChainDecorator.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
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
    // Only the call is noted; the recorder is a local of the test, so destroying its decorator
    // must not release it.
    void Destroy() override { calls.push_back("destroy"); }
    Result SetPriority(uint32_t priority, uint32_t offset) override {
        // Both arguments are written in order, so a decorator that swapped priority and offset
        // would give a different entry.
        calls.push_back("priority:" + std::to_string(priority) + ":" + std::to_string(offset));
        return answer;
    }
    // The mapping handed out is the recorder's own address, which the test looks for in the
    // caller's variable.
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
        return 0xABCD0123u;
    }
    GpuMemory* BaseGpuMemory() override { return base; }
    const GpuMemory* BaseGpuMemory() const override { return base; }

    // Mutable so that the const calls can be recorded too.
    mutable std::vector<std::string> calls;
    Result answer = Success;
    // Only an address to compare with, not an object. The recorders of events, images and swap
    // chains use different ones, so a mixed-up base would show.
    GpuMemory* base = reinterpret_cast<GpuMemory*>(uintptr_t{0x5000});
};

class RecordingEvent final : public IGpuEvent {
public:
    void Destroy() override { calls.push_back("destroy"); }
    // The same `answer` serves as status and as result, so the test can send event states and
    // errors through one path.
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

class RecordingImage final : public IImage {
public:
    void Destroy() override { calls.push_back("destroy"); }
    Result GetGpuMemoryRequirements(GpuMemoryRequirements* out) const override {
        calls.push_back("requirements");
        // Written whatever `answer` is, so the test can check the out-parameter in the failing
        // round as well.
        out->size = 4096;
        return answer;
    }
    Result BindGpuMemory(IGpuMemory* memory, uint64_t offset) override {
        // Keeps the pointer as received, which shows whether the decorator replaced its own
        // layer's memory with the one below.
        boundMemory = memory;
        calls.push_back("bind:" + std::to_string(offset));
        return answer;
    }
    const ImageLayoutSummary& GetMemoryLayout() const override {
        calls.push_back("layout");
        // A reference to a member, so the test can tell by address whether the decorator returned
        // this summary or a copy.
        return summary;
    }
    Result GetSubresourceLayout(const SubresId& id, SubresourceLayout* out) const override {
        // Each part of the id is written separately: {1, 2, 3} becomes "subresource:1:2:3", so a
        // reordered or dropped part is visible.
        calls.push_back("subresource:" + std::to_string(id.aspect) + ":" + std::to_string(id.mipLevel) + ":" +
                        std::to_string(id.arraySlice));
        out->rowPitch = 512;
        return answer;
    }
    Image* BaseImage() override { return base; }
    const Image* BaseImage() const override { return base; }

    mutable std::vector<std::string> calls;
    Result answer = Success;
    IGpuMemory* boundMemory = nullptr;
    ImageLayoutSummary summary = {};
    Image* base = reinterpret_cast<Image*>(uintptr_t{0x7000});
};

TEST(GpuMemoryDecorator, EveryCallReachesTheMemoryBelowAndItsAnswerComesBack) {
    // One success and two errors, since an answer that was swallowed or replaced would go
    // unnoticed with Success alone.
    for (const Result answer : {Success, ErrorUnavailable, ErrorOutOfMemory}) {
        RecordingMemory below;
        below.answer = answer;
        // The placement new below needs storage of the decorator's size and alignment, as a caller
        // of the platform would provide it.
        alignas(Layers::GpuMemoryDecorator) unsigned char storage[sizeof(Layers::GpuMemoryDecorator)];
        auto* memory = new (storage) Layers::GpuMemoryDecorator(&below, nullptr);
        void* mapped = nullptr;
        EXPECT_EQ(memory->SetPriority(4, 17), answer);
        EXPECT_EQ(memory->Map(&mapped), answer);
        EXPECT_EQ(mapped, &below);
        EXPECT_EQ(memory->Unmap(), answer);
        EXPECT_EQ(memory->GetSharedExternalHandle(), 0xABCD0123u);
        EXPECT_EQ(memory->BaseGpuMemory(), below.base);
        EXPECT_EQ(static_cast<const IGpuMemory*>(memory)->BaseGpuMemory(), below.base);
        EXPECT_EQ(Layers::GpuMemoryDecorator::NextOf(memory), &below);
        // The cast gives the null a type, and the result must be null rather than an address
        // worked out from it.
        EXPECT_EQ(Layers::GpuMemoryDecorator::NextOf(static_cast<IGpuMemory*>(nullptr)), nullptr);
        memory->Destroy();
        // The list is compared as a whole, so a call that was repeated, lost or out of order fails
        // here.
        EXPECT_EQ(below.calls, (std::vector<std::string>{"priority:4:17", "map", "unmap", "handle", "destroy"}));
    }
}

TEST(GpuEventDecorator, EveryCallReachesTheEventBelowAndItsAnswerComesBack) {
    // Two of these answers are ordinary states, which a decorator must not turn into Success.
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
        EXPECT_EQ(GpuEvent::Of(event), below.base) << "a decorated event is read through its base";
        EXPECT_EQ(GpuEvent::Of(static_cast<const IGpuEvent*>(event)), below.base);
        // Of has a const and a non-const form, so the null needs a cast to pick one.
        EXPECT_EQ(GpuEvent::Of(static_cast<IGpuEvent*>(nullptr)), nullptr);
        EXPECT_EQ(Layers::GpuEventDecorator::NextOf(event), &below);
        event->Destroy();
        EXPECT_EQ(below.calls, (std::vector<std::string>{"status", "set", "reset", "destroy"}));
    }
}

TEST(ImageDecorator, EveryCallReachesTheImageBelowAndABindNamesTheMemoryBelow) {
    for (const Result answer : {Success, ErrorInvalidMemorySize}) {
        RecordingImage below;
        below.answer = answer;
        // The memory has a recorder of its own so that the end of the test can prove it was left
        // alone.
        RecordingMemory memoryBelow;
        alignas(Layers::GpuMemoryDecorator) unsigned char memoryStorage[sizeof(Layers::GpuMemoryDecorator)];
        auto* memory = new (memoryStorage) Layers::GpuMemoryDecorator(&memoryBelow, nullptr);
        alignas(Layers::ImageDecorator) unsigned char storage[sizeof(Layers::ImageDecorator)];
        auto* image = new (storage) Layers::ImageDecorator(&below, nullptr);

        GpuMemoryRequirements requirements = {};
        EXPECT_EQ(image->GetGpuMemoryRequirements(&requirements), answer);
        EXPECT_EQ(requirements.size, 4096u);
        EXPECT_EQ(image->BindGpuMemory(memory, 256), answer);
        // The image below belongs to the lower layer and must be given that layer's memory; the
        // decorator's address would mean nothing to it.
        EXPECT_EQ(below.boundMemory, &memoryBelow);
        // Binding null must stay a bind of null and still reach the image, where it is recorded as
        // "bind:0".
        EXPECT_EQ(image->BindGpuMemory(nullptr, 0), answer);
        EXPECT_EQ(below.boundMemory, nullptr);
        // Addresses are compared, so a decorator that returned a copy of the layout would fail.
        EXPECT_EQ(&image->GetMemoryLayout(), &below.summary);
        SubresourceLayout layout = {};
        EXPECT_EQ(image->GetSubresourceLayout(SubresId{1, 2, 3}, &layout), answer);
        EXPECT_EQ(layout.rowPitch, 512u);
        EXPECT_EQ(image->BaseImage(), below.base);
        EXPECT_EQ(static_cast<const IImage*>(image)->BaseImage(), below.base);
        EXPECT_EQ(Layers::ImageDecorator::NextOf(image), &below);
        image->Destroy();
        // BaseImage, NextOf and the constructor leave no entry, so the list holds just the six
        // forwarded calls.
        EXPECT_EQ(below.calls, (std::vector<std::string>{"requirements", "bind:256", "bind:0", "layout",
                                                         "subresource:1:2:3", "destroy"}));
        EXPECT_TRUE(memoryBelow.calls.empty()) << "a bind does not touch the memory itself";
    }
}

// A swap chain below a decorator that writes down each call.
class RecordingSwapChain final : public ISwapChain {
public:
    void Destroy() override { calls.push_back("destroy"); }
    // Index 5 is written even when the answer is a failure, so each round can check that the
    // caller's index was passed down.
    Result AcquireNextImage(const AcquireNextImageInfo& info, uint32_t* index) override {
        calls.push_back("acquire");
        // The whole info is copied, because the one a decorator hands down may be a local that is
        // gone after the call.
        acquired = info;
        *index = 5;
        return answer;
    }
    Result WaitIdle() override {
        calls.push_back("waitIdle");
        return answer;
    }
    SwapChain* BaseSwapChain() override { return base; }
    const SwapChain* BaseSwapChain() const override { return base; }

    // No const method records anything here, so this list need not be mutable, unlike those of the
    // other recorders.
    std::vector<std::string> calls;
    AcquireNextImageInfo acquired = {};
    Result answer = Success;
    SwapChain* base = reinterpret_cast<SwapChain*>(uintptr_t{0x7100});
};

TEST(SwapChainDecorator, EveryCallReachesTheSwapChainBelowAndAnAcquireNamesTheFenceBelow) {
    // Timeout is tried as well, because it is neither plain success nor one of the errors and
    // still has to come back as it is.
    for (const Result answer : {Success, Timeout, ErrorUnavailable}) {
        RecordingSwapChain below;
        below.answer = answer;
        // No fence exists at this address. The decorator over it may be translated but must not be
        // called or destroyed, since that would reach through the address.
        auto* fenceBelow = reinterpret_cast<IFence*>(uintptr_t{0x6000});
        alignas(Layers::FenceDecorator) unsigned char fenceStorage[sizeof(Layers::FenceDecorator)];
        auto* fence = new (fenceStorage) Layers::FenceDecorator(fenceBelow, nullptr);
        alignas(Layers::SwapChainDecorator) unsigned char storage[sizeof(Layers::SwapChainDecorator)];
        auto* chain = new (storage) Layers::SwapChainDecorator(&below, nullptr);
        auto* semaphore = reinterpret_cast<QueueSemaphore*>(uintptr_t{0x6100});

        uint32_t index = 0;
        // The braces give timeout, semaphore and fence in that order. The semaphore goes down as
        // it is, while the fence is replaced by the one below.
        EXPECT_EQ(chain->AcquireNextImage({1234, semaphore, fence}, &index), answer);
        EXPECT_EQ(index, 5u);
        EXPECT_EQ(below.acquired.timeoutNs, 1234u);
        EXPECT_EQ(below.acquired.semaphore, semaphore) << "semaphores are the ones below every layer";
        EXPECT_EQ(below.acquired.fence, fenceBelow);
        // The first acquire left a fence in `acquired`, so finding null afterwards shows that the
        // null fence really went down.
        EXPECT_EQ(chain->AcquireNextImage({0, nullptr, nullptr}, &index), answer);
        EXPECT_EQ(below.acquired.fence, nullptr);
        EXPECT_EQ(chain->WaitIdle(), answer);
        EXPECT_EQ(chain->BaseSwapChain(), below.base);
        EXPECT_EQ(static_cast<const ISwapChain*>(chain)->BaseSwapChain(), below.base);
        EXPECT_EQ(SwapChain::Of(chain), below.base);
        EXPECT_EQ(SwapChain::Of(nullptr), nullptr);
        EXPECT_EQ(Layers::SwapChainDecorator::NextOf(chain), &below);
        EXPECT_EQ(Layers::SwapChainDecorator::NextOf(nullptr), nullptr);
        chain->Destroy();
        EXPECT_EQ(below.calls, (std::vector<std::string>{"acquire", "acquire", "waitIdle", "destroy"}));
    }
}

// Each test runs once with both layers and once with none. The expectations use Layers(), so one
// body covers the wrapped handles and the bare ones.
class LayeredObjects : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // The steps build on each other: a created platform, an enumerated device, settings and
        // init, then Finalize. A fatal failure in any of them keeps the test body from running.
        ASSERT_EQ(s.created, Success);
        ASSERT_EQ(s.Enumerate(), Success);
        ASSERT_NE(s.device, nullptr);
        ASSERT_EQ(s.device->CommitSettingsAndInit(), Success);
        DeviceFinalizeInfo finalize = {};
        // One universal engine is requested, which the queue and command buffer tests rely on.
        finalize.requestedEngines[EngineTypeUniversal] = 1;
        finalize.budget = 1;
        ASSERT_EQ(s.device->Finalize(finalize), Success);
        memoryInfo.size = 64 * 1024;
        memoryInfo.alignment = 4096;
        memoryInfo.priority = 2;
        memoryInfo.heapCount = 1;
        memoryInfo.heaps[0] = GpuHeapSysUswc;
    }
    // The number of decorators a handle of the application sits on.
    uint32_t Layers() const { return GetParam() ? 2 : 0; }

    // Walks from the application's handle to the object below the last decorator. The cast fails
    // at once when the layers are off, so the handle is returned unchanged.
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
        // Client data points from a lower object to the one above it, so the top handle has none.
        EXPECT_EQ(object->ClientData(), nullptr);
        I* above = object;
        for (uint32_t i = 0; i < Layers(); ++i) {
            auto* d = dynamic_cast<Decorator*>(above);
            // This ends only the helper and not the calling test, but it keeps a null decorator
            // from being used on the next line.
            ASSERT_NE(d, nullptr) << "layer " << i;
            I* next = d->GetNext();
            // For i = 0 the next object is expected one decorator size into the storage, for i = 1
            // two sizes in, which is where the platform's object begins.
            EXPECT_EQ(static_cast<void*>(next), static_cast<char*>(storage) + (i + 1) * sizeof(Decorator));
            EXPECT_EQ(next->ClientData(), above);
            above = next;
        }
        EXPECT_EQ(dynamic_cast<Decorator*>(above), nullptr) << "the object below every layer is the platform's";
    }

    // A command allocator of small chunks made through every layer, kept
    // in the fixture's storage; null when the device refuses it.
    ICmdAllocator* MakeCmdAllocator() {
        const CmdAllocatorCreateInfo ai = LayerTests::SmallCmdAllocatorInfo();
        Result r = ErrorUnknown;
        // There is one storage per fixture, so a second call in the same test would free the block
        // of an allocator still in use.
        allocatorStorage = Place(s.device->GetCmdAllocatorSize(ai, &r));
        ICmdAllocator* allocator = nullptr;
        return s.device->CreateCmdAllocator(ai, allocatorStorage.get(), &allocator) == Success ? allocator : nullptr;
    }

    // Takes the test parameter while the fixture is being built, so the platform already exists
    // when SetUp begins.
    Stack s{GetParam()};
    GpuMemoryCreateInfo memoryInfo = {};
    // Declared after the platform, so it is freed before the platform goes. A test therefore has
    // to destroy its allocator itself.
    Storage allocatorStorage;
};

TEST_P(LayeredObjects, MemoriesAreWrappedAndTheirCallsReachTheMemoryBelow) {
    Result r = ErrorUnknown;
    const size_t bare = s.device->BaseDevice()->GetGpuMemorySize(memoryInfo, &r);
    // Each layer asks the one below for its size and the total grows by a decorator per layer;
    // without layers both sizes are equal.
    EXPECT_EQ(s.device->GetGpuMemorySize(memoryInfo, &r), bare + Layers() * sizeof(Layers::GpuMemoryDecorator));
    EXPECT_EQ(r, Success);
    Storage storage = Place(s.device->GetGpuMemorySize(memoryInfo, &r));
    IGpuMemory* memory = nullptr;
    ASSERT_EQ(s.device->CreateGpuMemory(memoryInfo, storage.get(), &memory), Success);
    ExpectWrapped<Layers::GpuMemoryDecorator>(memory, storage.get());
    // Valid because the memory under the decorators is made by the test device; it gives access to
    // the map count and priority kept there.
    auto* below = static_cast<TestGpuMemory*>(Below<Layers::GpuMemoryDecorator>(memory));
    EXPECT_EQ(memory->BaseGpuMemory(), below);
    EXPECT_EQ(GpuMemory::Of(memory), below);

    void* cpu = nullptr;
    ASSERT_EQ(memory->Map(&cpu), Success);
    // One Map on top has to be one Map below; a layer that mapped for itself as well would make
    // this 2.
    EXPECT_EQ(below->mapCount, 1);
    EXPECT_EQ(memory->Unmap(), Success);
    EXPECT_EQ(below->mapCount, 0);
    void* direct = nullptr;
    ASSERT_EQ(below->Map(&direct), Success);
    // Mapped once through the layers and once directly, the memory must show the same address.
    EXPECT_EQ(cpu, direct);
    EXPECT_EQ(below->Unmap(), Success);
    EXPECT_EQ(memory->Unmap(), below->Unmap()) << "a second unmap fails the same way through the layers";
    EXPECT_EQ(memory->SetPriority(4, 1), Success);
    // Created with priority 2, so the 4 can only come from the call through the layers.
    EXPECT_EQ(below->Priority(), 4u);
    EXPECT_EQ(below->PriorityOffset(), 1u);
    EXPECT_EQ(memory->GetSharedExternalHandle(), below->GetSharedExternalHandle());

    // A shared and a peer memory opened from the application's memory are
    // opened below from the memory below, and are wrapped themselves.
    const size_t sharedSize = s.device->GetSharedGpuMemorySize(memory, &r);
    Result bareShared = ErrorUnknown;
    // Both sizes describe the same memory, asked for through the handle that belongs to each
    // level; the layers add only their decorators.
    EXPECT_EQ(sharedSize, s.device->BaseDevice()->GetSharedGpuMemorySize(below, &bareShared) +
                              Layers() * sizeof(Layers::GpuMemoryDecorator));
    // Only agreement is required here, so the test holds whether or not the device can share this
    // memory.
    EXPECT_EQ(r, bareShared);
    Storage peerStorage = Place(s.device->GetPeerGpuMemorySize(memory, &r));
    ASSERT_EQ(r, Success);
    IGpuMemory* peer = nullptr;
    ASSERT_EQ(s.device->OpenPeerGpuMemory(memory, peerStorage.get(), &peer), Success);
    ExpectWrapped<Layers::GpuMemoryDecorator>(peer, peerStorage.get());
    // Source must be the platform's own memory; a decorator here would mean that a layer passed
    // its caller's handle on as it came.
    EXPECT_EQ(peer->BaseGpuMemory()->Source(), below);
    EXPECT_NE(peer->BaseGpuMemory(), below);

    // A failure below leaves the out-pointer alone and makes no decorator.
    auto* sentinel = reinterpret_cast<IGpuMemory*>(uintptr_t{0x1234});
    IGpuMemory* none = sentinel;
    // Null storage is refused, and the mark in `none` shows that not even a null was written.
    EXPECT_EQ(s.device->OpenPeerGpuMemory(memory, nullptr, &none), ErrorInvalidPointer);
    EXPECT_EQ(none, sentinel);
    // Destroyed in reverse order, because the peer refers to the memory it was opened from.
    peer->Destroy();
    memory->Destroy();
}

// Residency names the memories of the layer it is given to; the device
// below every layer gets its own, with their flags. Past the inline room a
// list takes a scratch block, or fails with -4 leaving the device below
// untouched.
TEST_P(LayeredObjects, ResidencyReachesTheDeviceBelowWithItsMemoriesAndTheirFlags) {
    // The number of entries a layer can translate without allocating; the lists below are sized to
    // it and to one more.
    constexpr uint32_t Room = Layers::DeviceDecorator::InlineResidencyEntries;
    Result r = ErrorUnknown;
    std::vector<Storage> storage;
    IGpuMemory* memories[2] = {};
    for (IGpuMemory*& m : memories) {
        // When the vector grows it moves the owning pointers and not the blocks, so memories
        // already created keep their addresses.
        storage.push_back(Place(s.device->GetGpuMemorySize(memoryInfo, &r)));
        ASSERT_EQ(s.device->CreateGpuMemory(memoryInfo, storage.back().get(), &m), Success);
    }
    auto* core = static_cast<TestDevice*>(s.device->BaseDevice());
    // The lists of the device below are compared with these pointers, since decorators must not
    // appear in them.
    const IGpuMemory* base[2] = {memories[0]->BaseGpuMemory(), memories[1]->BaseGpuMemory()};
    const GpuMemoryRef two[2] = {{1, memories[0]}, {0, memories[1]}};
    ASSERT_EQ(s.device->AddGpuMemoryReferences(2, two, nullptr, 3), Success);
    // The order of the list is kept as well as its contents.
    EXPECT_EQ(core->resident, (std::vector<const IGpuMemory*>{base[0], base[1]}));
    // The last argument of the call, 3, applies to the whole request and has to arrive unchanged.
    EXPECT_EQ(core->residencyRequestFlags.back(), 3u);
    ASSERT_EQ(s.device->RemoveGpuMemoryReferences(1, &memories[0], nullptr), Success);
    EXPECT_EQ(core->resident, (std::vector<const IGpuMemory*>{base[1]}));
    // Empties the list, so the counts that follow start from zero.
    ASSERT_EQ(s.device->RemoveGpuMemoryReferences(1, &memories[1], nullptr), Success);

    // One memory is named over and over. The device below keeps an entry per reference, so
    // duplicates are enough to reach any count.
    const std::vector<GpuMemoryRef> many(Room + 1, GpuMemoryRef{0, memories[0]});
    const std::vector<IGpuMemory*> gone(Room + 1, memories[0]);
    // From here the client's allocator refuses every request, so a layer that needs a block must
    // fail.
    s.allocator.FailAfter(0);
    ASSERT_EQ(s.device->AddGpuMemoryReferences(Room, many.data(), nullptr, 0), Success)
        << "the inline room needs no block";
    EXPECT_EQ(core->resident.size(), Room);
    // Without layers there is no list to translate and so no block to fail on, which is why this
    // is checked only with them on.
    if (GetParam()) {
        EXPECT_EQ(s.device->AddGpuMemoryReferences(Room + 1, many.data(), nullptr, 0), ErrorOutOfMemory);
        EXPECT_EQ(s.device->RemoveGpuMemoryReferences(Room + 1, gone.data(), nullptr), ErrorOutOfMemory);
        EXPECT_EQ(core->resident.size(), Room) << "the failed calls never reached the device below";
    }
    // Removing exactly Room entries also has to work while the allocator still refuses.
    ASSERT_EQ(s.device->RemoveGpuMemoryReferences(Room, gone.data(), nullptr), Success);
    s.allocator.FailAfter(-1);
    // The same length that failed a moment ago now succeeds, so the earlier refusal came from the
    // allocator and not from a limit on the count.
    ASSERT_EQ(s.device->AddGpuMemoryReferences(Room + 1, many.data(), nullptr, 0), Success);
    // Each of the Room + 1 entries must be translated, including the last one, which no longer
    // fits inline.
    EXPECT_EQ(core->resident, std::vector<const IGpuMemory*>(Room + 1, base[0]));
    ASSERT_EQ(s.device->RemoveGpuMemoryReferences(Room + 1, gone.data(), nullptr), Success);
    EXPECT_TRUE(core->resident.empty());
    for (IGpuMemory* m : memories) {
        m->Destroy();
    }
}

TEST_P(LayeredObjects, AKeyedMutexOfTheQueueReachesTheMemoryBelow) {
    Result r = ErrorUnknown;
    Storage storage = Place(s.device->GetGpuMemorySize(memoryInfo, &r));
    IGpuMemory* memory = nullptr;
    ASSERT_EQ(s.device->CreateGpuMemory(memoryInfo, storage.get(), &memory), Success);
    QueueCreateInfo qi = {};
    // Matches the single engine the fixture asked for when it finalized the device.
    qi.queueType = QueueTypeUniversal;
    qi.engineType = EngineTypeUniversal;
    Storage queueStorage = Place(s.device->GetQueueSize(qi, &r));
    IQueue* queue = nullptr;
    ASSERT_EQ(s.device->CreateQueue(qi, queueStorage.get(), &queue), Success);
    // The test's memory has no keyed mutex: the memory below answers so,
    // which only the memory below can.
    EXPECT_EQ(queue->KeyedMutexAcquireSync(memory, 7, 0), Unsupported);
    EXPECT_EQ(queue->KeyedMutexReleaseSync(memory, 7), Unsupported);
    // Null is not translated into something else on the way: the answer differs from the
    // Unsupported of a real memory.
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
    // BaseGpuEvent jumps straight to the bottom, while Below goes one decorator at a time; the
    // next check requires that they meet.
    GpuEvent* below = event->BaseGpuEvent();
    EXPECT_EQ(static_cast<IGpuEvent*>(below), Below<Layers::GpuEventDecorator>(event));
    EXPECT_EQ(GpuEvent::Of(event), below);

    // A new event starts out reset, so the Set that follows is a visible change.
    EXPECT_EQ(event->GetStatus(), EventReset);
    EXPECT_EQ(event->Set(), Success);
    // Read below first and then on top, which shows that the layers keep no state of their own for
    // the event.
    EXPECT_EQ(below->GetStatus(), EventSet);
    EXPECT_EQ(event->GetStatus(), EventSet);
    EXPECT_EQ(event->Reset(), Success);
    EXPECT_EQ(below->GetStatus(), EventReset);

    // A GPU-only event cannot be read by the CPU, through the layers too.
    Storage gpuOnlyStorage = Place(s.device->GetGpuEventSize(GpuEventCreateInfo{GpuEventGpuOnly}, &r));
    IGpuEvent* gpuOnly = nullptr;
    ASSERT_EQ(s.device->CreateGpuEvent(GpuEventCreateInfo{GpuEventGpuOnly}, gpuOnlyStorage.get(), &gpuOnly), Success);
    // Creation went through; the refusal comes from the event below and must not be hidden by a
    // decorator.
    EXPECT_EQ(gpuOnly->GetStatus(), ErrorInvalidPointer);
    EXPECT_EQ(gpuOnly->Set(), ErrorInvalidPointer);
    gpuOnly->Destroy();

    auto* sentinel = reinterpret_cast<IGpuEvent*>(uintptr_t{0x1234});
    IGpuEvent* none = sentinel;
    // Checked on an info that worked above, so the null storage is the only thing left to refuse.
    EXPECT_EQ(s.device->CreateGpuEvent(info, nullptr, &none), ErrorInvalidPointer);
    EXPECT_EQ(none, sentinel);
    event->Destroy();
}

TEST_P(LayeredObjects, CommandBuffersAreWrappedAndRecordTheObjectsBelow) {
    Result r = ErrorUnknown;
    ICmdAllocator* allocator = MakeCmdAllocator();
    ASSERT_NE(allocator, nullptr);
    const CmdBufferCreateInfo info = {allocator, QueueTypeUniversal, EngineTypeUniversal, 0};
    CmdBufferCreateInfo bareInfo = info;
    // The bare device must get its own allocator. Passing it the application's handle would give
    // it a decorator when the layers are on.
    bareInfo.cmdAllocator = Below<Layers::CmdAllocatorDecorator>(allocator);
    const size_t bare = s.device->BaseDevice()->GetCmdBufferSize(bareInfo, &r);
    EXPECT_EQ(s.device->GetCmdBufferSize(info, &r), bare + Layers() * sizeof(Layers::CmdBufferDecorator));
    EXPECT_EQ(r, Success);
    Storage storage = Place(s.device->GetCmdBufferSize(info, &r));
    ICmdBuffer* cmd = nullptr;
    ASSERT_EQ(s.device->CreateCmdBuffer(info, storage.get(), &cmd), Success);
    ExpectWrapped<Layers::CmdBufferDecorator>(cmd, storage.get());
    auto* below = dynamic_cast<TestCmdBuffer*>(cmd->BaseCmdBuffer());
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(static_cast<ICmdBuffer*>(below), Below<Layers::CmdBufferDecorator>(cmd));
    // The create info carries a handle as well, so each layer has to replace the allocator before
    // passing the info down.
    EXPECT_EQ(below->Allocator(), static_cast<CmdAllocator*>(Below<Layers::CmdAllocatorDecorator>(allocator)));

    Storage memoryStorage = Place(s.device->GetGpuMemorySize(memoryInfo, &r));
    IGpuMemory* memory = nullptr;
    ASSERT_EQ(s.device->CreateGpuMemory(memoryInfo, memoryStorage.get(), &memory), Success);
    EXPECT_EQ(cmd->State(), CmdBufferReset);
    ASSERT_EQ(cmd->Begin(CmdBufferBuildInfo{}), Success);
    EXPECT_EQ(cmd->State(), CmdBufferBuilding);
    // Source offset 8, destination offset 4096, 256 bytes: the ranges 8 to 264 and 4096 to 4352 do
    // not overlap, so one memory can serve as both ends.
    const MemoryCopyRegion region = {8, 4096, 256};
    cmd->CmdCopyMemory(*memory, *memory, 1, &region);
    ASSERT_EQ(below->copies.size(), 1u);
    // Comparing GPU addresses shows that both memories were resolved to the ones below and that
    // the offsets were not exchanged.
    EXPECT_EQ(below->copies[0].src, memory->BaseGpuMemory()->GpuVirtAddr() + 8);
    EXPECT_EQ(below->copies[0].dst, memory->BaseGpuMemory()->GpuVirtAddr() + 4096);
    EXPECT_EQ(below->copies[0].size, 256u);
    // The base has no fill: the recording fails below, and so through the
    // layers.
    cmd->CmdFillMemory(*memory, 0, 64, 7);
    EXPECT_EQ(below->RecordingError(), ErrorUnavailable);
    // Recording calls return nothing, so an error is kept by the command buffer and comes out at
    // End.
    EXPECT_EQ(cmd->End(), below->RecordingError());
    // The reset also leaves the failed recording behind, and the state returns to where it was
    // before Begin.
    EXPECT_EQ(cmd->Reset(nullptr, true), Success);
    EXPECT_EQ(cmd->State(), CmdBufferReset);

    auto* sentinel = reinterpret_cast<ICmdBuffer*>(uintptr_t{0x1234});
    ICmdBuffer* none = sentinel;
    // The same info succeeded above, so only the missing storage can be the cause.
    EXPECT_EQ(s.device->CreateCmdBuffer(info, nullptr, &none), ErrorInvalidPointer);
    EXPECT_EQ(none, sentinel);
    memory->Destroy();
    cmd->Destroy();
    // The allocator goes last, since the command buffer was created on it.
    allocator->Destroy();
}

// Without a layout library the test device makes no image: every layer
// answers as the device below and leaves the out-pointer alone.
TEST_P(LayeredObjects, ImagesAreSizedAndRefusedAsTheDeviceBelowDoes) {
    ImageCreateInfo info = {};
    info.imageType = ImageType2d;
    info.swizzledFormat = {32, {SwizzleX, SwizzleY, SwizzleZ, SwizzleW}};
    info.width = 64;
    info.height = 64;
    info.depth = 1;
    info.mipLevels = 1;
    info.arraySize = 1;
    info.samples = 1;
    info.fragments = 1;
    info.usage = ImageUsageShaderRead;
    Result r = ErrorUnknown;
    Result bareResult = ErrorUnknown;
    // Whatever the bare device answers becomes the expectation, so the test does not fix a
    // particular size or result.
    const size_t bare = s.device->BaseDevice()->GetImageSize(info, &bareResult);
    EXPECT_EQ(s.device->GetImageSize(info, &r), bare + Layers() * sizeof(Layers::ImageDecorator));
    EXPECT_EQ(r, bareResult);
    // An image without mip levels is invalid, which gives an error to compare; the sizes of these
    // two calls do not matter.
    info.mipLevels = 0;
    s.device->BaseDevice()->GetImageSize(info, &bareResult);
    s.device->GetImageSize(info, &r);
    EXPECT_TRUE(IsError(r));
    EXPECT_EQ(r, bareResult);
    // Restored, so that the creation below is judged on a valid description.
    info.mipLevels = 1;

    Storage bareStorage = Place(bare);
    IImage* bareImage = nullptr;
    // The device is tried directly first, and its answer is what the layered call must return.
    const Result bareMade = s.device->BaseDevice()->CreateImage(info, bareStorage.get(), &bareImage);
    Storage storage = Place(s.device->GetImageSize(info, &r));
    auto* sentinel = reinterpret_cast<IImage*>(uintptr_t{0x1234});
    IImage* image = sentinel;
    EXPECT_EQ(s.device->CreateImage(info, storage.get(), &image), bareMade);
    if (IsError(bareMade)) {
        // The device writes null on a refusal. With layers on, that write does not reach the
        // caller's variable, so the mark survives; with them off, the caller sees the null.
        EXPECT_EQ(image, Layers() == 0 ? nullptr : sentinel);
    } else {
        // Taken only when the device can make the image; then the wrapping is checked as for the
        // other objects and both images are destroyed.
        ExpectWrapped<Layers::ImageDecorator>(image, storage.get());
        image->Destroy();
        bareImage->Destroy();
    }
    EXPECT_EQ(s.device->CreateImage(info, nullptr, &image), ErrorInvalidPointer);
}

// A barrier past the decorators' inline room whose scratch block cannot be
// had never reaches the command buffer below every layer, and its recording
// ends in -4 and is not built; without layers the barrier reaches the
// stand-in command buffer, which has none ("unavailable").
TEST_P(LayeredObjects, ABarrierTheLayersCannotHandDownFailsTheRecording) {
    Result r = ErrorUnknown;
    ICmdAllocator* allocator = MakeCmdAllocator();
    ASSERT_NE(allocator, nullptr);
    const CmdBufferCreateInfo info = {allocator, QueueTypeUniversal, EngineTypeUniversal, 0};
    Storage storage = Place(s.device->GetCmdBufferSize(info, &r));
    ICmdBuffer* cmd = nullptr;
    ASSERT_EQ(s.device->CreateCmdBuffer(info, storage.get(), &cmd), Success);
    // The stand-in device makes no images: one below as many decorators as
    // the layers put over an image.
    RecordingImage bottom;
    // Holds plain bytes, so the storage is released at the end without destroying the decorators
    // in it.
    std::vector<std::unique_ptr<unsigned char[]>> decorators;
    IImage* image = &bottom;
    // Each round wraps the image of the round before, so the last decorator is the handle the
    // application would hold. With the layers off, `image` stays &bottom.
    for (uint32_t i = 0; i < Layers(); ++i) {
        decorators.emplace_back(new unsigned char[sizeof(Layers::ImageDecorator)]);
        image = new (decorators.back().get()) Layers::ImageDecorator(image, nullptr);
    }
    // One more than fits inline, the smallest count for which a layer has to allocate.
    const uint32_t count = Layers::CmdBufferDecorator::InlineBarrierTransitions + 1;
    std::vector<BarrierTransition> transitions(count, BarrierTransition{0, 0, image, {}, 1, 2});
    BarrierInfo barrier = {};
    barrier.transitionCount = count;
    // The barrier only points at the vector, which therefore has to live until CmdBarrier has
    // returned.
    barrier.transitions = transitions.data();

    ASSERT_EQ(cmd->Begin(CmdBufferBuildInfo{}), Success);
    // The allocator refuses during the barrier alone, so Begin and End cannot be what fails.
    s.allocator.FailAfter(0);
    // Returns nothing, so the failure has to be remembered until End reports it.
    cmd->CmdBarrier(barrier);
    s.allocator.FailAfter(-1);
    // The two errors tell who failed: out of memory comes from a layer that could not translate
    // the list, unavailable from the command buffer that was reached.
    EXPECT_EQ(cmd->End(), GetParam() ? ErrorOutOfMemory : ErrorUnavailable);
    EXPECT_NE(cmd->State(), CmdBufferExecutable) << "a failed recording is never built";
    EXPECT_EQ(cmd->Reset(nullptr, true), Success);
    ASSERT_EQ(cmd->Begin(CmdBufferBuildInfo{}), Success);
    // The error belongs to one recording; after Reset and a new Begin it must be gone.
    EXPECT_EQ(cmd->End(), Success) << "a new recording starts clean";
    cmd->Destroy();
    allocator->Destroy();
}

// A device whose layer presents to no window makes no swap chain, with or
// without layers: the size and the refusal are the device's, and the
// caller's out-pointer keeps its value.
TEST_P(LayeredObjects, SwapChainsAreSizedAndRefusedAsTheDeviceBelowDoes) {
    SwapChainCreateInfo info = {};
    info.fields[7] = 2;
    // Starts as Success, so the error that follows must have been written by the size query.
    Result bareResult = Success;
    const size_t bare = s.device->BaseDevice()->GetSwapChainSize(info, &bareResult);
    EXPECT_EQ(bareResult, ErrorUnavailable);
    Result r = Success;
    // The layers add their decorators even when the device refuses, so a failed size query still
    // gives a sum that can be compared.
    EXPECT_EQ(s.device->GetSwapChainSize(info, &r), bare + Layers() * sizeof(Layers::SwapChainDecorator));
    EXPECT_EQ(r, bareResult);
    // The extra 64 bytes keep the block from being empty even if the size is 0, so the refusal
    // below cannot be blamed on missing storage. The result pointer may be null here.
    Storage storage = Place(s.device->GetSwapChainSize(info, nullptr) + 64);
    auto* sentinel = reinterpret_cast<ISwapChain*>(uintptr_t{0x1234});
    ISwapChain* chain = sentinel;
    EXPECT_EQ(s.device->CreateSwapChain(info, storage.get(), &chain), ErrorUnavailable);
    EXPECT_EQ(chain, sentinel);
}

// A device whose graphics device makes no query pools refuses them with or
// without layers: each layer adds its decorator to the size and the refusal
// is the device's; the device itself writes null, the layers leave the
// caller's out-pointer alone.
TEST_P(LayeredObjects, QueryPoolsAreSizedAndRefusedAsTheDeviceBelowDoes) {
    const QueryPoolCreateInfo info{0, 4, 0x7FF};
    Result bareResult = Success;
    const size_t bare = s.device->BaseDevice()->GetQueryPoolSize(info, &bareResult);
    // Fixes the cause of the refusal at the device before the layers are asked.
    EXPECT_EQ(bareResult, ErrorUnavailable);
    Result r = Success;
    // The size grows by one decorator per layer although no pool can be made.
    EXPECT_EQ(s.device->GetQueryPoolSize(info, &r), bare + Layers() * sizeof(Layers::QueryPoolDecorator));
    EXPECT_EQ(r, bareResult);
    Storage storage = Place(s.device->GetQueryPoolSize(info, &r) + 64);
    auto* sentinel = reinterpret_cast<IQueryPool*>(uintptr_t{0x1234});
    IQueryPool* pool = sentinel;
    EXPECT_EQ(s.device->CreateQueryPool(info, storage.get(), &pool), ErrorUnavailable);
    // Without layers the device writes null straight into `pool`. With layers it writes elsewhere,
    // and the caller's value stays after a failure.
    EXPECT_EQ(pool, GetParam() ? sentinel : nullptr);
}

// The generated names end in /Off and /On, which tells from a failing test's name whether the
// layers were involved.
INSTANTIATE_TEST_SUITE_P(Layers, LayeredObjects, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

} // namespace
