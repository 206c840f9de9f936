#include "layers/decorators/PlatformDecorator.h"

#include "core/Device.h"
#include "layers/decorators/DeviceDecorator.h"
#include "layers/decorators/ObjectDecorators.h"
#include "layers/decorators/ScreenDecorator.h"

#include <cstring>
#include <new>

namespace Layers {

using namespace Platform;

PlatformDecorator::PlatformDecorator(const AllocCallbacks& callbacks, IPlatform* next, uint32_t enableValue)
    : callbacks_(callbacks), next_(next), intercepts_(enableValue != 0), wraps_(enableValue != 0) {
    if (intercepts_) {
        next_->InstallDeveloperCallback(&CallbackFilter, this);
    }
}

PlatformDecorator::~PlatformDecorator() { DestroyWrappedDevices(); }

void PlatformDecorator::Destroy() {
    IPlatform* next = next_;
    this->~PlatformDecorator();
    next->Destroy();
}

void PlatformDecorator::DestroyWrappedDevices() {
    for (uint32_t i = 0; i < wrappedCount_; ++i) {
        DestroyWrappedDevice(wrapped_[i]);
        wrapped_[i] = nullptr;
    }
    wrappedCount_ = 0;
}

Result PlatformDecorator::WrapDevice(IDevice* device, IDevice** wrapper) {
    *wrapper = New<DeviceDecorator>(callbacks_, AllocDeviceDecorator, this, device);
    return *wrapper != nullptr ? Success : ErrorOutOfMemory;
}

void PlatformDecorator::DestroyWrappedDevice(IDevice* wrapper) {
    if (wrapper == nullptr) {
        return;
    }
    wrapper->Cleanup();
    Delete(callbacks_, static_cast<DeviceDecorator*>(wrapper));
}

Result PlatformDecorator::EnumerateDevices(uint32_t* deviceCount, IDevice* devices[MaxDevices]) {
    if (!wraps_) {
        return next_->EnumerateDevices(deviceCount, devices);
    }
    DestroyWrappedDevices();
    Result result = next_->EnumerateDevices(deviceCount, devices);
    for (uint32_t i = 0; result >= 0 && i < *deviceCount; ++i) {
        IDevice* wrapper = nullptr;
        const Result wrapResult = WrapDevice(devices[i], &wrapper);
        devices[i]->reserved = wrapper;
        devices[i] = wrapper;
        if (wrapResult != Success) {
            return wrapResult;
        }
        wrapped_[wrappedCount_++] = wrapper;
    }
    return result;
}

IDevice* PlatformDecorator::WrapperOf(const IDevice* below) const {
    for (uint32_t i = 0; below != nullptr && i < wrappedCount_; ++i) {
        if (DeviceDecorator::NextOf(wrapped_[i]) == below) {
            return wrapped_[i];
        }
    }
    return nullptr;
}

// A layer that wraps devices stands a decorator in front of each screen, in
// the same storage: the screen below is placed right behind it.
size_t PlatformDecorator::GetScreenObjectSize() const {
    const size_t below = next_->GetScreenObjectSize();
    return wraps_ ? below + sizeof(ScreenDecorator) : below;
}

Result PlatformDecorator::GetScreens(uint32_t* screenCount, void* storage[], void* screens[]) {
    if (!wraps_ || storage == nullptr || screens == nullptr) {
        return next_->GetScreens(screenCount, storage, screens);
    }
    void* belowStorage[MaxScreens] = {};
    void* belowScreens[MaxScreens] = {};
    for (uint32_t i = 0; i < MaxScreens; ++i) {
        belowStorage[i] = storage[i] == nullptr ? nullptr : static_cast<char*>(storage[i]) + sizeof(ScreenDecorator);
    }
    const Result result = next_->GetScreens(screenCount, belowStorage, belowScreens);
    if (IsError(result) || screenCount == nullptr) {
        return result;
    }
    const uint32_t count = *screenCount < MaxScreens ? *screenCount : MaxScreens;
    for (uint32_t i = 0; i < count; ++i) {
        auto* below = static_cast<IScreen*>(belowScreens[i]);
        below->SetClientData(storage[i]);
        screens[i] = static_cast<IScreen*>(new (storage[i]) ScreenDecorator(below, this));
    }
    return result;
}

Result PlatformDecorator::GetApplicationGpuAffinity(const void* query, void* out) {
    return next_->GetApplicationGpuAffinity(query, out);
}

Result PlatformDecorator::QueryApplicationProfile(const void* query, void* out) {
    return next_->QueryApplicationProfile(query, out);
}

Result PlatformDecorator::GetProperties(PlatformProperties* properties) { return next_->GetProperties(properties); }

void PlatformDecorator::InstallDeveloperCallback(DeveloperCallback function, void* userData) {
    if (intercepts_) {
        clientCallback_ = function;
        clientUserData_ = userData;
    } else {
        next_->InstallDeveloperCallback(function, userData);
    }
}

Result PlatformDecorator::ReservedControl() { return next_->ReservedControl(); }

// The request's objects are GPU memories; a layer that wraps devices made
// them its own, so the layer below gets a copy naming the memories below
// (null stays null). The caller's request is never changed.
Result PlatformDecorator::SendScreenControl(const ScreenControlRequest* request) {
    if (!wraps_ || request == nullptr) {
        return next_->SendScreenControl(request);
    }
    ScreenControlRequest below = *request;
    for (auto& pair : below.objects) {
        for (void*& object : pair) {
            object = GpuMemoryDecorator::NextOf(static_cast<IGpuMemory*>(object));
        }
    }
    return next_->SendScreenControl(&below);
}

void PlatformDecorator::CallClientCallback(uint32_t deviceIndex, uint32_t eventType, void* eventData) {
    next_->CallClientCallback(deviceIndex, eventType, eventData);
}

Result PlatformDecorator::Init() { return Success; }

void PlatformDecorator::CallbackFilter(void* layer, uint32_t deviceIndex, uint32_t eventType, void* eventData) {
    auto* self = static_cast<PlatformDecorator*>(layer);
    if (self->clientCallback_ != nullptr) {
        self->clientCallback_(self->clientUserData_, deviceIndex, eventType, eventData);
    }
}

} // namespace Layers
