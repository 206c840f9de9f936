/*
 * Makes a graphics device's hardware-dependent objects through the factories that the hardware
 * layer of its family supplies. Callers ask for a size, provide memory of that size and call the
 * matching create method; nearly all of these pass through SizeOf and Construct. Methods that
 * allocate for themselves release the memory again when construction fails. The device also owns
 * internal GPU memory blocks, taken from a pool under the pool's lock, and a small state shared by
 * engines, whose version counter rises with each change under sharedLock_. Format, view and
 * query-pool questions are answered from tables and chip properties.
 */
#include "gfxip/GfxIpDevice.h"

#include "gfxip/ImageRecordLayout.h"

#include "core/AllocCallbacks.h"
#include "core/ComputePipeline.h"
#include "core/CmdBuffer.h"
#include "core/Device.h"
#include "core/Formats.h"
#include "core/GraphicsPipeline.h"
#include "core/GpuMemory.h"
#include "core/Queue.h"
#include "core/QueueHardwareContext.h"
#include "gfxip/BlitManager.h"

#include <bit>
#include <cstring>
#include <new>

namespace GfxIp {

using ::Platform::ErrorInvalidValue;
using ::Platform::ErrorOutOfMemory;
using ::Platform::ErrorUnavailable;
using ::Platform::Success;

Device::Device(::Platform::Device* device, ::Platform::GfxIpFamily family, BlitManager* blitManager, uint32_t chipValue)
    : device_(device), family_(family), blitManager_(blitManager), chipValue_(chipValue) {}

void Device::FinalizeChipProperties(::Platform::ChipProperties* chip) {
    // Without a layer, or without this hook in it, the chip properties stay exactly as the caller
    // filled them.
    const HwLayer* layer = HwLayerFor(family_);
    if (layer != nullptr && layer->finalizeChipProperties != nullptr) {
        layer->finalizeChipProperties(chip);
    }
}

// ---- Hardware-layer objects ----

const HwObjectFactory* Device::Factory(HwObject kind) const {
    // The layer is looked up on each call and not kept in the device, so every caller has to cope
    // with a null result.
    const HwLayer* layer = HwLayerFor(family_);
    if (layer == nullptr) {
        return nullptr;
    }
    const HwObjectFactory& f = layer->objects[static_cast<uint32_t>(kind)];
    // An entry with no constructor counts as unregistered even if it names a size, so SizeOf and
    // Construct agree on what is available.
    return f.construct != nullptr ? &f : nullptr;
}

size_t Device::SizeOf(HwObject kind) const {
    const HwObjectFactory* f = Factory(kind);
    // Zero doubles as the sign that the class is unavailable; GetCmdBufferSize and
    // GetIndirectCmdGeneratorSize test for it before adding their own extra bytes.
    return f != nullptr ? f->size : 0;
}

// The common path of the create methods. createInfo and extra are untyped, so each caller and the
// constructor registered for that kind must agree on what the two pointers refer to.
Result Device::Construct(HwObject kind, void* placement, const void* createInfo, const void* extra, void** object) {
    *object = nullptr;
    const HwObjectFactory* f = Factory(kind);
    if (f == nullptr) {
        return ErrorUnavailable;
    }
    // The class is checked before the memory, so a null placement yields Success with a null
    // object for a registered class. Callers that need an object must therefore test the pointer
    // as well as the result.
    if (placement == nullptr) {
        return Success;
    }
    return f->construct(placement, this, createInfo, extra, object);
}

// Allocates, constructs and initialises an engine. On success the caller owns it; on failure
// *engine stays null and the memory has been given back.
Result Device::ConstructEngine(HwObject kind, uint32_t engineType, uint32_t index, ::Platform::Engine** engine) {
    *engine = nullptr;
    const HwObjectFactory* f = Factory(kind);
    if (f == nullptr) {
        return ErrorUnavailable;
    }
    const ::Platform::AllocCallbacks& cb = device_->GetAllocCallbacks();
    void* memory = ::Platform::Allocate(cb, f->size, 8, ::Platform::AllocInternal);
    if (memory == nullptr) {
        return ErrorOutOfMemory;
    }
    // The constructor receives the type and index as a two-element array in place of a create-info
    // structure. The array lives on this stack frame, so it may be read only during the call.
    const uint32_t args[2] = {engineType, index};
    void* object = nullptr;
    Result result = f->construct(memory, this, args, nullptr, &object);
    // Casting from void* does not adjust the address, so the constructor must have stored a
    // pointer to the Engine part of its object.
    auto* made = static_cast<::Platform::Engine*>(object);
    if (result == Success && made != nullptr) {
        result = made->Init();
        if (result != Success) {
            // Only a fully constructed engine needs its destructor run. A constructor that failed
            // or made nothing leaves just the raw memory to release below.
            made->~Engine();
        }
    } else if (result == Success) {
        // Success without an object would hand the caller a null engine, so it is turned into an
        // error.
        result = ErrorUnavailable;
    }
    if (result != Success) {
        ::Platform::Release(cb, memory);
        return result;
    }
    *engine = made;
    return Success;
}

size_t Device::GetQueueContextSize(const ::Platform::QueueCreateInfo& createInfo) const {
    switch (createInfo.queueType) {
    case ::Platform::QueueTypeUniversal: return SizeOf(HwObject::UniversalQueueContext);
    case ::Platform::QueueTypeCompute: return SizeOf(HwObject::ComputeQueueContext);
    // Other queue types have no context class here; CreateQueueContext refuses the same types with
    // ErrorUnavailable.
    default: return 0;
    }
}

Result Device::CreateQueueContext(::Platform::Queue* queue, ::Platform::Engine* engine, void* placement,
                                  ::Platform::QueueContext** context) {
    *context = nullptr;
    HwObject kind;
    switch (queue->GetQueueType()) {
    case ::Platform::QueueTypeUniversal: kind = HwObject::UniversalQueueContext; break;
    case ::Platform::QueueTypeCompute: kind = HwObject::ComputeQueueContext; break;
    default: return ErrorUnavailable;
    }
    void* object = nullptr;
    // The queue travels in the create-info slot and the engine in the extra slot, so the
    // registered context constructors must read them in that order.
    const Result result = Construct(kind, placement, queue, engine, &object);
    *context = static_cast<::Platform::QueueContext*>(object);
    return result;
}

// Adds the user-data area to the class size. With a class of 1000 bytes and 16 user-data registers
// per stage the result is 1000 + 4 x 16 = 1064. An unavailable class stays at 0 instead of
// becoming 64, so the size still shows that nothing can be made.
size_t Device::GetCmdBufferSize(const ::Platform::CmdBufferCreateInfo& createInfo, Result* result) const {
    size_t size = 0;
    // Compute command buffers are accepted whatever the engine type is; only universal ones are
    // checked against the engine.
    if (createInfo.queueType == ::Platform::QueueTypeCompute) {
        size = SizeOf(HwObject::ComputeCmdBuffer);
    } else if (createInfo.queueType == ::Platform::QueueTypeUniversal &&
               AcceptsUniversalEngine(createInfo.engineType)) {
        size = SizeOf(HwObject::UniversalCmdBuffer);
    }
    if (result != nullptr) {
        // A class the hardware layer has not registered cannot be made.
        *result = size != 0 ? Success : ErrorUnavailable;
    }
    // Each command buffer keeps one dword per user-data entry behind it.
    return size != 0 ? size + size_t{4} * device_->GetChipProperties().userDataRegistersPerStage : 0;
}

Result Device::CreateCmdBuffer(const ::Platform::CmdBufferCreateInfo& createInfo, void* placement,
                               ::Platform::CmdBuffer** cmdBuffer) {
    *cmdBuffer = nullptr;
    HwObject kind;
    if (createInfo.queueType == ::Platform::QueueTypeCompute) {
        kind = HwObject::ComputeCmdBuffer;
    } else if (createInfo.queueType == ::Platform::QueueTypeUniversal &&
               AcceptsUniversalEngine(createInfo.engineType)) {
        kind = HwObject::UniversalCmdBuffer;
    } else {
        // A wrong queue or engine type has its own error here, whereas GetCmdBufferSize reports
        // ErrorUnavailable both for that and for an unregistered class.
        return ::Platform::ErrorInvalidQueueType;
    }
    void* object = nullptr;
    const Result result = Construct(kind, placement, &createInfo, nullptr, &object);
    *cmdBuffer = static_cast<::Platform::CmdBuffer*>(object);
    return result;
}

// ---- Internal objects and memory ----

void FreeInternalObject(const ::Platform::AllocCallbacks& callbacks, InternalObject* object) {
    // The cast to void* finds the start of the complete object, which can differ from the
    // InternalObject address when that base is not the first. It must come before the destructor,
    // since the object's dynamic type is gone afterwards.
    void* memory = dynamic_cast<void*>(object);
    object->~InternalObject();
    ::Platform::Release(callbacks, memory);
}

Result Device::DestroyInternalObjects() {
    // Iterates by reference so that clearing the pointer reaches the array itself; a second call
    // then finds nothing left to destroy.
    for (InternalObject*& object : internalObjects_) {
        if (object != nullptr) {
            object->Release(0, 1);
            FreeInternalObject(device_->GetAllocCallbacks(), object);
            object = nullptr;
        }
    }
    return Success;
}

void Device::SetDescriptorSlotFromChip(BlitManager& blitManager) const {
    uint32_t largest = 0;
    for (uint32_t size : device_->GetChipProperties().descriptorSizes) {
        largest = size > largest ? size : largest;
    }
    // Sizes are in bytes and the slot is in dwords, rounded up: a largest descriptor of 32 bytes
    // gives 8 dwords, one of 33 bytes gives 9. Using the largest lets one slot size fit each
    // descriptor kind.
    blitManager.SetDescriptorSlotDwords((largest + 3) / 4);
}

// Runs the set-up in order and stops at the first failure. Occlusion blocks made by then stay in
// their members, where DestroyInternalMemory finds and frees them.
Result Device::LateInitInternalMemory(BlitManager& blitManager, const InternalMemorySetup& setup) {
    Result result = blitManager.LateInit();
    if (result != Success) {
        return result;
    }
    result = CreateOcclusionResetImage(setup.enabledRbs, setup.totalRbs, setup.rbDisableMask, setup.resetAlignment,
                                       &occlusionResetMemory_, &occlusionResetOffset_);
    if (result != Success) {
        return result;
    }
    // A size of zero means no query scratch is wanted, and the allocation is skipped without an
    // error.
    if (setup.queryScratchSize != 0) {
        result = AllocateInternal(setup.queryScratchSize, setup.queryScratchAlignment, &occlusionScratchMemory_,
                                  &occlusionScratchOffset_);
        if (result != Success) {
            return result;
        }
    }
    return AllocateScratchMemory(setup.scratchSize);
}

// Every step runs even if an earlier one failed, so one bad free does not keep the others from
// happening. The first failure in the order reset image, scratch block, internal objects is the
// one returned.
Result Device::DestroyInternalMemory(BlitManager& blitManager) {
    blitManager.DestroyInternalObjects();
    Result result = FreeInternal(&occlusionResetMemory_, occlusionResetOffset_);
    const Result second = FreeInternal(&occlusionScratchMemory_, occlusionScratchOffset_);
    result = result != Success ? result : second;
    // The qualified name calls this class's own version, even where a derived class has one of the
    // same name.
    const Result base = Device::DestroyInternalObjects();
    return result != Success ? result : base;
}

// The pool may place the block inside a larger memory object, so the memory pointer and the offset
// belong together: both are needed to reach the block and to free it.
Result Device::AllocateInternal(uint64_t size, uint64_t alignment, ::Platform::GpuMemory** memory, uint64_t* offset) {
    ::Platform::GpuMemoryCreateInfo info = {};
    info.size = size;
    info.alignment = alignment;
    info.vaRange = 1;
    info.priority = 3;
    // The CPU writes these blocks once; the GPU reads them.
    info.heapCount = 1;
    info.heaps[0] = ::Platform::GpuHeapSysUswc;
    ::Platform::GpuMemoryInternalCreateInfo internal = {};
    internal.flags = 0x200;
    ::Platform::InternalGpuMemoryPool& pool = device_->InternalMemory();
    // Held until the function returns, so the whole allocation happens under the pool's lock.
    std::lock_guard guard(pool.Lock());
    return pool.AllocateGpuMemory(info, internal, memory, offset);
}

Result Device::FreeInternal(::Platform::GpuMemory** memory, uint64_t offset) {
    // Freeing a block that was not allocated counts as success, which lets DestroyInternalMemory
    // run after a partial set-up. The pointer is cleared below even when the pool reports an
    // error, so the same block is not handed back twice.
    if (*memory == nullptr) {
        return Success;
    }
    ::Platform::InternalGpuMemoryPool& pool = device_->InternalMemory();
    std::lock_guard guard(pool.Lock());
    const Result result = pool.FreeGpuMemory(*memory, offset);
    *memory = nullptr;
    return result;
}

Result Device::AllocateScratchMemory(uint64_t size) {
    if (size == 0) {
        return Success;
    }
    ::Platform::GpuMemoryCreateInfo info = {};
    info.size = size;
    info.alignment = 32;
    info.vaRange = 1;
    info.priority = 3;
    // With GPU type 1 both candidate heaps are system memory; for the other types the block may
    // come only from the invisible local heap.
    if (device_->GetChipProperties().gpuType == 1) {
        info.heapCount = 2;
        info.heaps[0] = ::Platform::GpuHeapSysUswc;
        info.heaps[1] = ::Platform::GpuHeapSysCache;
    } else {
        info.heapCount = 1;
        info.heaps[0] = ::Platform::GpuHeapLocalInvis;
    }
    ::Platform::GpuMemoryInternalCreateInfo internal = {};
    internal.flags = 0x200;
    ::Platform::InternalGpuMemoryPool& pool = device_->InternalMemory();
    Result result = Success;
    for (ScratchEntry& entry : scratch_) {
        // Taken anew for each entry, so other users of the pool can get in between two
        // allocations.
        std::lock_guard guard(pool.Lock());
        ::Platform::GpuMemory* memory = nullptr;
        uint64_t offset = 0;
        result = pool.AllocateGpuMemory(info, internal, &memory, &offset);
        if (result == Success) {
            entry = {memory, offset};
        }
    }
    return result;
}

// Works out the scratch size in bytes from two adjacent client-settings words. With a = 2, b = 1
// and 16 registers per stage, the plain size is 4 x (2 x 16 + 16 x 1) = 192.
uint64_t Device::ScratchSize(bool rounded, uint32_t reservedEntries) const {
    const ::Platform::ChipProperties& chip = device_->GetChipProperties();
    const uint32_t* client = device_->GetClientSettingsWords();
    const uint64_t a = client[::Platform::ClientSettings::RoundedWord];
    const uint64_t b = client[::Platform::ClientSettings::RoundedWord + 1];
    uint64_t first = 4 * (a * chip.userDataRegistersPerStage + 16 * b);
    if (rounded) {
        // Rounds up to a multiple of 256, then adds 768 bytes per reserved entry: 192 becomes 256,
        // and two reserved entries make it 1792. A size that is already a multiple, such as 256,
        // is not raised.
        first = (first + 255) / 256 * 256 + uint64_t{768} * reservedEntries;
    }
    // The core keeps no internal entry counts of its own yet, so the second
    // term (4 x E x F) is zero.
    return first;
}

// Builds the contents that occlusion query slots are reset from. A slot has one 16-byte entry (two
// 64-bit values) per backend, and the slot is repeated 256 times, hence 4096 bytes per backend.
// With 4 backends that is a 64-byte slot and 16384 bytes in all.
Result Device::CreateOcclusionResetImage(uint32_t enabledRbs, uint32_t totalRbs, uint32_t disableMask,
                                         uint64_t alignment, ::Platform::GpuMemory** memory, uint64_t* offset) {
    constexpr uint32_t MaxBackends = 16;
    uint64_t entries[MaxBackends][2] = {};
    // Keeps the indexing and the copies below within the local array; backends past the sixteenth
    // get no entry.
    if (totalRbs > MaxBackends) {
        totalRbs = MaxBackends;
    }
    if (enabledRbs < totalRbs) {
        // A disabled backend never writes its counters, so the reset image
        // marks its slot as already written.
        for (uint32_t i = 0; i < totalRbs; ++i) {
            // With 4 backends and a mask of 0x2, only entry 1 is marked, in both of its halves.
            // The mask is not looked at when every backend is enabled.
            if ((disableMask >> i) & 1u) {
                entries[i][0] = entries[i][1] = uint64_t{1} << 63;
            }
        }
    }
    const uint64_t size = uint64_t{4096} * totalRbs;
    // No backends means nothing to reset: success, with *memory and *offset left as they were.
    if (size == 0) {
        return Success;
    }
    Result result = AllocateInternal(size, alignment, memory, offset);
    if (result != Success) {
        return result;
    }
    void* cpu = nullptr;
    result = (*memory)->Map(&cpu);
    // From here on a failure leaves the block in *memory, so it is still the caller's to free.
    if (result != Success) {
        return result;
    }
    if (cpu == nullptr) {
        return ::Platform::ErrorMemoryNotBound;
    }
    const size_t stride = size_t{16} * totalRbs;
    // The mapped address is that of the whole memory object, so the block's offset has to be added
    // before writing.
    auto* out = static_cast<uint8_t*>(cpu) + *offset;
    for (uint32_t i = 0; i < 256; ++i) {
        // The stride equals the used part of the array, 16 bytes for each backend, so the copies
        // lie back to back with no gaps.
        std::memcpy(out + i * stride, entries, stride);
    }
    return (*memory)->Unmap();
}

Result Device::CreateInternalGraphicsPipeline(const void* createInfo, const void* internalInfo, void** pipeline) {
    *pipeline = nullptr;
    const size_t size = GetGraphicsPipelineSize(nullptr);
    // Checked before allocating, because the size of an unregistered class is zero.
    if (Factory(HwObject::GraphicsPipeline) == nullptr) {
        return ErrorUnavailable;
    }
    const ::Platform::AllocCallbacks& cb = device_->GetAllocCallbacks();
    void* memory = ::Platform::Allocate(cb, size, 8, ::Platform::AllocInternal);
    if (memory == nullptr) {
        return ErrorOutOfMemory;
    }
    const Result result = CreateGraphicsPipeline(createInfo, internalInfo, memory, true, pipeline);
    // Construction was given real memory, so a null pipeline here means the constructor made
    // nothing. Either way the memory goes back and the caller sees null with an error.
    if (result != Success || *pipeline == nullptr) {
        ::Platform::Release(cb, memory);
        *pipeline = nullptr;
        return result != Success ? result : ErrorUnavailable;
    }
    return Success;
}

// Allocates the memory itself, unlike CreateDepthStencilState, which builds in the caller's. On
// success the object and its memory pass to the caller.
Result Device::CreateDepthStencilStateObject(const void* createInfo, void** state) {
    *state = nullptr;
    if (Factory(HwObject::DepthStencilState) == nullptr) {
        return ErrorUnavailable;
    }
    const ::Platform::AllocCallbacks& cb = device_->GetAllocCallbacks();
    void* memory = ::Platform::Allocate(cb, GetDepthStencilStateSize(nullptr), 8, ::Platform::AllocInternal);
    if (memory == nullptr) {
        return ErrorOutOfMemory;
    }
    const Result result = CreateDepthStencilState(createInfo, memory, state);
    if (result != Success || *state == nullptr) {
        ::Platform::Release(cb, memory);
        *state = nullptr;
        return result != Success ? result : ErrorUnavailable;
    }
    return Success;
}

// ---- Engine-shared state ----

void Device::ZeroSharedState() {
    // Resets the count and the version only; the table and the bind-point pairs keep their
    // contents.
    std::lock_guard guard(sharedLock_);
    sharedCount_ = 0;
    sharedVersion_ = 0;
}

void Device::BumpSharedVersion() {
    std::lock_guard guard(sharedLock_);
    // Tells readers that something changed without altering the state: the version returned by
    // CopySharedState then differs from the one they hold.
    ++sharedVersion_;
}

void Device::SetBindPointPairA(uint32_t kind, uint64_t value1, uint64_t value2) {
    std::lock_guard guard(sharedLock_);
    // Kind 1 selects the second pair and any other value the first. Both values and the version
    // change under one lock, so CopySharedState cannot return the new version before the pair is
    // written.
    pairs_[0][kind == 1 ? 1 : 0][0] = value1;
    pairs_[0][kind == 1 ? 1 : 0][1] = value2;
    ++sharedVersion_;
}

void Device::SetBindPointPairB(uint32_t kind, uint64_t value1, uint64_t value2) {
    std::lock_guard guard(sharedLock_);
    pairs_[1][kind == 1 ? 1 : 0][0] = value1;
    pairs_[1][kind == 1 ? 1 : 0][1] = value2;
    ++sharedVersion_;
}

const uint64_t* Device::GetBindPointPairA(uint32_t kind) const { return pairs_[0][kind == 1 ? 1 : 0]; }
const uint64_t* Device::GetBindPointPairB(uint32_t kind) const { return pairs_[1][kind == 1 ? 1 : 0]; }

Result Device::SetEngineSharedTable(const void* table) {
    std::lock_guard guard(sharedLock_);
    sharedCount_ = 16;
    // Copies the full table size, so the source must provide that many bytes; the count is set to
    // 16 regardless of the contents.
    std::memcpy(sharedTable_, table, sizeof sharedTable_);
    ++sharedVersion_;
    return Success;
}

// Count, table and version are read under one lock and so belong to the same state. The
// destination must have room for the whole table, even when the count is zero.
uint32_t Device::CopySharedState(uint64_t* count, void* table) const {
    std::lock_guard guard(sharedLock_);
    *count = sharedCount_;
    std::memcpy(table, sharedTable_, sizeof sharedTable_);
    return sharedVersion_;
}

// ---- Factories ----

namespace {
// The factories hand their pipelines back as internal objects; one that is
// no platform pipeline is destroyed again.
Result HandBackPipeline(Result result, void* made, ::Platform::Pipeline** pipeline) {
    // A failed construction leaves *pipeline as the caller set it, which is null in both callers.
    if (result != Success) {
        return result;
    }
    // The constructors must store an InternalObject pointer, as the void* is cast back to exactly
    // that type. The dynamic_cast then crosses over to the Pipeline base, whose address may
    // differ.
    auto* object = static_cast<InternalObject*>(made);
    auto* platform = dynamic_cast<::Platform::Pipeline*>(object);
    if (platform == nullptr) {
        if (object != nullptr) {
            // Only the destructor runs, because the memory is the caller's placement. A null
            // object, as after a null placement, skips this and also ends in ErrorUnavailable.
            object->~InternalObject();
        }
        return ErrorUnavailable;
    }
    *pipeline = platform;
    return Success;
}

// Reports Success even for a size of zero: a missing class shows up in the size here, and as
// ErrorUnavailable when creation is attempted.
size_t WithResult(size_t size, Result* result) {
    if (result != nullptr) {
        *result = Success;
    }
    return size;
}
} // namespace

size_t Device::GetComputePipelineSize(Result* result) const {
    return WithResult(SizeOf(HwObject::ComputePipeline), result);
}

Result Device::CreateComputePipeline(const void* createInfo, void* placement, bool internal, void** pipeline) {
    // The flag is passed by address and is a parameter of this call, so the constructor must read
    // it before returning.
    return Construct(HwObject::ComputePipeline, placement, createInfo, &internal, pipeline);
}

Result Device::CreateComputePipelineObject(const ::Platform::ComputePipelineCreateInfo& createInfo, void* placement,
                                           ::Platform::Pipeline** pipeline) {
    *pipeline = nullptr;
    void* made = nullptr;
    const Result result = CreateComputePipeline(&createInfo, placement, false, &made);
    return HandBackPipeline(result, made, pipeline);
}

Result Device::CreateGraphicsPipelineObject(const ::Platform::GraphicsPipelineCreateInfo& createInfo, void* placement,
                                            ::Platform::Pipeline** pipeline) {
    *pipeline = nullptr;
    void* made = nullptr;
    const Result result = CreateGraphicsPipeline(&createInfo, nullptr, placement, false, &made);
    return HandBackPipeline(result, made, pipeline);
}

size_t Device::GetGraphicsPipelineSize(Result* result) const {
    return WithResult(SizeOf(HwObject::GraphicsPipeline), result);
}

Result Device::CreateGraphicsPipeline(const void* createInfo, const void* internalInfo, void* placement, bool internal,
                                      void** pipeline) {
    // The extra slot carries one pointer, so the two values are bundled. The pipeline constructor
    // has to read the same members in the same order, and only during the call.
    struct Extra {
        const void* internalInfo;
        bool internal;
    } extra = {internalInfo, internal};
    return Construct(HwObject::GraphicsPipeline, placement, createInfo, &extra, pipeline);
}

size_t Device::GetColorBlendStateSize(Result* result) const {
    return WithResult(SizeOf(HwObject::ColorBlendState), result);
}

Result Device::CreateColorBlendState(const void* createInfo, void* placement, void** state) {
    return Construct(HwObject::ColorBlendState, placement, createInfo, nullptr, state);
}

size_t Device::GetDepthStencilStateSize(Result* result) const {
    return WithResult(SizeOf(HwObject::DepthStencilState), result);
}

Result Device::CreateDepthStencilState(const void* createInfo, void* placement, void** state) {
    return Construct(HwObject::DepthStencilState, placement, createInfo, nullptr, state);
}

size_t Device::GetMsaaStateSize(Result* result) const { return WithResult(SizeOf(HwObject::MsaaState), result); }

Result Device::CreateMsaaState(const void* createInfo, void* placement, void** state) {
    return Construct(HwObject::MsaaState, placement, createInfo, nullptr, state);
}

size_t Device::GetImageSize() const { return SizeOf(HwObject::Image); }

Result Device::CreateImage(void* platformImage, const void* createInfo, void* placement, void** image) {
    // The platform image goes into the extra slot, although it comes first in this method's
    // parameters.
    return Construct(HwObject::Image, placement, createInfo, platformImage, image);
}

size_t Device::GetBorderColorPaletteSize(const BorderColorPaletteCreateInfo& createInfo, Result* result) const {
    if (result != nullptr) {
        // The first client-settings word is the largest palette allowed, and an empty palette is
        // refused. With a limit of 256, counts 1 to 256 pass. The size returned does not depend on
        // this check.
        const uint32_t limit = device_->GetClientSettingsWords()[0];
        *result = createInfo.entryCount != 0 && createInfo.entryCount <= limit ? Success : ErrorInvalidValue;
    }
    return SizeOf(HwObject::BorderColorPalette);
}

Result Device::CreateBorderColorPalette(const BorderColorPaletteCreateInfo& createInfo, void* placement,
                                        void** palette) {
    return Construct(HwObject::BorderColorPalette, placement, &createInfo, nullptr, palette);
}

// Derives a pool's memory layout from the query type and the chip. GetQueryPoolSize gives the size
// of the CPU object; the GPU memory the pool needs is worked out here.
QueryPoolLayout Device::LayoutOfQueryPool(const QueryPoolCreateInfo& createInfo) const {
    QueryPoolLayout layout = {};
    const ::Platform::ChipProperties& chip = device_->GetChipProperties();
    const bool newest = family_ == ::Platform::GfxIpFamilyNewest;
    // The counts sit in a separate part of the chip properties for each generation, so the family
    // decides which part is valid to read.
    const uint32_t total = newest ? chip.newest.totalRbCount : chip.older.totalRbCount;
    const uint32_t enabled = newest ? chip.newest.activeRbCount : chip.older.activeRbCount;
    switch (createInfo.queryType) {
    // Room is reserved for disabled backends too, 16 bytes each, so 8 backends take 128 bytes even
    // if only 6 are enabled. The layout also records whether all of them are enabled.
    case 0: layout = {16 * total, 16, 0, 0, enabled == total, 0}; break;
    case 1:
        // Only the low 11 counter bits are counted: a mask of 0x805 becomes 0x005 and gives 2. The
        // fixed sizes do not shrink when fewer counters are enabled.
        layout = {176, 8, 4, 0, false, static_cast<uint32_t>(std::popcount(createInfo.enabledCounters & 0x7FFu))};
        break;
    case 2: layout = {32, 32, 4, 0, false, 0}; break;
    default: return layout;
    }
    // Widened to 64 bits before multiplying, so a large slot count does not wrap at 32 bits. An
    // unknown query type has already returned with a zero layout.
    layout.gpuMemorySize = uint64_t{createInfo.slotCount} * (layout.slotSize + layout.availabilitySize);
    return layout;
}

size_t Device::GetQueryPoolSize(const QueryPoolCreateInfo& createInfo, Result* result) const {
    if (result != nullptr) {
        *result = createInfo.queryType <= 2 && createInfo.slotCount != 0 ? Success : ErrorInvalidValue;
    }
    switch (createInfo.queryType) {
    // Occlusion and pipeline-statistics pools share one object size.
    case 0:
    case 1: return SizeOf(HwObject::OcclusionQueryPool);
    case 2: return SizeOf(HwObject::QueryPool2);
    default: return 0;
    }
}

Result Device::CreateQueryPool(const QueryPoolCreateInfo& createInfo, void* placement, void** pool) {
    // The layout is a local variable passed as the extra argument, so a pool that needs it later
    // must copy it during construction.
    const QueryPoolLayout layout = LayoutOfQueryPool(createInfo);
    switch (createInfo.queryType) {
    case 0: return Construct(HwObject::OcclusionQueryPool, placement, &createInfo, &layout, pool);
    case 1: return Construct(HwObject::PipelineStatsQueryPool, placement, &createInfo, &layout, pool);
    case 2: return Construct(HwObject::QueryPool2, placement, &createInfo, &layout, pool);
    // An unknown type is refused rather than reported as made.
    default: return ErrorInvalidValue;
    }
}

size_t Device::GetIndirectCmdGeneratorSize(const IndirectCmdGeneratorCreateInfo& createInfo, Result* result) const {
    if (result != nullptr) {
        *result = Success;
    }
    const size_t base = SizeOf(HwObject::IndirectCmdGenerator);
    // Without a class the size has to stay zero, and the parameter area must not be added to it.
    if (base == 0) {
        return 0;
    }
    // Parameters are reserved in groups of eight, at 36 bytes each: 5 parameters round to 8 and
    // add 288 bytes, 9 round to 16 and add 576, and none add nothing.
    const size_t rounded = (size_t{createInfo.parameterCount} + 7) / 8 * 8;
    return base + 36 * rounded;
}

Result Device::CreateIndirectCmdGenerator(const IndirectCmdGeneratorCreateInfo& createInfo, void* placement,
                                          void** generator) {
    return Construct(HwObject::IndirectCmdGenerator, placement, &createInfo, nullptr, generator);
}

size_t Device::GetColorTargetViewSize(Result* result) const {
    return WithResult(SizeOf(HwObject::ColorTargetView), result);
}

Result Device::CreateColorTargetView(const void* createInfo, const void* internalInfo, void* placement, void** view) {
    // Callers' internal info is forwarded as the extra argument, whereas the blend, depth-stencil
    // and multisample states pass null there.
    return Construct(HwObject::ColorTargetView, placement, createInfo, internalInfo, view);
}

size_t Device::GetDepthStencilViewSize(Result* result) const {
    return WithResult(SizeOf(HwObject::DepthStencilView), result);
}

Result Device::CreateDepthStencilView(const void* createInfo, const void* internalInfo, void* placement, void** view) {
    return Construct(HwObject::DepthStencilView, placement, createInfo, internalInfo, view);
}

size_t Device::GetPerfExperimentSize(Result* result) const {
    return WithResult(SizeOf(HwObject::PerfExperiment), result);
}

Result Device::CreatePerfExperiment(const void* createInfo, void* placement, void** experiment) {
    return Construct(HwObject::PerfExperiment, placement, createInfo, nullptr, experiment);
}

Result Device::CreateQueueHardwareContext(const ::Platform::QueueCreateInfo& createInfo, void* placement,
                                          void** context) {
    return Construct(HwObject::QueueHardwareContext, placement, &createInfo, nullptr, context);
}

// Allocating counterpart of the overload above. The result must be given back through
// DestroyQueueHardwareContext, which uses the same allocation callbacks.
Result Device::CreateQueueHardwareContext(const ::Platform::QueueCreateInfo& createInfo,
                                          ::Platform::QueueHardwareContext** context) {
    *context = nullptr;
    if (Factory(HwObject::QueueHardwareContext) == nullptr) {
        return ErrorUnavailable;
    }
    const ::Platform::AllocCallbacks& cb = device_->GetAllocCallbacks();
    void* memory = ::Platform::Allocate(cb, GetQueueHardwareContextSize(), 8, ::Platform::AllocInternal);
    if (memory == nullptr) {
        return ErrorOutOfMemory;
    }
    void* object = nullptr;
    Result result = CreateQueueHardwareContext(createInfo, memory, &object);
    // The memory passed was not null, so a missing object means the constructor made none; this is
    // reported as an error and the memory released.
    if (result == Success && object == nullptr) {
        result = ErrorUnavailable;
    }
    if (result != Success) {
        ::Platform::Release(cb, memory);
        return result;
    }
    *context = static_cast<::Platform::QueueHardwareContext*>(object);
    return Success;
}

void Device::DestroyQueueHardwareContext(::Platform::QueueHardwareContext* context) {
    if (context != nullptr) {
        // Destroy first, then release. The pointer itself is released, so the context has to lie
        // at the very start of its allocation. Null is accepted and ignored.
        context->~QueueHardwareContext();
        ::Platform::Release(device_->GetAllocCallbacks(), context);
    }
}

// Takes the format's feature word for the tiling (0 is linear, anything else optimal) and removes
// the bits that do not apply to the image type. A missing table or an out-of-range format gives 0,
// meaning no features.
uint32_t Device::GetFormatFeatures(uint32_t format, uint32_t imageType, uint32_t tiling) const {
    const ::Platform::FormatSupport* table = device_->FormatSupportTable();
    if (table == nullptr || format >= ::Platform::FormatCount) {
        return 0;
    }
    const uint32_t word = tiling == 0 ? table[format].linear : table[format].optimal;
    switch (imageType) {
    case 0:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8: return word & ~((1u << 10) | (1u << 11));
    // Types 1 and 2 have no features with linear tiling. With optimal tiling they differ only in
    // which of bits 10 and 11 survives: type 1 keeps bit 10, type 2 keeps bit 11. For type 1 a
    // word of 0x3E30F becomes 0x3C00F.
    case 1: return tiling == 0 ? 0 : word & ~((1u << 8) | (1u << 9) | (1u << 11) | (1u << 13));
    case 2: return tiling == 0 ? 0 : word & ~((1u << 8) | (1u << 9) | (1u << 10) | (1u << 13));
    default: return word;
    }
}

// Grades how well a list of view formats agrees with the image format: 2 if all agree in layout
// and signedness, 1 if some differ, 0 if the count is -1 or numeric format 7 is on one side only.
// An empty list gives 2.
uint32_t Device::ClassifyViewFormats(uint32_t imageFormat, int32_t count, const uint32_t* viewFormats) {
    if (count == -1) {
        return 0;
    }
    const ::Platform::FormatInfo* image = ::Platform::GetFormatInfo(imageFormat);
    // An unknown format counts as numeric format 0, which belongs to neither the signed nor the
    // unsigned group.
    const uint32_t n = image != nullptr ? image->numericFormat : 0;
    const auto isUnsigned = [](uint32_t f) { return f == 1 || f == 3 || f == 5 || f == 8; };
    const auto isSigned = [](uint32_t f) { return f == 2 || f == 4 || f == 6; };
    uint32_t result = 2;
    for (int32_t i = 0; i < count; ++i) {
        const ::Platform::FormatInfo* view = ::Platform::GetFormatInfo(viewFormats[i]);
        const uint32_t m = view != nullptr ? view->numericFormat : 0;
        if ((n == 7) != (m == 7)) {
            return 0;
        }
        // Does not stop at the first difference, because a later view can still lower the answer
        // to 0. An image of numeric format 1 with a view of format 2 ends up here, since one is
        // unsigned and the other signed.
        if (!Formats::HaveSameLayout(imageFormat, viewFormats[i]) || isUnsigned(n) != isUnsigned(m) ||
            isSigned(n) != isSigned(m)) {
            result = 1;
        }
    }
    return result;
}

// ---- Transfer windows ----

Result Device::SplitMemoryCopyRegions(const ::Platform::GpuMemory*, uint32_t, const MemoryCopyRegion*,
                                      SplitOutput<MemoryCopyRegion> out) {
    *out.count = 0;
    // This version looks at no regions and reports zero pieces; the piece and value arrays are
    // left unwritten. The three layout-based versions at the end do the same.
    return Success;
}

Result Device::SplitPeerImageCopyRegions(const ::Platform::Image& dst, uint32_t regionCount,
                                         const ImageCopyRegion* regions, uint32_t* count, ImageCopyRegion* pieces,
                                         uint64_t* values) {
    // Wraps the platform image as a layout source and gathers the three output pointers into one
    // argument. The wrapper is a temporary that lasts only for this call, so the callee must not
    // keep a reference to it.
    return SplitImageCopyRegions(RecordLayoutSource(dst), regionCount, regions,
                                 SplitOutput<ImageCopyRegion>{count, pieces, values});
}

Result Device::SplitPeerMemoryToImageRegions(const ::Platform::Image& dst, uint32_t regionCount,
                                             const MemoryImageCopyRegion* regions, uint32_t* count,
                                             MemoryImageCopyRegion* pieces, uint64_t* values) {
    return SplitMemoryToImageRegions(RecordLayoutSource(dst), regionCount, regions,
                                     SplitOutput<MemoryImageCopyRegion>{count, pieces, values});
}

Result Device::SplitPeerImageToMemoryRegions(const ::Platform::Image& src, const ::Platform::GpuMemory& dst,
                                             uint32_t regionCount, const MemoryImageCopyRegion* regions,
                                             uint32_t* count, MemoryImageCopyRegion* pieces, uint64_t* values) {
    // The destination memory is handed on by address, as the layout-based form takes a pointer
    // where this one takes a reference.
    return SplitImageToMemoryRegions(RecordLayoutSource(src), &dst, regionCount, regions,
                                     SplitOutput<MemoryImageCopyRegion>{count, pieces, values});
}

Result Device::SplitImageCopyRegions(const ImageLayoutSource&, uint32_t, const ImageCopyRegion*,
                                     SplitOutput<ImageCopyRegion> out) {
    *out.count = 0;
    return Success;
}

Result Device::SplitImageToMemoryRegions(const ImageLayoutSource&, const ::Platform::GpuMemory*, uint32_t,
                                         const MemoryImageCopyRegion*, SplitOutput<MemoryImageCopyRegion> out) {
    *out.count = 0;
    return Success;
}

Result Device::SplitMemoryToImageRegions(const ImageLayoutSource&, uint32_t, const MemoryImageCopyRegion*,
                                         SplitOutput<MemoryImageCopyRegion> out) {
    *out.count = 0;
    return Success;
}

} // namespace GfxIp
