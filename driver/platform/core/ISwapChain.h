#pragma once
#include "core/Result.h"

#include <cstdint>

namespace Platform {

class SwapChain;
struct AcquireNextImageInfo;

// The swap chain as the API core and the debug layers see it: image
// acquires and the wait for its presents. The client-data word belongs to
// the layer above.
class ISwapChain {
public:
    virtual void Destroy() = 0;
    virtual ~ISwapChain() = default;
    // The fence of the acquire is the one of the layer the call is given to.
    virtual Result AcquireNextImage(const AcquireNextImageInfo& info, uint32_t* index) = 0;
    virtual Result WaitIdle() = 0;
    // The swap chain below every debug layer, which queues and the present
    // scheduler read.
    virtual SwapChain* BaseSwapChain() = 0;
    virtual const SwapChain* BaseSwapChain() const = 0;

    void* ClientData() const { return clientData_; }
    void SetClientData(void* data) { clientData_ = data; }

private:
    void* clientData_ = nullptr;
};

} // namespace Platform
