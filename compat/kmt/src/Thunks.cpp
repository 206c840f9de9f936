// The exported kernel thunks and test controls of the simulated driver.
#include "Injection.h"
#include "Kernel.h"

using kmt::Kernel;

extern "C" {

// The injection hook runs first, so an armed failure is looked up even when the argument is null.
// The pointer then goes on unread: this layer makes no check of its own, and the kernel method
// must test it before use.
NTSTATUS APIENTRY D3DKMTOpenAdapterFromDeviceName(D3DKMT_OPENADAPTERFROMDEVICENAME* a) {
    KMT_INJECT(D3DKMTOpenAdapterFromDeviceName);
    return Kernel::Instance().OpenAdapter(a);
}
// Here the null test sits in the thunk because the kernel method takes a bare handle, and reading
// a->hAdapter comes before that method is entered. The other thunks that unpack a single handle
// follow the same rule; dropping the test would turn a null argument into a crash instead of a
// status.
NTSTATUS APIENTRY D3DKMTCloseAdapter(const D3DKMT_CLOSEADAPTER* a) {
    KMT_INJECT(D3DKMTCloseAdapter);
    return a == nullptr ? KMT_STATUS_INVALID_PARAMETER : Kernel::Instance().CloseAdapter(a->hAdapter);
}
NTSTATUS APIENTRY D3DKMTQueryAdapterInfo(const D3DKMT_QUERYADAPTERINFO* a) {
    KMT_INJECT(D3DKMTQueryAdapterInfo);
    return Kernel::Instance().QueryAdapterInfo(a);
}
NTSTATUS APIENTRY D3DKMTCreateDevice(D3DKMT_CREATEDEVICE* a) {
    KMT_INJECT(D3DKMTCreateDevice);
    return Kernel::Instance().CreateDevice(a);
}
NTSTATUS APIENTRY D3DKMTDestroyDevice(const D3DKMT_DESTROYDEVICE* a) {
    KMT_INJECT(D3DKMTDestroyDevice);
    return a == nullptr ? KMT_STATUS_INVALID_PARAMETER : Kernel::Instance().DestroyDevice(a->hDevice);
}
NTSTATUS APIENTRY D3DKMTEscape(const D3DKMT_ESCAPE* a) {
    KMT_INJECT(D3DKMTEscape);
    return Kernel::Instance().Escape(a);
}
NTSTATUS APIENTRY D3DKMTCreateContext(D3DKMT_CREATECONTEXT* a) {
    KMT_INJECT(D3DKMTCreateContext);
    return Kernel::Instance().CreateContext(a);
}
NTSTATUS APIENTRY D3DKMTCreateContextVirtual(D3DKMT_CREATECONTEXTVIRTUAL* a) {
    KMT_INJECT(D3DKMTCreateContextVirtual);
    return Kernel::Instance().CreateContextVirtual(a);
}
NTSTATUS APIENTRY D3DKMTDestroyContext(const D3DKMT_DESTROYCONTEXT* a) {
    KMT_INJECT(D3DKMTDestroyContext);
    return a == nullptr ? KMT_STATUS_INVALID_PARAMETER : Kernel::Instance().DestroyContext(a->hContext);
}
NTSTATUS APIENTRY D3DKMTCreateAllocation(D3DKMT_CREATEALLOCATION* a) {
    KMT_INJECT(D3DKMTCreateAllocation);
    return Kernel::Instance().CreateAllocation(a);
}
NTSTATUS APIENTRY D3DKMTDestroyAllocation(const D3DKMT_DESTROYALLOCATION* a) {
    KMT_INJECT(D3DKMTDestroyAllocation);
    return Kernel::Instance().DestroyAllocation(a);
}
NTSTATUS APIENTRY D3DKMTLock(D3DKMT_LOCK* a) {
    KMT_INJECT(D3DKMTLock);
    return Kernel::Instance().Lock(a);
}
NTSTATUS APIENTRY D3DKMTUnlock(const D3DKMT_UNLOCK* a) {
    KMT_INJECT(D3DKMTUnlock);
    return Kernel::Instance().Unlock(a);
}
NTSTATUS APIENTRY D3DKMTLock2(D3DKMT_LOCK2* a) {
    KMT_INJECT(D3DKMTLock2);
    return Kernel::Instance().Lock2(a);
}
NTSTATUS APIENTRY D3DKMTUnlock2(const D3DKMT_UNLOCK2* a) {
    KMT_INJECT(D3DKMTUnlock2);
    return Kernel::Instance().Unlock2(a);
}
NTSTATUS APIENTRY D3DKMTSetAllocationPriority(const D3DKMT_SETALLOCATIONPRIORITY* a) {
    KMT_INJECT(D3DKMTSetAllocationPriority);
    return Kernel::Instance().SetAllocationPriority(a);
}
NTSTATUS APIENTRY D3DKMTReserveGpuVirtualAddress(D3DKMT_RESERVEGPUVIRTUALADDRESS* a) {
    KMT_INJECT(D3DKMTReserveGpuVirtualAddress);
    return Kernel::Instance().ReserveVa(a);
}
NTSTATUS APIENTRY D3DKMTMapGpuVirtualAddress(D3DKMT_MAPGPUVIRTUALADDRESS* a) {
    KMT_INJECT(D3DKMTMapGpuVirtualAddress);
    return Kernel::Instance().MapVa(a);
}
NTSTATUS APIENTRY D3DKMTFreeGpuVirtualAddress(const D3DKMT_FREEGPUVIRTUALADDRESS* a) {
    KMT_INJECT(D3DKMTFreeGpuVirtualAddress);
    return Kernel::Instance().FreeVa(a);
}
NTSTATUS APIENTRY D3DKMTCreatePagingQueue(D3DKMT_CREATEPAGINGQUEUE* a) {
    KMT_INJECT(D3DKMTCreatePagingQueue);
    return Kernel::Instance().CreatePagingQueue(a);
}
NTSTATUS APIENTRY D3DKMTDestroyPagingQueue(const D3DKMT_DESTROYPAGINGQUEUE* a) {
    KMT_INJECT(D3DKMTDestroyPagingQueue);
    return a == nullptr ? KMT_STATUS_INVALID_PARAMETER : Kernel::Instance().DestroyPagingQueue(a->hPagingQueue);
}
// This is the creation call that works. The older form without the 2 is among the stubs further
// down and answers "not implemented", so a client has to create its objects through this one.
NTSTATUS APIENTRY D3DKMTCreateSynchronizationObject2(D3DKMT_CREATESYNCHRONIZATIONOBJECT2* a) {
    KMT_INJECT(D3DKMTCreateSynchronizationObject2);
    return Kernel::Instance().CreateSyncObject(a);
}
NTSTATUS APIENTRY D3DKMTDestroySynchronizationObject(const D3DKMT_DESTROYSYNCHRONIZATIONOBJECT* a) {
    KMT_INJECT(D3DKMTDestroySynchronizationObject);
    return a == nullptr ? KMT_STATUS_INVALID_PARAMETER : Kernel::Instance().DestroySyncObject(a->hSyncObject);
}
NTSTATUS APIENTRY D3DKMTWaitForSynchronizationObjectFromCpu(const D3DKMT_WAITFORSYNCHRONIZATIONOBJECTFROMCPU* a) {
    KMT_INJECT(D3DKMTWaitForSynchronizationObjectFromCpu);
    return Kernel::Instance().WaitFromCpu(a);
}
NTSTATUS APIENTRY D3DKMTSignalSynchronizationObjectFromCpu(const D3DKMT_SIGNALSYNCHRONIZATIONOBJECTFROMCPU* a) {
    KMT_INJECT(D3DKMTSignalSynchronizationObjectFromCpu);
    return Kernel::Instance().SignalFromCpu(a);
}
// WaitFromGpu also receives the repackaged calls of D3DKMTWaitForSynchronizationObject below,
// where the value pointer is null. A change to how it treats a missing value therefore affects
// both thunks.
NTSTATUS APIENTRY D3DKMTWaitForSynchronizationObjectFromGpu(const D3DKMT_WAITFORSYNCHRONIZATIONOBJECTFROMGPU* a) {
    KMT_INJECT(D3DKMTWaitForSynchronizationObjectFromGpu);
    return Kernel::Instance().WaitFromGpu(a);
}
// The first forms carry no fence values: they serve semaphores and
// mutexes; a fence signalled through them is refused for want of a value.
NTSTATUS APIENTRY D3DKMTWaitForSynchronizationObject(const D3DKMT_WAITFORSYNCHRONIZATIONOBJECT* a) {
    KMT_INJECT(D3DKMTWaitForSynchronizationObject);
    // The test has to stand before the local structure is built, since its initialisers read three
    // fields of the argument.
    if (a == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    // The initialisers go by position, so they depend on the field order of the GPU form: context,
    // count, handles, then values. The handles are not copied; the new structure points at the
    // caller's array. Both that array and this local are only sure to live until the call returns,
    // so the kernel must not keep the pointers.
    const D3DKMT_WAITFORSYNCHRONIZATIONOBJECTFROMGPU wait = {a->hContext, a->ObjectCount, a->ObjectHandleArray,
                                                             nullptr};
    return Kernel::Instance().WaitFromGpu(&wait);
}
NTSTATUS APIENTRY D3DKMTSignalSynchronizationObject(const D3DKMT_SIGNALSYNCHRONIZATIONOBJECT* a) {
    KMT_INJECT(D3DKMTSignalSynchronizationObject);
    if (a == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    // Built like the wait above, with null in the place of the values, and handed to the same
    // SignalFromGpu that serves the direct GPU thunk. Reordering the fields of that structure
    // would have to be matched here.
    const D3DKMT_SIGNALSYNCHRONIZATIONOBJECTFROMGPU signal = {a->hContext, a->ObjectCount, a->ObjectHandleArray,
                                                              nullptr};
    return Kernel::Instance().SignalFromGpu(&signal);
}
NTSTATUS APIENTRY D3DKMTSignalSynchronizationObjectFromGpu(const D3DKMT_SIGNALSYNCHRONIZATIONOBJECTFROMGPU* a) {
    KMT_INJECT(D3DKMTSignalSynchronizationObjectFromGpu);
    return Kernel::Instance().SignalFromGpu(a);
}
NTSTATUS APIENTRY D3DKMTRender(D3DKMT_RENDER* a) {
    KMT_INJECT(D3DKMTRender);
    return Kernel::Instance().Render(a);
}
NTSTATUS APIENTRY D3DKMTSubmitCommand(const D3DKMT_SUBMITCOMMAND* a) {
    KMT_INJECT(D3DKMTSubmitCommand);
    return Kernel::Instance().SubmitCommand(a);
}
NTSTATUS APIENTRY D3DKMTWaitForIdle(const D3DKMT_WAITFORIDLE* a) {
    KMT_INJECT(D3DKMTWaitForIdle);
    return a == nullptr ? KMT_STATUS_INVALID_PARAMETER : Kernel::Instance().WaitForIdle(a->hDevice);
}
NTSTATUS APIENTRY D3DKMTGetDeviceState(D3DKMT_GETDEVICESTATE* a) {
    KMT_INJECT(D3DKMTGetDeviceState);
    return Kernel::Instance().GetDeviceState(a);
}
NTSTATUS APIENTRY D3DKMTMakeResident(D3DKMT_MAKERESIDENT* a) {
    KMT_INJECT(D3DKMTMakeResident);
    return Kernel::Instance().MakeResident(a);
}
NTSTATUS APIENTRY D3DKMTEvict(const D3DKMT_EVICT* a) {
    KMT_INJECT(D3DKMTEvict);
    return Kernel::Instance().Evict(a);
}
NTSTATUS APIENTRY D3DKMTPresent(const D3DKMT_PRESENT* a) {
    KMT_INJECT(D3DKMTPresent);
    return Kernel::Instance().Present(a);
}

// Thunks of display, overlay, present and scheduling services that this
// driver does not simulate: they exist so the thunk table loads, and answer
// "not implemented".
#define KMT_NOT_IMPLEMENTED(name)                                                                                      \
    NTSTATUS APIENTRY name(void*) { return KMT_STATUS_NOT_IMPLEMENTED; }
// An extern "C" name carries no parameter types, so one void* signature can stand for each of
// these structures. The stubs neither read the argument nor contain KMT_INJECT, so a failure armed
// for one of these names is not picked up here. To give a thunk a real body, take its name out of
// this list first, or the two definitions will conflict.
KMT_NOT_IMPLEMENTED(D3DKMTQueryAllocationResidency)
KMT_NOT_IMPLEMENTED(D3DKMTCreateSynchronizationObject)
KMT_NOT_IMPLEMENTED(D3DKMTGetMultisampleMethodList)
KMT_NOT_IMPLEMENTED(D3DKMTGetRuntimeData)
KMT_NOT_IMPLEMENTED(D3DKMTGetSharedPrimaryHandle)
KMT_NOT_IMPLEMENTED(D3DKMTGetPresentHistory)
KMT_NOT_IMPLEMENTED(D3DKMTCreateOverlay)
KMT_NOT_IMPLEMENTED(D3DKMTUpdateOverlay)
KMT_NOT_IMPLEMENTED(D3DKMTFlipOverlay)
KMT_NOT_IMPLEMENTED(D3DKMTDestroyOverlay)
KMT_NOT_IMPLEMENTED(D3DKMTCreateDCFromMemory)
KMT_NOT_IMPLEMENTED(D3DKMTDestroyDCFromMemory)
KMT_NOT_IMPLEMENTED(D3DKMTSetContextSchedulingPriority)
KMT_NOT_IMPLEMENTED(D3DKMTGetContextSchedulingPriority)
KMT_NOT_IMPLEMENTED(D3DKMTSetProcessSchedulingPriorityClass)
KMT_NOT_IMPLEMENTED(D3DKMTGetProcessSchedulingPriorityClass)
KMT_NOT_IMPLEMENTED(D3DKMTReleaseProcessVidPnSourceOwners)
KMT_NOT_IMPLEMENTED(D3DKMTPollDisplayChildren)
KMT_NOT_IMPLEMENTED(D3DKMTInvalidateActiveVidPn)
KMT_NOT_IMPLEMENTED(D3DKMTCheckOcclusion)
#undef KMT_NOT_IMPLEMENTED

NTSTATUS APIENTRY D3DKMTUpdateGpuVirtualAddress(const D3DKMT_UPDATEGPUVIRTUALADDRESS* a) {
    // UpdateVa tests the pointer, the operation count and the array pointer before it takes the
    // kernel lock, so nothing is checked here.
    KMT_INJECT(D3DKMTUpdateGpuVirtualAddress);
    return Kernel::Instance().UpdateVa(a);
}

// The limit set here is read back in tests through KmtQueuedLimit, which takes the device handle
// alone.
NTSTATUS APIENTRY D3DKMTSetQueuedLimit(const D3DKMT_SETQUEUEDLIMIT* a) {
    KMT_INJECT(D3DKMTSetQueuedLimit);
    return Kernel::Instance().SetQueuedLimit(a);
}

// Armed failures are kept apart from the kernel object, so both stores have to be cleared.
// Resetting the kernel alone would let a failure armed by one test reach a thunk call in the next.
void KmtReset() {
    kmt::ClearInjectedFailures();
    Kernel::Instance().Reset();
}
// The names that matter are those the thunks give to KMT_INJECT, for example D3DKMTLock2. None of
// the controls from KmtReset down uses that macro, so an armed failure waits for a thunk and does
// not disturb the inspection calls made in between. The status is unsigned here, which lets a code
// such as 0xC000000D be written without a cast.
void KmtFailNextCall(const char* thunk, uint32_t status) { kmt::InjectFailure(thunk, status); }
uint32_t KmtQueuedLimit(uint32_t device) { return Kernel::Instance().QueuedLimit(device); }
// Policy and delay pass through without a range check, so what values are accepted is decided in
// the kernel method.
void KmtSetFencePolicy(uint32_t context, uint32_t policy, uint32_t delayMs) {
    Kernel::Instance().SetFencePolicy(context, policy, delayMs);
}
void KmtCompleteContext(uint32_t context) { Kernel::Instance().CompleteContext(context); }
// This takes a device and not a context because the hung state is held per device: while it is
// set, UpdateVa answers KMT_STATUS_DEVICE_REMOVED for otherwise valid calls.
void KmtInjectHang(uint32_t device) { Kernel::Instance().InjectHang(device); }
void KmtInjectGpuException(uint32_t context) { Kernel::Instance().InjectGpuException(context); }
uint32_t KmtSubmissionCount(uint32_t context) { return Kernel::Instance().SubmissionCount(context); }
// The index counts within one context, as KmtSubmissionCount does, so the two are used together
// with the same context handle. Check the result before reading the output structure.
bool KmtGetSubmission(uint32_t context, uint32_t index, KmtSubmission* out) {
    return Kernel::Instance().GetSubmission(context, index, out);
}
uint32_t KmtSubmissionIbCount(uint32_t context, uint32_t index) {
    return Kernel::Instance().SubmissionIbCount(context, index);
}
// An IB is picked in three steps: the context, the submission's index in it, then the IB's index
// in that submission. KmtSubmissionIbCount gives the bound for the last step.
uint32_t KmtGetSubmissionIb(uint32_t context, uint32_t index, uint32_t ib, void* out, uint32_t size) {
    return Kernel::Instance().GetSubmissionIb(context, index, ib, out, size);
}
uint32_t KmtReadGpuMemory(uint32_t context, uint64_t address, void* out, uint32_t size) {
    return Kernel::Instance().ReadGpuMemory(context, address, out, size);
}
uint32_t KmtGpuSyncCount(uint32_t context) { return Kernel::Instance().GpuSyncCount(context); }
bool KmtGetGpuSync(uint32_t context, uint32_t index, KmtGpuSync* out) {
    return Kernel::Instance().GetGpuSync(context, index, out);
}
uint32_t KmtEscapeCount() { return Kernel::Instance().EscapeCount(); }
bool KmtGetEscape(uint32_t index, KmtEscape* out) { return Kernel::Instance().GetEscape(index, out); }
void KmtSetEscapeReplyStatus(uint32_t status) { Kernel::Instance().SetEscapeReplyStatus(status); }
uint32_t KmtOpenAdapterCount() { return Kernel::Instance().OpenAdapterCount(); }
bool KmtGetAllocation(uint32_t handle, KmtAllocation* out) { return Kernel::Instance().GetAllocation(handle, out); }
// HWND is itself a pointer type, so the cast from void* leaves the handle's value unchanged.
bool KmtLinkWindow(void* hwnd, uint32_t display, uint64_t xWindow) {
    return Kernel::Instance().LinkWindow(static_cast<HWND>(hwnd), display, xWindow);
}
uint32_t KmtReadWindowPicture(void* hwnd, uint32_t* width, uint32_t* height, void* out, uint32_t size) {
    return Kernel::Instance().ReadWindowPicture(static_cast<HWND>(hwnd), width, height, out, size);
}
uint32_t KmtPresentCount() { return Kernel::Instance().PresentCount(); }
// The count is of operations, not of calls, and runs over all contexts together. A call with 3
// operations followed by one with 2 adds 5 entries, while a refused call adds none.
uint32_t KmtVaUpdateCount() { return Kernel::Instance().VaUpdateCount(); }
bool KmtGetVaUpdate(uint32_t index, KmtVaUpdate* out) { return Kernel::Instance().GetVaUpdate(index, out); }
// Check the result first: on false the allocation output is left as it was, but the offset may
// have been passed to the lookup already and should not be relied on.
bool KmtTranslate(uint32_t device, uint64_t address, uint32_t* allocation, uint64_t* offset) {
    return Kernel::Instance().TranslateForDevice(device, address, allocation, offset);
}
}
