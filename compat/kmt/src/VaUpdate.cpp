// GPU virtual-address updates on a context: the simulated GPU's page
// mappings change in the context's order, and the fence object takes the
// update's value once they have.
#include "Kernel.h"

#include <algorithm>
#include <vector>

namespace kmt {

namespace {

// The limit is inclusive: 65536 operations in one call are accepted and 65537 are refused.
constexpr uint32_t kMaxVaOperations = 1u << 16;

} // namespace

// Cuts a range out of the adapter's map of runs, which is keyed by start address and must stay
// free of overlaps. Unmapping 0x1000 bytes at 0x2000 from a run at 0x1000 of size 0x4000 and
// offset 0 leaves 0x1000 bytes at 0x1000 and 0x2000 bytes at 0x3000 with offset 0x2000. The caller
// must hold the lock and pass a range that does not wrap.
void Kernel::UnmapPages(Adapter& adapter, uint64_t base, uint64_t size) {
    const uint64_t end = base + size;
    auto it = adapter.pages.lower_bound(base);
    // The run before the first one starting at or after base may reach into the range. One step
    // back is enough because runs do not overlap.
    if (it != adapter.pages.begin()) {
        --it;
    }
    std::vector<std::pair<uint64_t, PageRun>> kept;
    while (it != adapter.pages.end() && it->first < end) {
        const uint64_t runStart = it->first;
        const uint64_t runEnd = runStart + it->second.size;
        if (runEnd <= base) {
            ++it;
            continue;
        }
        // The parts of the run outside the range stay mapped.
        if (runStart < base) {
            kept.push_back({runStart, {base - runStart, it->second.allocation, it->second.offset}});
        }
        if (runEnd > end) {
            kept.push_back({end, {runEnd - end, it->second.allocation, it->second.offset + (end - runStart)}});
        }
        it = adapter.pages.erase(it);
    }
    // The pieces are put back only now because a left piece has the same key as the run it came
    // from, and the erase would have removed it too.
    for (const auto& [start, run] : kept) {
        adapter.pages[start] = run;
    }
}

NTSTATUS Kernel::CheckVaOperation(const KMT_UPDATEGPUVIRTUALADDRESS_OPERATION& op) const {
    // The sum wraps in 64 bits, so a smaller result means overflow. A range ending exactly at the
    // top of the address space gives 0 and is refused as well.
    if (op.SizeInBytes == 0 || op.BaseAddress + op.SizeInBytes < op.BaseAddress) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    switch (op.OperationType) {
    case KMT_UPDATEVA_UNMAP: return KMT_STATUS_SUCCESS;
    case KMT_UPDATEVA_COPY:
        return op.DestAddress + op.SizeInBytes < op.DestAddress ? KMT_STATUS_INVALID_PARAMETER : KMT_STATUS_SUCCESS;
    case KMT_UPDATEVA_MAP_PROTECT: {
        auto alloc = allocations_.find(op.hAllocation);
        // Testing the offset first keeps the subtraction from going below zero, and subtracting
        // avoids an overflowing sum. With an allocation of 0x10000 bytes and offset 0xC000, at
        // most 0x4000 bytes can be mapped.
        if (alloc == allocations_.end() || op.AllocationOffsetInBytes > alloc->second.size ||
            op.SizeInBytes > alloc->second.size - op.AllocationOffsetInBytes) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        return KMT_STATUS_SUCCESS;
    }
    default: return KMT_STATUS_INVALID_PARAMETER;
    }
}

// Checks, mapping changes, log entries and the fence signal happen under one hold of the lock, so
// other callers that take it see all of an update or none. A call with no operations is valid and
// just signals its fence.
NTSTATUS Kernel::UpdateVa(const D3DKMT_UPDATEGPUVIRTUALADDRESS* a) {
    if (a == nullptr || a->NumOperations > kMaxVaOperations || (a->NumOperations != 0 && a->Operations == nullptr)) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    auto context = contexts_.find(a->hContext);
    auto device = devices_.find(a->hDevice);
    if (context == contexts_.end() || !context->second.virtualAddressing || device == devices_.end() ||
        context->second.device != a->hDevice || (a->hFenceObject != 0 && syncObjects_.count(a->hFenceObject) == 0)) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    // Every operation is checked before any applies, so a bad one changes nothing.
    for (UINT i = 0; i < a->NumOperations; ++i) {
        const NTSTATUS status = CheckVaOperation(a->Operations[i]);
        if (status != KMT_STATUS_SUCCESS) {
            return status;
        }
    }
    // Tested after the arguments, so a malformed call gets the invalid-parameter status even on a
    // hung device.
    if (device->second.hung) {
        return KMT_STATUS_DEVICE_REMOVED;
    }
    // Mappings belong to the adapter, so devices opened on the same adapter share them.
    Adapter& adapter = adapters_.at(device->second.adapter);
    for (UINT i = 0; i < a->NumOperations; ++i) {
        const KMT_UPDATEGPUVIRTUALADDRESS_OPERATION& op = a->Operations[i];
        switch (op.OperationType) {
        case KMT_UPDATEVA_UNMAP: UnmapPages(adapter, op.BaseAddress, op.SizeInBytes); break;
        case KMT_UPDATEVA_MAP_PROTECT:
            UnmapPages(adapter, op.BaseAddress, op.SizeInBytes);
            adapter.pages[op.BaseAddress] = {op.SizeInBytes, op.hAllocation, op.AllocationOffsetInBytes};
            break;
        case KMT_UPDATEVA_COPY: {
            // The source's runs, clipped to the range, land at the destination.
            std::vector<std::pair<uint64_t, PageRun>> copied;
            const uint64_t end = op.BaseAddress + op.SizeInBytes;
            // Stepping back from the first run beyond the source address finds the run that starts
            // at it or may cover it.
            auto it = adapter.pages.upper_bound(op.BaseAddress);
            if (it != adapter.pages.begin()) {
                --it;
            }
            for (; it != adapter.pages.end() && it->first < end; ++it) {
                // For a run at 0x1000 of size 0x3000 and offset 0, copying 0x4000 bytes from
                // 0x2000 to 0x10000 yields 0x2000 bytes at 0x10000 with offset 0x1000.
                const uint64_t start = std::max(it->first, op.BaseAddress);
                const uint64_t stop = std::min(it->first + it->second.size, end);
                if (start < stop) {
                    copied.push_back({op.DestAddress + (start - op.BaseAddress),
                                      {stop - start, it->second.allocation, it->second.offset + (start - it->first)}});
                }
            }
            // The source runs were gathered before this because the two ranges may overlap.
            // Clearing the whole destination also makes gaps in the source into gaps there.
            UnmapPages(adapter, op.DestAddress, op.SizeInBytes);
            for (const auto& [start, run] : copied) {
                adapter.pages[start] = run;
            }
            break;
        }
        default: break;
        }
        vaUpdates_.push_back({a->hContext, op.OperationType, op.BaseAddress, op.SizeInBytes, op.DestAddress,
                              op.hAllocation, op.AllocationOffsetInBytes, op.Protection, op.DriverProtection,
                              a->FenceValue, a->Flags});
    }
    if (a->hFenceObject != 0) {
        Signal s;
        s.objects.push_back(a->hFenceObject);
        s.values.push_back(a->FenceValue);
        ApplySignal(s);
    }
    return KMT_STATUS_SUCCESS;
}

uint32_t Kernel::VaUpdateCount() {
    std::lock_guard g(lock_);
    return static_cast<uint32_t>(vaUpdates_.size());
}

bool Kernel::GetVaUpdate(uint32_t index, KmtVaUpdate* out) {
    std::lock_guard g(lock_);
    if (out == nullptr || index >= vaUpdates_.size()) {
        return false;
    }
    *out = vaUpdates_[index];
    return true;
}

bool Kernel::TranslateForDevice(uint32_t device, uint64_t address, uint32_t* allocation, uint64_t* offset) {
    std::lock_guard g(lock_);
    auto d = devices_.find(device);
    if (d == devices_.end() || allocation == nullptr || offset == nullptr) {
        return false;
    }
    // A local handle keeps the caller's allocation output unchanged when the lookup fails.
    D3DKMT_HANDLE handle = 0;
    if (!Translate(address, d->second.adapter, &handle, offset)) {
        return false;
    }
    *allocation = handle;
    return true;
}

} // namespace kmt
