#pragma once
// A memory below a decorator that only needs to be told apart from others:
// every operation succeeds and it names no memory below it.
#include "core/IGpuMemory.h"

namespace LayerTests {

class PlainMemory final : public Platform::IGpuMemory {
public:
    void Destroy() override {}
    Platform::Result SetPriority(uint32_t, uint32_t) override { return Platform::Success; }
    Platform::Result Map(void**) override { return Platform::Success; }
    Platform::Result Unmap() override { return Platform::Success; }
    uint64_t GetSharedExternalHandle() const override { return 0; }
    Platform::GpuMemory* BaseGpuMemory() override { return nullptr; }
    const Platform::GpuMemory* BaseGpuMemory() const override { return nullptr; }
};

} // namespace LayerTests
