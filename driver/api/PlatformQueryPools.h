#pragma once
// The query-pool maker of a GPU with a platform device: its pools are the
// device's, made by its hardware layer through every debug layer.
#include "api/QueryPoolMaker.h"

#include <cstddef>

namespace Platform {
class IDevice;
}

namespace Gr {

// Holds the platform device it makes pools on (the device as the API sees
// it, through every debug layer, so that each layer wraps the pool); without
// one, or where the hardware layer makes no pools of a kind, every request
// answers "unavailable". The driver owns one per GPU
// record: the records are copied when the GPUs are ordered, the maker is not.
class PlatformQueryPoolMaker final : public QueryPoolMaker {
public:
    explicit PlatformQueryPoolMaker(Platform::IDevice* device = nullptr) : device_(device) {}

    size_t GetQueryPoolSize(const PlatformQueryPoolCreateInfo& info, Platform::Result* result) const override;
    Platform::Result CreateQueryPool(const PlatformQueryPoolCreateInfo& info, void* placement,
                                     Platform::IQueryPool** pool) override;

    Platform::IDevice* PlatformDevice() const { return device_; }

private:
    Platform::IDevice* device_;
};

} // namespace Gr
