/*
 * Takes one adapter from a kernel handle to a kernel device and the platform devices of its GPUs.
 * Init classifies the adapter by flags, fetches the per-GPU blocks, narrows the address range to
 * what the GPUs share and then creates the devices from those blocks. QueryFeatureBits fetches the
 * blocks afresh through the same helper. In both, the blocks live in scratch memory that is
 * released on return. The Platform given to the constructor must outlive the adapter, because the
 * destructor calls its thunks.
 */
#include "wddm/Adapter.h"

#include "core/AllocCallbacks.h"
#include "core/KernelStatus.h"
#include "d3dkmthk.h"
#include "wddm/Platform.h"

#include <algorithm>

namespace Wddm {

using ::Platform::Result;

namespace {

constexpr uint32_t kDisableGpuTimeout = 4;

// Frees the scratch block on every way out.
struct ScratchBlock {
    const ::Platform::AllocCallbacks& callbacks;
    uint8_t* memory;
    ~ScratchBlock() {
        if (memory != nullptr) {
            ::Platform::Release(callbacks, memory);
        }
    }
};

// The kernel driver answers the blocks' sizes first; the blocks themselves
// then land in a scratch block that the caller's ScratchBlock owns.
Result FetchGpuInfoBlocks(const Adapter& adapter, ScratchBlock& scratch, GpuInfoRequest* request) {
    // The request must arrive zeroed: a zero totalSize with a null buffer is what makes this first
    // call answer sizes. The block pointers set by the second call are valid only while scratch
    // lives.
    Result result = adapter.QueryGpuInfoBlocks(request);
    if (result != ::Platform::Success) {
        return result;
    }
    scratch.memory = static_cast<uint8_t*>(
        ::Platform::Allocate(scratch.callbacks, request->totalSize, 8, ::Platform::AllocInternal));
    if (scratch.memory == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    request->buffer = scratch.memory;
    return adapter.QueryGpuInfoBlocks(request);
}

} // namespace

Adapter::Adapter(Platform* platform, const AdapterInfoHeader& header, uint64_t luid, uint32_t hAdapter)
    : header_(header), luid_(luid), hAdapter_(hAdapter), platform_(platform) {}

// Destroys the kernel device that Init created, after ending any trim registration. The adapter
// handle is only cleared here, not closed.
Adapter::~Adapter() {
    const KernelThunks& thunks = platform_->Thunks();
    if (trimHandle_ != 0 && thunks.Get(Thunk::UnregisterTrimNotification) != nullptr) {
        uint32_t args[2] = {trimHandle_, 0};
        thunks.Call(Thunk::UnregisterTrimNotification, args);
    }
    if (hDevice_ != 0) {
        D3DKMT_DESTROYDEVICE destroy = {hDevice_};
        thunks.Call(Thunk::DestroyDevice, &destroy);
    }
    hAdapter_ = 0;
    hDevice_ = 0;
}

uint32_t Adapter::GpuCount() const { return std::min(header_.GpuCount(), MaxGpusPerAdapter); }

Result Adapter::RegisterTrimNotification() {
    // Only driver model 2.0 asks for trim notifications, and the simulated
    // kernel offers no registration thunk: the optional entry is absent.
    if (trimHandle_ != 0 || header_.DriverModelVersion() != 0x2000 ||
        platform_->Thunks().Get(Thunk::RegisterTrimNotification) == nullptr) {
        return ::Platform::Success;
    }
    return ::Platform::Unsupported;
}

Result Adapter::QueryGpuInfoBlocks(GpuInfoRequest* request) const {
    // Outside emulation each part starts with room for a header, which the block pointers skip.
    // Two GPUs then give 2 * 608 + 2400 = 3616 and 2 * 14848 + 2400 = 32096 bytes, 35712 in total,
    // with the blocks at 2400 and 6016.
    const uint32_t prefix = platform_->UseEmulationThunks() ? 0 : AdapterInfoHeaderSize;
    const uint32_t gpus = header_.GpuCount();
    if (request->totalSize == 0 && request->buffer == nullptr) {
        request->part1Size = gpus * GpuInfoBlock1Size + prefix;
        request->part2Size = gpus * GpuInfoBlock2Size + prefix;
        request->totalSize = request->part1Size + request->part2Size;
        return ::Platform::Success;
    }
    if (request->buffer == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    if (request->totalSize < request->part1Size + request->part2Size) {
        return ::Platform::ErrorInvalidValue;
    }
    const KernelThunks& thunks = platform_->Thunks();
    D3DKMT_QUERYADAPTERINFO q1 = {hAdapter_, KMTQAITYPE_UMDRIVERPRIVATE, request->buffer, request->part1Size};
    NTSTATUS status = thunks.Call(Thunk::QueryAdapterInfo, &q1);
    if (status == 0) {
        D3DKMT_QUERYADAPTERINFO q2 = {hAdapter_, KMTQAITYPE_UMDRIVERPRIVATE, request->buffer + request->part1Size,
                                      request->part2Size};
        status = thunks.Call(Thunk::QueryAdapterInfo, &q2);
    }
    if (status != 0) {
        return ::Platform::MapKernelStatus(static_cast<uint32_t>(status));
    }
    request->firstBlock1 = request->buffer + prefix;
    request->firstBlock2 = request->buffer + request->part1Size + prefix;
    return ::Platform::Success;
}

// New devices go into platformDevices from platformDeviceCount on; the new count is not handed
// back. A failure part way leaves the devices made so far in place and the kernel device to the
// destructor.
Result Adapter::Init(::Platform::Device** platformDevices, uint32_t platformDeviceCount, bool disableGpuTimeout) {
    const KernelThunks& thunks = platform_->Thunks();
    const uint32_t gpus = header_.GpuCount();
    // The kernel driver's count sizes every per-GPU array here; more GPUs
    // than an adapter record can hold is a report this driver cannot serve.
    if (gpus == 0 || gpus > MaxGpusPerAdapter) {
        return ::Platform::ErrorInitializationFailed;
    }
    if (IsWindowsVersionAtLeast(2)) {
        uint32_t type = 0;
        D3DKMT_QUERYADAPTERINFO q = {hAdapter_, KMTQAITYPE_ADAPTERTYPE, &type, sizeof type};
        const NTSTATUS status = thunks.Call(Thunk::QueryAdapterInfo, &q);
        if (status != 0) {
            return ::Platform::MapKernelStatus(static_cast<uint32_t>(status));
        }
        if ((type & (1u << 4)) != 0) {
            flags_ |= FlagHybridDiscrete;
        }
    }
    const uint32_t mode = header_.ModeValue();
    // With flags that started clear, a hybrid discrete adapter gets neither of the next two, so
    // IsSwitchable is false for it. Otherwise being switchable takes a maker's GPU 0 and a mode
    // other than 1, 2 and 5.
    if ((flags_ & FlagHybridDiscrete) == 0 && mode != 1 && mode != 2 && mode != 5) {
        flags_ |= FlagSwitchableByMode;
    }
    if ((flags_ & FlagHybridDiscrete) == 0 && IsMakerVendor(header_.VendorId(0))) {
        flags_ |= FlagMakerGpu0;
    }

    GpuInfoRequest request = {};
    ScratchBlock scratch{platform_->GetAllocCallbacks(), nullptr};
    Result result = FetchGpuInfoBlocks(*this, scratch, &request);
    if (result != ::Platform::Success) {
        return result;
    }
    // Starts from the widest range and intersects: GPUs with 0x1000 to 0x9000 and 0x2000 to 0x8000
    // leave 0x2000 to 0x8000.
    vaStart_ = 0;
    vaEnd_ = ~uint64_t{0};
    for (uint32_t i = 0; i < gpus; ++i) {
        const uint8_t* block2 = request.firstBlock2 + i * GpuInfoBlock2Size;
        vaStart_ = std::max(vaStart_, ReadAt<uint64_t>(block2, GpuBlock2::VaStart));
        vaEnd_ = std::min(vaEnd_, ReadAt<uint64_t>(block2, GpuBlock2::VaEnd));
    }

    // One kernel device serves all GPUs of the adapter. It is created before the loop below, so
    // its handle is already set when platform_->CreateDevice receives this adapter.
    D3DKMT_CREATEDEVICE create = {hAdapter_, disableGpuTimeout ? kDisableGpuTimeout : 0u, 0};
    const NTSTATUS status = thunks.Call(Thunk::CreateDevice, &create);
    if (status != 0) {
        return ::Platform::MapKernelStatus(static_cast<uint32_t>(status));
    }
    hDevice_ = create.hDevice;

    uint32_t deviceCount = platformDeviceCount;
    // i counts GPUs while deviceCount counts platform devices. With two devices already present, a
    // companion GPU 0 and a maker GPU 1 fill devices_[1] and platformDevices[2].
    for (uint32_t i = 0; i < gpus; ++i) {
        if (deviceCount >= ::Platform::MaxDevices) {
            return ::Platform::ErrorInitializationFailed;
        }
        const uint16_t vendor = header_.VendorId(i);
        if (IsMakerVendor(vendor)) {
            const uint8_t* block1 = request.firstBlock1 + i * GpuInfoBlock1Size;
            const uint8_t* block2 = request.firstBlock2 + i * GpuInfoBlock2Size;
            ::Platform::Device* device = nullptr;
            // The block pointers die with scratch, so a device must copy whatever it needs later.
            // Success with a null device is accepted and leaves this GPU without one.
            result = platform_->CreateDevice(this, deviceCount, i, 0, block1, block2, &device);
            if (result != ::Platform::Success) {
                return result;
            }
            devices_[i] = device;
            if (device != nullptr) {
                result = platform_->AppendDevice(device);
                if (result != ::Platform::Success) {
                    return result;
                }
                platformDevices[deviceCount++] = device;
            } else if (i == 0 && IsSwitchable() && gpus > 1) {
                flags_ |= FlagGpu0WithoutDevice;
            }
            if (i == 0 && device != nullptr && gpus > 1 && ReadAt<int32_t>(block1, GpuBlock1::LinkedDisplayGpu) != -1) {
                flags_ |= FlagCrossGpuPresent;
            }
        } else if (vendor != CompanionVendorId) {
            return ::Platform::Unsupported;
        }
    }
    return ::Platform::Success;
}

// Replaces only the low three bits of *bits, from GPU 0's blocks; on failure *bits stays as it
// was. It needs a GPU count of at least 1, which Init checks.
Result Adapter::QueryFeatureBits(uint32_t* bits) const {
    GpuInfoRequest request = {};
    ScratchBlock scratch{platform_->GetAllocCallbacks(), nullptr};
    Result result = FetchGpuInfoBlocks(*this, scratch, &request);
    if (result != ::Platform::Success) {
        return result;
    }
    const uint8_t* block2 = request.firstBlock2;
    const bool valid = XorIndexChecksum(block2, GpuInfoBlock2Size, GpuBlock2::Checksum) ==
                       ReadAt<uint32_t>(block2, GpuBlock2::Checksum);
    if (valid && (ReadAt<uint32_t>(block2, GpuBlock2::FeatureValid) & (1u << 16)) != 0) {
        *bits = (*bits & ~7u) | (ReadAt<uint32_t>(block2, GpuBlock2::FeatureBits) & 7u);
    } else {
        // Without a valid feature word only bit 0 can be set, from bit 5 of the variant byte, and
        // bits 1 and 2 are cleared: a variant of 0x20 turns 0xFE into 0xF9.
        const uint8_t variant = request.firstBlock1[GpuBlock1::VariantByte];
        *bits = (*bits & ~7u) | ((variant >> 5) & 1u);
    }
    return ::Platform::Success;
}

} // namespace Wddm
