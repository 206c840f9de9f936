/*
 * Backs a platform memory object with kernel allocations reached through the device's thunks. Init
 * settles how many handles there are and who owns them, CreateAllocations fills the handles in,
 * and the opening methods borrow or open existing ones instead. These paths share allocations_,
 * which points either at one inline handle or at a heap array, and the ownership bit in osFlags_,
 * which decides whether ReleaseKernelObjects may destroy the allocations. The keyed mutex methods
 * add handles of their own, opened at the first acquire, and pair each CPU-side acquire or release
 * with a fence wait or signal on a queue.
 */
#include "wddm/GpuMemory.h"

#include "core/AllocCallbacks.h"
#include "core/KernelStatus.h"
#include "wddm/Adapter.h"
#include "wddm/AllocationPrivateData.h"
#include "wddm/Device.h"
#include "wddm/DeviceWddm1.h"
#include "wddm/Escape.h"
#include "wddm/Platform.h"
#include "wddm/Queue.h"

#include <d3dkmthk.h>

#include <cstring>

namespace Wddm {

namespace {

// The bit index must be below 32, as a wider shift of a 32-bit word is undefined.
inline bool Bit(uint32_t word, uint32_t bit) { return ((word >> bit) & 1u) != 0; }

// The record size the kernel driver expects of every subresource record.
inline constexpr uint32_t SubresourceRecordSize = 160;

// Kernel allocation priority levels of the platform priorities 0-5.
inline constexpr uint32_t KernelPriority[6] = {0x28000000, 0x28000000, 0x50000000, 0x78000000, 0xA0000000, 0xC8000000};

// Passed to the thunk by address, so the order and the widths of the fields are part of the kernel
// interface. The same goes for the share structs below.
struct SetAllocationPriorityArgs {
    D3DKMT_HANDLE hDevice;
    D3DKMT_HANDLE hResource;
    const D3DKMT_HANDLE* phAllocationList;
    UINT AllocationCount;
    const UINT* pPriorities;
};

// With 64-bit pointers the padding after the two 32-bit fields brings this to 48 bytes, the length
// GetSharedExternalHandle writes into it.
struct ObjectAttributes {
    uint32_t length;
    void* rootDirectory;
    void* objectName;
    uint32_t attributes;
    void* securityDescriptor;
    void* securityQos;
};

struct ShareObjectsArgs {
    UINT cObjects;
    const D3DKMT_HANDLE* hObjects;
    ObjectAttributes* pObjectAttributes;
    uint32_t dwDesiredAccess;
    uint64_t* phSharedNtHandle;
};

} // namespace

// Pointing allocations_ at the inline handle lets the single-allocation case, the usual start, run
// through the same loops as a split one without a heap array.
GpuMemory::GpuMemory(Device* device)
    : ::Platform::GpuMemory(device), device_(device), allocations_(&inlineAllocation_) {}

// Undoes what osFlags_ records and frees the host arrays, but destroys no kernel allocation.
// ReleaseKernelObjects reads allocations_ and hResource_, so it has to run before this body clears
// them.
GpuMemory::~GpuMemory() {
    if ((osFlags_ & OsCountedPrimary) != 0) {
        device_->GetAdapter()->DropPrimary();
        osFlags_ &= ~OsCountedPrimary;
    }
    if ((osFlags_ & OsSurfaceMapped) != 0) {
        device_->UnmapSharedSurface(this);
        osFlags_ &= ~OsSurfaceMapped;
    }
    const auto& cb = device_->GetAllocCallbacks();
    // Only a heap array may be released; the inline handle is part of this object.
    if (allocations_ != &inlineAllocation_) {
        ::Platform::Release(cb, allocations_);
        allocations_ = &inlineAllocation_;
    }
    if (extraCount_ > 0) {
        ::Platform::Release(cb, extraAllocations_);
        extraAllocations_ = nullptr;
    }
    inlineAllocation_ = 0;
    hResource_ = 0;
}

bool GpuMemory::SvmCapable() const { return (device_->GetMemoryProperties().flags & (1u << 12)) != 0; }

// Decides whether the memory is made of several kernel allocations. Each early return after the
// first test leaves the handle count as it was.
void GpuMemory::ChooseSplit(const ::Platform::GpuMemoryCreateInfo& ci,
                            const ::Platform::GpuMemoryInternalCreateInfo& ii) {
    // With no allocations of its own, this memory makes CreateAllocations and OsSetPriority return
    // Success without calling the kernel.
    if (Bit(ci.flags, 0) || Bit(ci.flags, 13)) {
        allocationCount_ = 0;
        return;
    }
    bool invisibleHeap = false;
    for (uint32_t h = 0; h < ci.heapCount && h < ::Platform::MaxGpuMemoryHeaps; ++h) {
        // The mask keeps the heap index within 0 to 3. One heap without flag bit 0 is enough to
        // allow a split.
        if ((device_->GetHeap(ci.heaps[h] & 3).flags & 1u) == 0) {
            invisibleHeap = true;
        }
    }
    if ((ci.flags & 0x30C7u) != 0 || (ii.flags & 0x100Cu) != 0 || ci.size < SplitThreshold || !invisibleHeap) {
        return;
    }
    // Rounds up, so the last piece may be only partly used: a size of two and a half SplitSize
    // gives three allocations.
    const uint64_t count = (ci.size + SplitSize - 1) / SplitSize;
    // The zeroing matters: ReleaseKernelObjects takes the first zero handle as the end of the
    // list, so an array never filled in is seen as empty.
    auto* handles = static_cast<uint32_t*>(::Platform::AllocateZeroed(
        device_->GetAllocCallbacks(), count * sizeof(uint32_t), 4, ::Platform::AllocInternal));
    if (handles == nullptr) {
        return; // one allocation serves as well, only less freely placed
    }
    allocations_ = handles;
    allocationCount_ = static_cast<uint32_t>(count);
    extraCount_ = 0;
}

::Platform::Result GpuMemory::Init(const ::Platform::GpuMemoryCreateInfo& ci,
                                   const ::Platform::GpuMemoryInternalCreateInfo& ii) {
    // Without SVM support none of these requests has an effect, and the ownership bit stays as it
    // was.
    if (SvmCapable()) {
        if (ci.vaRange == ::Platform::VaRangeSvm) {
            AddKindFlags(KindKernelSvm);
            osFlags_ &= ~OsOwnsAllocations;
        }
        if (Bit(ii.flags, 4) || Bit(ii.flags, 12)) {
            AddKindFlags(KindKernelSvm | KindKernelSvmFlag);
            // Internal flag bit 4 alone means the allocations belong to someone else; with bit 12
            // set, this branch leaves ownership unchanged.
            if (!Bit(ii.flags, 12)) {
                osFlags_ &= ~OsOwnsAllocations;
            }
        }
    }
    if (Bit(ci.flags, 14)) {
        osFlags_ |= OsNtShared;
    }
    // CreateAllocations reads the handle count and writes into the array, so both are settled
    // before the base class starts its own setup.
    ChooseSplit(ci, ii);
    const ::Platform::Result r = ::Platform::GpuMemory::Init(ci, ii);
    // Only negative results end here. A positive one is carried on, but it skips the primary count
    // below unless the surface mapping replaces it with Success.
    if (r < 0) {
        return r;
    }
    ::Platform::Result result = r;
    if (Bit(ci.flags, 13)) {
        // A surface the kernel already holds: mapped, never allocated here.
        osFlags_ &= ~OsOwnsAllocations;
        SetAddressFields(ii.kernelValue, ii.osValue64, 0);
        uint64_t address = 0;
        result = device_->MapSharedSurface(this, &address);
        if (result == ::Platform::Success) {
            // Set only after a successful mapping, so the destructor never unmaps a surface that
            // was not mapped.
            osFlags_ |= OsSurfaceMapped;
            SetGpuVirtAddr(address);
        }
    }
    if (result == ::Platform::Success && Bit(InternalFlags(), 1) && (KindFlags() & (KindVirtual | KindOpened)) == 0) {
        // Set before the limit is tested, so that a primary over the limit is still dropped from
        // the count by the destructor. If AddPrimary returns 5 against a limit of 4, the caller
        // gets the warning result and the memory stays counted.
        osFlags_ |= OsCountedPrimary;
        if (device_->GetAdapter()->AddPrimary() > device_->PrimaryLimit()) {
            // Complete and usable; the caller only hears it is one too many.
            result = ::Platform::TooManyFlippableAllocations;
        }
    }
    return result;
}

::Platform::Result GpuMemory::NotifyCpuAccess(uint32_t op) const {
    // Nothing to tell the kernel driver counts as success, so callers need not test for it first.
    if (Bit(InternalFlags(), 17) || !device_->NotifiesCpuAccess()) {
        return ::Platform::Success;
    }
    uint8_t packet[264] = {};
    InitEscapeHeader(packet, 0x1003803, 0);
    WriteAt<uint32_t>(packet, 128, 64);
    WriteAt<uint32_t>(packet, 132, FirstAllocation());
    // Operation 0 is sent as 1, operation 1 as 2, and any other value as 0.
    WriteAt<uint32_t>(packet, 136, op == 0 ? 1u : (op == 1 ? 2u : 0u));
    WriteAt<uint32_t>(packet, 196, 64);
    return device_->SendEscape(packet, sizeof packet, false);
}

::Platform::Result GpuMemory::QueryKernelAddress(uint64_t value, KernelAddressReply* reply) const {
    // The packet is addressed by byte offsets, and zeroing it first gives every field not written
    // here a defined value.
    uint8_t packet[288] = {};
    InitEscapeHeader(packet, 0x3003b03, 0);
    WriteAt<uint32_t>(packet, 128, 64);
    WriteAt<uint32_t>(packet, 132, 64);
    WriteAt<uint32_t>(packet, 136, 1);
    WriteAt<uint64_t>(packet, 140, value);
    WriteAt<uint32_t>(packet, 196, 88);
    WriteAt<uint32_t>(packet, 200, 88);
    const ::Platform::Result result = device_->SendEscape(packet, sizeof packet, false);
    // The reply arrives in the same packet that carried the request. On failure the caller's reply
    // is left untouched.
    if (result == ::Platform::Success) {
        // The same offset is read twice at different widths: on a little-endian machine
        // 0x180000000 gives a value272 of that number and a value272Low of -2147483648.
        reply->value272Low = ReadAt<int32_t>(packet, 272);
        reply->value272 = ReadAt<uint64_t>(packet, 272);
        reply->value280 = ReadAt<uint64_t>(packet, 280);
    }
    return result;
}

::Platform::Result GpuMemory::QueryKernelAddresses() {
    if (!Bit(InternalFlags(), 27)) {
        return ::Platform::ErrorOutOfGpuMemory;
    }
    KernelAddressReply reply = {};
    const ::Platform::Result result = QueryKernelAddress(FirstAllocation(), &reply);
    if (result == ::Platform::Success) {
        // The third value moves the GPU address by the distance between the two kernel values:
        // address 0x5000 with 0x1000 and 0x9000 gives 0xD000. The arithmetic is unsigned, so a
        // difference that dips below zero on the way wraps and still comes out right.
        SetAddressFields(reply.value272, reply.value280, GpuVirtAddr() - reply.value272 + reply.value280);
    }
    return result;
}

::Platform::Result GpuMemory::CreateAllocations(const void* cpuAddress) {
    if (allocationCount_ == 0) {
        return ::Platform::Success;
    }
    // The extra allocations follow the main ones in every array below, so index allocationCount_
    // is the first extra.
    const uint32_t n = allocationCount_ + extraCount_;
    Platform* platform = device_->GetWddmPlatform();
    // The resource-wide private data is sent only when a platform object exists and both of its
    // switches are off.
    const bool resourceBlock = platform != nullptr && !platform->OsSwitchA() && !platform->OsSwitchB();

    AllocationPrivateDataDesc desc{};
    desc.size = Size();
    desc.alignment = Alignment();
    desc.gpuVirtAddr = GpuVirtAddr();
    desc.allocationCount = allocationCount_;
    desc.heapCount = HeapCount();
    // The description has room for four heaps, whatever the heap count says.
    for (uint32_t h = 0; h < desc.heapCount && h < 4; ++h) {
        desc.heaps[h] = Heap(h);
    }
    desc.priority = Priority();
    desc.priorityOffset = PriorityOffset();
    desc.internalFlags = InternalFlags();
    desc.isVirtual = IsVirtual();
    desc.svmCapable = SvmCapable();
    desc.newestGeneration = device_->GfxLevels().gfxLevel >= 5;
    desc.createValues[0] = InternalOsValues()[0];
    desc.createValues[1] = InternalOsValues()[1];
    desc.recordSize = SubresourceRecordSize;
    if (!device_->ManagesGpuVa()) {
        // The downcast relies on a device that does not manage GPU addresses being a DeviceWddm1.
        desc.pageDirectoryHandle = static_cast<DeviceWddm1*>(device_)->PageDirectoryHandle();
    }
    // The record size is computed from the description, so every field of it has to be set by now.
    const uint32_t s = PrivateDataSize(desc);
    // One temporary block holds everything the call points to: n private records, then the
    // optional resource block, then n allocation infos. With n = 2 and s = 256 the records start
    // at 0 and 256, and the next part starts at 512. It must stay alive until the thunk has
    // returned.
    const size_t bytes = static_cast<size_t>(n) * s + (resourceBlock ? PrivateBlockSize : 0) +
                         static_cast<size_t>(n) * sizeof(D3DKMT_ALLOCATIONINFO);
    const auto& cb = device_->GetAllocCallbacks();
    auto* block = static_cast<uint8_t*>(::Platform::AllocateZeroed(cb, bytes, 8, ::Platform::AllocTemp));
    if (block == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    uint8_t* resource = resourceBlock ? block + static_cast<size_t>(n) * s : nullptr;
    auto* infos = reinterpret_cast<D3DKMT_ALLOCATIONINFO*>(block + static_cast<size_t>(n) * s +
                                                           (resourceBlock ? PrivateBlockSize : 0));
    const uint32_t internal = InternalFlags();
    const void* systemMemory = nullptr;
    // The caller's address is used only for SVM memory with internal flag bit 20; otherwise bit 0
    // selects this object's own CPU pointer. With neither, the pointer stays null and no existing
    // system memory is wrapped.
    if (SvmCapable() && Bit(internal, 20)) {
        systemMemory = cpuAddress;
    } else if ((internal & (1u << 0)) != 0) {
        systemMemory = CpuPointer();
    }
    ::Platform::Result r = ::Platform::Success;
    for (uint32_t i = 0; i < n && r == ::Platform::Success; ++i) {
        uint8_t* data = block + static_cast<size_t>(i) * s;
        // An extra allocation is described with index 0, as if it were the first piece, and not
        // with its own position. A failed record ends the loop and the kernel is never called.
        r = WriteAllocationPrivateData(desc, i < allocationCount_ ? i : 0, data, s);
        infos[i].pPrivateDriverData = data;
        infos[i].PrivateDriverDataSize = s;
        infos[i].pSystemMem = systemMemory;
        infos[i].VidPnSourceId = 0xFFFFFFFF;
        infos[i].Flags = Bit(internal, 1) ? 1u : 0u;
        // Pieces lie one SplitSize apart, so piece 2 starts at the base plus twice SplitSize. A
        // zero base is kept as zero for each piece and not turned into small offsets that would
        // look like addresses.
        infos[i].GpuVirtualAddress = desc.gpuVirtAddr == 0 ? 0 : desc.gpuVirtAddr + i * SplitSize;
    }
    if (r == ::Platform::Success && resource != nullptr) {
        WriteResourcePrivateData(resource, device_->GpuIndex(), false, s);
    }
    if (r == ::Platform::Success) {
        D3DKMT_CREATEALLOCATION create{};
        create.hDevice = device_->KernelDeviceHandle();
        create.hResource = hResource_;
        create.NumAllocations = n;
        create.pAllocationInfo = infos;
        // Internal flag bit 5 asks for a shared resource. The same bit guards the reading of the
        // share and resource handles after the call.
        if (Bit(internal, 5)) {
            create.Flags = 0x3u | ((osFlags_ & OsNtShared) != 0 ? 0x40u : 0u);
        }
        if (resource != nullptr) {
            create.pPrivateDriverData = resource;
            create.PrivateDriverDataSize = PrivateBlockSize;
        }
        r = ::Platform::MapKernelStatus(
            static_cast<uint32_t>(device_->Thunks().Call(Thunk::CreateAllocation, &create)));
        // Handles are stored only after success, so a failed creation leaves allocations_ with
        // what it held before.
        if (r == ::Platform::Success) {
            for (uint32_t i = 0; i < allocationCount_; ++i) {
                allocations_[i] = infos[i].hAllocation;
            }
            for (uint32_t i = 0; i < extraCount_ && extraAllocations_ != nullptr; ++i) {
                extraAllocations_[i] = infos[allocationCount_ + i].hAllocation;
            }
            if (Bit(internal, 5)) {
                hGlobalShare_ = create.hGlobalShare;
                hResource_ = create.hResource;
            }
        }
    }
    ::Platform::Release(cb, block);
    return r;
}

// Returns the global share handle unless NT sharing was asked for and Windows is recent enough.
// Each successful NT share makes a new handle that is not kept here, so closing it is up to the
// caller. Zero means failure.
uint64_t GpuMemory::GetSharedExternalHandle() const {
    if ((osFlags_ & OsNtShared) == 0 || !IsWindowsVersionAtLeast(2)) {
        return hGlobalShare_;
    }
    const KernelThunk share = device_->Thunks().Get(Thunk::ShareObjects);
    if (share == nullptr) {
        return 0;
    }
    ObjectAttributes attributes{48, nullptr, nullptr, 2, nullptr, nullptr};
    uint64_t handle = 0;
    // Sharing works on the resource, not on single allocations, so hResource_ must already be set.
    ShareObjectsArgs args{1, &hResource_, &attributes, 0xC0000000u, &handle};
    return share(&args) == 0 ? handle : 0;
}

::Platform::Result GpuMemory::OsSetPriority(uint32_t priority, uint32_t offset) {
    if (allocationCount_ == 0) {
        return ::Platform::Success;
    }
    // The offset moves the level in steps of 256: priority 2 with offset 3 gives 0x50000300. A
    // priority of 6 or more is out of the table and takes the level of priority 3.
    const uint32_t level = (priority < 6 ? KernelPriority[priority] : KernelPriority[3]) + offset * 256;
    UINT priorities[64];
    for (UINT& p : priorities) {
        p = level;
    }
    // Sent in groups of 64 allocations, the size of the local value array.
    ::Platform::Result r = ::Platform::Success;
    // 150 allocations go out as 64, 64 and 22. A failure stops the loop, and groups already sent
    // keep their new priority.
    for (uint32_t first = 0; first < allocationCount_ && r == ::Platform::Success; first += 64) {
        const uint32_t count = allocationCount_ - first < 64 ? allocationCount_ - first : 64;
        SetAllocationPriorityArgs args{device_->KernelDeviceHandle(), 0, allocations_ + first, count, priorities};
        r = ::Platform::MapKernelStatus(
            static_cast<uint32_t>(device_->Thunks().Call(Thunk::SetAllocationPriority, &args)));
    }
    return r;
}

::Platform::Result GpuMemory::OsOpenShared() {
    if ((KindFlags() & KindInternalOpened) != 0 || Source() == nullptr) {
        return ::Platform::Success;
    }
    const auto* source = static_cast<const GpuMemory*>(Source());
    // The source's handles are borrowed: with ownership cleared, ReleaseKernelObjects leaves them
    // alone, and they are good only as long as the source keeps them open.
    inlineAllocation_ = source->FirstAllocation();
    allocations_ = &inlineAllocation_;
    hResource_ = source->hResource_;
    osFlags_ &= ~OsOwnsAllocations;
    return ::Platform::Success;
}

::Platform::Result GpuMemory::OpenExternal(uint32_t globalShare, uint64_t size) {
    Platform* platform = device_->GetWddmPlatform();
    if (platform == nullptr || size == 0) {
        return ::Platform::ErrorInvalidValue;
    }
    OpenedResource opened = {};
    void* buffer = nullptr;
    ::Platform::Result result =
        platform->OpenSharedResource(device_->KernelDeviceHandle(), globalShare, &opened, &buffer, nullptr);
    if (result == ::Platform::Success && buffer == nullptr) {
        result = ::Platform::ErrorOutOfMemory;
    }
    if (result == ::Platform::Success) {
        hResource_ = opened.hResource;
        // The handle is taken while the opened buffer is still held, since the buffer is released
        // on every path below.
        inlineAllocation_ = ReadAt<uint32_t>(opened.allocations, 0);
        allocations_ = &inlineAllocation_;
        allocationCount_ = 1;
        // From here on the destructor closes what was opened.
        osFlags_ |= OsOwnsAllocations;
        // Only a resource of one allocation describes one linear surface.
        if (opened.allocationCount != 1 || inlineAllocation_ == 0) {
            result = ::Platform::ErrorInvalidValue;
        }
    }
    if (buffer != nullptr) {
        ::Platform::Release(platform->GetAllocCallbacks(), buffer);
    }
    if (result != ::Platform::Success) {
        return result;
    }
    ::Platform::GpuMemoryCreateInfo ci{};
    // Rounds up to whole 4096-byte pages: 5000 becomes 8192, while 4096 stays as it is.
    ci.size = (size + 4095) & ~uint64_t(4095);
    ci.heapCount = 1;
    ci.heaps[0] = ::Platform::GpuHeapSysUswc;
    ::Platform::GpuMemoryInternalCreateInfo ii{};
    ii.flags = 1; // opened by this layer: the allocations are already there
    return Init(ci, ii);
}

::Platform::Result GpuMemory::CopyHandlesFrom(const GpuMemory& source) {
    allocationCount_ = source.allocationCount_;
    // A count of zero or one needs no array, so the inline handle serves and nothing can fail.
    if (allocationCount_ <= 1) {
        inlineAllocation_ = source.FirstAllocation();
        allocations_ = &inlineAllocation_;
    } else {
        auto* handles = static_cast<uint32_t*>(::Platform::Allocate(
            device_->GetAllocCallbacks(), allocationCount_ * sizeof(uint32_t), 4, ::Platform::AllocInternal));
        if (handles == nullptr) {
            // The count goes back to one so that later loops do not run past the inline handle.
            allocationCount_ = 1;
            return ::Platform::ErrorOutOfMemory;
        }
        std::memcpy(handles, source.allocations_, allocationCount_ * sizeof(uint32_t));
        allocations_ = handles;
    }
    // Both objects now name the same allocations, and only the source may destroy them.
    osFlags_ &= ~OsOwnsAllocations;
    return ::Platform::Success;
}

::Platform::Result GpuMemory::OsOpenPeer() {
    if (Source() == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    return CopyHandlesFrom(*static_cast<const GpuMemory*>(Source()));
}

::Platform::Result GpuMemory::OpenKeyedMutex() {
    // Opens the shared resource again only to learn two share handles: the mutex's in shares[0]
    // and its fence's in shares[1]. This needs hGlobalShare_, which CreateAllocations stores only
    // for internal flag bit 5.
    Platform* platform = device_->GetWddmPlatform();
    OpenedResource opened = {};
    void* buffer = nullptr;
    uint32_t shares[2] = {};
    ::Platform::Result result =
        platform->OpenSharedResource(device_->KernelDeviceHandle(), hGlobalShare_, &opened, &buffer, shares);
    if (result == ::Platform::Success && buffer == nullptr) {
        result = ::Platform::ErrorOutOfMemory;
    }
    if (result == ::Platform::Success) {
        D3DKMT_OPENKEYEDMUTEX mutex = {shares[0], 0};
        result =
            ::Platform::MapKernelStatus(static_cast<uint32_t>(device_->Thunks().Call(Thunk::OpenKeyedMutex, &mutex)));
        // A failed opening stores zero, which makes the next AcquireKeyedMutex try to open again.
        hKeyedMutex_ = result == ::Platform::Success ? mutex.hKeyedMutex : 0;
    }
    if (result == ::Platform::Success) {
        D3DKMT_OPENSYNCHRONIZATIONOBJECT sync = {shares[1], 0};
        result = ::Platform::MapKernelStatus(
            static_cast<uint32_t>(device_->Thunks().Call(Thunk::OpenSynchronizationObject, &sync)));
        hKeyedSync_ = result == ::Platform::Success ? sync.hSyncObject : 0;
    }
    if (result == ::Platform::Success) {
        // Only the mutex and its fence were wanted of the opening.
        D3DKMT_DESTROYALLOCATION close = {};
        close.hDevice = device_->KernelDeviceHandle();
        close.hResource = opened.hResource;
        result = ::Platform::MapKernelStatus(
            static_cast<uint32_t>(device_->Thunks().Call(Thunk::DestroyAllocation, &close)));
    }
    if (buffer != nullptr) {
        ::Platform::Release(platform->GetAllocCallbacks(), buffer);
    }
    return result;
}

::Platform::Result GpuMemory::AcquireKeyedMutex(uint64_t key, uint32_t milliseconds) {
    // The mutex is opened at the first acquire, so memory that never uses one costs no kernel
    // handles.
    if (hKeyedMutex_ == 0 || hKeyedSync_ == 0) {
        const ::Platform::Result opened = OpenKeyedMutex();
        if (opened != ::Platform::Success) {
            return opened;
        }
    }
    // A negative timeout is relative and counts units of 100 nanoseconds, so 5 milliseconds
    // becomes -50000. The widening comes before the multiplication, which keeps even the largest
    // 32-bit value from overflowing.
    const int64_t timeout = -static_cast<int64_t>(milliseconds) * 10000;
    D3DKMT_ACQUIREKEYEDMUTEX acquire = {hKeyedMutex_, key, &timeout, 0};
    const ::Platform::Result result =
        ::Platform::MapKernelStatus(static_cast<uint32_t>(device_->Thunks().Call(Thunk::AcquireKeyedMutex, &acquire)));
    if (result == ::Platform::Success) {
        // Kept for the queue's wait after this acquire and as the base of the value signalled at
        // release.
        keyedFence_ = acquire.FenceValue;
    }
    return result;
}

::Platform::Result GpuMemory::KeyedMutexAcquire(::Platform::Queue* queue, uint64_t key, uint32_t milliseconds) {
    // Checked before the acquire; otherwise the mutex could be taken with no queue able to wait
    // for its fence.
    const uint32_t context = QueueContext(queue);
    if (context == 0) {
        return ::Platform::ErrorInvalidValue;
    }
    const ::Platform::Result acquired = AcquireKeyedMutex(key, milliseconds);
    if (acquired != ::Platform::Success) {
        return acquired;
    }
    // Getting the mutex on the CPU does not mean the previous owner's GPU work is done. The queue
    // waits for the fence value that came with the acquire.
    return GpuWaitKeyedFence(context, keyedFence_);
}

::Platform::Result GpuMemory::KeyedMutexRelease(::Platform::Queue* queue, uint64_t key) {
    const uint32_t context = QueueContext(queue);
    if (context == 0 || hKeyedMutex_ == 0 || hKeyedSync_ == 0) {
        return ::Platform::ErrorInvalidValue;
    }
    // If the acquire returned 7, the queue signals 8 and the release passes 8 on, so the next
    // owner waits for this queue's work. The signal is queued first, and if it fails the mutex is
    // not released.
    ++keyedFence_;
    ::Platform::Result result = GpuSignalKeyedFence(context, keyedFence_);
    if (result == ::Platform::Success) {
        D3DKMT_RELEASEKEYEDMUTEX release = {hKeyedMutex_, key, keyedFence_};
        result = ::Platform::MapKernelStatus(
            static_cast<uint32_t>(device_->Thunks().Call(Thunk::ReleaseKeyedMutex, &release)));
    }
    return result;
}

// The cast gives null for a null queue and for one of another implementation, so both become
// context 0, which the keyed mutex methods reject.
uint32_t GpuMemory::QueueContext(::Platform::Queue* queue) {
    const auto* osQueue = dynamic_cast<const Queue*>(queue);
    return osQueue != nullptr ? osQueue->ContextHandle() : 0;
}

// Closes the mutex handles always and the allocations only when they are owned. Each handle is
// zeroed once closed, so a second call does nothing.
void GpuMemory::ReleaseKernelObjects() {
    // The keyed mutex and its fence are this memory's own openings, whoever
    // owns the allocations.
    if (hKeyedMutex_ != 0) {
        D3DKMT_DESTROYKEYEDMUTEX mutex = {hKeyedMutex_};
        device_->Thunks().Call(Thunk::DestroyKeyedMutex, &mutex);
        hKeyedMutex_ = 0;
    }
    if (hKeyedSync_ != 0) {
        D3DKMT_DESTROYSYNCHRONIZATIONOBJECT sync = {hKeyedSync_};
        device_->Thunks().Call(Thunk::DestroySynchronizationObject, &sync);
        hKeyedSync_ = 0;
    }
    if ((osFlags_ & OsOwnsAllocations) == 0) {
        return;
    }
    uint32_t count = 0;
    // Counts the leading non-zero handles: {5, 6, 0} gives 2. With none, the method returns before
    // the thunk, even if a resource handle is set.
    while (count < allocationCount_ && allocations_[count] != 0) {
        ++count;
    }
    if (count == 0) {
        return;
    }
    D3DKMT_DESTROYALLOCATION destroy{};
    destroy.hDevice = device_->KernelDeviceHandle();
    // The kernel takes either a resource, whose allocations all go with it, or an explicit list,
    // so just one of the two is filled in.
    if (hResource_ != 0) {
        destroy.hResource = hResource_;
    } else {
        destroy.phAllocationList = allocations_;
        destroy.AllocationCount = count;
    }
    device_->Thunks().Call(Thunk::DestroyAllocation, &destroy);
    for (uint32_t i = 0; i < count; ++i) {
        allocations_[i] = 0;
    }
}

} // namespace Wddm
