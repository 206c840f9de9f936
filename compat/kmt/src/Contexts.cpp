// Contexts of a device: the older interface's with command buffer and
// lists, the GPU-address interface's without; and their GPU-side sync log.
#include "Kernel.h"

namespace kmt {

namespace {

constexpr uint32_t kCommandBufferSize = 64 * 1024;
constexpr uint32_t kListEntries = 256;

} // namespace

// Nothing is written to the caller's struct until the device is known to exist.
NTSTATUS Kernel::CreateContext(D3DKMT_CREATECONTEXT* a) {
    if (a == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    if (devices_.count(a->hDevice) == 0) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    a->hContext = NewHandle();
    Context c{a->hDevice, false};
    c.copyEngine = IsCopyEngineNode(a->hDevice, a->NodeOrdinal);
    c.counters = GpuCounters(RenderBackendsOf(a->hDevice), IsComputeNode(a->NodeOrdinal));
    c.commandBuffer.resize(kCommandBufferSize);
    c.allocationList.resize(kListEntries);
    c.patchList.resize(kListEntries);
    // The buffer and list pointers handed out belong to the stored context, so they are taken from
    // the map's element rather than from the local that was moved away. They are valid only while
    // the context exists; resizing these vectors later would leave the caller with dangling
    // pointers.
    auto& stored = contexts_.emplace(a->hContext, std::move(c)).first->second;
    a->pCommandBuffer = stored.commandBuffer.data();
    a->CommandBufferSize = kCommandBufferSize;
    a->pAllocationList = stored.allocationList.data();
    a->AllocationListSize = kListEntries;
    a->pPatchLocationList = stored.patchList.data();
    a->PatchLocationListSize = kListEntries;
    return KMT_STATUS_SUCCESS;
}

// Needs an adapter whose catalogue entry has gpuVa set. No command buffer or lists are allocated,
// so no pointers are returned.
NTSTATUS Kernel::CreateContextVirtual(D3DKMT_CREATECONTEXTVIRTUAL* a) {
    if (a == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    const Adapter* adapter = AdapterOfDevice(a->hDevice);
    if (adapter == nullptr || !catalogue_.adapters[adapter->desc].gpuVa) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    a->hContext = NewHandle();
    Context c{a->hDevice, true};
    c.copyEngine = IsCopyEngineNode(a->hDevice, a->NodeOrdinal);
    c.counters = GpuCounters(RenderBackendsOf(a->hDevice), IsComputeNode(a->NodeOrdinal));
    contexts_.emplace(a->hContext, std::move(c));
    return KMT_STATUS_SUCCESS;
}

// Signals still pending go with the context and are not applied here. Waiters are woken because a
// wait such as WaitForIdle may have been held up by just those signals.
NTSTATUS Kernel::DestroyContext(D3DKMT_HANDLE h) {
    std::lock_guard g(lock_);
    if (contexts_.erase(h) == 0) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    WakeWaiters();
    return KMT_STATUS_SUCCESS;
}

// Only sets a mark on the context; an unknown handle is ignored.
void Kernel::InjectGpuException(uint32_t context) {
    std::lock_guard g(lock_);
    auto it = contexts_.find(context);
    if (it != contexts_.end()) {
        it->second.exceptionNext = true;
    }
}

// Keeps the first kLogLimit entries and drops later ones, while syncCount goes on counting.
// GpuSyncCount can therefore be larger than the number of entries GetGpuSync can return. The
// caller must hold lock_, as both readers take it.
void Kernel::LogGpuSync(Context& c, const KmtGpuSync& entry) {
    if (c.syncLog.size() < kLogLimit) {
        c.syncLog.push_back(entry);
    }
    ++c.syncCount;
}

uint32_t Kernel::GpuSyncCount(uint32_t context) {
    std::lock_guard g(lock_);
    auto it = contexts_.find(context);
    return it == contexts_.end() ? 0 : it->second.syncCount;
}

// The index is checked against the stored entries, not syncCount, so it returns false for an entry
// that was counted but dropped.
bool Kernel::GetGpuSync(uint32_t context, uint32_t index, KmtGpuSync* out) {
    std::lock_guard g(lock_);
    auto it = contexts_.find(context);
    if (it == contexts_.end() || out == nullptr || index >= it->second.syncLog.size()) {
        return false;
    }
    *out = it->second.syncLog[index];
    return true;
}

} // namespace kmt
