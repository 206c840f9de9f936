/*
 * Gives the D3DKMT entry points of the Windows graphics kernel interface by index and decides
 * which of them count as required. Both functions take the same index, which is a position in the
 * name table and at the same time a value of the Thunk enumeration. They are plain lookups on
 * constant data, so they keep no state, can be called in any order and need no lock.
 */
#include "wddm/KernelThunks.h"

namespace Wddm {

namespace {

// The position of a name is its index, so the order here must follow the Thunk enumeration value
// by value. D3DKMTCreateAllocation stands at 0, D3DKMTPresent at 26 and D3DKMTWaitForIdle at 56. A
// name inserted or moved in only one of the two places would make every later index name another
// function, and the compiler would not notice. The array size catches only one mistake: more names
// than KernelThunkCount fail to compile, while missing names at the end silently become null
// pointers.
constexpr const char* kNames[KernelThunkCount] = {"D3DKMTCreateAllocation",
                                                  "D3DKMTQueryResourceInfo",
                                                  "D3DKMTQueryResourceInfoFromNtHandle",
                                                  "D3DKMTOpenResource",
                                                  "D3DKMTOpenResourceFromNtHandle",
                                                  "D3DKMTDestroyAllocation",
                                                  "D3DKMTSetAllocationPriority",
                                                  "D3DKMTQueryAllocationResidency",
                                                  "D3DKMTCreateDevice",
                                                  "D3DKMTDestroyDevice",
                                                  "D3DKMTCreateContext",
                                                  "D3DKMTDestroyContext",
                                                  "D3DKMTCreateSynchronizationObject",
                                                  "D3DKMTCreateSynchronizationObject2",
                                                  "D3DKMTDestroySynchronizationObject",
                                                  "D3DKMTWaitForSynchronizationObject",
                                                  "D3DKMTWaitForSynchronizationObject2",
                                                  "D3DKMTSignalSynchronizationObject",
                                                  "D3DKMTSignalSynchronizationObject2",
                                                  "D3DKMTOpenSynchronizationObject",
                                                  "D3DKMTLock",
                                                  "D3DKMTUnlock",
                                                  "D3DKMTGetDisplayModeList",
                                                  "D3DKMTSetDisplayMode",
                                                  "D3DKMTSetDisplayPrivateDriverFormat",
                                                  "D3DKMTGetMultisampleMethodList",
                                                  "D3DKMTPresent",
                                                  "D3DKMTRender",
                                                  "D3DKMTGetRuntimeData",
                                                  "D3DKMTQueryAdapterInfo",
                                                  "D3DKMTOpenAdapterFromHdc",
                                                  "D3DKMTOpenAdapterFromDeviceName",
                                                  "D3DKMTCloseAdapter",
                                                  "D3DKMTGetSharedPrimaryHandle",
                                                  "D3DKMTEscape",
                                                  "D3DKMTSetVidPnSourceOwner",
                                                  "D3DKMTGetPresentHistory",
                                                  "D3DKMTCreateOverlay",
                                                  "D3DKMTUpdateOverlay",
                                                  "D3DKMTFlipOverlay",
                                                  "D3DKMTDestroyOverlay",
                                                  "D3DKMTWaitForVerticalBlankEvent",
                                                  "D3DKMTSetGammaRamp",
                                                  "D3DKMTGetDeviceState",
                                                  "D3DKMTCreateDCFromMemory",
                                                  "D3DKMTDestroyDCFromMemory",
                                                  "D3DKMTSetContextSchedulingPriority",
                                                  "D3DKMTGetContextSchedulingPriority",
                                                  "D3DKMTSetProcessSchedulingPriorityClass",
                                                  "D3DKMTGetProcessSchedulingPriorityClass",
                                                  "D3DKMTReleaseProcessVidPnSourceOwners",
                                                  "D3DKMTGetScanLine",
                                                  "D3DKMTSetQueuedLimit",
                                                  "D3DKMTPollDisplayChildren",
                                                  "D3DKMTInvalidateActiveVidPn",
                                                  "D3DKMTCheckOcclusion",
                                                  "D3DKMTWaitForIdle",
                                                  "D3DKMTMakeResident",
                                                  "D3DKMTEvict",
                                                  "D3DKMTWaitForSynchronizationObjectFromCpu",
                                                  "D3DKMTSignalSynchronizationObjectFromCpu",
                                                  "D3DKMTWaitForSynchronizationObjectFromGpu",
                                                  "D3DKMTSignalSynchronizationObjectFromGpu",
                                                  "D3DKMTSignalSynchronizationObjectFromGpu2",
                                                  "D3DKMTCreatePagingQueue",
                                                  "D3DKMTDestroyPagingQueue",
                                                  "D3DKMTLock2",
                                                  "D3DKMTUnlock2",
                                                  "D3DKMTInvalidateCache",
                                                  "D3DKMTReserveGpuVirtualAddress",
                                                  "D3DKMTMapGpuVirtualAddress",
                                                  "D3DKMTFreeGpuVirtualAddress",
                                                  "D3DKMTUpdateGpuVirtualAddress",
                                                  "D3DKMTCreateContextVirtual",
                                                  "D3DKMTSubmitCommand",
                                                  "D3DKMTOpenSyncObjectFromNtHandle",
                                                  "D3DKMTOpenSyncObjectFromNtHandle2",
                                                  "D3DKMTOpenSyncObjectNtHandleFromName",
                                                  "D3DKMTQueryVideoMemoryInfo",
                                                  "D3DKMTChangeVideoMemoryReservation",
                                                  "D3DKMTRegisterTrimNotification",
                                                  "D3DKMTUnregisterTrimNotification",
                                                  "D3DKMTRegisterBudgetChangeNotification",
                                                  "D3DKMTUnregisterBudgetChangeNotification",
                                                  "D3DKMTUpdateAllocationProperty",
                                                  "D3DKMTShareObjects",
                                                  "D3DKMTAcquireKeyedMutex",
                                                  "D3DKMTReleaseKeyedMutex",
                                                  "D3DKMTOpenKeyedMutex",
                                                  "D3DKMTDestroyKeyedMutex"};

} // namespace

// An index at or past KernelThunkCount gives null instead of reading beyond the table, so a caller
// must check the result before using it as a string. The strings are literals: they live as long
// as the program and must not be freed.
const char* KernelThunkName(uint32_t index) { return index < KernelThunkCount ? kNames[index] : nullptr; }

// Splits the table at WaitForIdle: entries up to and including it are required, apart from the few
// listed as exceptions, and the later ones are optional. Index 26, D3DKMTPresent, gives true,
// while index 57, D3DKMTMakeResident, gives false. Because the split is a comparison of positions,
// a new name placed before WaitForIdle becomes required without any change here.
bool IsKernelThunkRequired(uint32_t index) {
    switch (static_cast<Thunk>(index)) {
    // These four lie before WaitForIdle and would otherwise count as required. Each has a plain
    // counterpart in the table, such as D3DKMTOpenResource for the NT-handle form, and the
    // counterpart stays required. D3DKMTCreateSynchronizationObject2 is not among them, so it is
    // required in spite of its similar name.
    case Thunk::QueryResourceInfoFromNtHandle:
    case Thunk::OpenResourceFromNtHandle:
    case Thunk::WaitForSynchronizationObject2:
    case Thunk::SignalSynchronizationObject2: return false;
    // The names after WaitForIdle include residency, paging queues, GPU virtual addresses and
    // keyed mutexes, and their absence is not an error by this test. An index beyond the table
    // also ends here and gives false, so false alone does not prove that the index has a name;
    // KernelThunkName tells that.
    default: return index <= static_cast<uint32_t>(Thunk::WaitForIdle);
    }
}

} // namespace Wddm
