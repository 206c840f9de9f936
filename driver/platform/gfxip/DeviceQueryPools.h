#pragma once
// Query pools of a platform device for callers that hold only the device,
// such as the graphics API's query-pool maker: the device's graphics IP
// device makes them through its hardware layer's factory entries.
#include "gfxip/GfxIpDevice.h"

#include <cstddef>

namespace Platform {
class Device;
class QueryPool;
} // namespace Platform

namespace GfxIp {

// The placement size of a pool; the result is -9 for a type above 2 or no
// slots, and "unavailable" (with size 0) where the device has no graphics
// IP device or its hardware layer makes no pools of the type.
size_t GetDeviceQueryPoolSize(::Platform::Device* device, const QueryPoolCreateInfo& createInfo,
                              ::Platform::Result* result);
// Places the pool in placement (at least the size above); on any failure
// *pool is null.
::Platform::Result CreateDeviceQueryPool(::Platform::Device* device, const QueryPoolCreateInfo& createInfo,
                                         void* placement, ::Platform::QueryPool** pool);

} // namespace GfxIp
