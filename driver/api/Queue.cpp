/*
 * Drives a GPU queue for the application: checks API calls, turns handles into platform objects
 * and passes the work to the platform queue. Create sizes and places that queue, then Init
 * reserves the arrays Submit relies on, and Release waits for idle before tearing everything down.
 * A submission writes its memory references after the global ones in the current half, and either
 * sends them along or adds them to the platform queue for a time. Submissions share those arrays
 * and the scratch allocator, so they use them under lock_.
 */
#include "api/Queue.h"

#include "api/CmdBuffer.h"
#include "api/Device.h"
#include "api/GpuMemory.h"
#include "api/Messages.h"
#include "api/ObjectInfo.h"
#include "api/PrivateDisplay.h"
#include "api/ResultCodes.h"
#include "api/Sync.h"
#include "api/TempArray.h"
#include "core/Device.h"

#include <cstring>

namespace Gr {

namespace {

constexpr const char* kKindNames[4] = {"GR_QUEUE_UNIVERSAL", "GR_QUEUE_COMPUTE", "GR_EXT_QUEUE_DMA",
                                       "GR_EXT_QUEUE_TIMER"};

GR_RESULT QueueSubmitEntry(GR_QUEUE queue, GR_UINT32 cmdBufferCount, const GR_CMD_BUFFER* pCmdBuffers,
                           GR_UINT32 memRefCount, const GR_MEMORY_REF* pMemRefs, GR_FENCE fence) {
    if (pCmdBuffers == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    if (cmdBufferCount == 0) {
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    if (memRefCount != 0 && pMemRefs == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    return ObjectAs<Queue>(queue)->Submit(cmdBufferCount, pCmdBuffers, memRefCount, pMemRefs, fence);
}

GR_RESULT QueueSetGlobalMemReferencesEntry(GR_QUEUE queue, GR_UINT32 memRefCount, const GR_MEMORY_REF* pMemRefs) {
    return ObjectAs<Queue>(queue)->SetGlobalMemReferences(memRefCount, pMemRefs);
}

GR_RESULT QueueWaitIdleEntry(GR_QUEUE queue) { return ObjectAs<Queue>(queue)->WaitIdle(); }

GR_RESULT QueueDelayEntry(GR_QUEUE queue, float delay) {
    // Also refuses an unordered delay.
    if (!(delay >= 0.0f)) {
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    return ObjectAs<Queue>(queue)->Delay(delay);
}

GR_RESULT QueueSetExecutionPriorityEntry(GR_QUEUE queue, GR_ENUM priority) {
    return ObjectAs<Queue>(queue)->SetExecutionPriority(priority);
}

GR_RESULT QueueDelayAfterVsyncEntry(GR_QUEUE queue, GR_OBJECT display, GR_UINT32 delay) {
    return ObjectAs<Queue>(queue)->DelayAfterVsync(static_cast<float>(delay), display);
}

// At most this many migrations are converted on the stack.
constexpr GR_UINT32 kInlineMigrations = 16;

// Gathers what MigrateObjects needs to know about each object before that method is called at all,
// so one bad entry refuses the whole call and moves nothing.
GR_RESULT QueueMigrateObjectsEntry(GR_QUEUE queue, GR_UINT32 count, const GR_OBJECT_MIGRATION* pMigrations,
                                   GR_FENCE fence) {
    if (count == 0) {
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    if (pMigrations == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    TempArray<Migration, kInlineMigrations> migrations(count);
    // A count above 16 needs an allocation that can fail; without this test the loop would write
    // into storage that is not there.
    if (!migrations.Holds(count)) {
        return GR_RESULT_ERROR_OUT_OF_MEMORY;
    }
    for (GR_UINT32 i = 0; i < count; ++i) {
        if (pMigrations[i].object == nullptr || pMigrations[i].newMem == nullptr) {
            return GR_RESULT_ERROR_INVALID_HANDLE;
        }
        Object* object = ObjectOf(pMigrations[i].object);
        // Where the object is bound now and how much of it moves: an object
        // that cannot say is not moved.
        struct {
            // Handle first, then offset: this must match the two words an object writes for
            // BoundGpuMemory, as QueryPool::GetInfo does.
            GR_GPU_MEMORY memory;
            GR_UINT64 offset;
        } binding{};
        GR_SIZE size = sizeof binding;
        GR_RESULT result = object->GetInfo(InfoIndex::BoundGpuMemory, &size, &binding);
        GR_MEMORY_REQUIREMENTS requirements{};
        size = sizeof requirements;
        if (result == GR_RESULT_SUCCESS) {
            result = object->GetInfo(InfoIndex::MemoryRequirements, &size, &requirements);
        }
        if (result != GR_RESULT_SUCCESS) {
            return result;
        }
        migrations[i] = {
            object, binding.memory, binding.offset, pMigrations[i].newMem, pMigrations[i].newOffset, requirements.size};
    }
    return ObjectAs<Queue>(queue)->MigrateObjects(count, migrations.Data(),
                                                  fence != nullptr ? ObjectAs<Fence>(fence) : nullptr);
}

// The API's three execution priorities, from normal up.
constexpr GR_ENUM kFirstPriority = 0x301000;
// With three priorities the accepted values are 0x301000 to 0x301002; SetExecutionPriority
// subtracts the first to hand the platform 0 to 2.
constexpr uint32_t kPriorityCount = 3;

} // namespace

const DispatchBlock& Queue::Block() {
    static const DispatchBlock block = BuildBlock({{2, AsEntry(&QueueSubmitEntry)},
                                                   {3, AsEntry(&QueueSetGlobalMemReferencesEntry)},
                                                   {4, AsEntry(&QueueWaitIdleEntry)}},
                                                  BlockTraits{true});
    return block;
}

const ExtensionTable& Queue::Table() {
    static const ExtensionTable table = BuildExtensionTable({{22, AsEntry(&QueueDelayEntry)},
                                                             {37, AsEntry(&QueueMigrateObjectsEntry)},
                                                             {44, AsEntry(&QueueSetExecutionPriorityEntry)},
                                                             {50, AsEntry(&QueueDelayAfterVsyncEntry)}});
    return table;
}

// A caller that needs the GPU finished must wait first, as Release does. Pending and spare lists
// are both freed, then their heads cleared so none points at freed memory.
Queue::~Queue() {
    // Without waiting for the GPU: the platform queue goes with the object.
    FreeBatches(pendingHead_);
    FreeBatches(freeBatches_);
    pendingHead_ = pendingTail_ = freeBatches_ = nullptr;
    DestroyMigrationSets(migrationsInFlight_);
    DestroyMigrationSets(freeMigrationSets_);
    migrationsInFlight_ = freeMigrationSets_ = nullptr;
}

uint32_t Queue::Kind() const { return CmdBuffer::QueueTypeIndexOf(queueType_); }

// The first switch sorts the indices: memory requirements are refused, the queue's own go on, all
// others take the common path. The second fills up to four words, and its default stands for
// QueuePriorities, the one index without a case there. A new index must therefore be added to
// both.
GR_RESULT Queue::GetInfo(uint32_t infoIndex, GR_SIZE* pDataSize, void* pData) {
    switch (infoIndex) {
    case InfoIndex::MemoryRequirements: return ReportInfoUnavailable(device_, this, infoIndex);
    case InfoIndex::QueueLimit:
    case InfoIndex::QueueCapabilities:
    case InfoIndex::QueueKindRecord:
    case InfoIndex::QueueValue:
    case InfoIndex::QueuePriorities:
    case InfoIndex::QueuePresentProperties: break;
    default: return GetCommonObjectInfo(device_, this, infoIndex, pDataSize, pData);
    }
    bool fill = false;
    const GR_RESULT result = GetInfoPrologue(device_, this, infoIndex, pDataSize, pData, &fill, "grGetObjectInfo");
    if (!fill) {
        return result;
    }
    const uint32_t kind = Kind() & 3;
    // Queue kinds and engines are numbered differently: kinds 2 and 3 use engines 3 and 4, and
    // engine 2 belongs to no kind here.
    static constexpr uint32_t kEngineOfKind[4] = {0, 1, 3, 4};
    const PhysicalGpu* gpu = device_->Gpu();
    const auto& engine = gpu->properties.engines[kEngineOfKind[kind]];
    uint32_t words[4] = {};
    switch (infoIndex) {
    case InfoIndex::QueueLimit: words[0] = engine.engineCount; break;
    case InfoIndex::QueueCapabilities:
        words[0] = engine.engineCount;
        // Bits 1 to 4 of the engine flags move down to bits 0 to 3: flags of 0x13 give (0x13 >> 1)
        // & 0xF = 9.
        words[1] = (gpu->EngineFlags(kEngineOfKind[kind]) >> 1) & 0xFu;
        break;
    case InfoIndex::QueueKindRecord: {
        static constexpr uint32_t kKindRecords[4][4] = {{8, 8, 8, 8}, {0, 0, 8, 8}, {}, {}};
        std::memcpy(words, kKindRecords[kind], sizeof words);
        break;
    }
    case InfoIndex::QueueValue: words[0] = kind <= 2 ? 6 : 0; break;
    case InfoIndex::QueuePresentProperties: {
        // What the platform says this kind of queue can present: bit 2 of
        // its word becomes bit 0 of the answer, bit 0 bit 1; nothing else.
        const uint32_t modes = gpu->platformDevice->BaseDevice()->PresentModes(kind);
        // With modes 4 the answer is 1, with modes 1 it is 2, and with modes 5 it is 3.
        words[0] = ((modes >> 2) & 1u) | (modes & 1u) << 1;
        break;
    }
    // The same test as in SetExecutionPriority, so the answer is 1 exactly where that call is
    // available.
    default: words[0] = kind == 1 && gpu->HasExtension(Extension::QueuePriority) ? 1 : 0; break;
    }
    // The copy length is the size left after GetInfoPrologue; it may not exceed the 16 bytes of
    // words.
    std::memcpy(pData, words, static_cast<size_t>(*pDataSize));
    return GR_RESULT_SUCCESS;
}

// Queues are not destroyed through the general object call: it is refused and the allocation
// marked as kept. Release is the way a queue ends.
GR_RESULT Queue::Destroy(uint32_t* keepAllocation) {
    *keepAllocation = 1;
    return GR_RESULT_ERROR_INVALID_OBJECT_TYPE;
}

// Create runs this once the platform queue exists. Both allocators are set up before the first
// Allocate, and a failure anywhere becomes the result of the creation.
GR_RESULT Queue::Init() {
    GR_RESULT reserved = ConvertPlatformResult(arrays_.Init());
    if (reserved == GR_RESULT_SUCCESS) {
        reserved = ConvertPlatformResult(scratch_.Init());
    }
    if (reserved != GR_RESULT_SUCCESS) {
        return reserved;
    }
    capacity_ = device_->Gpu()->maxMemoryReferences;
    for (ReferenceHalf& half : halves_) {
        half.refs = static_cast<Platform::GpuMemoryRef*>(
            arrays_.Allocate(uint64_t{capacity_} * sizeof(Platform::GpuMemoryRef), alignof(Platform::GpuMemoryRef)));
        half.memories = static_cast<Platform::IGpuMemory**>(
            arrays_.Allocate(uint64_t{capacity_} * sizeof(Platform::IGpuMemory*), alignof(Platform::IGpuMemory*)));
        if (capacity_ != 0 && (half.refs == nullptr || half.memories == nullptr)) {
            return GR_RESULT_ERROR_OUT_OF_MEMORY;
        }
    }
    Platform::Result sized = Platform::Success;
    fenceSize_ = device_->Gpu()->platformDevice->GetFenceSize(&sized);
    return ConvertPlatformResult(sized);
}

GR_RESULT Queue::Create(Device* device, GR_ENUM queueType, GR_QUEUE* pQueue) {
    *pQueue = nullptr;
    const QueueKindOf kind = QueueKindOfType(queueType);
    PhysicalGpu* gpu = device->Gpu();
    Platform::QueueCreateInfo info{};
    info.queueType = CmdBuffer::QueueTypeIndexOf(queueType);
    info.engineType = kind.engine;
    // The engine instance the device asked the platform for at creation.
    if (kind.slotKind == 1) {
        info.engineIndex = gpu->settings->Word(GpuSettings::ComputeEngineInstance);
    } else if (kind.slotKind == 4) {
        info.engineIndex = gpu->dedicatedComputeIndex;
    }
    Platform::IDevice* platform = gpu->platformDevice;
    Platform::Result sized = Platform::Success;
    const size_t size = platform->GetQueueSize(info, &sized);
    if (Platform::IsError(sized)) {
        return ConvertPlatformResult(sized);
    }
    return MakePlacedObject<Queue>(
        size, Block(), Table(), pQueue,
        [&](Queue* queue, void* placement) {
            const GR_RESULT created =
                PlacedResult(platform->CreateQueue(info, placement, queue->PlatformSlot()), queue->PlatformSlot());
            return created != GR_RESULT_SUCCESS ? created : queue->Init();
        },
        device, queueType);
}

void Queue::Release(GR_QUEUE handle) {
    if (handle == nullptr) {
        return;
    }
    Queue* queue = ObjectAs<Queue>(handle);
    // The wait must come first because the destructor frees pending batches without one. lock_ is
    // not taken, so no other thread may still be using the queue.
    queue->platform_->WaitIdle();
    queue->~Queue();
    FreeApiObject(handle);
}

namespace {

// Gives a scratch range back on every way out of a submission.
class ScratchRewind {
public:
    // The mark is taken at construction, so the object has to exist before the submission's first
    // Allocate; everything allocated later is dropped together.
    explicit ScratchRewind(Platform::VirtualLinearAllocator* scratch) : scratch_(scratch), mark_(scratch->Current()) {}
    ~ScratchRewind() { scratch_->Rewind(mark_); }
    ScratchRewind(const ScratchRewind&) = delete;
    ScratchRewind& operator=(const ScratchRewind&) = delete;

private:
    Platform::VirtualLinearAllocator* scratch_;
    void* mark_;
};

} // namespace

// Works in stages under lock_: command buffers are unwrapped, references converted, then the fence
// is reset and the work submitted. Earlier failures return before the fence is reset, so it keeps
// its state.
GR_RESULT Queue::Submit(GR_UINT32 cmdBufferCount, const GR_CMD_BUFFER* pCmdBuffers, GR_UINT32 memRefCount,
                        const GR_MEMORY_REF* pMemRefs, GR_FENCE fence) {
    for (GR_UINT32 i = 0; i < cmdBufferCount; ++i) {
        if (pCmdBuffers[i] == nullptr) {
            return GR_RESULT_ERROR_INVALID_HANDLE;
        }
    }
    Platform::SubmitInfo submit{};
    submit.cmdBufferCount = cmdBufferCount;
    submit.fence = fence != nullptr ? ObjectAs<Fence>(fence)->PlatformFence() : nullptr;
    Platform::IDevice* platform = device_->Gpu()->platformDevice;
    Platform::Result result = Platform::Success;
    {
        // Declared before rewind and so released after it: the scratch range is given back while
        // the lock is still held.
        std::lock_guard guard(lock_);
        // The pointer array lives until the platform has taken the
        // submission; the scratch range is given back whatever happens.
        ScratchRewind rewind(&scratch_);
        auto** buffers = static_cast<Platform::ICmdBuffer**>(scratch_.Allocate(
            uint64_t{cmdBufferCount} * sizeof(Platform::ICmdBuffer*), alignof(Platform::ICmdBuffer*)));
        if (buffers == nullptr) {
            return GR_RESULT_ERROR_OUT_OF_MEMORY;
        }
        for (GR_UINT32 i = 0; i < cmdBufferCount; ++i) {
            buffers[i] = ObjectAs<CmdBuffer>(pCmdBuffers[i])->LayeredCmdBuffer();
        }
        submit.cmdBuffers = buffers;
        // Written as a subtraction because globalCount_ + memRefCount could wrap. With a capacity
        // of 100 and 90 global references, 10 more pass and 11 are refused. It relies on
        // globalCount_ not exceeding capacity_.
        if (capacity_ - globalCount_ < memRefCount) {
            GR_REPORT_FOR_DEVICE(device_, handle_, 47,
                                 "Too many total memory references (%u) are " GR_TEXT_GIVEN
                                 " for command buffer submission. Max allowed number is %llu.",
                                 globalCount_ + memRefCount, static_cast<unsigned long long>(capacity_));
            return GR_RESULT_ERROR_TOO_MANY_MEMORY_REFERENCES;
        }
        RetireBatches();
        // The first globalCount_ entries of the half are the global set, and this submission's are
        // written after them: with 5 global and 3 own, the own take entries 5 to 7.
        ReferenceHalf& half = halves_[current_];
        const uint32_t presentableGlobal = half.presentableCount;
        const GR_RESULT converted =
            ConvertReferences(half, globalCount_, presentableGlobal, memRefCount, pMemRefs, "grQueueSubmit");
        // Read before the count is put back: it covers the global presentable memories and this
        // submission's, and both go into limitedMemory.
        const uint32_t presentable = half.presentableCount;
        // The submission's own presentable memories stay out of the global
        // set's list.
        half.presentableCount = presentableGlobal;
        if (converted != GR_RESULT_SUCCESS) {
            return converted;
        }
        submit.limitedMemoryCount = presentable;
        submit.limitedMemory = presentable != 0 ? half.presentable : nullptr;
        // References reach the platform in one of two ways. If they travel, the submission carries
        // global and own ones together; otherwise only its own are added to the platform queue
        // here, and they have to be removed again afterwards.
        const bool travel = ReferencesTravel();
        if (travel) {
            submit.memoryRefCount = globalCount_ + memRefCount;
            submit.memoryRefs = submit.memoryRefCount != 0 ? half.refs : nullptr;
        } else if (memRefCount != 0) {
            result = platform->AddGpuMemoryReferences(memRefCount, half.refs + globalCount_, platform_, 1);
            if (Platform::IsError(result)) {
                return ConvertPlatformResult(result);
            }
        }
        if (submit.fence != nullptr) {
            // Reset only now, right before the submit. If it fails, Submit is skipped and the
            // references added above are still removed below.
            result = platform->ResetFences(1, &submit.fence);
        }
        if (!Platform::IsError(result)) {
            result = platform_->Submit(submit);
        }
        if (!travel && memRefCount != 0) {
            // A refused submission used nothing: its references leave at once
            // rather than stay resident for ever.
            if (!Platform::IsError(result)) {
                DeferRemoval(half.memories + globalCount_, memRefCount);
            } else {
                RemoveNow(half.memories + globalCount_, memRefCount);
            }
        }
    }
    const GR_RESULT mapped = ConvertPlatformResult(result);
    // These two results do not say which buffer was at fault, so ExplainRefusal looks for it,
    // after the lock has been released.
    if (mapped == GR_RESULT_ERROR_INCOMPLETE_COMMAND_BUFFER || mapped == GR_RESULT_ERROR_INCOMPATIBLE_QUEUE) {
        ExplainRefusal(cmdBufferCount, pCmdBuffers);
    }
    return mapped;
}

// Only reports; the result Submit returns stays as it was. A buffer gets at most one message, the
// kind mismatch going first: a compute buffer on a universal queue is named as such even if it is
// also unbuilt.
void Queue::ExplainRefusal(GR_UINT32 cmdBufferCount, const GR_CMD_BUFFER* pCmdBuffers) {
    const uint32_t kind = Kind();
    for (GR_UINT32 i = 0; i < cmdBufferCount; ++i) {
        const CmdBuffer* cmdBuffer = ObjectAs<CmdBuffer>(pCmdBuffers[i]);
        const uint32_t bufferKind = cmdBuffer->QueueTypeIndex();
        if (bufferKind != kind) {
            GR_REPORT_FOR_DEVICE_AT(
                device_, handle_, i, 45,
                "Incompatible queue is used for submission. Command buffer is built for %s queue, but "
                "is submitted on %s queue.",
                kKindNames[bufferKind & 3], kKindNames[kind & 3]);
        } else if (!cmdBuffer->IsBuilt()) {
            GR_REPORT_FOR_DEVICE_AT(device_, pCmdBuffers[i], i, 103,
                                    "Cannot submit incomplete or improperly built command buffer.");
        }
    }
}

GR_RESULT Queue::WaitIdle() {
    // The lock is held for the whole wait, so a submission from another thread blocks until the
    // queue is idle.
    std::lock_guard guard(lock_);
    return ConvertPlatformResult(platform_->WaitIdle());
}

GR_RESULT Queue::Delay(float delay) {
    std::lock_guard guard(lock_);
    return ConvertPlatformResult(platform_->Delay(delay));
}

GR_RESULT Queue::DelayAfterVsync(float delay, GR_OBJECT display) {
    if (display == nullptr) {
        GR_REPORT_FOR_DEVICE(device_, handle_, 9, "The %s object handle is GR_NULL_HANDLE in %s.", "display",
                             "grQueueDelayAfterVsync");
        return GR_RESULT_ERROR_INVALID_HANDLE;
    }
    // The handle is the application's: anything but a display is refused
    // before it is used as one.
    PrivateDisplay* target = PrivateDisplay::FromHandle(display);
    if (target == nullptr) {
        return GR_RESULT_ERROR_INVALID_OBJECT_TYPE;
    }
    return target->Operate("grQueueDelayAfterVsync", [&](Platform::IPrivateScreen* screen) {
        // The queue's lock is taken inside the display's Operate, which holds the display's own.
        // Code that needs both must keep this order, or two threads could block each other.
        std::lock_guard guard(lock_);
        return ConvertPlatformResult(platform_->DelayAfterVsync(delay, screen));
    });
}

GR_RESULT Queue::SetExecutionPriority(GR_ENUM priority) {
    // Availability is tested first, so a bad priority on a queue that is not compute is answered
    // as unavailable, not as an invalid value.
    if (Kind() != 1 || !device_->Gpu()->HasExtension(Extension::QueuePriority)) {
        return GR_RESULT_ERROR_UNAVAILABLE;
    }
    if (priority < kFirstPriority || priority >= kFirstPriority + kPriorityCount) {
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    std::lock_guard guard(lock_);
    platform_->SetExecutionPriority(priority - kFirstPriority);
    return GR_RESULT_SUCCESS;
}

} // namespace Gr
