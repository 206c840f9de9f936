#pragma once
#include <cstdint>

namespace Platform {

// The kernel graphics thunks the core calls, reached through the device; the
// operating-system layer fills them. Each returns a kernel status code.
struct KernelSyncObjectDesc {
    uint32_t type;
    uint32_t maxCount;
    uint32_t initialCount;
    bool shared;
    bool ntSecuritySharing;
};

struct KernelThunks {
    uint32_t (*createSynchronizationObject2)(void* context, const KernelSyncObjectDesc* desc, uint32_t* handle,
                                             uint64_t* sharedHandle);
    uint32_t (*openSynchronizationObject)(void* context, uint64_t sharedHandle, uint32_t* handle);
    uint32_t (*openSyncObjectFromNtHandle)(void* context, uint64_t ntHandle, uint32_t* handle);
    uint32_t (*shareObjects)(void* context, uint32_t handle, uint32_t attributes, uint32_t access, uint64_t* ntHandle);
    uint32_t (*destroySynchronizationObject)(void* context, uint32_t handle);
    void* context;
};

inline constexpr uint32_t KernelSyncObjectSemaphore = 2;

} // namespace Platform
