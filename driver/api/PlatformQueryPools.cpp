#include "api/PlatformQueryPools.h"

#include "core/Device.h"

namespace Gr {

size_t PlatformQueryPoolMaker::GetQueryPoolSize(const PlatformQueryPoolCreateInfo& info,
                                                Platform::Result* result) const {
    Platform::Result sized = Platform::ErrorUnavailable;
    const size_t size = device_ != nullptr ? device_->GetQueryPoolSize(info, &sized) : 0;
    if (result != nullptr) {
        *result = sized;
    }
    return Platform::IsError(sized) ? 0 : size;
}

Platform::Result PlatformQueryPoolMaker::CreateQueryPool(const PlatformQueryPoolCreateInfo& info, void* placement,
                                                         Platform::IQueryPool** pool) {
    if (pool == nullptr || placement == nullptr) {
        return Platform::ErrorInvalidPointer;
    }
    *pool = nullptr;
    return device_ == nullptr ? Platform::ErrorUnavailable : device_->CreateQueryPool(info, placement, pool);
}

} // namespace Gr
