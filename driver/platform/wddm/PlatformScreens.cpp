// The screens of the platform: the active paths of the display
// configuration, each with the adapter and GPU that drive it.
#include "core/AllocCallbacks.h"
#include "core/Platform.h"
#include "wddm/Adapter.h"
#include "wddm/Platform.h"
#include "wddm/Screen.h"

#include <new>

namespace Wddm {

namespace {

using ::Platform::Result;

// The capacity of both display-configuration arrays, paths and modes alike. When the active
// configuration needs more entries than this, the query fails and EnumerateScreens reports
// ErrorUnavailable instead of a shortened list.
constexpr UINT32 MaxPaths = 96;
constexpr uint32_t CapabilityGpuOfSource = (1u << 7) | (1u << 8);

// Packs the two halves into the single number that adapters are compared by: a high part of 1 and
// a low part of 5 give 0x100000005.
uint64_t LuidValue(const LUID& luid) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(luid.HighPart)) << 32) | luid.LowPart;
}

} // namespace

// A LUID that none of the opened adapters has is not an error: the result is still success and the
// record stays as reset, so a caller must look at its adapter pointer.
Result Platform::FindAdapterForPath(uint64_t adapterLuid, ScreenGpuInfo* out) {
    *out = {};
    for (uint32_t i = 0; i < adapterCount_; ++i) {
        Adapter* adapter = adapters_[i];
        if (adapter->Luid() != adapterLuid) {
            continue;
        }
        // The mark stays on the adapter after this call, even when the caller's GPU filter then
        // drops the path.
        adapter->SetFlags(adapter->Flags() | Adapter::FlagDrivesDisplay);
        out->adapter = adapter;
        // Which GPU of a linked adapter drives the source is the kernel
        // driver's to say; until that query is built every path is GPU 0's.
        if ((adapter->Header().CapabilityBits() & CapabilityGpuOfSource) != 0) {
            return ::Platform::Success;
        }
        if ((adapter->Flags() & Adapter::FlagCrossGpuPresent) != 0) {
            // GPU 0 is left out because the path already counts as its own. With four GPUs the
            // list becomes 1, 2, 3, cut short at MaxScreenGpus.
            for (uint32_t gpu = 1; gpu < adapter->GpuCount() && out->otherCount < MaxScreenGpus; ++gpu) {
                out->otherGpus[out->otherCount++] = gpu;
            }
        }
        return ::Platform::Success;
    }
    return ::Platform::Success;
}

Result Platform::EnumerateScreens(uint32_t* count, int32_t gpuFilter, void* storage[], void* screens[]) {
    if (count == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    *count = 0;
    UINT32 pathCount = MaxPaths, modeCount = MaxPaths;
    // One allocation serves both arrays, the modes starting right behind the paths, so a single
    // release frees them.
    const size_t pathBytes = sizeof(DISPLAYCONFIG_PATH_INFO) * MaxPaths;
    void* scratch = ::Platform::Allocate(GetAllocCallbacks(), pathBytes + sizeof(DISPLAYCONFIG_MODE_INFO) * MaxPaths, 8,
                                         ::Platform::AllocInternal);
    if (scratch == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    auto* paths = static_cast<DISPLAYCONFIG_PATH_INFO*>(scratch);
    auto* modes = reinterpret_cast<DISPLAYCONFIG_MODE_INFO*>(static_cast<uint8_t*>(scratch) + pathBytes);
    // The counts go in as capacities and come back as the entries filled in. The modes are not
    // read here, but the query demands an array for them.
    const LONG queried = QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &pathCount, paths, &modeCount, modes, nullptr);
    const Result listed = queried == ERROR_SUCCESS ? MakeScreens(paths, pathCount, gpuFilter, storage, screens, count)
                                                   : ::Platform::ErrorUnavailable;
    ::Platform::Release(GetAllocCallbacks(), scratch);
    return listed;
}

Result Platform::MakeScreens(const DISPLAYCONFIG_PATH_INFO* paths, uint32_t pathCount, int32_t gpuFilter,
                             void* storage[], void* screens[], uint32_t* count) {
    uint32_t n = 0;
    Result result = ::Platform::Success;
    // i walks the paths while n counts the screens kept, so skipped paths leave no gaps: if the
    // second of three is skipped, the others become screens 0 and 1.
    for (uint32_t i = 0; i < pathCount && n < ::Platform::MaxScreens && result == ::Platform::Success; ++i) {
        const DISPLAYCONFIG_PATH_INFO& path = paths[i];
        if ((path.flags & DISPLAYCONFIG_PATH_ACTIVE) == 0 || !path.targetInfo.targetAvailable) {
            continue;
        }
        ScreenGpuInfo gpus{};
        const uint64_t luid = LuidValue(path.sourceInfo.adapterId);
        result = FindAdapterForPath(luid, &gpus);
        if (result != ::Platform::Success) {
            break;
        }
        // The filter also applies when no arrays are given, so a counting call and a creating call
        // follow the same rule.
        if (gpuFilter >= 0 && static_cast<uint32_t>(gpuFilter) != gpus.gpuIndex) {
            continue;
        }
        if (storage != nullptr && screens != nullptr) {
            // The screen is built in the caller's memory, so storage[n] must hold at least
            // GetScreenObjectSize() bytes.
            auto* screen = new (storage[n]) Screen(this, gpus, luid, path.sourceInfo.id, path.targetInfo.id);
            result = screen->Init();
            if (result != ::Platform::Success) {
                // This screen is not yet in screens[] and n does not count it, so the clean-up
                // below would miss it.
                screen->~Screen();
                break;
            }
            // The pointer is stored as an IScreen because the clean-up below casts the void
            // pointer back to that type.
            screens[n] = static_cast<::Platform::IScreen*>(screen);
        }
        ++n;
    }
    if (result != ::Platform::Success) {
        for (uint32_t i = 0; storage != nullptr && screens != nullptr && i < n; ++i) {
            static_cast<::Platform::IScreen*>(screens[i])->Destroy();
            screens[i] = nullptr;
        }
        return result;
    }
    *count = n;
    return ::Platform::Success;
}

size_t Platform::GetScreenObjectSize() const { return sizeof(Screen); }

Result Platform::ReQueryScreens(uint32_t* count, void** storage, void** screens) {
    return EnumerateScreens(count, -1, storage, screens);
}

} // namespace Wddm
