#include "gfxip/DeviceQueryPools.h"

#include "core/Device.h"
#include "core/QueryPool.h"

namespace GfxIp {

namespace {

// Every graphics device a platform device carries is a graphics IP device.
Device* GraphicsIpOf(::Platform::Device* device) {
    return device == nullptr ? nullptr : static_cast<Device*>(device->GetGfxDevice());
}

} // namespace

size_t GetDeviceQueryPoolSize(::Platform::Device* device, const QueryPoolCreateInfo& createInfo,
                              ::Platform::Result* result) {
    ::Platform::Result sized = ::Platform::ErrorUnavailable;
    size_t size = 0;
    if (const Device* gfx = GraphicsIpOf(device)) {
        size = gfx->GetQueryPoolSize(createInfo, &sized);
        // A kind the hardware layer registered no entry for has no size:
        // nothing could be placed.
        if (sized == ::Platform::Success && size == 0) {
            sized = ::Platform::ErrorUnavailable;
        }
    }
    if (result != nullptr) {
        *result = sized;
    }
    return sized == ::Platform::Success ? size : 0;
}

::Platform::Result CreateDeviceQueryPool(::Platform::Device* device, const QueryPoolCreateInfo& createInfo,
                                         void* placement, ::Platform::QueryPool** pool) {
    if (pool == nullptr || placement == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    *pool = nullptr;
    ::Platform::Result result = ::Platform::Success;
    (void)GetDeviceQueryPoolSize(device, createInfo, &result);
    if (result != ::Platform::Success) {
        return result;
    }
    void* made = nullptr;
    result = GraphicsIpOf(device)->CreateQueryPool(createInfo, placement, &made);
    if (result == ::Platform::Success && made == nullptr) {
        result = ::Platform::ErrorUnavailable;
    }
    if (result == ::Platform::Success) {
        *pool = static_cast<::Platform::QueryPool*>(made);
    }
    return result;
}

} // namespace GfxIp
