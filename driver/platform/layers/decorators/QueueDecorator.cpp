#include "layers/decorators/QueueDecorator.h"

#include "core/StackBuffer.h"
#include "layers/decorators/CmdBufferDecorator.h"
#include "layers/decorators/DeviceDecorator.h"
#include "layers/decorators/ImageDecorator.h"
#include "layers/decorators/ObjectDecorators.h"
#include "layers/decorators/PlatformDecorator.h"
#include "layers/decorators/SwapChainDecorator.h"

namespace Layers {

using namespace Platform;

namespace {

// Scratch arrays of translated references come from this kind of block.
constexpr uint32_t AllocScratch = 0x80000002;
// A translated copy of a reference list, each entry keeping its flags. A
// missing list stays missing, so the queue below answers for it.
template <typename Entry, typename Translate>
const Entry* TranslatedList(StackBuffer<Entry, QueueDecorator::InlineSubmitEntries, false>& room, uint32_t count,
                            const Entry* entries, Translate&& translate) {
    if (count == 0 || entries == nullptr) {
        return entries;
    }
    Entry* out = room.Data();
    for (uint32_t i = 0; out != nullptr && i < count; ++i) {
        out[i] = translate(entries[i]);
    }
    return out;
}

} // namespace

Result QueueDecorator::RemapVirtualMemoryPages(uint32_t count, const VirtualMemoryRemapRange* ranges, IFence* fence) {
    const uint32_t listed = ranges != nullptr ? count : 0;
    StackBuffer<VirtualMemoryRemapRange, InlineSubmitEntries, false> room(device_->GetPlatform()->GetAllocCallbacks(),
                                                                          listed, AllocScratch);
    if (!room.Holds(listed)) {
        return ErrorOutOfMemory;
    }
    const VirtualMemoryRemapRange* below = TranslatedList(room, listed, ranges, [](VirtualMemoryRemapRange r) {
        r.virtualMemory = GpuMemoryDecorator::NextOf(r.virtualMemory);
        r.realMemory = GpuMemoryDecorator::NextOf(r.realMemory);
        return r;
    });
    return next_->RemapVirtualMemoryPages(count, below, FenceDecorator::NextOf(fence));
}

void QueueDecorator::Destroy() {
    IQueue* next = next_;
    this->~QueueDecorator();
    next->Destroy();
}

Result QueueDecorator::Submit(const SubmitInfo& submitInfo) {
    const AllocCallbacks& callbacks = device_->GetPlatform()->GetAllocCallbacks();
    const uint32_t cmdBufferCount = submitInfo.cmdBuffers != nullptr ? submitInfo.cmdBufferCount : 0;
    const uint32_t optionCount = submitInfo.cmdBufferInfos != nullptr ? submitInfo.cmdBufferCount : 0;
    const uint32_t refCount = submitInfo.memoryRefs != nullptr ? submitInfo.memoryRefCount : 0;
    const uint32_t secondaryCount = submitInfo.secondaryRefs != nullptr ? submitInfo.secondaryRefCount : 0;
    StackBuffer<ICmdBuffer*, InlineSubmitEntries, false> cmdBuffers(callbacks, cmdBufferCount, AllocScratch);
    StackBuffer<CmdBufferOption, InlineSubmitEntries, false> options(callbacks, optionCount, AllocScratch);
    StackBuffer<GpuMemoryRef, InlineSubmitEntries, false> refs(callbacks, refCount, AllocScratch);
    StackBuffer<GpuMemoryRef, InlineSubmitEntries, false> secondary(callbacks, secondaryCount, AllocScratch);
    if (!cmdBuffers.Holds(cmdBufferCount) || !options.Holds(optionCount) || !refs.Holds(refCount) ||
        !secondary.Holds(secondaryCount)) {
        return ErrorOutOfMemory;
    }
    // The written-primary list has room for what a queue takes at most; a
    // longer one is refused as the queue below would refuse it.
    if (submitInfo.limitedMemoryCount > MaxLimitedMemory) {
        return ErrorInvalidValue;
    }

    // A copy of the caller's record: every field passes through as given
    // unless it names objects, which are replaced below. (Copying rather
    // than clearing first spares a string store of the whole record.)
    SubmitInfo below = submitInfo;
    if (cmdBufferCount != 0) {
        for (uint32_t i = 0; i < cmdBufferCount; ++i) {
            cmdBuffers[i] = CmdBufferDecorator::NextOf(submitInfo.cmdBuffers[i]);
        }
        below.cmdBuffers = cmdBuffers.Data();
    }
    // An option names its memory only when bit 0 asks for it.
    below.cmdBufferInfos = TranslatedList(options, optionCount, submitInfo.cmdBufferInfos, [](CmdBufferOption o) {
        return (o.flags & 1u) != 0 ? CmdBufferOption{o.flags, GpuMemoryDecorator::NextOf(o.memory)}
                                   : CmdBufferOption{o.flags, nullptr};
    });
    const auto memoryBelow = [](GpuMemoryRef r) { return GpuMemoryRef{r.flags, GpuMemoryDecorator::NextOf(r.memory)}; };
    below.memoryRefs = TranslatedList(refs, refCount, submitInfo.memoryRefs, memoryBelow);
    below.secondaryRefs = TranslatedList(secondary, secondaryCount, submitInfo.secondaryRefs, memoryBelow);
    // The pass-through bytes name no object: the copy above carried them
    // to the queue below as the bare platform would. The written-primary
    // list is translated entry by entry before it is passed on.
    IGpuMemory* limited[MaxLimitedMemory];
    if (submitInfo.limitedMemory != nullptr && submitInfo.limitedMemoryCount != 0) {
        for (uint32_t i = 0; i < submitInfo.limitedMemoryCount; ++i) {
            limited[i] = GpuMemoryDecorator::NextOf(submitInfo.limitedMemory[i]);
        }
        below.limitedMemory = limited;
    }
    below.fence = FenceDecorator::NextOf(submitInfo.fence);
    return next_->Submit(below);
}

// The source image is one of this layer's; the destination, a window or a
// screen, has no layer of its own. A swap chain's present names the image
// and the swap chain below.
Result QueueDecorator::PresentDirect(const PresentDirectInfo& info) {
    PresentDirectInfo below = info;
    below.sourceImage = ImageDecorator::NextOf(info.sourceImage);
    return next_->PresentDirect(below);
}

Result QueueDecorator::PresentSwapChain(const PresentSwapChainInfo& info) {
    PresentSwapChainInfo below = info;
    below.srcImage = ImageDecorator::NextOf(info.srcImage);
    below.swapChain = SwapChainDecorator::NextOf(info.swapChain);
    return next_->PresentSwapChain(below);
}

Result QueueDecorator::SignalQueueSemaphore(IQueueSemaphore* semaphore) {
    return next_->SignalQueueSemaphore(QueueSemaphoreDecorator::NextOf(semaphore));
}

Result QueueDecorator::WaitQueueSemaphore(IQueueSemaphore* semaphore) {
    return next_->WaitQueueSemaphore(QueueSemaphoreDecorator::NextOf(semaphore));
}

Result QueueDecorator::AssociateFenceWithLastSubmit(IFence* fence) {
    return next_->AssociateFenceWithLastSubmit(FenceDecorator::NextOf(fence));
}

} // namespace Layers
