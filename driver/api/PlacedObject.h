#pragma once
#include "api/Dispatch.h"
#include "api/Object.h"
#include "api/ObjectInfo.h"
#include "api/ResultCodes.h"
#include "core/Result.h"
#include "gr/GrApi.h"

#include <cstddef>
#include <new>
#include <utility>

namespace Gr {

class Device;

// Devices are objects; the cast needs the device's whole type, which the
// placed objects' header must not pull in.
Object* AsObject(Device* device);

// What every object a device makes over one platform object shares: the
// owning device, the handle the application holds, and the platform object,
// which lives in the same host block right behind the core object and goes
// with it.
template <typename P> class PlacedObject : public Object {
public:
    GR_OBJECT GetHandle() const override { return handle_; }
    Object* GetDevice() const override { return AsObject(device_); }
    GR_RESULT GetInfo(uint32_t infoIndex, GR_SIZE* pDataSize, void* pData) override {
        return GetCommonObjectInfo(device_, this, infoIndex, pDataSize, pData);
    }
    // The destructor is virtual, so this ends the object of its real kind;
    // the entry then frees the handle's block.
    GR_RESULT Destroy(uint32_t* keepAllocation) override {
        this->~Object();
        if (keepAllocation != nullptr) {
            *keepAllocation = 0;
        }
        return GR_RESULT_SUCCESS;
    }

    P* PlatformObject() const { return platform_; }
    // Where the creating entry has the platform object stored.
    P** PlatformSlot() { return &platform_; }
    Device* OwningDevice() const { return device_; }

protected:
    PlacedObject(Device* device, GR_OBJECT handle) : device_(device), handle_(handle) {}
    ~PlacedObject() override {
        if (platform_ != nullptr) {
            platform_->Destroy();
            platform_ = nullptr;
        }
    }

    Device* device_;
    GR_OBJECT handle_;
    P* platform_ = nullptr;
};

// The core object's share of the block, so the platform object behind it
// starts 8-aligned.
template <typename T> constexpr size_t CoreShare() { return (sizeof(T) + 7) / 8 * 8; }

// The result of a platform creation that must also have given its object;
// the slot is read once the creation has returned.
template <typename P> GR_RESULT PlacedResult(Platform::Result created, P* const* slot) {
    if (Platform::IsError(created) || *slot == nullptr) {
        return created != Platform::Success ? ConvertPlatformResult(created) : GR_RESULT_ERROR_UNKNOWN;
    }
    return GR_RESULT_SUCCESS;
}

// One block of header, core object T (constructed from the device, the new
// handle and `args`) and `platformSize` bytes; `create(T*, placement)` then
// makes the platform object at `placement`. On failure the object is ended
// and the block freed, and `*pHandle` is left alone.
template <typename T, typename Create, typename... Args>
GR_RESULT MakePlacedObject(size_t platformSize, const DispatchBlock& dispatch, const ExtensionTable& extension,
                           GR_OBJECT* pHandle, Create&& create, Device* device, Args&&... args) {
    void* block = AllocApiObject(CoreShare<T>() + platformSize, &dispatch, &extension);
    if (block == nullptr) {
        return GR_RESULT_ERROR_OUT_OF_MEMORY;
    }
    GR_OBJECT handle = HandleOfPlacement(block);
    T* object = new (ObjectPlacement(block)) T(device, handle, std::forward<Args>(args)...);
    const GR_RESULT result = create(object, static_cast<unsigned char*>(ObjectPlacement(block)) + CoreShare<T>());
    if (result != GR_RESULT_SUCCESS) {
        object->~T();
        FreeApiObject(handle);
        return result;
    }
    *pHandle = handle;
    return GR_RESULT_SUCCESS;
}

} // namespace Gr
