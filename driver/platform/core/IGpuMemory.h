#pragma once
#include "core/Result.h"

#include <cstdint>

namespace Platform {

class GpuMemory;

// The GPU memory as the API core and the debug layers see it: the
// operations on the memory itself. The client-data word belongs to the
// layer above.
class IGpuMemory {
public:
    virtual void Destroy() = 0;
    virtual ~IGpuMemory() = default;
    virtual Result SetPriority(uint32_t priority, uint32_t offset) = 0;
    virtual Result Map(void** cpuAddress) = 0;
    virtual Result Unmap() = 0;
    virtual uint64_t GetSharedExternalHandle() const = 0;
    // The memory below every debug layer. Its description (address, size,
    // heaps) is read there, and command buffers, images, query pools and
    // submission references name it until they take memory through this
    // interface.
    virtual GpuMemory* BaseGpuMemory() = 0;
    virtual const GpuMemory* BaseGpuMemory() const = 0;

    void* ClientData() const { return clientData_; }
    void SetClientData(void* data) { clientData_ = data; }

private:
    void* clientData_ = nullptr;
};

} // namespace Platform
