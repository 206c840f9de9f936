#pragma once
#include "core/Platform.h"

namespace Layers {

// Base of the debug layers' platform decorators: forwards every call to the
// object below and, when its feature is on, wraps devices and intercepts the
// developer callback.
class PlatformDecorator : public Platform::IPlatform {
public:
    PlatformDecorator(const Platform::AllocCallbacks& callbacks, Platform::IPlatform* next, uint32_t enableValue);
    ~PlatformDecorator() override;

    void Destroy() override;
    Platform::Result EnumerateDevices(uint32_t* deviceCount, Platform::IDevice* devices[Platform::MaxDevices]) override;
    size_t GetScreenObjectSize() const override;
    Platform::Result GetScreens(uint32_t* screenCount, void* storage[], void* screens[]) override;
    Platform::Result GetApplicationGpuAffinity(const void* query, void* out) override;
    Platform::Result QueryApplicationProfile(const void* query, void* out) override;
    Platform::Result GetProperties(Platform::PlatformProperties* properties) override;
    void InstallDeveloperCallback(Platform::DeveloperCallback function, void* userData) override;
    Platform::Result ReservedControl() override;
    Platform::Result SendScreenControl(const Platform::ScreenControlRequest* request) override;
    void CallClientCallback(uint32_t deviceIndex, uint32_t eventType, void* eventData) override;
    Platform::Result Init() override;

    bool InterceptsCallbacks() const { return intercepts_; }
    const Platform::AllocCallbacks& GetAllocCallbacks() const { return callbacks_; }
    uint32_t WrappedDeviceCount() const { return wrappedCount_; }
    bool WrapsObjects() const { return wraps_; }
    Platform::IPlatform* GetNext() const { return next_; }
    void SetLayerAbove(Platform::IPlatform* layer) { layerAbove_ = layer; }
    // This layer's wrapper of a device of the layer below; null when it has
    // none.
    Platform::IDevice* WrapperOf(const Platform::IDevice* below) const;

    // Device decorators are blocks of this kind from the platform's callbacks.
    static constexpr uint32_t AllocDeviceDecorator = 0x80000000;

protected:
    // Places this layer's wrapper around one device: a block of the
    // platform's callbacks holding a base device decorator; -4 without one.
    virtual Platform::Result WrapDevice(Platform::IDevice* device, Platform::IDevice** wrapper);
    virtual void DestroyWrappedDevice(Platform::IDevice* wrapper);

private:
    static void CallbackFilter(void* layer, uint32_t deviceIndex, uint32_t eventType, void* eventData);
    void DestroyWrappedDevices();

    Platform::AllocCallbacks callbacks_;
    Platform::IPlatform* layerAbove_ = nullptr;
    Platform::IPlatform* next_;
    Platform::IDevice* wrapped_[Platform::MaxDevices] = {};
    uint32_t wrappedCount_ = 0;
    Platform::DeveloperCallback clientCallback_ = nullptr;
    void* clientUserData_ = nullptr;
    bool intercepts_;
    bool wraps_;
};

} // namespace Layers
