#include "Kernel.h"

#include "AdapterInfo.h"

#include <algorithm>
#include <cstring>

namespace kmt {

namespace {

constexpr uint64_t kVaAlignment = 0x10000;
constexpr uint32_t kCommandBufferSize = 64 * 1024;
constexpr uint32_t kListEntries = 256;
constexpr uint32_t kMaxCommandBufferSize = 16 * 1024 * 1024;
constexpr uint32_t kMaxListEntries = 1u << 20;
constexpr uint32_t kEnvelopeSize = 76;
constexpr uint32_t kEscapeHeaderSize = 128;
constexpr uint32_t kMaxWaitObjects = 32;
// A long-running client keeps only its latest submissions in the log; a
// ring small enough to stay in the caches keeps logging cheap beside the
// submission itself.
constexpr size_t kLogLimit = 256;
// A reply status for codes this driver does not handle.
constexpr uint32_t kEscapeStatusUnknownCode = 2;

uint32_t Dword(const uint8_t* p, size_t offset) {
    uint32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

void PutDword(uint8_t* p, size_t offset, uint32_t v) { std::memcpy(p + offset, &v, 4); }

// An allocation's private data starts with its own size unless a 64-byte
// per-allocation header is in front of it.
const uint8_t* DescriptorData(const D3DKMT_ALLOCATIONINFO& info) {
    const auto* p = static_cast<const uint8_t*>(info.pPrivateDriverData);
    if (Dword(p, 0) != info.PrivateDriverDataSize && info.PrivateDriverDataSize >= 64 + 24 &&
        Dword(p, 64) == info.PrivateDriverDataSize - 64) {
        return p + 64;
    }
    return p;
}

uint64_t AlignUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

} // namespace

Kernel& Kernel::Instance() {
    static Kernel kernel;
    return kernel;
}

Kernel::Kernel() : catalogue_(LoadCatalogue()) { EnsureAdapterKeys(catalogue_); }

Kernel::~Kernel() {
    std::unique_lock lock(lock_);
    StopGpuThread(lock);
}

void Kernel::StopGpuThread(std::unique_lock<std::mutex>& lock) {
    if (!gpuThread_.joinable()) {
        return;
    }
    stopGpu_ = true;
    changed_.notify_all();
    std::thread t = std::move(gpuThread_);
    lock.unlock();
    t.join();
    lock.lock();
    stopGpu_ = false;
}

void Kernel::Reset() {
    std::unique_lock lock(lock_);
    StopGpuThread(lock);
    catalogue_ = LoadCatalogue();
    EnsureAdapterKeys(catalogue_);
    adapters_.clear();
    devices_.clear();
    contexts_.clear();
    allocations_.clear();
    syncObjects_.clear();
    pagingQueues_.clear();
    asyncWaits_.clear();
    escapes_.clear();
    vaUpdates_.clear();
    surfaces_.clear();
    nextSurfaceVa_ = kFirstSurfaceVa;
    displayModeCalls_ = 0;
    resources_.clear();
    keyedMutexShares_.clear();
    keyedMutexes_.clear();
    syncShares_.clear();
    escapeReplyStatus_ = 0;
}

const AdapterDesc* Kernel::DescOf(D3DKMT_HANDLE adapter) const {
    auto it = adapters_.find(adapter);
    return it == adapters_.end() ? nullptr : &catalogue_.adapters[it->second.desc];
}

Kernel::Adapter* Kernel::AdapterOfDevice(D3DKMT_HANDLE device) {
    auto d = devices_.find(device);
    if (d == devices_.end()) {
        return nullptr;
    }
    auto a = adapters_.find(d->second.adapter);
    return a == adapters_.end() ? nullptr : &a->second;
}

// ---- Adapters and devices ----

NTSTATUS Kernel::OpenAdapter(D3DKMT_OPENADAPTERFROMDEVICENAME* a) {
    if (a == nullptr || a->pDeviceName == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    const std::u16string name(a->pDeviceName);
    for (size_t i = 0; i < catalogue_.adapters.size(); ++i) {
        if (catalogue_.adapters[i].path == name) {
            const D3DKMT_HANDLE h = NewHandle();
            Adapter adapter{i, {nextLuid_++, 0}, {}, {}};
            a->hAdapter = h;
            a->AdapterLuid = adapter.luid;
            adapters_.emplace(h, std::move(adapter));
            return KMT_STATUS_SUCCESS;
        }
    }
    return KMT_STATUS_OBJECT_NAME_NOT_FOUND;
}

NTSTATUS Kernel::CloseAdapter(D3DKMT_HANDLE h) {
    std::lock_guard g(lock_);
    return adapters_.erase(h) == 1 ? KMT_STATUS_SUCCESS : KMT_STATUS_INVALID_PARAMETER;
}

NTSTATUS Kernel::QueryAdapterInfo(const D3DKMT_QUERYADAPTERINFO* a) {
    if (a == nullptr || a->pPrivateDriverData == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    const AdapterDesc* desc = DescOf(a->hAdapter);
    if (desc == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    auto* out = static_cast<uint8_t*>(a->pPrivateDriverData);
    switch (a->Type) {
    case KMTQAITYPE_DRIVER_MODEL_VERSION:
    case KMTQAITYPE_ADAPTERTYPE: {
        if (a->PrivateDriverDataSize != 4) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        // The driver-model value of the operating system counts in hundreds
        // (2.0 = 2000), the kernel driver's own in nibbles (0x2000).
        const uint32_t v = a->Type == KMTQAITYPE_ADAPTERTYPE
                               ? desc->adapterType
                               : ((desc->driverModel >> 12) & 0xF) * 1000 + ((desc->driverModel >> 8) & 0xF) * 100;
        PutDword(out, 0, v);
        return KMT_STATUS_SUCCESS;
    }
    case KMTQAITYPE_UMDRIVERPRIVATE: {
        const uint32_t n = static_cast<uint32_t>(desc->gpus.size());
        const uint32_t size = a->PrivateDriverDataSize;
        const uint32_t prefix = catalogue_.emulation ? 0 : kHeaderSize;
        uint32_t blockSize = 0;
        if (size == kHeaderSize) {
            const auto h = BuildHeader(*desc);
            std::memcpy(out, h.data(), h.size());
            return KMT_STATUS_SUCCESS;
        }
        if (size == prefix + n * kBlock1Size) {
            blockSize = kBlock1Size;
        } else if (size == prefix + n * kBlock2Size) {
            blockSize = kBlock2Size;
        } else {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        if (prefix != 0) {
            const auto h = BuildHeader(*desc);
            std::memcpy(out, h.data(), h.size());
        }
        for (uint32_t i = 0; i < n; ++i) {
            const auto b = blockSize == kBlock1Size ? BuildBlock1(*desc, desc->gpus[i]) : BuildBlock2(*desc, desc->gpus[i]);
            std::memcpy(out + prefix + i * blockSize, b.data(), blockSize);
        }
        return KMT_STATUS_SUCCESS;
    }
    case KMTQAITYPE_QUERYREGISTRY: return QueryRegistry(*desc, a->pPrivateDriverData, a->PrivateDriverDataSize);
    default: return KMT_STATUS_NOT_IMPLEMENTED;
    }
}

NTSTATUS Kernel::QueryRegistry(const AdapterDesc& desc, void* record, UINT size) {
    if (size < KMT_QUERYREGISTRY_FIXED_SIZE) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    auto* info = static_cast<KMT_QUERYREGISTRY_INFO*>(record);
    const UINT room = size - KMT_QUERYREGISTRY_FIXED_SIZE;
    info->Status = KMT_QUERYREGISTRY_STATUS_FAIL;
    if (info->QueryType != KMT_QUERYREGISTRY_ADAPTERKEY) {
        return KMT_STATUS_SUCCESS;
    }
    // The name need not be terminated within its 260 characters.
    size_t length = 0;
    while (length < 259 && info->ValueName[length] != 0) {
        ++length;
    }
    std::u16string name(info->ValueName, length);
    std::u16string key(desc.registryKey.begin(), desc.registryKey.end());
    const size_t slash = name.rfind(u'\\');
    if (slash != std::u16string::npos) {
        key.push_back(u'\\');
        key.append(name, 0, slash);
        name.erase(0, slash + 1);
    }
    HKEY hkey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &hkey) != ERROR_SUCCESS) {
        return KMT_STATUS_SUCCESS;
    }
    DWORD type = 0;
    DWORD bytes = 0;
    LSTATUS st = RegQueryValueExW(hkey, name.c_str(), nullptr, &type, nullptr, &bytes);
    if (st == ERROR_SUCCESS && type == info->ValueType) {
        info->OutputValueSize = bytes;
        if (bytes > room) {
            info->Status = KMT_QUERYREGISTRY_STATUS_BUFFER_OVERFLOW;
        } else if (RegQueryValueExW(hkey, name.c_str(), nullptr, &type, info->Output, &bytes) == ERROR_SUCCESS) {
            info->Status = KMT_QUERYREGISTRY_STATUS_SUCCESS;
        }
    }
    RegCloseKey(hkey);
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::CreateDevice(D3DKMT_CREATEDEVICE* a) {
    if (a == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    if (adapters_.count(a->hAdapter) == 0) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    a->hDevice = NewHandle();
    devices_.emplace(a->hDevice, Device{a->hAdapter});
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::DestroyDevice(D3DKMT_HANDLE h) {
    std::lock_guard g(lock_);
    if (devices_.erase(h) == 0) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::erase_if(contexts_, [h](const auto& c) { return c.second.device == h; });
    std::erase_if(syncObjects_, [h](const auto& s) { return s.second.device == h; });
    std::erase_if(pagingQueues_, [h](const auto& p) { return p.second.device == h; });
    for (auto it = allocations_.begin(); it != allocations_.end();) {
        if (it->second.device == h) {
            for (auto& [handle, adapter] : adapters_) {
                std::erase_if(adapter.va, [&](const auto& r) { return r.second.allocation == it->first; });
            }
            it = allocations_.erase(it);
        } else {
            ++it;
        }
    }
    return KMT_STATUS_SUCCESS;
}

// ---- Escapes ----

NTSTATUS Kernel::Escape(const D3DKMT_ESCAPE* a) {
    if (a == nullptr || a->pPrivateDriverData == nullptr || a->Type != KMT_ESCAPE_DRIVERPRIVATE) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    if (adapters_.count(a->hAdapter) == 0 || (a->hDevice != 0 && devices_.count(a->hDevice) == 0)) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    auto* data = static_cast<uint8_t*>(a->pPrivateDriverData);
    uint32_t size = a->PrivateDriverDataSize;
    KmtEscape entry{};
    entry.device = a->hDevice;
    entry.hardwareAccess = (a->Flags & KMT_ESCAPE_FLAG_HARDWARE_ACCESS) != 0;
    if (!catalogue_.emulation) {
        if (size < kEnvelopeSize || Dword(data, 0) != 2 || Dword(data, 4) != 0x10002 ||
            Dword(data, 72) != size - kEnvelopeSize) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        entry.enveloped = 1;
        entry.envelopeGpuIndex = Dword(data, 12);
        data += kEnvelopeSize;
        size -= kEnvelopeSize;
    }
    if (size < kEscapeHeaderSize || Dword(data, 0) != kEscapeHeaderSize || Dword(data, 4) != 0x10000) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    entry.code = Dword(data, 8);
    entry.packetSize = size;
    entry.context = a->hContext;
    std::memcpy(entry.packet, data, std::min<size_t>(size, sizeof entry.packet));
    escapes_.push_back(entry);

    uint32_t status = escapeReplyStatus_;
    if (status == 0) {
        const uint32_t sub = size >= 140 ? Dword(data, 136) : 0;
        if (entry.code == 0x3000000 && sub == 0xC0001F && size >= 192) {
            PutDword(data, 172, 250000);  // engine clock, 10 kHz units
            PutDword(data, 180, 225000);  // memory clock
        } else if (entry.code == 0x3000000 && sub == 0x400160 && size >= 284) {
            // Engine setup of a context: taken as sent.
        } else if (entry.code == 0x3008603 && size >= 212 && contexts_.count(a->hContext) == 1) {
            // A context's information: a value of its own and two flag bits.
            const uint64_t value = 0xC0000000000ull | a->hContext;
            std::memcpy(data + 200, &value, sizeof value);
            PutDword(data, 208, 0x1);
        } else if (entry.code == 0x3007503 && size >= 1192) {
            // A context's two strings: taken as sent.
        } else if (entry.code == 0x3008705 && size >= 264) {
            PutDword(data, 200, 0x1);
        } else if (entry.code == 0x3003f03 && size >= 264) {
            PutDword(data, 204, 1);
            PutDword(data, 208, 0);
        } else if (entry.code == 0x3008203 && size >= 264) {
            // Linked present mode: accepted as sent.
        } else if (entry.code == 0x1003503 && size >= 256) {
            // Page-table notices of the older interface: taken as sent.
        } else if (const uint32_t memoryStatus =
                       AnswerMemoryEscape(entry.code, data, size, DescOf(a->hAdapter)->gpus.size());
                   memoryStatus != kNotAMemoryEscape) {
            status = memoryStatus;
        } else if (entry.code == 0x1002403 && size >= 336) {
            // Retired address ranges: the simulated GPU holds none back, so
            // the batch comes back empty.
            uint64_t buffer = 0;
            std::memcpy(&buffer, data + 152, sizeof buffer);
            if (buffer != 0 && Dword(data, 144) >= 4) {
                std::memset(reinterpret_cast<void*>(buffer), 0, 4);
            }
            PutDword(data, 272, 0);
            PutDword(data, 276, 0);
            PutDword(data, 280, 0);
        } else {
            status = kEscapeStatusUnknownCode;
        }
    }
    PutDword(data, 72, status);
    return KMT_STATUS_SUCCESS;
}

// ---- Contexts ----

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
    c.commandBuffer.resize(kCommandBufferSize);
    c.allocationList.resize(kListEntries);
    c.patchList.resize(kListEntries);
    auto& stored = contexts_.emplace(a->hContext, std::move(c)).first->second;
    a->pCommandBuffer = stored.commandBuffer.data();
    a->CommandBufferSize = kCommandBufferSize;
    a->pAllocationList = stored.allocationList.data();
    a->AllocationListSize = kListEntries;
    a->pPatchLocationList = stored.patchList.data();
    a->PatchLocationListSize = kListEntries;
    return KMT_STATUS_SUCCESS;
}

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
    contexts_.emplace(a->hContext, Context{a->hDevice, true});
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::DestroyContext(D3DKMT_HANDLE h) {
    std::lock_guard g(lock_);
    return contexts_.erase(h) == 1 ? KMT_STATUS_SUCCESS : KMT_STATUS_INVALID_PARAMETER;
}

// ---- Allocations and GPU virtual addresses ----

NTSTATUS Kernel::CreateAllocation(D3DKMT_CREATEALLOCATION* a) {
    if (a == nullptr || a->NumAllocations == 0 || a->pAllocationInfo == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    if (devices_.count(a->hDevice) == 0) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    // Check every request first so that a bad one creates nothing.
    for (UINT i = 0; i < a->NumAllocations; ++i) {
        const D3DKMT_ALLOCATIONINFO& info = a->pAllocationInfo[i];
        if (info.pPrivateDriverData == nullptr || info.PrivateDriverDataSize < 24 ||
            Dword(DescriptorData(info), 20) == 0) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
    }
    for (UINT i = 0; i < a->NumAllocations; ++i) {
        D3DKMT_ALLOCATIONINFO& info = a->pAllocationInfo[i];
        const uint64_t size = AlignUp(Dword(DescriptorData(info), 20), 4096);
        std::unique_ptr<uint8_t[], FreeDeleter> memory(static_cast<uint8_t*>(std::calloc(size, 1)));
        if (memory == nullptr) {
            return KMT_STATUS_NO_VIDEO_MEMORY;
        }
        if (info.pSystemMem != nullptr) {
            std::memcpy(memory.get(), info.pSystemMem, size);
        }
        info.hAllocation = NewHandle();
        Allocation allocation;
        allocation.device = a->hDevice;
        allocation.size = size;
        allocation.gpuVa = info.GpuVirtualAddress;
        allocation.memory = std::move(memory);
        const auto* data = static_cast<const uint8_t*>(info.pPrivateDriverData);
        allocation.privateData.assign(data, data + info.PrivateDriverDataSize);
        allocations_.emplace(info.hAllocation, std::move(allocation));
    }
    const UINT shared = KMT_CREATEALLOCATION_RESOURCE | KMT_CREATEALLOCATION_SHARED;
    if ((a->Flags & shared) == shared) {
        CreateSharedResource(*a);
    }
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::DestroyAllocation(const D3DKMT_DESTROYALLOCATION* a) {
    if (a == nullptr || (a->AllocationCount != 0 && a->phAllocationList == nullptr)) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    if (a->hResource != 0 && a->AllocationCount == 0) {
        return DestroyResource(a->hDevice, a->hResource);
    }
    Adapter* adapter = AdapterOfDevice(a->hDevice);
    for (UINT i = 0; i < a->AllocationCount; ++i) {
        auto it = allocations_.find(a->phAllocationList[i]);
        if (it == allocations_.end() || it->second.device != a->hDevice) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
    }
    for (UINT i = 0; i < a->AllocationCount; ++i) {
        const D3DKMT_HANDLE h = a->phAllocationList[i];
        if (adapter != nullptr) {
            // Mappings of a destroyed allocation become reserved-only ranges.
            for (auto& [base, range] : adapter->va) {
                if (range.allocation == h) {
                    range.allocation = 0;
                }
            }
        }
        allocations_.erase(h);
    }
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::Lock(D3DKMT_LOCK* a) {
    if (a == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    auto it = allocations_.find(a->hAllocation);
    if (it == allocations_.end() || it->second.device != a->hDevice) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    a->pData = it->second.memory.get();
    ++it->second.locks;
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::Unlock(const D3DKMT_UNLOCK* a) {
    if (a == nullptr || (a->NumAllocations != 0 && a->phAllocations == nullptr)) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    for (UINT i = 0; i < a->NumAllocations; ++i) {
        auto it = allocations_.find(a->phAllocations[i]);
        if (it == allocations_.end() || it->second.locks == 0) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
    }
    for (UINT i = 0; i < a->NumAllocations; ++i) {
        --allocations_[a->phAllocations[i]].locks;
    }
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::Lock2(D3DKMT_LOCK2* a) {
    if (a == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    D3DKMT_LOCK lock{a->hDevice, a->hAllocation, a->Flags, nullptr};
    const NTSTATUS status = Lock(&lock);
    a->pData = lock.pData;
    return status;
}

NTSTATUS Kernel::Unlock2(const D3DKMT_UNLOCK2* a) {
    if (a == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    const D3DKMT_UNLOCK unlock{a->hDevice, 1, &a->hAllocation};
    return Unlock(&unlock);
}

NTSTATUS Kernel::SetAllocationPriority(const D3DKMT_SETALLOCATIONPRIORITY* a) {
    if (a == nullptr || a->pPriorities == nullptr || a->phAllocationList == nullptr || a->AllocationCount == 0) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    for (UINT i = 0; i < a->AllocationCount; ++i) {
        auto it = allocations_.find(a->phAllocationList[i]);
        if (it == allocations_.end() || it->second.device != a->hDevice) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
    }
    for (UINT i = 0; i < a->AllocationCount; ++i) {
        allocations_[a->phAllocationList[i]].priority = a->pPriorities[i];
    }
    return KMT_STATUS_SUCCESS;
}

bool Kernel::GetAllocation(uint32_t handle, KmtAllocation* out) {
    std::lock_guard g(lock_);
    auto it = allocations_.find(handle);
    if (it == allocations_.end() || out == nullptr) {
        return false;
    }
    *out = {};
    out->device = it->second.device;
    out->size = it->second.size;
    out->gpuVa = it->second.gpuVa;
    out->priority = it->second.priority;
    out->locks = it->second.locks;
    out->cpuAccesses = it->second.cpuAccesses;
    out->privateDataSize = static_cast<uint32_t>(it->second.privateData.size());
    std::memcpy(out->privateData, it->second.privateData.data(),
                std::min<size_t>(sizeof(out->privateData), it->second.privateData.size()));
    return true;
}

namespace {

// First free, aligned address of [lo, hi) for size bytes, or 0.
template <typename Map>
uint64_t FindFree(const Map& used, uint64_t lo, uint64_t hi, uint64_t size) {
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

template <typename Map>
bool Overlaps(const Map& used, uint64_t base, uint64_t size) {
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
    if (alloc == allocations_.end() || alloc->second.device != pq->second.device) {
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

NTSTATUS Kernel::CreatePagingQueue(D3DKMT_CREATEPAGINGQUEUE* a) {
    if (a == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    if (devices_.count(a->hDevice) == 0) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    const D3DKMT_HANDLE fence = NewHandle();
    auto& so = syncObjects_.emplace(fence, SyncObject{a->hDevice, KMT_SYNC_MONITORED_FENCE, 0, 0,
                                                      std::make_unique<uint64_t>(0)})
                   .first->second;
    a->hPagingQueue = NewHandle();
    pagingQueues_.emplace(a->hPagingQueue, PagingQueue{a->hDevice, fence});
    a->hSyncObject = fence;
    a->FenceValueCPUVirtualAddress = so.value.get();
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::DestroyPagingQueue(D3DKMT_HANDLE h) {
    std::lock_guard g(lock_);
    auto it = pagingQueues_.find(h);
    if (it == pagingQueues_.end()) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    syncObjects_.erase(it->second.syncObject);
    pagingQueues_.erase(it);
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::MakeResident(D3DKMT_MAKERESIDENT* a) {
    if (a == nullptr || (a->NumAllocations != 0 && a->AllocationList == nullptr)) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    auto pq = pagingQueues_.find(a->hPagingQueue);
    if (pq == pagingQueues_.end()) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    for (UINT i = 0; i < a->NumAllocations; ++i) {
        if (allocations_.count(a->AllocationList[i]) == 0) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
    }
    a->PagingFenceValue = ++pq->second.lastFence;
    *syncObjects_.at(pq->second.syncObject).value = a->PagingFenceValue;
    return KMT_STATUS_PENDING;
}

NTSTATUS Kernel::Evict(const D3DKMT_EVICT* a) {
    if (a == nullptr || (a->NumAllocations != 0 && a->AllocationList == nullptr)) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    for (UINT i = 0; i < a->NumAllocations; ++i) {
        if (allocations_.count(a->AllocationList[i]) == 0) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
    }
    return KMT_STATUS_SUCCESS;
}

// ---- Synchronisation objects ----

NTSTATUS Kernel::CreateSyncObject(D3DKMT_CREATESYNCHRONIZATIONOBJECT2* a) {
    if (a == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    if (devices_.count(a->hDevice) == 0) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    if (a->Type != KMT_SYNC_MUTEX && a->Type != KMT_SYNC_SEMAPHORE && a->Type != KMT_SYNC_FENCE &&
        a->Type != KMT_SYNC_MONITORED_FENCE) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    if (a->Type == KMT_SYNC_SEMAPHORE && a->InitialCount > a->MaxCount) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    a->hSyncObject = NewHandle();
    auto& so = syncObjects_
                   .emplace(a->hSyncObject, SyncObject{a->hDevice, a->Type, a->InitialCount, a->MaxCount,
                                                       std::make_unique<uint64_t>(a->InitialFenceValue)})
                   .first->second;
    a->FenceValueCPUVirtualAddress = so.value.get();
    a->FenceValueGPUVirtualAddress = 0;
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::DestroySyncObject(D3DKMT_HANDLE h) {
    std::lock_guard g(lock_);
    return syncObjects_.erase(h) == 1 ? KMT_STATUS_SUCCESS : KMT_STATUS_INVALID_PARAMETER;
}

bool Kernel::Reached(D3DKMT_HANDLE object, uint64_t value) const {
    auto it = syncObjects_.find(object);
    if (it == syncObjects_.end()) {
        return true;  // a destroyed object no longer holds anyone back
    }
    if (it->second.type == KMT_SYNC_SEMAPHORE || it->second.type == KMT_SYNC_MUTEX) {
        return it->second.count > 0;
    }
    return *it->second.value >= value;
}

void Kernel::ApplySignal(const Signal& s) {
    for (const LegacyFenceWrite& w : s.writes) {
        auto it = allocations_.find(w.allocation);
        // An allocation destroyed before its work completed takes no write.
        if (it != allocations_.end() && w.offset + 8 <= it->second.size) {
            std::memcpy(it->second.memory.get() + w.offset, &w.value, sizeof w.value);
        }
    }
    for (HANDLE event : s.events) {
        SetEvent(event);
    }
    for (size_t i = 0; i < s.objects.size(); ++i) {
        auto it = syncObjects_.find(s.objects[i]);
        if (it == syncObjects_.end()) {
            continue;
        }
        SyncObject& so = it->second;
        if (so.type == KMT_SYNC_SEMAPHORE || so.type == KMT_SYNC_MUTEX) {
            if (so.count < so.maxCount || so.type == KMT_SYNC_MUTEX) {
                so.count = so.type == KMT_SYNC_MUTEX ? 1 : so.count + 1;
            }
        } else if (s.values[i] > *so.value || so.type == KMT_SYNC_FENCE) {
            *so.value = s.values[i];
        }
    }
    ReleaseAsyncWaits();
    changed_.notify_all();
}

void Kernel::ReleaseAsyncWaits() {
    std::erase_if(asyncWaits_, [this](const AsyncWait& w) {
        for (size_t i = 0; i < w.objects.size(); ++i) {
            if (!Reached(w.objects[i], w.values[i])) {
                return false;
            }
        }
        SetEvent(w.event);
        return true;
    });
}

NTSTATUS Kernel::WaitFromCpu(const D3DKMT_WAITFORSYNCHRONIZATIONOBJECTFROMCPU* a) {
    if (a == nullptr || a->ObjectCount == 0 || a->ObjectCount > kMaxWaitObjects || a->ObjectHandleArray == nullptr ||
        a->FenceValueArray == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::unique_lock lock(lock_);
    AsyncWait w;
    for (UINT i = 0; i < a->ObjectCount; ++i) {
        auto it = syncObjects_.find(a->ObjectHandleArray[i]);
        if (it == syncObjects_.end() || it->second.type != KMT_SYNC_MONITORED_FENCE) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        w.objects.push_back(a->ObjectHandleArray[i]);
        w.values.push_back(a->FenceValueArray[i]);
    }
    if (a->hAsyncEvent != nullptr) {
        w.event = a->hAsyncEvent;
        asyncWaits_.push_back(std::move(w));
        ReleaseAsyncWaits();
        return KMT_STATUS_SUCCESS;
    }
    changed_.wait(lock, [&] {
        for (size_t i = 0; i < w.objects.size(); ++i) {
            if (!Reached(w.objects[i], w.values[i])) {
                return false;
            }
        }
        return true;
    });
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::SignalFromCpu(const D3DKMT_SIGNALSYNCHRONIZATIONOBJECTFROMCPU* a) {
    if (a == nullptr || a->ObjectCount == 0 || a->ObjectCount > kMaxWaitObjects || a->ObjectHandleArray == nullptr ||
        a->FenceValueArray == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    Signal s;
    for (UINT i = 0; i < a->ObjectCount; ++i) {
        if (syncObjects_.count(a->ObjectHandleArray[i]) == 0) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        s.objects.push_back(a->ObjectHandleArray[i]);
        s.values.push_back(a->FenceValueArray[i]);
    }
    ApplySignal(s);
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::WaitFromGpu(const D3DKMT_WAITFORSYNCHRONIZATIONOBJECTFROMGPU* a) {
    if (a == nullptr || a->ObjectCount == 0 || a->ObjectCount > kMaxWaitObjects || a->ObjectHandleArray == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    if (contexts_.count(a->hContext) == 0) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    for (UINT i = 0; i < a->ObjectCount; ++i) {
        auto it = syncObjects_.find(a->ObjectHandleArray[i]);
        if (it == syncObjects_.end()) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        // The GPU takes a semaphore's count when it passes the wait.
        if ((it->second.type == KMT_SYNC_SEMAPHORE) && it->second.count > 0) {
            --it->second.count;
        }
    }
    Context& c = contexts_.at(a->hContext);
    for (UINT i = 0; i < a->ObjectCount; ++i) {
        LogGpuSync(c, {0, a->ObjectHandleArray[i],
                       a->MonitoredFenceValueArray != nullptr ? a->MonitoredFenceValueArray[i] : 0});
    }
    return KMT_STATUS_SUCCESS;
}

void Kernel::QueueSignal(Context& c, Signal s) {
    switch (c.policy) {
    case KmtFenceImmediate: ApplySignal(s); return;
    case KmtFenceDelayed:
        s.due = std::chrono::steady_clock::now() + std::chrono::milliseconds(c.delayMs);
        c.pending.push_back(std::move(s));
        if (!gpuThread_.joinable()) {
            gpuThread_ = std::thread(&Kernel::GpuThread, this);
        }
        changed_.notify_all();
        return;
    default: c.pending.push_back(std::move(s)); return;
    }
}

void Kernel::GpuThread() {
    std::unique_lock lock(lock_);
    while (!stopGpu_) {
        auto next = std::chrono::steady_clock::time_point::max();
        const auto now = std::chrono::steady_clock::now();
        for (auto& [h, c] : contexts_) {
            while (c.policy == KmtFenceDelayed && !c.pending.empty() && c.pending.front().due <= now) {
                ApplySignal(c.pending.front());
                c.pending.pop_front();
            }
            if (c.policy == KmtFenceDelayed && !c.pending.empty()) {
                next = std::min(next, c.pending.front().due);
            }
        }
        if (next == std::chrono::steady_clock::time_point::max()) {
            changed_.wait(lock);
        } else {
            changed_.wait_until(lock, next);
        }
    }
}

NTSTATUS Kernel::SignalFromGpu(const D3DKMT_SIGNALSYNCHRONIZATIONOBJECTFROMGPU* a) {
    if (a == nullptr || a->ObjectCount == 0 || a->ObjectCount > kMaxWaitObjects || a->ObjectHandleArray == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    auto c = contexts_.find(a->hContext);
    if (c == contexts_.end()) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    Signal s;
    for (UINT i = 0; i < a->ObjectCount; ++i) {
        auto it = syncObjects_.find(a->ObjectHandleArray[i]);
        if (it == syncObjects_.end()) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        const bool needsValue = it->second.type == KMT_SYNC_MONITORED_FENCE || it->second.type == KMT_SYNC_FENCE;
        if (needsValue && a->MonitoredFenceValueArray == nullptr) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        s.objects.push_back(a->ObjectHandleArray[i]);
        s.values.push_back(needsValue ? a->MonitoredFenceValueArray[i] : 0);
    }
    for (size_t i = 0; i < s.objects.size(); ++i) {
        LogGpuSync(c->second, {1, s.objects[i], s.values[i]});
    }
    QueueSignal(c->second, std::move(s));
    return KMT_STATUS_SUCCESS;
}

// ---- Submission ----

NTSTATUS Kernel::CheckSubmit(Context& c) {
    auto d = devices_.find(c.device);
    if (d == devices_.end()) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    if (d->second.hung) {
        return KMT_STATUS_DEVICE_REMOVED;
    }
    if (c.exceptionNext) {
        c.exceptionNext = false;
        d->second.dmaFault = true;
        return KMT_STATUS_GPU_EXCEPTION;
    }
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
    // Addresses that the older interface's own manager placed.
    for (const auto& [h, alloc] : allocations_) {
        if (alloc.gpuVa != 0 && address >= alloc.gpuVa && address < alloc.gpuVa + alloc.size) {
            *allocation = h;
            *offset = address - alloc.gpuVa;
            return true;
        }
    }
    return false;
}

void Kernel::HandOutRenderBuffers(Context& c, D3DKMT_RENDER* a) {
    a->pNewCommandBuffer = c.commandBuffer.data();
    a->NewCommandBufferSize = static_cast<UINT>(c.commandBuffer.size());
    a->pNewAllocationList = c.allocationList.data();
    a->NewAllocationListSize = static_cast<UINT>(c.allocationList.size());
    a->pNewPatchLocationList = c.patchList.data();
    a->NewPatchLocationListSize = static_cast<UINT>(c.patchList.size());
}

NTSTATUS Kernel::ResizeRenderBuffers(Context& c, D3DKMT_RENDER* a) {
    const bool cmd = (a->Flags & KMT_RENDER_RESIZE_COMMANDBUFFER) != 0;
    const bool allocs = (a->Flags & KMT_RENDER_RESIZE_ALLOCATIONLIST) != 0;
    const bool patches = (a->Flags & KMT_RENDER_RESIZE_PATCHLIST) != 0;
    if ((cmd && (a->NewCommandBufferSize == 0 || a->NewCommandBufferSize > kMaxCommandBufferSize)) ||
        (allocs && (a->NewAllocationListSize == 0 || a->NewAllocationListSize > kMaxListEntries)) ||
        (patches && (a->NewPatchLocationListSize == 0 || a->NewPatchLocationListSize > kMaxListEntries))) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    // Fresh buffers: the caller copies back what it wants to keep.
    if (cmd) {
        c.commandBuffer.assign(a->NewCommandBufferSize, 0xCD);
    }
    if (allocs) {
        c.allocationList.assign(a->NewAllocationListSize, KMT_ALLOCATIONLIST{0xFFFFFFFF, 0});
    }
    if (patches) {
        c.patchList.assign(a->NewPatchLocationListSize, KMT_PATCHLOCATIONLIST{});
    }
    HandOutRenderBuffers(c, a);
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::Render(D3DKMT_RENDER* a) {
    if (a == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    auto it = contexts_.find(a->hContext);
    if (it == contexts_.end() || it->second.virtualAddressing) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    Context& c = it->second;
    if ((a->Flags & (KMT_RENDER_RESIZE_COMMANDBUFFER | KMT_RENDER_RESIZE_ALLOCATIONLIST | KMT_RENDER_RESIZE_PATCHLIST)) !=
        0) {
        return ResizeRenderBuffers(c, a);
    }
    if (a->CommandOffset > c.commandBuffer.size() || a->CommandLength > c.commandBuffer.size() - a->CommandOffset ||
        a->AllocationCount > c.allocationList.size() || a->PatchLocationCount > c.patchList.size()) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    uint8_t* commands = c.commandBuffer.data() + a->CommandOffset;
    LegacyBatch batch{};
    ClearScalars(&scratch_);
    batch.record = &scratch_;
    const auto lookup = [this](D3DKMT_HANDLE h, LegacyAllocationView* view) {
        auto found = allocations_.find(h);
        if (found == allocations_.end()) {
            return false;
        }
        *view = {found->second.gpuVa, found->second.size, found->second.memory.get()};
        return true;
    };
    if (!DecodeLegacyBatch(commands, a->CommandLength, c.allocationList.data(), a->AllocationCount,
                           c.patchList.data(), a->PatchLocationCount, lookup, &batch)) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    const NTSTATUS status = CheckSubmit(c);
    if (status != KMT_STATUS_SUCCESS) {
        return status;
    }
    for (const auto& [offset, address] : batch.commandPatches) {
        std::memcpy(commands + offset, &address, 8);
    }
    if (batch.acceptedWord != nullptr) {
        *batch.acceptedWord = 1;
    }
    KmtSubmission& rec = *batch.record;
    rec.context = a->hContext;
    rec.kind = 0;
    rec.flags = a->Flags;
    rec.presentToken = (a->Flags & KMT_RENDER_PRESENT_REDIRECTED) != 0 ? a->PresentHistoryToken : 0;
    std::memcpy(rec.commands, commands, std::min<size_t>(a->CommandLength, sizeof rec.commands));
    AppendLog(c, rec);
    if (!batch.fenceWrites.empty() || !batch.events.empty()) {
        Signal s;
        s.writes = std::move(batch.fenceWrites);
        s.events = std::move(batch.events);
        QueueSignal(c, std::move(s));
    }
    HandOutRenderBuffers(c, a);
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::SubmitCommand(const D3DKMT_SUBMITCOMMAND* a) {
    if (a == nullptr || a->BroadcastContextCount == 0 || a->BroadcastContextCount > 64 || a->NumPrimaries > 16 ||
        (a->PrivateDriverDataSize != 0 && a->pPrivateDriverData == nullptr)) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    for (UINT i = 0; i < a->BroadcastContextCount; ++i) {
        auto it = contexts_.find(a->BroadcastContext[i]);
        if (it == contexts_.end() || !it->second.virtualAddressing) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
    }
    for (UINT i = 0; i < a->BroadcastContextCount; ++i) {
        Context& c = contexts_.at(a->BroadcastContext[i]);
        KmtSubmission& rec = scratch_;
        ClearScalars(&rec);
        rec.context = a->BroadcastContext[i];
        rec.kind = 1;
        rec.commandAddress = a->Commands;
        rec.commandLength = a->CommandLength;
        D3DKMT_HANDLE alloc = 0;
        uint64_t offset = 0;
        const D3DKMT_HANDLE adapter = devices_.at(c.device).adapter;
        if (a->Commands != 0 && !Translate(a->Commands, adapter, &alloc, &offset)) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        const NTSTATUS status = CheckSubmit(c);
        if (status != KMT_STATUS_SUCCESS) {
            return status;
        }
        rec.commandAllocation = alloc;
        rec.commandOffset = offset;
        if (alloc != 0) {
            const Allocation& al = allocations_.at(alloc);
            const uint64_t n = std::min<uint64_t>({a->CommandLength, sizeof rec.commands, al.size - offset});
            std::memcpy(rec.commands, al.memory.get() + offset, n);
            std::memset(rec.commands + n, 0, sizeof rec.commands - n);
        } else {
            std::memset(rec.commands, 0, sizeof rec.commands);
        }
        rec.primaryCount = a->NumPrimaries;
        std::copy_n(a->WrittenPrimaries, a->NumPrimaries, rec.primaries);
        rec.privateDataSize = a->PrivateDriverDataSize;
        std::memcpy(rec.privateData, a->pPrivateDriverData,
                    std::min<size_t>(a->PrivateDriverDataSize, sizeof rec.privateData));
        AppendLog(c, rec);
    }
    return KMT_STATUS_SUCCESS;
}

namespace {

// Copies the scalar fields and the used parts of the arrays: a batch lists
// few entries, and copying whole records would cost more than the
// submission itself.
void CopyUsed(const KmtSubmission& from, KmtSubmission* to) {
    const auto used = [](uint32_t count, uint32_t capacity) { return count < capacity ? count : capacity; };
    to->context = from.context;
    to->kind = from.kind;
    to->commandAddress = from.commandAddress;
    to->commandLength = from.commandLength;
    to->commandAllocation = from.commandAllocation;
    to->commandOffset = from.commandOffset;
    to->flags = from.flags;
    to->presentToken = from.presentToken;
    to->allocationCount = from.allocationCount;
    to->patchCount = from.patchCount;
    std::copy_n(from.allocations, used(from.allocationCount, KmtRecordedEntries), to->allocations);
    std::copy_n(from.patches, used(from.patchCount, KmtRecordedEntries), to->patches);
    to->recordTag = from.recordTag;
    to->recordCount = from.recordCount;
    to->ibCount = from.ibCount;
    std::copy_n(from.ibs, used(from.ibCount, KmtRecordedIbs), to->ibs);
    to->endRecords = from.endRecords;
    to->pageUpdateRecords = from.pageUpdateRecords;
    to->pageUpdateEntries = from.pageUpdateEntries;
    to->fenceValue = from.fenceValue;
    to->fenceEvents = from.fenceEvents;
    to->primaryCount = from.primaryCount;
    std::copy_n(from.primaries, used(from.primaryCount, 16), to->primaries);
    to->privateDataSize = from.privateDataSize;
    std::memcpy(to->privateData, from.privateData, used(from.privateDataSize, sizeof to->privateData));
    std::memcpy(to->commands, from.commands,
                used(from.kind == 0 ? from.commandLength : static_cast<uint32_t>(sizeof to->commands),
                     sizeof to->commands));
}

} // namespace

void Kernel::AppendLog(Context& c, const KmtSubmission& rec) {
    if (c.log.size() < kLogLimit) {
        // The whole ring at once: growing it would copy every record again.
        if (c.log.capacity() < kLogLimit) {
            c.log.reserve(kLogLimit);
        }
        c.log.emplace_back();
        CopyUsed(rec, &c.log.back());
        return;
    }
    CopyUsed(rec, &c.log[c.logHead]);
    c.logHead = (c.logHead + 1) % kLogLimit;
    ++c.dropped;
}

NTSTATUS Kernel::WaitForIdle(D3DKMT_HANDLE device) {
    std::unique_lock lock(lock_);
    if (devices_.count(device) == 0) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    // Idle once every signal queued by the device's contexts has landed;
    // manual contexts are only waited for when a test completes them.
    changed_.wait(lock, [&] {
        for (const auto& [h, c] : contexts_) {
            if (c.device == device && !c.pending.empty()) {
                return false;
            }
        }
        return true;
    });
    return devices_.count(device) == 1 && devices_.at(device).hung ? KMT_STATUS_DEVICE_REMOVED : KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::GetDeviceState(D3DKMT_GETDEVICESTATE* a) {
    if (a == nullptr || a->StateType != KMT_DEVICESTATE_EXECUTION) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    auto it = devices_.find(a->hDevice);
    if (it == devices_.end()) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    a->ExecutionState = it->second.hung       ? KMT_DEVICEEXECUTION_HUNG
                        : it->second.dmaFault ? KMT_DEVICEEXECUTION_ERROR_DMAFAULT
                                              : KMT_DEVICEEXECUTION_ACTIVE;
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::SetQueuedLimit(const D3DKMT_SETQUEUEDLIMIT* a) {
    if (a == nullptr || a->Type != KMT_QUEUEDLIMIT_PRESENT || a->QueuedPresentLimit == 0) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    auto it = devices_.find(a->hDevice);
    if (it == devices_.end()) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    it->second.queuedLimit = a->QueuedPresentLimit;
    return KMT_STATUS_SUCCESS;
}

uint32_t Kernel::QueuedLimit(uint32_t device) {
    std::lock_guard g(lock_);
    auto it = devices_.find(device);
    return it == devices_.end() ? 0 : it->second.queuedLimit;
}

// ---- Test control ----

void Kernel::SetFencePolicy(uint32_t context, uint32_t policy, uint32_t delayMs) {
    std::lock_guard g(lock_);
    auto it = contexts_.find(context);
    if (it != contexts_.end() && policy <= KmtFenceManual) {
        it->second.policy = policy;
        it->second.delayMs = delayMs;
    }
}

void Kernel::CompleteContext(uint32_t context) {
    std::lock_guard g(lock_);
    auto it = contexts_.find(context);
    if (it == contexts_.end()) {
        return;
    }
    while (!it->second.pending.empty()) {
        ApplySignal(it->second.pending.front());
        it->second.pending.pop_front();
    }
    changed_.notify_all();
}

void Kernel::InjectHang(uint32_t device) {
    std::lock_guard g(lock_);
    auto it = devices_.find(device);
    if (it != devices_.end()) {
        it->second.hung = true;
    }
}

void Kernel::InjectGpuException(uint32_t context) {
    std::lock_guard g(lock_);
    auto it = contexts_.find(context);
    if (it != contexts_.end()) {
        it->second.exceptionNext = true;
    }
}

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

bool Kernel::GetGpuSync(uint32_t context, uint32_t index, KmtGpuSync* out) {
    std::lock_guard g(lock_);
    auto it = contexts_.find(context);
    if (it == contexts_.end() || out == nullptr || index >= it->second.syncLog.size()) {
        return false;
    }
    *out = it->second.syncLog[index];
    return true;
}

uint32_t Kernel::SubmissionCount(uint32_t context) {
    std::lock_guard g(lock_);
    auto it = contexts_.find(context);
    return it == contexts_.end() ? 0 : static_cast<uint32_t>(it->second.dropped + it->second.log.size());
}

bool Kernel::GetSubmission(uint32_t context, uint32_t index, KmtSubmission* out) {
    std::lock_guard g(lock_);
    auto it = contexts_.find(context);
    if (it == contexts_.end() || out == nullptr || index < it->second.dropped ||
        index - it->second.dropped >= it->second.log.size()) {
        return false;
    }
    const Context& c = it->second;
    // A reused slot keeps stale entries past its counts: they read as zero.
    *out = KmtSubmission{};
    CopyUsed(c.log[(c.logHead + (index - c.dropped)) % c.log.size()], out);
    return true;
}

uint32_t Kernel::EscapeCount() {
    std::lock_guard g(lock_);
    return static_cast<uint32_t>(escapes_.size());
}

bool Kernel::GetEscape(uint32_t index, KmtEscape* out) {
    std::lock_guard g(lock_);
    if (index >= escapes_.size() || out == nullptr) {
        return false;
    }
    *out = escapes_[index];
    return true;
}

void Kernel::SetEscapeReplyStatus(uint32_t status) {
    std::lock_guard g(lock_);
    escapeReplyStatus_ = status;
}

uint32_t Kernel::OpenAdapterCount() {
    std::lock_guard g(lock_);
    return static_cast<uint32_t>(adapters_.size());
}

} // namespace kmt
