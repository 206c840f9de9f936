#pragma once
// The table of kernel-thunk entry points, resolved by name from the thunk
// library. The order is the table's layout; every entry takes the one
// argument record of its thunk and returns a kernel status.
#include <cstdint>

namespace Wddm {

using KernelThunk = int32_t (*)(void* args);

enum class Thunk : uint32_t {
    CreateAllocation,
    QueryResourceInfo,
    QueryResourceInfoFromNtHandle,
    OpenResource,
    OpenResourceFromNtHandle,
    DestroyAllocation,
    SetAllocationPriority,
    QueryAllocationResidency,
    CreateDevice,
    DestroyDevice,
    CreateContext,
    DestroyContext,
    CreateSynchronizationObject,
    CreateSynchronizationObject2,
    DestroySynchronizationObject,
    WaitForSynchronizationObject,
    WaitForSynchronizationObject2,
    SignalSynchronizationObject,
    SignalSynchronizationObject2,
    OpenSynchronizationObject,
    Lock,
    Unlock,
    GetDisplayModeList,
    SetDisplayMode,
    SetDisplayPrivateDriverFormat,
    GetMultisampleMethodList,
    Present,
    Render,
    GetRuntimeData,
    QueryAdapterInfo,
    OpenAdapterFromHdc,
    OpenAdapterFromDeviceName,
    CloseAdapter,
    GetSharedPrimaryHandle,
    Escape,
    SetVidPnSourceOwner,
    GetPresentHistory,
    CreateOverlay,
    UpdateOverlay,
    FlipOverlay,
    DestroyOverlay,
    WaitForVerticalBlankEvent,
    SetGammaRamp,
    GetDeviceState,
    CreateDCFromMemory,
    DestroyDCFromMemory,
    SetContextSchedulingPriority,
    GetContextSchedulingPriority,
    SetProcessSchedulingPriorityClass,
    GetProcessSchedulingPriorityClass,
    ReleaseProcessVidPnSourceOwners,
    GetScanLine,
    SetQueuedLimit,
    PollDisplayChildren,
    InvalidateActiveVidPn,
    CheckOcclusion,
    WaitForIdle,
    MakeResident,
    Evict,
    WaitForSynchronizationObjectFromCpu,
    SignalSynchronizationObjectFromCpu,
    WaitForSynchronizationObjectFromGpu,
    SignalSynchronizationObjectFromGpu,
    SignalSynchronizationObjectFromGpu2,
    CreatePagingQueue,
    DestroyPagingQueue,
    Lock2,
    Unlock2,
    InvalidateCache,
    ReserveGpuVirtualAddress,
    MapGpuVirtualAddress,
    FreeGpuVirtualAddress,
    UpdateGpuVirtualAddress,
    CreateContextVirtual,
    SubmitCommand,
    OpenSyncObjectFromNtHandle,
    OpenSyncObjectFromNtHandle2,
    OpenSyncObjectNtHandleFromName,
    QueryVideoMemoryInfo,
    ChangeVideoMemoryReservation,
    RegisterTrimNotification,
    UnregisterTrimNotification,
    RegisterBudgetChangeNotification,
    UnregisterBudgetChangeNotification,
    UpdateAllocationProperty,
    ShareObjects,
    AcquireKeyedMutex,
    ReleaseKeyedMutex,
    OpenKeyedMutex,
    DestroyKeyedMutex,
    Count
};

inline constexpr uint32_t KernelThunkCount = static_cast<uint32_t>(Thunk::Count);

struct KernelThunks {
    KernelThunk entries[KernelThunkCount];

    KernelThunk Get(Thunk which) const { return entries[static_cast<uint32_t>(which)]; }
    // Calls a thunk with its argument record; the caller checks optional
    // entries for null first.
    template <typename Args> int32_t Call(Thunk which, Args* args) const {
        return Get(which)(const_cast<void*>(static_cast<const void*>(args)));
    }
};

// The exported name of an entry ("D3DKMTCreateAllocation").
const char* KernelThunkName(uint32_t index);
// Entries 0-56 are required except QueryResourceInfoFromNtHandle,
// OpenResourceFromNtHandle and the two "2" wait and signal thunks.
bool IsKernelThunkRequired(uint32_t index);

} // namespace Wddm
