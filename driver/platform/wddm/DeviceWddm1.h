#pragma once
// The device of the older kernel interface: the driver places every GPU
// virtual address itself (through its GPU VA manager) and lists every
// referenced allocation with each submission, so the device keeps the
// device-wide references that every queue must list.
#include "wddm/Device.h"
#include "wddm/GpuVaManager.h"
#include "wddm/KernelLists.h"
#include "wddm/MemoryReferenceMap.h"

#include <cstdint>
#include <mutex>

namespace Wddm {

// One device-wide reference: how many users, and whether all of them only read.
using DeviceReference = MemoryReference;

inline constexpr uint32_t PatchTemplateEntries = 16384;

class DeviceWddm1 final : public Device {
public:
    DeviceWddm1(Platform* platform, Adapter* adapter, uint32_t deviceIndex, uint32_t gpuIndex, uint32_t screenCount,
                const uint8_t* block1, const uint8_t* block2, uint64_t placementOffset);
    ~DeviceWddm1() override;

    ::Platform::Result PostInit() override;
    ::Platform::Result Finalize(const ::Platform::DeviceFinalizeInfo& info) override;
    ::Platform::Result Cleanup() override;

    ::Platform::Result AddGpuMemoryReferences(uint32_t count, const ::Platform::GpuMemoryRef* references,
                                              ::Platform::IQueue* queue, uint32_t residencyFlags) override;
    ::Platform::Result RemoveGpuMemoryReferences(uint32_t count, ::Platform::IGpuMemory* const* memories,
                                                 ::Platform::IQueue* queue) override;
    ::Platform::Result QueryGpuMemoryKernelAddresses(::Platform::Queue* queue, uint32_t count,
                                                     ::Platform::GpuMemory* const* memories) override;
    ::Platform::Result FetchRetiredVaRanges(void* buffer, uint32_t bufferSize, bool wait, bool* moreRanges) override;
    ::Platform::Result SendPageTableNotice(uint32_t value) override;
    ::Platform::Result ReserveGpuVa(uint32_t, uint64_t, uint64_t, uint32_t, uint32_t, uint64_t*) override {
        return ::Platform::ErrorUnavailable;
    }
    ::Platform::Result FreeGpuVa(uint64_t, uint64_t) override { return ::Platform::ErrorUnavailable; }
    ::Platform::Result InitOsObjects() override;
    ::Platform::Result AllocateEngineVa(uint32_t engineType, uint64_t* address, uint64_t* size) override;
    ::Platform::Result WaitPagingFenceOnQueue(::Platform::Queue*, uint64_t) override {
        return ::Platform::ErrorUnavailable;
    }
    bool ManagesGpuVa() const override { return false; }

    ::Platform::Result AddQueue(::Platform::Queue* queue) override;
    size_t GetGpuMemoryObjectSize() const override;
    size_t GetQueueObjectSize() const override;
    ::Platform::Queue* ConstructQueueObject(const ::Platform::QueueCreateInfo& info, void* placement) override;
    ::Platform::GpuMemory* ConstructGpuMemoryObject(void* placement) override;

    // The GPU VA manager every address of this device comes from.
    GpuVaManager* VaManager() { return &vaManager_; }
    const PatchLocationEntry* PatchTemplate() const { return patchTemplate_; }
    uint32_t PageDirectoryHandle() const { return pageDirectoryHandle_; }
    // The device-wide reference of a memory; false when it has none.
    bool FindReference(const ::Platform::GpuMemory* memory, DeviceReference* reference);
    uint32_t ReferenceCount();
    // Calls f(memory, reference) for every device-wide reference and answers
    // the generation that the visit saw; the generation changes whenever a
    // memory gains or loses its last device-wide reference.
    template <typename F> uint32_t ForEachReference(F&& f) {
        std::lock_guard guard(referencesLock_);
        references_.ForEach(f);
        return referenceGeneration_;
    }
    uint32_t ReferenceGeneration();

    // What the kernel driver does with a batch beyond running it: bit 1 it
    // reports acceptance, bit 19 it writes fence values named by patch
    // entries. The older interface's kernel driver completes fences only
    // that way, so the device starts with bit 19.
    static constexpr uint32_t SubmitAcceptanceReport = 1u << 1;
    static constexpr uint32_t SubmitFenceWrites = 1u << 19;
    uint32_t SubmissionFeatures() const { return submissionFeatures_; }
    void SetSubmissionFeatures(uint32_t features) { submissionFeatures_ = features; }

private:
    ::Platform::Result RecordReferences(uint32_t count, const ::Platform::GpuMemoryRef* references);

    GpuVaManager vaManager_;
    PatchLocationEntry* patchTemplate_ = nullptr;
    MemoryReferenceMap references_{&GetAllocCallbacks()};
    std::mutex referencesLock_;
    uint32_t pageDirectoryHandle_ = 0;
    uint32_t referenceGeneration_ = 1;
    uint32_t submissionFeatures_ = SubmitFenceWrites;
};

} // namespace Wddm
