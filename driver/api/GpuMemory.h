#pragma once
#include "api/Dispatch.h"
#include "api/MemoryBinding.h"
#include "api/BaseView.h"
#include "api/Object.h"
#include "api/ResultCodes.h"
#include "core/GpuMemory.h"
#include "gr/GrApi.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Gr {

class Device;

// The application's allocation info.
using MemoryAllocInfo = GR_MEMORY_ALLOC_INFO;

inline constexpr GR_FLAGS MemoryVirtual = 1u << 0;
// The creation flag the presentation extension gives the memory of a
// presentable image: submissions that reference it list it for the present.
inline constexpr uint32_t MemoryPresentable = 1u << 3;

// Priorities 0x1100-0x1105 and their platform values.
uint32_t PlatformPriority(GR_ENUM priority);
GR_ENUM ApiPriority(uint32_t platformPriority);

using BaseMemory = BaseView<Platform::GpuMemory>;

// The API memory object over a platform GPU memory placed right behind it.
class GpuMemory : public Object {
public:
    GpuMemory(Device* device, GR_OBJECT handle, Platform::IGpuMemory* memory, const Platform::GpuMemoryCreateInfo& info,
              uint64_t pageCount);

    GR_RESULT GetInfo(uint32_t infoIndex, GR_SIZE* pDataSize, void* pData) override;
    GR_OBJECT GetHandle() const override { return handle_; }
    uint32_t GetType() const override { return GR_OBJECT_TYPE_GPU_MEMORY; }
    Object* GetDevice() const override;
    GR_RESULT Destroy(uint32_t* keepAllocation) override;
    GR_RESULT BindMemory(Object*, GR_UINT64, GR_GPU_MEMORY) override { return GR_RESULT_ERROR_UNAVAILABLE; }

    GR_RESULT SetPriority(GR_ENUM priority);
    GR_RESULT Map(void** ppData);
    GR_RESULT Unmap();

    // The memory below every debug layer: its description (size, address,
    // allocations) is read there.
    BaseMemory PlatformMemory() const { return BaseMemory(base_); }
    // The memory as the device handed it out, with the layers' decorators.
    Platform::IGpuMemory* LayeredMemory() const { return memory_; }
    bool IsVirtual() const { return (info_.flags & MemoryVirtual) != 0; }
    uint64_t PageCount() const { return pageCount_; }
    uint64_t Size() const { return info_.size; }
    bool IsPresentable() const { return (info_.flags & MemoryPresentable) != 0; }
    // Made by the presentation extension for the images it owns.
    void MarkPresentable() { info_.flags |= MemoryPresentable; }
    const Platform::GpuMemoryCreateInfo& CreateInfo() const { return info_; }
    Device* OwningDevice() const { return device_; }

    // A memory opened from another one (a peer) keeps it alive: freeing the
    // source while it has dependants succeeds and keeps its block, and the
    // last dependant to go takes it along.
    void DependOn(GpuMemory* source);
    uint32_t DependantCount() const { return dependants_.load(); }
    bool IsDestroyPending() const;

    // The API's share of a memory's block; the platform memory follows it.
    static constexpr size_t ApiObjectShare = 200;
    // Builds the memory object in its block over the platform memory made
    // there.
    static GpuMemory* Place(void* block, Device* device, Platform::IGpuMemory* memory,
                            const Platform::GpuMemoryCreateInfo& info);

    // The objects bound to the memory, and the lock their list is kept
    // under (the device's: binding is rare, and the memory object's share
    // of its block is small).
    ObjectMemoryBinding** BoundObjects() { return &bound_; }
    std::recursive_mutex& BindingLock();

    static const DispatchBlock& Block();

private:
    Device* device_;
    GR_OBJECT handle_;
    Platform::GpuMemoryCreateInfo info_;
    Platform::IGpuMemory* memory_;
    Platform::GpuMemory* base_;
    uint64_t pageCount_;
    ObjectMemoryBinding* bound_ = nullptr;
    GpuMemory* source_ = nullptr;
    // Changed under the device lock of this memory's device.
    std::atomic<uint32_t> dependants_{0};
    bool destroyPending_ = false;

    // Ends the memory: its residency, its bindings, the platform memory.
    void Release();
};

// One handle block holding a memory object over the platform memory that
// `create(placement, &memory)` makes right behind the API's share of
// `platformSize` bytes, with `info` as its creation info. Nothing is kept
// when the block cannot be had (0x11003) or the platform refuses.
template <typename Create>
GR_RESULT MakeGpuMemory(Device* device, size_t platformSize, const Platform::GpuMemoryCreateInfo& info, Create&& create,
                        GpuMemory** out) {
    void* block = AllocApiObject(GpuMemory::ApiObjectShare + platformSize, &GpuMemory::Block(), &PlainExtensionTable());
    if (block == nullptr) {
        return GR_RESULT_ERROR_OUT_OF_MEMORY;
    }
    Platform::IGpuMemory* memory = nullptr;
    const Platform::Result created =
        create(static_cast<unsigned char*>(ObjectPlacement(block)) + GpuMemory::ApiObjectShare, &memory);
    if (Platform::IsError(created) || memory == nullptr) {
        FreeApiObject(HandleOfPlacement(block));
        return created != Platform::Success ? ConvertPlatformResult(created) : GR_RESULT_ERROR_UNKNOWN;
    }
    *out = GpuMemory::Place(block, device, memory, info);
    return GR_RESULT_SUCCESS;
}

// grAllocMemory's body (device slot 8).
GR_RESULT AllocMemoryEntry(GR_DEVICE device, const MemoryAllocInfo* pAllocInfo, GR_GPU_MEMORY* pMem);

// grPinSystemMemory's body (device slot 14): the application's page-aligned
// system memory as GPU memory of its own (pointer and size refused when not
// page aligned, messages 141 and 142).
GR_RESULT PinSystemMemoryEntry(GR_DEVICE device, const void* pSysMem, GR_SIZE memSize, GR_GPU_MEMORY* pMem);

// grOpenSharedMemory's open information: another device's memory
// allocated shareable (allocation flag bit 1).
struct SharedMemoryOpenInfo {
    GR_GPU_MEMORY sharedMem;
};
// grOpenSharedMemory's body (device slot 15); opening a memory on the
// device that allocated it is refused (message 352).
GR_RESULT OpenSharedMemoryEntry(GR_DEVICE device, const SharedMemoryOpenInfo* pOpenInfo, GR_GPU_MEMORY* pMem);

// grOpenPeerMemory's open information: the other device's memory.
struct PeerMemoryOpenInfo {
    GR_GPU_MEMORY originalMem;
};
// grOpenPeerMemory's body (device slot 17).
GR_RESULT OpenPeerMemoryEntry(GR_DEVICE device, const PeerMemoryOpenInfo* pOpenInfo, GR_GPU_MEMORY* pMem);

} // namespace Gr
