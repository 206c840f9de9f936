/*
 * Keeps the device list and callbacks of a platform and leaves discovery to derived classes. Init
 * runs InitOs, drops old devices, and calls ReQueryDevices, whose implementations add what they
 * find through AddDevice. EnumerateDevices repeats the query, so device pointers from an earlier
 * call become invalid. Screen, affinity and profile queries need at least one device in the list.
 */
#include "core/Platform.h"

#include "core/Device.h"

#include <cstring>

namespace Platform {

namespace {

// Both stay null until RegisterPlatformFactory sets them.
const PlatformFactory* g_osFactory = nullptr;
const PlatformFactory* g_nullFactory = nullptr;

} // namespace

const PlatformFactory* FindPlatformFactory(const PlatformCreateInfo& info) {
    return (info.flags & PlatformCreateNullDevices) != 0 ? g_nullFactory : g_osFactory;
}

Platform::Platform(const AllocCallbacks& callbacks, const PlatformCreateInfo& createInfo, bool defaultCallbacks)
    : callbacks_(callbacks), clientValue_(createInfo.clientValue) {
    if (createInfo.developerCallback != nullptr) {
        clientCallback_ = *createInfo.developerCallback;
    }
    // The five low creation flags move up one bit to make room for bit 0: flags of 0x4 with
    // default callbacks give 0x9.
    flags_ = (defaultCallbacks ? FlagDefaultCallbacks : 0) | ((createInfo.flags & 0x1F) << 1);
    if (createInfo.clientApiName != nullptr) {
        // Copying at most 255 characters leaves the last zero of the cleared array as terminator;
        // longer names are cut.
        std::strncpy(clientApiName_, createInfo.clientApiName, sizeof(clientApiName_) - 1);
    }
}

Platform::~Platform() = default;

Result Platform::AddDevice(Device* device) {
    // A refused device is not in the list, so DestroyDevices will not free it.
    if (deviceCount_ >= MaxDevices) {
        return ErrorInvalidValue;
    }
    devices_[deviceCount_++] = device;
    return Success;
}

void Platform::DestroyDevices() {
    for (uint32_t i = 0; i < deviceCount_; ++i) {
        // Cleanup runs while the device is still whole. The destructor is called explicitly
        // because the storage goes back through callbacks_, from which it must have come.
        devices_[i]->Cleanup();
        devices_[i]->~Device();
        Release(callbacks_, devices_[i]);
        devices_[i] = nullptr;
    }
    deviceCount_ = 0;
}

Result Platform::Init() {
    Result result = InitOs();
    if (result != Success) {
        return result;
    }
    DestroyDevices();
    result = ReQueryDevices();
    if (result != Success) {
        // A failed query may already have added some devices; none of them are kept.
        DestroyDevices();
        return result;
    }
    return InitProperties();
}

Result Platform::InitProperties() {
    properties_[0] = PlatformValue;
    return Success;
}

Result Platform::EnumerateDevices(uint32_t* deviceCount, IDevice* devices[MaxDevices]) {
    if (deviceCount == nullptr || devices == nullptr) {
        return ErrorInvalidPointer;
    }
    DestroyDevices();
    Result result = ReQueryDevices();
    if (result != Success) {
        DestroyDevices();
        return result;
    }
    *deviceCount = deviceCount_;
    for (uint32_t i = 0; i < deviceCount_; ++i) {
        devices[i] = devices_[i];
    }
    // Null arrays make this a count only. Its failure is returned even though the device list has
    // already been handed out.
    uint32_t screenCount = 0;
    return ReQueryScreens(&screenCount, nullptr, nullptr);
}

Result Platform::GetScreens(uint32_t* screenCount, void* storage[], void* screens[]) {
    if (deviceCount_ == 0) {
        return ErrorUnavailable;
    }
    return ReQueryScreens(screenCount, storage, screens);
}

Result Platform::GetApplicationGpuAffinity(const void* query, void* out) {
    if (deviceCount_ == 0) {
        return ErrorUnavailable;
    }
    // The first device answers for the whole platform.
    return devices_[0]->QueryApplicationGpuAffinity(query, out);
}

Result Platform::QueryApplicationProfile(const void* query, void* out) {
    if (deviceCount_ == 0) {
        return ErrorUnavailable;
    }
    return devices_[0]->QueryApplicationProfile(query, out);
}

Result Platform::GetProperties(PlatformProperties* properties) {
    if (properties == nullptr) {
        return ErrorInvalidPointer;
    }
    properties->platformValue = properties_[0];
    properties->flags = properties_[1];
    return Success;
}

void Platform::InstallDeveloperCallback(DeveloperCallback function, void* userData) {
    // Removing the callback must not leave events calling through null.
    developerCallback_ = function != nullptr ? function : &NoOpDeveloperCallback;
    developerUserData_ = userData;
}

void Platform::CallClientCallback(uint32_t deviceIndex, uint32_t eventType, void* eventData) {
    if (clientCallback_.function != nullptr) {
        clientCallback_.function(clientCallback_.userData, deviceIndex, eventType, eventData);
    }
}

// Only the pointer is stored, so the factory must outlive its use; registering again replaces the
// earlier one.
void RegisterPlatformFactory(bool nullPlatform, const PlatformFactory* factory) {
    (nullPlatform ? g_nullFactory : g_osFactory) = factory;
}

} // namespace Platform
