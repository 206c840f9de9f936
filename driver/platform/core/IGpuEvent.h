#pragma once
#include "core/Result.h"

namespace Platform {

class GpuEvent;

// The GPU event as the API core and the debug layers see it. The
// client-data word belongs to the layer above.
class IGpuEvent {
public:
    virtual void Destroy() = 0;
    virtual ~IGpuEvent() = default;
    virtual Result GetStatus() const = 0;
    virtual Result Set() = 0;
    virtual Result Reset() = 0;
    // The event below every debug layer, which command buffers write until
    // they take events through this interface.
    virtual GpuEvent* BaseGpuEvent() = 0;
    virtual const GpuEvent* BaseGpuEvent() const = 0;

    void* ClientData() const { return clientData_; }
    void SetClientData(void* data) { clientData_ = data; }

private:
    void* clientData_ = nullptr;
};

} // namespace Platform
