#pragma once
// The query-pool maker of a GPU with a platform device: its pools are the
// device's graphics IP pools, made by the device's hardware layer.
#include "api/QueryPoolMaker.h"

#include <cstddef>

namespace Platform {
class Device;
}

namespace Gr {

// Holds the platform device it makes pools on (the core device beneath any
// debug layers); without one, or where the hardware layer makes no pools of
// a kind, every request answers "unavailable". The driver owns one per GPU
// record: the records are copied when the GPUs are ordered, the maker is not.
class PlatformQueryPoolMaker final : public QueryPoolMaker {
public:
    explicit PlatformQueryPoolMaker(Platform::Device* device = nullptr) : device_(device) {}

    size_t GetQueryPoolSize(const PlatformQueryPoolCreateInfo& info, Platform::Result* result) const override;
    Platform::Result CreateQueryPool(const PlatformQueryPoolCreateInfo& info, void* placement,
                                     Platform::QueryPool** pool) override;

    Platform::Device* PlatformDevice() const { return device_; }

private:
    Platform::Device* device_;
};

} // namespace Gr
