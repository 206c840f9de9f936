/*
 * Puts a decorator in front of a device and of the objects that device creates, so callers hold
 * decorators while the device below works with its own objects. Size queries add room for the
 * decorator, creations place it at the start of the caller's storage with the object below behind
 * it, and calls that take objects translate them with NextOf before forwarding. Private screens
 * differ: their decorators are heap blocks kept in privateDisplays_, filled by enumeration and
 * emptied by removal callbacks, later enumerations, Cleanup or the destructor. Finalize must go
 * through this layer so that removals reach the cache before the client's decorator is freed.
 */
#include "layers/decorators/DeviceDecorator.h"

#include "core/CmdBuffer.h"
#include "core/Image.h"
#include "core/StackBuffer.h"
#include "layers/decorators/CmdBufferDecorator.h"
#include "layers/decorators/ImageDecorator.h"
#include "layers/decorators/ScreenDecorator.h"
#include "layers/decorators/SwapChainDecorator.h"
#include "layers/decorators/ObjectDecorators.h"
#include "layers/decorators/PlatformDecorator.h"
#include "layers/decorators/PrivateDisplayDecorator.h"
#include "layers/decorators/QueueDecorator.h"

#include <new>

namespace Layers {

using namespace Platform;

namespace {

// Scratch arrays of translated references come from this kind of block.
constexpr uint32_t AllocScratch = 0x80000002;
// Private-display decorators are blocks of this kind.
constexpr uint32_t AllocPrivateDisplay = 0x80000001;

// The wrap rule of every creation: the object below goes behind the
// decorator in the caller's storage, and only a creation that succeeded
// below gets a decorator and writes the caller's out-pointer.
template <typename D, typename I, typename Make>
Result Wrapped(void* placement, I** out, DeviceDecorator* device, Make&& makeBelow) {
    // With either pointer missing there is nowhere to put or report a decorator, so the arguments
    // go down untouched and the device below decides what to answer. Whatever it creates in that
    // case stays unwrapped.
    if (placement == nullptr || out == nullptr) {
        return makeBelow(placement, out);
    }
    // The object below reports into a local, so the caller's out-pointer never shows an unwrapped
    // object and keeps its old value on failure.
    I* below = nullptr;
    // The storage is split in two: the decorator takes the first sizeof(D) bytes and the object
    // below starts right after. If D took 32 bytes and the object below 200, the matching size
    // query would return 232 and the object below would start at offset 32.
    const Result result = makeBelow(static_cast<char*>(placement) + sizeof(D), &below);
    // A null object is checked as well as the code, because the lines after it dereference the
    // pointer. Nothing was constructed in the decorator's part yet, so there is nothing to undo.
    if (IsError(result) || below == nullptr) {
        return result;
    }
    // The object below carries the address of its decorator as client data, which gives a way back
    // up from an object that the lower device hands out. The address is already final here, since
    // the decorator is built at exactly this place.
    below->SetClientData(placement);
    *out = new (placement) D(below, device);
    // The code from below is returned as it came rather than replaced by a plain success, so a
    // non-error status still reaches the caller.
    return result;
}

} // namespace

// Stores the device below and the platform, whose allocation callbacks serve the scratch arrays
// and the private-display decorators. The function pointers set here are captureless lambdas, so
// they have no access to this object and depend wholly on the device passed as their first
// argument.
DeviceDecorator::DeviceDecorator(PlatformDecorator* platform, IDevice* next) : next_(next), platform_(platform) {
    // The descriptor writers take the device below every layer, which is
    // what the caller passes: the layer's own run straight to the one below.
    createTypedBufferViewSrds = [](const Device* d, uint32_t n, const void* in, void* out) {
        // The pointer is read from d, not from this layer. If d were this decorator, the call
        // would land in the same lambda again and recurse without end.
        d->createTypedBufferViewSrds(d, n, in, out);
    };
    // Untyped views follow the same rule: n, the input array and the output memory go on
    // unchanged, and only the function that runs is chosen by d.
    createUntypedBufferViewSrds = [](const Device* d, uint32_t n, const void* in, void* out) {
        d->createUntypedBufferViewSrds(d, n, in, out);
    };
    // Image view records are handed on as they are, so the images they name are not translated
    // here, unlike in ValidateImageViewInfo, which swaps the image in a copy.
    createImageViewSrds = [](const Device* d, uint32_t n, const void* in, void* out) {
        d->createImageViewSrds(d, n, in, out);
    };
    createFmaskViewSrds = [](const Device* d, uint32_t n, const void* in, void* out) {
        d->createFmaskViewSrds(d, n, in, out);
    };
    createSamplerSrds = [](const Device* d, uint32_t n, const void* in, void* out) {
        d->createSamplerSrds(d, n, in, out);
    };
}

// After a Cleanup every slot is already null and no decorator is left for this loop. It matters
// for a device destroyed without one.
DeviceDecorator::~DeviceDecorator() {
    // Without a cleanup first the screens below may be gone: they are not
    // touched.
    for (PrivateDisplayDecorator*& display : privateDisplays_) {
        // The decorators came from New with the platform's callbacks, so they have to go back
        // through the same callbacks. The platform decorator must therefore outlive this device.
        Delete(platform_->GetAllocCallbacks(), display);
        display = nullptr;
    }
}

// The calls from here to GetMaxAlignment carry no object of this layer, so arguments and results
// pass through unchanged and nothing is cached on the way.
Result DeviceDecorator::GetLinearImageAlignments(LinearImageAlignments* alignments) const {
    return next_->GetLinearImageAlignments(alignments);
}
Result DeviceDecorator::GetProperties(DeviceProperties* properties) const { return next_->GetProperties(properties); }
// The caller gets the settings of the device below, not a copy, so what it writes through this
// pointer changes the lower device's settings directly.
ClientSettings* DeviceDecorator::GetClientSettings() { return next_->GetClientSettings(); }
const DebugSettings0* DeviceDecorator::GetDebugSettings0() const { return next_->GetDebugSettings0(); }
const DebugSettings1* DeviceDecorator::GetDebugSettings1() const { return next_->GetDebugSettings1(); }
const DebugSettings2* DeviceDecorator::GetDebugSettings2() const { return next_->GetDebugSettings2(); }
const DebugSettings3* DeviceDecorator::GetDebugSettings3() const { return next_->GetDebugSettings3(); }
Result DeviceDecorator::ReadSetting(const char* name, bool adapterScope, SettingType type, void* value) {
    return next_->ReadSetting(name, adapterScope, type, value);
}
Result DeviceDecorator::CommitSettingsAndInit() { return next_->CommitSettingsAndInit(); }
Result DeviceDecorator::AllocateGds(const void* request, void* out) { return next_->AllocateGds(request, out); }
uint32_t DeviceDecorator::GetGdsSize() const { return next_->GetGdsSize(); }
uint32_t DeviceDecorator::GetGdsPartitionSize(uint32_t engineType, uint32_t divisor) const {
    return next_->GetGdsPartitionSize(engineType, divisor);
}
uint64_t DeviceDecorator::GetMaxAlignment() const { return next_->GetMaxAlignment(); }

// Slips the layer's own removal callback between the device below and the client. The client's
// info is kept whole in finalizeInfo_, and only the copy sent down has its screenRemoved replaced.
// The replacement happens even when the client gave no callback, because the layer still has to
// drop its decorator when a screen goes.
Result DeviceDecorator::Finalize(const DeviceFinalizeInfo& info) {
    // Stored before the call below, since OnScreenRemoved reads the client's callback from here
    // and must find it as soon as the device below can report a removal.
    finalizeInfo_ = info;
    DeviceFinalizeInfo below = info;
    below.screenCallbacks.screenRemoved = &OnScreenRemoved;
    return next_->Finalize(below);
}

// Runs when the device below reports a removed screen. The owner it receives is the decorator that
// EnumeratePrivateScreens registered with SetOwner, not the client's own owner value, and being a
// static-style callback it finds its device through that decorator.
void DeviceDecorator::OnScreenRemoved(void* owner) {
    auto* display = static_cast<PrivateDisplayDecorator*>(owner);
    DeviceDecorator* device = display->GetDevice();
    // The client's callback may be null, in which case the removal is handled silently and only
    // the cache is updated.
    void (*client)(void*) = device->finalizeInfo_.screenCallbacks.screenRemoved;
    if (client != nullptr) {
        // The client is told first, with the owner it set on the decorator, while the decorator
        // still exists. Deleting before this call would leave Owner() reading freed memory.
        client(display->Owner());
    }
    // The slot is cleared through the index the decorator was created with, and before the delete,
    // because the index lives in the decorator. A slot left filled would make the next enumeration
    // compare against a freed block.
    device->privateDisplays_[display->CacheIndex()] = nullptr;
    Delete(device->platform_->GetAllocCallbacks(), display);
}

// Empties the whole cache before the device below is cleaned up. The order cannot be swapped:
// SetOwner is called on the screens below, which have to be alive for it.
Result DeviceDecorator::Cleanup() {
    // The screens below go with the cleanup, unannounced: their decorators
    // go first, while the screens still exist to forget them as owners.
    for (PrivateDisplayDecorator*& display : privateDisplays_) {
        if (display != nullptr) {
            // The screen below holds the decorator's address as its owner. Clearing it before the
            // delete keeps the screen from carrying a pointer to freed memory into the cleanup.
            display->GetNext()->SetOwner(nullptr);
            Delete(platform_->GetAllocCallbacks(), display);
            display = nullptr;
        }
    }
    return next_->Cleanup();
}

// The other device arrives as a decorator too, and the device below can only compare itself with a
// device of its own level.
Result DeviceDecorator::GetMultiGpuCompatibility(const IDevice* other, uint32_t* flags) const {
    return next_->GetMultiGpuCompatibility(NextOf(other), flags);
}

Result DeviceDecorator::GetGpuMemoryHeapProperties(HeapProperties heaps[HeapCount]) const {
    return next_->GetGpuMemoryHeapProperties(heaps);
}
Result DeviceDecorator::GetFormatProperties(FormatSupport* formats) const {
    return next_->GetFormatProperties(formats);
}

// Translates an array of fence decorators into the fences below and runs the call with it. Small
// counts use a fixed local array, larger ones a buffer built with the platform's callbacks. The
// array lives only until the call returns, so the callable must not keep the pointer.
template <typename F> Result DeviceDecorator::WithFencesBelow(uint32_t count, IFence* const* fences, F&& call) {
    // A null array goes down as null while the callable still passes the original count, so the
    // device below is the one that judges the combination.
    if (fences == nullptr) {
        return call(static_cast<IFence* const*>(nullptr));
    }
    // The bound is inclusive: exactly InlineFences fences still fit the local array, and one more
    // takes the buffer path. A count of zero also comes here, writes nothing and forwards an array
    // from which nothing may be read.
    if (count <= InlineFences) {
        // Every entry that is passed on is written first: the room needs no
        // clearing.
        IFence* below[InlineFences];
        for (uint32_t i = 0; i < count; ++i) {
            below[i] = FenceDecorator::NextOf(fences[i]);
        }
        return call(static_cast<IFence* const*>(below));
    }
    StackBuffer<IFence*, 1> below(platform_->GetAllocCallbacks(), count, AllocScratch);
    // Without room for the translation the call below is never made, so no fence has been reset or
    // waited on when this error is returned.
    if (below.Data() == nullptr) {
        return ErrorOutOfMemory;
    }
    for (uint32_t i = 0; i < count; ++i) {
        below[i] = FenceDecorator::NextOf(fences[i]);
    }
    return call(static_cast<IFence* const*>(below.Data()));
}

// The count is captured from the caller and stays valid for the translated array, since entries
// map one to one and in the same order.
Result DeviceDecorator::ResetFences(uint32_t count, IFence* const* fences) {
    return WithFencesBelow(count, fences, [&](IFence* const* below) { return next_->ResetFences(count, below); });
}

Result DeviceDecorator::WaitForFences(uint32_t count, IFence* const* fences, bool waitAll, uint64_t timeoutNs) {
    return WithFencesBelow(
        count, fences, [&](IFence* const* below) { return next_->WaitForFences(count, below, waitAll, timeoutNs); });
}

// The pattern for the size queries of wrapped objects: the size below plus room for one decorator.
// The addition is made whatever result says, so callers have to look at result before they trust
// the number. The storage given to CreateQueue must be at least this large for the same info.
size_t DeviceDecorator::GetQueueSize(const QueueCreateInfo& info, Result* result) const {
    return next_->GetQueueSize(info, result) + sizeof(QueueDecorator);
}

// Wrapped supplies the shifted storage and a local out-pointer as p and q, so the lambda must use
// those and not the placement and queue parameters. The same holds for the other creations.
Result DeviceDecorator::CreateQueue(const QueueCreateInfo& info, void* placement, IQueue** queue) {
    return Wrapped<QueueDecorator>(placement, queue, this,
                                   [&](void* p, IQueue** q) { return next_->CreateQueue(info, p, q); });
}

size_t DeviceDecorator::GetGpuMemorySize(const GpuMemoryCreateInfo& info, Result* result) const {
    return next_->GetGpuMemorySize(info, result) + sizeof(GpuMemoryDecorator);
}
Result DeviceDecorator::CreateGpuMemory(const GpuMemoryCreateInfo& info, void* placement, IGpuMemory** memory) {
    return Wrapped<GpuMemoryDecorator>(placement, memory, this,
                                       [&](void* p, IGpuMemory** m) { return next_->CreateGpuMemory(info, p, m); });
}
size_t DeviceDecorator::GetPinnedGpuMemorySize(const PinnedGpuMemoryCreateInfo& info, Result* result) const {
    return next_->GetPinnedGpuMemorySize(info, result) + sizeof(GpuMemoryDecorator);
}
Result DeviceDecorator::CreatePinnedGpuMemory(const PinnedGpuMemoryCreateInfo& info, void* placement,
                                              IGpuMemory** memory) {
    return Wrapped<GpuMemoryDecorator>(
        placement, memory, this, [&](void* p, IGpuMemory** m) { return next_->CreatePinnedGpuMemory(info, p, m); });
}
size_t DeviceDecorator::GetSvmGpuMemorySize(const SvmGpuMemoryCreateInfo& info, Result* result) const {
    return next_->GetSvmGpuMemorySize(info, result) + sizeof(GpuMemoryDecorator);
}
Result DeviceDecorator::CreateSvmGpuMemory(const SvmGpuMemoryCreateInfo& info, void* placement, IGpuMemory** memory) {
    return Wrapped<GpuMemoryDecorator>(placement, memory, this,
                                       [&](void* p, IGpuMemory** m) { return next_->CreateSvmGpuMemory(info, p, m); });
}
// The source is a decorator of this layer and is translated first; the decorator added to the size
// is for the new object that the open creates, not for the source.
size_t DeviceDecorator::GetSharedGpuMemorySize(const IGpuMemory* source, Result* result) const {
    return next_->GetSharedGpuMemorySize(GpuMemoryDecorator::NextOf(source), result) + sizeof(GpuMemoryDecorator);
}
// Opening gives a second memory object with its own decorator. The source is only translated for
// the call and stays wrapped by the decorator it already has.
Result DeviceDecorator::OpenSharedGpuMemory(IGpuMemory* source, void* placement, IGpuMemory** memory) {
    return Wrapped<GpuMemoryDecorator>(placement, memory, this, [&](void* p, IGpuMemory** m) {
        return next_->OpenSharedGpuMemory(GpuMemoryDecorator::NextOf(source), p, m);
    });
}
size_t DeviceDecorator::GetPeerGpuMemorySize(const IGpuMemory* source, Result* result) const {
    return next_->GetPeerGpuMemorySize(GpuMemoryDecorator::NextOf(source), result) + sizeof(GpuMemoryDecorator);
}
Result DeviceDecorator::OpenPeerGpuMemory(IGpuMemory* source, void* placement, IGpuMemory** memory) {
    return Wrapped<GpuMemoryDecorator>(placement, memory, this, [&](void* p, IGpuMemory** m) {
        return next_->OpenPeerGpuMemory(GpuMemoryDecorator::NextOf(source), p, m);
    });
}

size_t DeviceDecorator::GetQueueSemaphoreSize(const QueueSemaphoreCreateInfo& info, Result* result) const {
    return next_->GetQueueSemaphoreSize(info, result) + sizeof(QueueSemaphoreDecorator);
}
Result DeviceDecorator::CreateQueueSemaphore(const QueueSemaphoreCreateInfo& info, void* placement,
                                             IQueueSemaphore** semaphore) {
    return Wrapped<QueueSemaphoreDecorator>(placement, semaphore, this, [&](void* p, IQueueSemaphore** s) {
        return next_->CreateQueueSemaphore(info, p, s);
    });
}
// Like shared memory, a shared semaphore is sized from the source below, with room added for the
// decorator of the newly opened one.
size_t DeviceDecorator::GetSharedQueueSemaphoreSize(const IQueueSemaphore* source, Result* result) const {
    return next_->GetSharedQueueSemaphoreSize(QueueSemaphoreDecorator::NextOf(source), result) +
           sizeof(QueueSemaphoreDecorator);
}
Result DeviceDecorator::OpenSharedQueueSemaphore(IQueueSemaphore* source, void* placement,
                                                 IQueueSemaphore** semaphore) {
    return Wrapped<QueueSemaphoreDecorator>(placement, semaphore, this, [&](void* p, IQueueSemaphore** s) {
        return next_->OpenSharedQueueSemaphore(QueueSemaphoreDecorator::NextOf(source), p, s);
    });
}
// Here the semaphore to open is described by info alone, which goes down unchanged, so there is no
// source decorator to translate.
size_t DeviceDecorator::GetExternalSharedQueueSemaphoreSize(const ExternalQueueSemaphoreOpenInfo& info,
                                                            Result* result) const {
    return next_->GetExternalSharedQueueSemaphoreSize(info, result) + sizeof(QueueSemaphoreDecorator);
}
Result DeviceDecorator::OpenExternalSharedQueueSemaphore(const ExternalQueueSemaphoreOpenInfo& info, void* placement,
                                                         IQueueSemaphore** semaphore) {
    return Wrapped<QueueSemaphoreDecorator>(placement, semaphore, this, [&](void* p, IQueueSemaphore** s) {
        return next_->OpenExternalSharedQueueSemaphore(info, p, s);
    });
}

// The size takes no create info. CreateFence and OpenFence both put a FenceDecorator in front of
// the fence below, so the extra room is right for either.
size_t DeviceDecorator::GetFenceSize(Result* result) const {
    return next_->GetFenceSize(result) + sizeof(FenceDecorator);
}

Result DeviceDecorator::CreateFence(const FenceCreateInfo& info, void* placement, IFence** fence) {
    return Wrapped<FenceDecorator>(placement, fence, this,
                                   [&](void* p, IFence** f) { return next_->CreateFence(info, p, f); });
}

Result DeviceDecorator::OpenFence(const FenceOpenInfo& info, void* placement, IFence** fence) {
    return Wrapped<FenceDecorator>(placement, fence, this,
                                   [&](void* p, IFence** f) { return next_->OpenFence(info, p, f); });
}

size_t DeviceDecorator::GetGpuEventSize(const GpuEventCreateInfo& info, Result* result) const {
    return next_->GetGpuEventSize(info, result) + sizeof(GpuEventDecorator);
}
Result DeviceDecorator::CreateGpuEvent(const GpuEventCreateInfo& info, void* placement, IGpuEvent** event) {
    return Wrapped<GpuEventDecorator>(placement, event, this,
                                      [&](void* p, IGpuEvent** e) { return next_->CreateGpuEvent(info, p, e); });
}
size_t DeviceDecorator::GetCmdAllocatorSize(const CmdAllocatorCreateInfo& info, Result* result) const {
    return next_->GetCmdAllocatorSize(info, result) + sizeof(CmdAllocatorDecorator);
}
Result DeviceDecorator::CreateCmdAllocator(const CmdAllocatorCreateInfo& info, void* placement,
                                           ICmdAllocator** allocator) {
    return Wrapped<CmdAllocatorDecorator>(
        placement, allocator, this, [&](void* p, ICmdAllocator** a) { return next_->CreateCmdAllocator(info, p, a); });
}
// The create info names a command allocator, which the caller knows as a decorator. The info is
// const, so the allocator is swapped in a copy, and CreateCmdBuffer makes the same swap so that
// size and creation are asked about the same allocator.
size_t DeviceDecorator::GetCmdBufferSize(const CmdBufferCreateInfo& info, Result* result) const {
    CmdBufferCreateInfo below = info;
    below.cmdAllocator = CmdAllocatorDecorator::NextOf(info.cmdAllocator);
    return next_->GetCmdBufferSize(below, result) + sizeof(CmdBufferDecorator);
}
Result DeviceDecorator::CreateCmdBuffer(const CmdBufferCreateInfo& info, void* placement, ICmdBuffer** cmdBuffer) {
    CmdBufferCreateInfo below = info;
    below.cmdAllocator = CmdAllocatorDecorator::NextOf(info.cmdAllocator);
    // The lambda sends the translated copy. Passing info instead would give the device below an
    // allocator decorator where it expects its own allocator.
    return Wrapped<CmdBufferDecorator>(placement, cmdBuffer, this,
                                       [&](void* p, ICmdBuffer** c) { return next_->CreateCmdBuffer(below, p, c); });
}

size_t DeviceDecorator::GetQueryPoolSize(const QueryPoolCreateInfo& info, Result* result) const {
    return next_->GetQueryPoolSize(info, result) + sizeof(QueryPoolDecorator);
}
Result DeviceDecorator::CreateQueryPool(const QueryPoolCreateInfo& info, void* placement, IQueryPool** pool) {
    return Wrapped<QueryPoolDecorator>(placement, pool, this,
                                       [&](void* p, IQueryPool** q) { return next_->CreateQueryPool(info, p, q); });
}

// Views are not wrapped: the image is translated, and the device below builds the view directly at
// the start of the caller's storage. The caller therefore holds the lower device's view, no extra
// room is needed, and a view must not be treated as a decorator.
Result DeviceDecorator::CreateColorTargetView(const ColorTargetViewInfo& info, void* placement,
                                              ColorTargetView** view) {
    ColorTargetViewInfo below = info;
    below.image = ImageDecorator::NextOf(info.image);
    return next_->CreateColorTargetView(below, placement, view);
}

// Same treatment as the color target view: only the image changes level, and storage and
// out-pointer go down as given.
Result DeviceDecorator::CreateDepthStencilView(const DepthStencilViewInfo& info, void* placement,
                                               DepthStencilView** view) {
    DepthStencilViewInfo below = info;
    below.image = ImageDecorator::NextOf(info.image);
    return next_->CreateDepthStencilView(below, placement, view);
}

size_t DeviceDecorator::GetBorderColorPaletteSize(const BorderColorPaletteCreateInfo& info, Result* result) const {
    return next_->GetBorderColorPaletteSize(info, result) + sizeof(BorderColorPaletteDecorator);
}
Result DeviceDecorator::CreateBorderColorPalette(const BorderColorPaletteCreateInfo& info, void* placement,
                                                 IBorderColorPalette** palette) {
    return Wrapped<BorderColorPaletteDecorator>(placement, palette, this, [&](void* p, IBorderColorPalette** made) {
        return next_->CreateBorderColorPalette(info, p, made);
    });
}

// The view's image goes down as the one below.
Result DeviceDecorator::ValidateImageViewInfo(const ImageViewRecord& info) const {
    ImageViewRecord below = info;
    below.image = ImageDecorator::NextOf(info.image);
    return next_->ValidateImageViewInfo(below);
}

// Multisample, color blend and depth-stencil states share one decorator type, so the extra room is
// the same for all three and only the size below differs.
size_t DeviceDecorator::GetMsaaStateSize(const MsaaStateCreateInfo& info, Result* result) const {
    return next_->GetMsaaStateSize(info, result) + sizeof(StateObjectDecorator);
}
Result DeviceDecorator::CreateMsaaState(const MsaaStateCreateInfo& info, void* placement, IStateObject** state) {
    return Wrapped<StateObjectDecorator>(placement, state, this,
                                         [&](void* p, IStateObject** s) { return next_->CreateMsaaState(info, p, s); });
}
size_t DeviceDecorator::GetColorBlendStateSize(const ColorBlendStateCreateInfo& info, Result* result) const {
    return next_->GetColorBlendStateSize(info, result) + sizeof(StateObjectDecorator);
}
Result DeviceDecorator::CreateColorBlendState(const ColorBlendStateCreateInfo& info, void* placement,
                                              IStateObject** state) {
    return Wrapped<StateObjectDecorator>(
        placement, state, this, [&](void* p, IStateObject** s) { return next_->CreateColorBlendState(info, p, s); });
}
size_t DeviceDecorator::GetDepthStencilStateSize(const DepthStencilStateCreateInfo& info, Result* result) const {
    return next_->GetDepthStencilStateSize(info, result) + sizeof(StateObjectDecorator);
}
Result DeviceDecorator::CreateDepthStencilState(const DepthStencilStateCreateInfo& info, void* placement,
                                                IStateObject** state) {
    return Wrapped<StateObjectDecorator>(
        placement, state, this, [&](void* p, IStateObject** s) { return next_->CreateDepthStencilState(info, p, s); });
}

size_t DeviceDecorator::GetPerfExperimentSize(Result* result) const {
    return next_->GetPerfExperimentSize(result) + sizeof(PerfExperimentDecorator);
}
Result DeviceDecorator::CreatePerfExperiment(const PerfExperimentCreateInfo& info, void* placement,
                                             IPerfExperiment** experiment) {
    return Wrapped<PerfExperimentDecorator>(placement, experiment, this, [&](void* p, IPerfExperiment** made) {
        return next_->CreatePerfExperiment(info, p, made);
    });
}

// The size covers the image and its decorator only. Images that come together with memory are
// sized by the queries that report two sizes.
size_t DeviceDecorator::GetImageSize(const ImageCreateInfo& info, Result* result) const {
    return next_->GetImageSize(info, result) + sizeof(ImageDecorator);
}
Result DeviceDecorator::CreateImage(const ImageCreateInfo& info, void* placement, IImage** image) {
    return Wrapped<ImageDecorator>(placement, image, this,
                                   [&](void* p, IImage** i) { return next_->CreateImage(info, p, i); });
}

size_t DeviceDecorator::GetSwapChainSize(const SwapChainCreateInfo& info, Result* result) const {
    return next_->GetSwapChainSize(info, result) + sizeof(SwapChainDecorator);
}
Result DeviceDecorator::CreateSwapChain(const SwapChainCreateInfo& info, void* placement, ISwapChain** swapChain) {
    return Wrapped<SwapChainDecorator>(placement, swapChain, this,
                                       [&](void* p, ISwapChain** c) { return next_->CreateSwapChain(info, p, c); });
}

// Reports two sizes because a peer image may come with its own memory object, each with its own
// storage and decorator. The function returns no code, so the additions depend only on whether the
// caller asked for the size, not on result.
void DeviceDecorator::GetPeerImageSizes(const PeerImageOpenInfo& info, size_t* imageSize, size_t* memorySize,
                                        Result* result) const {
    const PeerImageOpenInfo below{ImageDecorator::NextOf(info.originalImage)};
    next_->GetPeerImageSizes(below, imageSize, memorySize, result);
    if (imageSize != nullptr) {
        *imageSize += sizeof(ImageDecorator);
    }
    if (memorySize != nullptr) {
        *memorySize += sizeof(GpuMemoryDecorator);
    }
}

// The two objects are wrapped as every creation wraps its one. Without
// memory storage no memory is opened: the device below gets the caller's
// memory as it knows it, and the caller's out-pointer keeps its value.
Result DeviceDecorator::OpenPeerImage(const PeerImageOpenInfo& info, void* imagePlacement, void* memoryPlacement,
                                      IImage** image, IGpuMemory** memory) {
    const PeerImageOpenInfo below{ImageDecorator::NextOf(info.originalImage)};
    // Image storage and image out-pointer are both required, and memory storage needs a memory
    // out-pointer. Otherwise the call is forwarded unwrapped. Missing memory storage alone is not
    // such a case and continues below.
    if (imagePlacement == nullptr || image == nullptr || (memoryPlacement != nullptr && memory == nullptr)) {
        return next_->OpenPeerImage(below, imagePlacement, memoryPlacement, image, memory);
    }
    IImage* imageBelow = nullptr;
    // This local works in both directions. With memory storage it starts null and receives the new
    // memory; without it, it starts as the lower object of the memory the caller already has. If
    // *memory is decorator M over m, the device below sees m, and the caller still has M
    // afterwards.
    IGpuMemory* memoryBelow =
        memoryPlacement == nullptr && memory != nullptr ? GpuMemoryDecorator::NextOf(*memory) : nullptr;
    // The offset is added only to real storage. Shifting a null pointer would give a small
    // non-null address that the device below could take for storage.
    void* memoryBelowPlacement =
        memoryPlacement != nullptr ? static_cast<char*>(memoryPlacement) + sizeof(GpuMemoryDecorator) : nullptr;
    // The memory out-pointer is passed only if the caller gave one, so the device below can still
    // tell that no memory was named.
    const Result result =
        next_->OpenPeerImage(below, static_cast<char*>(imagePlacement) + sizeof(ImageDecorator), memoryBelowPlacement,
                             &imageBelow, memory != nullptr ? &memoryBelow : nullptr);
    return WrapImageAndMemory(result, imageBelow, memoryBelow, imagePlacement, memoryPlacement, image, memory);
}

// Shared end of the calls that make an image with memory. It wraps both objects or neither, so the
// caller never gets a decorated image beside an undecorated memory from the same call.
Result DeviceDecorator::WrapImageAndMemory(Result result, IImage* imageBelow, IGpuMemory* memoryBelow,
                                           void* imagePlacement, void* memoryPlacement, IImage** image,
                                           IGpuMemory** memory) {
    // A null memory below counts as failure only when storage for it was given. Without memory
    // storage a null is normal, and the image is wrapped alone.
    if (IsError(result) || imageBelow == nullptr || (memoryPlacement != nullptr && memoryBelow == nullptr)) {
        return result;
    }
    imageBelow->SetClientData(imagePlacement);
    *image = new (imagePlacement) ImageDecorator(imageBelow, this);
    // Tests the storage rather than memoryBelow, because memoryBelow can hold the caller's
    // existing memory. Wrapping that here would construct a decorator at a null address.
    if (memoryPlacement != nullptr) {
        memoryBelow->SetClientData(memoryPlacement);
        *memory = new (memoryPlacement) GpuMemoryDecorator(memoryBelow, this);
    }
    return result;
}

// Runs an image-and-memory creation against shifted storage and local out-pointers, then leaves
// the wrapping to WrapImageAndMemory. The callable takes the four values in the order image
// storage, memory storage, image out, memory out, and must use them in place of the caller's.
template <typename Make>
Result DeviceDecorator::MakeImageAndMemory(void* imagePlacement, void* memoryPlacement, IImage** image,
                                           IGpuMemory** memory, Make&& make) {
    // All four pointers are required, which is stricter than OpenPeerImage: here the memory is not
    // optional. If one is missing, the callable gets the caller's own values and nothing is
    // wrapped.
    if (imagePlacement == nullptr || memoryPlacement == nullptr || image == nullptr || memory == nullptr) {
        return make(imagePlacement, memoryPlacement, image, memory);
    }
    IImage* imageBelow = nullptr;
    IGpuMemory* memoryBelow = nullptr;
    const Result result =
        make(static_cast<char*>(imagePlacement) + sizeof(ImageDecorator),
             static_cast<char*>(memoryPlacement) + sizeof(GpuMemoryDecorator), &imageBelow, &memoryBelow);
    return WrapImageAndMemory(result, imageBelow, memoryBelow, imagePlacement, memoryPlacement, image, memory);
}

// The screen here is a private one, so it is translated through PrivateDisplayDecorator;
// presentable images go through ScreenDecorator instead. The two are not interchangeable.
void DeviceDecorator::GetPrivateScreenImageSizes(const PrivateScreenImageCreateInfo& info, size_t* imageSize,
                                                 size_t* memorySize, Result* result) const {
    PrivateScreenImageCreateInfo below = info;
    below.screen = PrivateDisplayDecorator::NextOf(info.screen);
    next_->GetPrivateScreenImageSizes(below, imageSize, memorySize, result);
    if (imageSize != nullptr) {
        *imageSize += sizeof(ImageDecorator);
    }
    if (memorySize != nullptr) {
        *memorySize += sizeof(GpuMemoryDecorator);
    }
}

Result DeviceDecorator::CreatePrivateScreenImage(const PrivateScreenImageCreateInfo& info, void* imagePlacement,
                                                 void* memoryPlacement, IImage** image, IGpuMemory** memory) {
    PrivateScreenImageCreateInfo below = info;
    // The callable captures this copy by reference, which is fine because MakeImageAndMemory runs
    // it before returning.
    below.screen = PrivateDisplayDecorator::NextOf(info.screen);
    return MakeImageAndMemory(imagePlacement, memoryPlacement, image, memory,
                              [&](void* imageAt, void* memoryAt, IImage** imageOut, IGpuMemory** memoryOut) {
                                  return next_->CreatePrivateScreenImage(below, imageAt, memoryAt, imageOut, memoryOut);
                              });
}

// A full-screen image names the caller's screen: the device below makes it
// for the screen below.
Result DeviceDecorator::GetPresentableImageSizes(const PresentableImageCreateInfo& info, size_t* imageSize,
                                                 size_t* memorySize) const {
    PresentableImageCreateInfo below = info;
    below.screen = ScreenDecorator::NextOf(info.screen);
    const Result result = next_->GetPresentableImageSizes(below, imageSize, memorySize);
    // On an error the sizes are left exactly as the call below left them, without decorator room
    // added.
    if (IsError(result)) {
        return result;
    }
    if (imageSize != nullptr) {
        *imageSize += sizeof(ImageDecorator);
    }
    if (memorySize != nullptr) {
        *memorySize += sizeof(GpuMemoryDecorator);
    }
    return result;
}

Result DeviceDecorator::CreatePresentableImage(const PresentableImageCreateInfo& info, void* imagePlacement,
                                               void* memoryPlacement, IImage** image, IGpuMemory** memory) {
    PresentableImageCreateInfo below = info;
    // The screen must be translated the same way as in the size query, so that the storage was
    // measured for the same lower screen.
    below.screen = ScreenDecorator::NextOf(info.screen);
    return MakeImageAndMemory(imagePlacement, memoryPlacement, image, memory,
                              [&](void* imageAt, void* memoryAt, IImage** imageOut, IGpuMemory** memoryOut) {
                                  return next_->CreatePresentableImage(below, imageAt, memoryAt, imageOut, memoryOut);
                              });
}

Result DeviceDecorator::AddGpuMemoryReferences(uint32_t count, const GpuMemoryRef* references, IQueue* queue,
                                               uint32_t residencyFlags) {
    // With nothing to translate the arguments go down as they are, except for the queue, which
    // still has to become the one below.
    if (count == 0 || references == nullptr) {
        return next_->AddGpuMemoryReferences(count, references, QueueDecorator::NextOf(queue), residencyFlags);
    }
    // Scratch for the translated references, needed because the caller's array is const and names
    // decorators. A failure here returns before the device below has added any reference.
    StackBuffer<GpuMemoryRef, InlineResidencyEntries, false> below(platform_->GetAllocCallbacks(), count, AllocScratch);
    if (below.Data() == nullptr) {
        return ErrorOutOfMemory;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Each entry keeps its own flags and its position; only the memory is exchanged for the
        // one below.
        below[i] = GpuMemoryRef{references[i].flags, GpuMemoryDecorator::NextOf(references[i].memory)};
    }
    return next_->AddGpuMemoryReferences(count, below.Data(), QueueDecorator::NextOf(queue), residencyFlags);
}

// Mirror of AddGpuMemoryReferences with bare memory pointers instead of flagged references. Both
// translate memory and queue alike, so a removal names the same lower objects as the addition did.
Result DeviceDecorator::RemoveGpuMemoryReferences(uint32_t count, IGpuMemory* const* memories, IQueue* queue) {
    if (count == 0 || memories == nullptr) {
        return next_->RemoveGpuMemoryReferences(count, memories, QueueDecorator::NextOf(queue));
    }
    StackBuffer<IGpuMemory*, InlineResidencyEntries, false> below(platform_->GetAllocCallbacks(), count, AllocScratch);
    if (below.Data() == nullptr) {
        return ErrorOutOfMemory;
    }
    for (uint32_t i = 0; i < count; ++i) {
        below[i] = GpuMemoryDecorator::NextOf(memories[i]);
    }
    return next_->RemoveGpuMemoryReferences(count, below.Data(), QueueDecorator::NextOf(queue));
}

// Drops each cached decorator whose screen does not appear in the latest list. With slots holding
// A over a and B over b, and a list of just b, A is deleted and its slot becomes free while B
// keeps its slot. The client's removal callback is not called on this path.
void DeviceDecorator::ReleaseGoneDisplays(IPrivateScreen* const live[MaxPrivateScreens]) {
    for (PrivateDisplayDecorator*& display : privateDisplays_) {
        if (display == nullptr) {
            continue;
        }
        bool reported = false;
        for (uint32_t i = 0; i < MaxPrivateScreens && !reported; ++i) {
            // Only addresses are compared, because the screen behind a cached decorator may no
            // longer exist. Null entries in the list match nothing, as decorators are created only
            // for non-null screens.
            reported = live[i] == display->GetNext();
        }
        if (!reported) {
            // The screen is gone: nothing below is touched.
            Delete(platform_->GetAllocCallbacks(), display);
            display = nullptr;
        }
    }
}

// Gives the caller one decorator per private screen and reuses it across enumerations, so the
// pointer for a screen stays the same while the screen stays listed. Positions are kept:
// screens[i] stands for entry i of the list below, and a gap there is a null here.
Result DeviceDecorator::EnumeratePrivateScreens(uint32_t* count, IPrivateScreen* screens[MaxPrivateScreens]) {
    // Without an array this is a pure count query, and the cache is left alone.
    if (screens == nullptr) {
        return next_->EnumeratePrivateScreens(count, nullptr);
    }
    // Zeroed first, so entries that the device below does not write read as no screen.
    IPrivateScreen* below[MaxPrivateScreens] = {};
    const Result result = next_->EnumeratePrivateScreens(count, below);
    // Must come before the release step: after a failure the list may be empty, and every cached
    // decorator would look gone.
    if (IsError(result)) {
        return result;
    }
    // Done before the search so that the slots of vanished screens can be given to new ones in the
    // same call.
    ReleaseGoneDisplays(below);
    for (uint32_t i = 0; i < MaxPrivateScreens; ++i) {
        screens[i] = nullptr;
    }
    for (uint32_t i = 0; i < MaxPrivateScreens; ++i) {
        if (below[i] == nullptr) {
            continue;
        }
        PrivateDisplayDecorator* found = nullptr;
        // The cache size serves as the mark for no free slot, since valid indices end one below
        // it.
        uint32_t free = PrivateDisplayCacheSize;
        // The search goes past a free slot, because the match may sit behind it. With slot 0 empty
        // and slot 1 holding the decorator for this screen, free becomes 0 but slot 1 is found,
        // and no second decorator is made.
        for (uint32_t c = 0; c < PrivateDisplayCacheSize && found == nullptr; ++c) {
            if (privateDisplays_[c] != nullptr && privateDisplays_[c]->GetNext() == below[i]) {
                found = privateDisplays_[c];
            } else if (privateDisplays_[c] == nullptr && free == PrivateDisplayCacheSize) {
                free = c;
            }
        }
        if (found == nullptr && free != PrivateDisplayCacheSize) {
            // The decorator is told its slot number, which OnScreenRemoved later uses to clear
            // that slot. It must therefore stay in this slot for its whole life.
            found =
                New<PrivateDisplayDecorator>(platform_->GetAllocCallbacks(), AllocPrivateDisplay, below[i], this, free);
            // Stored even when the allocation failed: the slot was null and simply stays free.
            privateDisplays_[free] = found;
            if (found != nullptr) {
                // Makes the decorator the value that the removal callback receives. Reused
                // decorators were registered when they were created, so only new ones need it.
                below[i]->SetOwner(found);
            }
        }
        // Reached when the allocation failed or when the cache had neither a match nor a free
        // slot; both are reported as out of memory.
        if (found == nullptr) {
            return ErrorOutOfMemory;
        }
        // Set on each enumeration, for reused decorators as well as new ones, so the screen below
        // leads back to its decorator.
        below[i]->SetClientData(found);
        screens[i] = found;
    }
    return result;
}

} // namespace Layers
