// GPU virtual-address ranges of an adapter: reservations, mappings of
// allocations into them (through a paging queue), freeing, and translation
// of an address back to the allocation it reaches.
#include "Kernel.h"

#include "Bytes.h"

#include <algorithm>

namespace kmt {

namespace {

constexpr uint64_t kVaAlignment = 0x10000;

// First free, aligned address of [lo, hi) for size bytes, or 0.
template <typename Map> uint64_t FindFree(const Map& used, uint64_t lo, uint64_t hi, uint64_t size) {
    uint64_t candidate = AlignUp(lo, kVaAlignment);
    for (const auto& [base, range] : used) {
        if (base + range.size <= candidate) {
            continue;
        }
        if (base >= candidate + size) {
            break;
        }
        candidate = AlignUp(base + range.size, kVaAlignment);
    }
    return candidate + size <= hi && candidate + size > candidate ? candidate : 0;
}

template <typename Map> bool Overlaps(const Map& used, uint64_t base, uint64_t size) {
    auto it = used.upper_bound(base);
    if (it != used.end() && it->first < base + size) {
        return true;
    }
    if (it != used.begin()) {
        --it;
        return it->first + it->second.size > base;
    }
    return false;
}

} // namespace

NTSTATUS Kernel::ReserveVa(D3DKMT_RESERVEGPUVIRTUALADDRESS* a) {
    if (a == nullptr || a->Size == 0 || a->Size % 4096 != 0) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    auto it = adapters_.find(a->hAdapter);
    if (it == adapters_.end()) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    const AdapterDesc& desc = catalogue_.adapters[it->second.desc];
    if (!desc.gpuVa) {
        return KMT_STATUS_NOT_IMPLEMENTED;
    }
    const GpuDesc& gpu = desc.gpus[0];
    auto& used = it->second.va;
    uint64_t base = a->BaseAddress;
    if (base != 0) {
        if (base % 4096 != 0 || base < gpu.vaStart || base + a->Size > gpu.vaEnd || Overlaps(used, base, a->Size)) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
    } else {
        const uint64_t lo = std::max(a->MinimumAddress, gpu.vaStart);
        const uint64_t hi = a->MaximumAddress == 0 ? gpu.vaEnd : std::min(a->MaximumAddress, gpu.vaEnd);
        base = FindFree(used, lo, hi, a->Size);
        if (base == 0) {
            return KMT_STATUS_NO_VIDEO_MEMORY;
        }
    }
    used.emplace(base, VaRange{a->Size, 0});
    a->ReservedAddress = base;
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::MapVa(D3DKMT_MAPGPUVIRTUALADDRESS* a) {
    if (a == nullptr || a->SizeInPages == 0) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    auto pq = pagingQueues_.find(a->hPagingQueue);
    if (pq == pagingQueues_.end()) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    Adapter* adapter = AdapterOfDevice(pq->second.device);
    if (adapter == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    const uint64_t size = a->SizeInPages * 4096;
    if (a->hAllocation == 0) {
        // Pages without memory (no-access or reading zero) fill a reserved
        // range.
        auto r = adapter->va.find(a->BaseAddress);
        if (r == adapter->va.end() || r->second.allocation != 0 || r->second.size != size) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        a->VirtualAddress = a->BaseAddress;
        a->PagingFenceValue = ++pq->second.lastFence;
        *syncObjects_.at(pq->second.syncObject).value = a->PagingFenceValue;
        return KMT_STATUS_PENDING;
    }
    auto alloc = allocations_.find(a->hAllocation);
    // A device maps its own allocations and those of resources it opened.
    if (alloc == allocations_.end() || !DeviceReaches(pq->second.device, a->hAllocation)) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    if (a->OffsetInPages * 4096 + size > alloc->second.size) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    const GpuDesc& gpu = catalogue_.adapters[adapter->desc].gpus[0];
    auto& used = adapter->va;
    uint64_t base = a->BaseAddress;
    if (base != 0) {
        // A mapping at a given address must lie inside a reserved range that
        // nothing is mapped to; the rest of the reservation stays reserved.
        auto r = used.upper_bound(base);
        if (r == used.begin()) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        --r;
        const uint64_t start = r->first;
        const uint64_t end = start + r->second.size;
        if (r->second.allocation != 0 || base + size > end) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        if (start < base) {
            r->second.size = base - start;
        } else {
            used.erase(r);
        }
        used.emplace(base, VaRange{size, a->hAllocation});
        if (base + size < end) {
            used.emplace(base + size, VaRange{end - base - size, 0});
        }
    } else {
        const uint64_t lo = std::max(a->MinimumAddress, gpu.vaStart);
        const uint64_t hi = a->MaximumAddress == 0 ? gpu.vaEnd : std::min(a->MaximumAddress, gpu.vaEnd);
        base = FindFree(used, lo, hi, size);
        if (base == 0) {
            return KMT_STATUS_NO_VIDEO_MEMORY;
        }
        used.emplace(base, VaRange{size, a->hAllocation});
    }
    if (a->OffsetInPages == 0) {
        alloc->second.gpuVa = base;
    }
    a->VirtualAddress = base;
    // Page tables are updated by paging work: the mapping is pending until
    // the paging queue's fence reaches the returned value, which this
    // driver's paging engine does at once.
    a->PagingFenceValue = ++pq->second.lastFence;
    auto so = syncObjects_.find(pq->second.syncObject);
    if (so != syncObjects_.end()) {
        *so->second.value = a->PagingFenceValue;
    }
    return KMT_STATUS_PENDING;
}

NTSTATUS Kernel::FreeVa(const D3DKMT_FREEGPUVIRTUALADDRESS* a) {
    if (a == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    auto it = adapters_.find(a->hAdapter);
    if (it == adapters_.end()) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    // The range may have been split by mappings inside it: its pieces must
    // cover it exactly.
    auto& used = it->second.va;
    auto first = used.find(a->BaseAddress);
    uint64_t covered = 0;
    auto r = first;
    while (r != used.end() && r->first == a->BaseAddress + covered && covered < a->Size) {
        covered += r->second.size;
        ++r;
    }
    if (first == used.end() || covered != a->Size) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    used.erase(first, r);
    return KMT_STATUS_SUCCESS;
}

bool Kernel::Translate(uint64_t address, D3DKMT_HANDLE adapter, D3DKMT_HANDLE* allocation, uint64_t* offset) {
    auto a = adapters_.find(adapter);
    if (a != adapters_.end()) {
        // Pages placed by address updates come first: they may sit inside a
        // reservation.
        auto run = a->second.pages.upper_bound(address);
        if (run != a->second.pages.begin()) {
            --run;
            if (address < run->first + run->second.size && allocations_.count(run->second.allocation) == 1) {
                *allocation = run->second.allocation;
                *offset = run->second.offset + (address - run->first);
                return true;
            }
        }
        auto it = a->second.va.upper_bound(address);
        if (it != a->second.va.begin()) {
            --it;
            if (address < it->first + it->second.size && it->second.allocation != 0) {
                auto alloc = allocations_.find(it->second.allocation);
                if (alloc != allocations_.end()) {
                    *allocation = it->second.allocation;
                    *offset = address - alloc->second.gpuVa;
                    return true;
                }
            }
        }
    }
    // Addresses that the older interface's own manager placed; a page-table
    // block shares its span's first address with what the span holds.
    for (const auto& [h, alloc] : allocations_) {
        if (alloc.gpuVa != 0 && !alloc.backsSpan && address >= alloc.gpuVa && address < alloc.gpuVa + alloc.size) {
            *allocation = h;
            *offset = address - alloc.gpuVa;
            return true;
        }
    }
    return false;
}

} // namespace kmt
