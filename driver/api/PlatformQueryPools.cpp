#include "api/PlatformQueryPools.h"

#include "gfxip/DeviceQueryPools.h"

namespace Gr {

namespace {

GfxIp::QueryPoolCreateInfo ToGfxIp(const PlatformQueryPoolCreateInfo& info) {
    return {info.poolType, info.slotCount, info.statisticsMask};
}

} // namespace

size_t PlatformQueryPoolMaker::GetQueryPoolSize(const PlatformQueryPoolCreateInfo& info,
                                                Platform::Result* result) const {
    return GfxIp::GetDeviceQueryPoolSize(device_, ToGfxIp(info), result);
}

Platform::Result PlatformQueryPoolMaker::CreateQueryPool(const PlatformQueryPoolCreateInfo& info, void* placement,
                                                         Platform::QueryPool** pool) {
    return GfxIp::CreateDeviceQueryPool(device_, ToGfxIp(info), placement, pool);
}

} // namespace Gr
