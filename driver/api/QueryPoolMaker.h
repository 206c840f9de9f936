#pragma once
// What the API asks of whoever makes a GPU's platform query pools.
#include "core/IQueryPool.h"
#include "core/Result.h"

#include <cstddef>
#include <cstdint>

namespace Gr {

// What a platform query pool is made from: pool type 0 counts occlusion,
// 1 pipeline statistics (the counters of the mask).
using PlatformQueryPoolCreateInfo = Platform::QueryPoolCreateInfo;

// Where a GPU's platform query pools come from. A GPU without one answers
// "unsupported" to every creation.
class QueryPoolMaker {
public:
    virtual size_t GetQueryPoolSize(const PlatformQueryPoolCreateInfo& info, Platform::Result* result) const = 0;
    virtual Platform::Result CreateQueryPool(const PlatformQueryPoolCreateInfo& info, void* placement,
                                             Platform::IQueryPool** pool) = 0;

protected:
    ~QueryPoolMaker() = default;
};

} // namespace Gr
