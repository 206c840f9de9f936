// The queue semaphores of the core are kernel semaphores of the device:
// created, opened and destroyed through the thunk table. Sharing them
// across processes is not served by this layer, so such requests answer
// "not supported" from the kernel's side.
#include "wddm/Device.h"

#include <d3dkmthk.h>

namespace Wddm {

namespace {

constexpr uint32_t StatusNotSupported = 0xC0000002;

Device* DeviceOf(void* context) { return static_cast<Device*>(context); }

uint32_t CreateSyncObject(void* context, const ::Platform::KernelSyncObjectDesc* desc, uint32_t* handle,
                          uint64_t* sharedHandle) {
    if (desc->shared || desc->ntSecuritySharing) {
        return StatusNotSupported;
    }
    Device* device = DeviceOf(context);
    D3DKMT_CREATESYNCHRONIZATIONOBJECT2 create{};
    create.hDevice = device->KernelDeviceHandle();
    create.Type = desc->type;
    create.MaxCount = desc->maxCount;
    create.InitialCount = desc->initialCount;
    const auto status = static_cast<uint32_t>(device->Thunks().Call(Thunk::CreateSynchronizationObject2, &create));
    if (status == 0) {
        *handle = create.hSyncObject;
        if (sharedHandle != nullptr) {
            *sharedHandle = 0;
        }
    }
    return status;
}

uint32_t OpenSyncObject(void* context, uint64_t sharedHandle, uint32_t* handle) {
    D3DKMT_OPENSYNCHRONIZATIONOBJECT open{static_cast<D3DKMT_HANDLE>(sharedHandle), 0};
    const auto status =
        static_cast<uint32_t>(DeviceOf(context)->Thunks().Call(Thunk::OpenSynchronizationObject, &open));
    if (status == 0) {
        *handle = open.hSyncObject;
    }
    return status;
}

uint32_t OpenFromNtHandle(void*, uint64_t, uint32_t*) { return StatusNotSupported; }

uint32_t ShareObjects(void*, uint32_t, uint32_t, uint32_t, uint64_t*) { return StatusNotSupported; }

uint32_t DestroySyncObject(void* context, uint32_t handle) {
    D3DKMT_DESTROYSYNCHRONIZATIONOBJECT destroy{handle};
    return static_cast<uint32_t>(DeviceOf(context)->Thunks().Call(Thunk::DestroySynchronizationObject, &destroy));
}

} // namespace

::Platform::KernelThunks Device::MakeCoreThunks(Device* device) {
    return {&CreateSyncObject, &OpenSyncObject, &OpenFromNtHandle, &ShareObjects, &DestroySyncObject, device};
}

} // namespace Wddm
