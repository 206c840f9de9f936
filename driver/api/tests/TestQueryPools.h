#pragma once
// A query-pool maker for API tests, standing where a hardware layer's will.
#include "api/QueryPool.h"
#include "core/Device.h"
#include "core/QueryPool.h"
#include "layers/decorators/DeviceDecorator.h"
#include "layers/decorators/ObjectDecorators.h"

#include <cstring>
#include <new>
#include <vector>

namespace apitest {

// Slots of 16 bytes: the count, then a word that is non-zero once the
// result is there. The application reads the count.
class CountingPool final : public Platform::QueryPool {
public:
    CountingPool(Platform::Device* device, uint32_t slots) : QueryPool(device, slots, 16, 64) {}
    uint64_t GetResultSize(uint32_t, uint32_t, uint32_t) const override { return 8; }
    bool ComputeResults(uint32_t, uint32_t, uint32_t count, uint64_t stride, const void* source,
                        void* destination) const override {
        bool ready = true;
        for (uint32_t i = 0; i < count; ++i) {
            uint64_t words[2];
            std::memcpy(words, static_cast<const uint8_t*>(source) + uint64_t{i} * 16, sizeof words);
            std::memcpy(static_cast<uint8_t*>(destination) + i * stride, &words[0], 8);
            ready = ready && words[1] != 0;
        }
        return ready;
    }
};

// Makes counting pools on the device below every layer and puts a pool
// decorator in front of each for every debug layer the device has, as the
// layers' own devices would: command buffers of the layers take only their
// own pools.
class TestQueryPoolMaker final : public Gr::QueryPoolMaker {
public:
    explicit TestQueryPoolMaker(Platform::IDevice* device) : device_(device->BaseDevice()) {
        for (auto* layer = dynamic_cast<Layers::DeviceDecorator*>(device); layer != nullptr;
             layer = dynamic_cast<Layers::DeviceDecorator*>(layer->GetNext())) {
            ++layers_;
        }
    }
    size_t GetQueryPoolSize(const Gr::PlatformQueryPoolCreateInfo& info, Platform::Result* result) const override {
        asked.push_back(info);
        *result = info.slotCount != 0 ? Platform::Success : Platform::ErrorInvalidValue;
        return sizeof(CountingPool) + layers_ * sizeof(Layers::QueryPoolDecorator);
    }
    Platform::Result CreateQueryPool(const Gr::PlatformQueryPoolCreateInfo& info, void* placement,
                                     Platform::IQueryPool** pool) override {
        auto* at = static_cast<unsigned char*>(placement) + layers_ * sizeof(Layers::QueryPoolDecorator);
        Platform::IQueryPool* made = new (at) CountingPool(device_, info.slotCount);
        for (uint32_t i = 0; i < layers_; ++i) {
            at -= sizeof(Layers::QueryPoolDecorator);
            made->SetClientData(at);
            made = new (at) Layers::QueryPoolDecorator(made, nullptr);
        }
        *pool = made;
        return Platform::Success;
    }
    mutable std::vector<Gr::PlatformQueryPoolCreateInfo> asked;

private:
    Platform::Device* device_;
    uint32_t layers_ = 0;
};

} // namespace apitest
