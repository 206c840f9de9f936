#pragma once
#include "core/AllocCallbacks.h"
#include "core/Result.h"

#include <cstddef>
#include <cstdint>

namespace Platform {

class IDevice;
class Device;

inline constexpr uint32_t MaxDevices = 16;
// The screen arrays of GetScreens hold this many; further screens are not
// listed.
inline constexpr uint32_t MaxScreens = 16;

using DeveloperCallback = void (*)(void* userData, uint32_t deviceIndex, uint32_t eventType, void* eventData);

struct DeveloperCallbackPair {
    void* userData;
    DeveloperCallback function;
};

struct PlatformCreateInfo {
    const AllocCallbacks* allocCallbacks;
    const DeveloperCallbackPair* developerCallback;
    const char* clientApiName;
    uint32_t flags;
    uint32_t nullGpuSelector;
    uint16_t clientValues[2];
    uint64_t clientValue;
};

inline constexpr uint32_t PlatformCreateNullDevices = 1u << 2;

struct PlatformProperties {
    uint32_t platformValue;
    uint32_t flags;
};

struct ScreenControlRequest {
    uint32_t mode;
    uint32_t value;
    void* objects[16][2];
};

// Public operations shared by the platform classes and the layer decorators,
// in their binding order.
class IPlatform {
public:
    virtual void Destroy() = 0;
    virtual ~IPlatform() = default;
    virtual Result EnumerateDevices(uint32_t* deviceCount, IDevice* devices[MaxDevices]) = 0;
    virtual size_t GetScreenObjectSize() const = 0;
    // Each screen made goes into storage of GetScreenObjectSize bytes and is
    // handed out as an IScreen* (core/IScreen.h); without arrays the screens
    // are only counted.
    virtual Result GetScreens(uint32_t* screenCount, void* storage[], void* screens[]) = 0;
    virtual Result GetApplicationGpuAffinity(const void* query, void* out) = 0;
    virtual Result QueryApplicationProfile(const void* query, void* out) = 0;
    virtual Result GetProperties(PlatformProperties* properties) = 0;
    virtual void InstallDeveloperCallback(DeveloperCallback function, void* userData) = 0;
    virtual Result ReservedControl() = 0;
    virtual Result SendScreenControl(const ScreenControlRequest* request) = 0;
    virtual void CallClientCallback(uint32_t deviceIndex, uint32_t eventType, void* eventData) = 0;
    virtual Result Init() = 0;
};

// The platform proper: owns the callbacks and the devices. The operating-system
// layer and the null platform derive from it.
class Platform : public IPlatform {
public:
    Platform(const AllocCallbacks& callbacks, const PlatformCreateInfo& createInfo, bool defaultCallbacks);
    ~Platform() override;

    Result EnumerateDevices(uint32_t* deviceCount, IDevice* devices[MaxDevices]) override;
    Result GetScreens(uint32_t* screenCount, void* storage[], void* screens[]) override;
    Result GetApplicationGpuAffinity(const void* query, void* out) override;
    Result QueryApplicationProfile(const void* query, void* out) override;
    Result GetProperties(PlatformProperties* properties) override;
    void InstallDeveloperCallback(DeveloperCallback function, void* userData) override;
    void CallClientCallback(uint32_t deviceIndex, uint32_t eventType, void* eventData) override;
    Result Init() override;

    virtual bool OsSwitchA() const { return false; }
    virtual bool OsSwitchB() const { return false; }
    virtual Result InitProperties();
    virtual Result InitOs() = 0;
    virtual Result ReQueryDevices() = 0;
    virtual Result ReQueryScreens(uint32_t* screenCount, void* storage[], void* screens[]) = 0;

    const AllocCallbacks& GetAllocCallbacks() const { return callbacks_; }
    uint32_t GetDeviceCount() const { return deviceCount_; }
    Device* GetDevice(uint32_t index) const { return index < deviceCount_ ? devices_[index] : nullptr; }
    uint32_t GetFlags() const { return flags_; }
    uint32_t PropertyFlags() const { return properties_[1]; }
    const char* GetClientApiName() const { return clientApiName_; }
    uint64_t GetClientValue() const { return clientValue_; }
    void SetLayerAbove(IPlatform* layer) { layerAbove_ = layer; }
    IPlatform* GetLayerAbove() const { return layerAbove_; }

    // Reports an event of a device to whoever installed the developer callback.
    void DeveloperCb(uint32_t deviceIndex, uint32_t eventType, void* eventData) {
        developerCallback_(developerUserData_, deviceIndex, eventType, eventData);
    }

    // Shared virtual memory of the process: one range for every device.
    uint64_t GetSvmSize() const { return svmSize_; }
    void SetSvmSize(uint64_t size) { svmSize_ = size; }
    void* GetSvmRange() const { return svmRange_; }
    void SetSvmRange(void* range) { svmRange_ = range; }

    // Platform flags: bit 0 default callbacks, bits 1-5 create-info flags 0-4.
    static constexpr uint32_t FlagDefaultCallbacks = 1u << 0;
    static constexpr uint32_t FlagSvmSupport = 1u << 4;
    static constexpr uint32_t FlagSvmLayoutSupport = 1u << 5;
    static constexpr uint32_t PlatformValue = 141;

protected:
    // Used by derived platforms when they find a GPU.
    Result AddDevice(Device* device);
    void DestroyDevices();

    uint32_t properties_[2] = {};

private:
    static void NoOpDeveloperCallback(void*, uint32_t, uint32_t, void*) {}

    AllocCallbacks callbacks_;
    IPlatform* layerAbove_ = nullptr;
    Device* devices_[MaxDevices] = {};
    uint32_t deviceCount_ = 0;
    char clientApiName_[256] = {};
    DeveloperCallback developerCallback_ = &NoOpDeveloperCallback;
    void* developerUserData_ = nullptr;
    uint64_t clientValue_ = 0;
    DeveloperCallbackPair clientCallback_ = {};
    uint32_t flags_ = 0;
    uint64_t svmSize_ = 0;
    void* svmRange_ = nullptr;
};

// How the platform proper is built: the operating-system layer registers
// itself for ordinary platforms, the null platform for create-info flag bit 2.
struct PlatformFactory {
    size_t objectSize;
    Platform* (*construct)(void* placement, const AllocCallbacks& callbacks, const PlatformCreateInfo& createInfo,
                           bool defaultCallbacks);
};

void RegisterPlatformFactory(bool nullPlatform, const PlatformFactory* factory);

// The registered factory of the kind the create information asks for (flag
// bit 2: the null platform); null when none is built in. The debug layers'
// platform stack builds its bottom platform with it.
const PlatformFactory* FindPlatformFactory(const PlatformCreateInfo& createInfo);

} // namespace Platform
