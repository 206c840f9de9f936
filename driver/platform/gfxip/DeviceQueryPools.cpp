/*
 * Lets a caller that holds just the platform device size a query pool and then place it in its own
 * memory. The free functions find the graphics IP device, convert the create info and forward to
 * the Device methods, which call the hardware layer's size and create entries. Creation repeats
 * the size query first, so a description that cannot be sized is refused before anything is built
 * in the placement.
 */
#include "gfxip/DeviceQueryPools.h"

#include "core/Device.h"
#include "core/QueryPool.h"

namespace GfxIp {

namespace {

// Every graphics device a platform device carries is a graphics IP device.
Device* GraphicsIpOf(::Platform::Device* device) {
    return device == nullptr ? nullptr : static_cast<Device*>(device->GetGfxDevice());
}

::Platform::QueryPoolCreateInfo ToPlatform(const QueryPoolCreateInfo& info) {
    return {info.queryType, info.slotCount, info.enabledCounters};
}

} // namespace

size_t Device::GetQueryPoolObjectSize(const ::Platform::QueryPoolCreateInfo& createInfo,
                                      ::Platform::Result* result) const {
    ::Platform::Result sized = ::Platform::Success;
    const size_t size =
        GetQueryPoolSize({createInfo.poolType, createInfo.slotCount, createInfo.statisticsMask}, &sized);
    // A kind the hardware layer registered no entry for has no size:
    // nothing could be placed.
    if (sized == ::Platform::Success && size == 0) {
        sized = ::Platform::ErrorUnavailable;
    }
    if (result != nullptr) {
        *result = sized;
    }
    // Callers may pass a null result, so a failure also shows as size 0, whatever size the inner
    // query returned.
    return sized == ::Platform::Success ? size : 0;
}

::Platform::Result Device::CreateQueryPoolObject(const ::Platform::QueryPoolCreateInfo& createInfo, void* placement,
                                                 ::Platform::QueryPool** pool) {
    if (pool == nullptr || placement == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    *pool = nullptr;
    ::Platform::Result result = ::Platform::Success;
    (void)GetQueryPoolObjectSize(createInfo, &result);
    // The size call above is made for its result alone: a failure leaves here with *pool null and
    // the placement unused.
    if (result != ::Platform::Success) {
        return result;
    }
    void* made = nullptr;
    result = CreateQueryPool({createInfo.poolType, createInfo.slotCount, createInfo.statisticsMask}, placement, &made);
    // A create entry that succeeds without yielding an object counts as unavailable, so Success
    // goes with a non-null *pool.
    if (result == ::Platform::Success && made == nullptr) {
        result = ::Platform::ErrorUnavailable;
    }
    if (result == ::Platform::Success) {
        *pool = static_cast<::Platform::QueryPool*>(made);
    }
    return result;
}

size_t GetDeviceQueryPoolSize(::Platform::Device* device, const QueryPoolCreateInfo& createInfo,
                              ::Platform::Result* result) {
    if (const Device* gfx = GraphicsIpOf(device)) {
        return gfx->GetQueryPoolObjectSize(ToPlatform(createInfo), result);
    }
    if (result != nullptr) {
        *result = ::Platform::ErrorUnavailable;
    }
    return 0;
}

::Platform::Result CreateDeviceQueryPool(::Platform::Device* device, const QueryPoolCreateInfo& createInfo,
                                         void* placement, ::Platform::QueryPool** pool) {
    if (pool == nullptr || placement == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    *pool = nullptr;
    Device* gfx = GraphicsIpOf(device);
    return gfx == nullptr ? ::Platform::ErrorUnavailable
                          : gfx->CreateQueryPoolObject(ToPlatform(createInfo), placement, pool);
}

} // namespace GfxIp
