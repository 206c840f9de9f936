#pragma once
#include "core/ImageTypes.h"
#include "core/Result.h"
#include "core/SubresId.h"

#include <cstdint>

namespace Platform {

class IGpuMemory;
class Image;

// The image as the API core and the debug layers see it: its memory needs,
// its binding and its layout. The client-data word belongs to the layer
// above.
class IImage {
public:
    virtual void Destroy() = 0;
    virtual ~IImage() = default;
    virtual Result GetGpuMemoryRequirements(GpuMemoryRequirements* out) const = 0;
    // Null unbinds.
    virtual Result BindGpuMemory(IGpuMemory* memory, uint64_t offset) = 0;
    virtual const ImageLayoutSummary& GetMemoryLayout() const = 0;
    virtual Result GetSubresourceLayout(const SubresId& id, SubresourceLayout* out) const = 0;
    // The image below every debug layer, which command buffers, presents
    // and transfers read until they take images through this interface.
    virtual Image* BaseImage() = 0;
    virtual const Image* BaseImage() const = 0;

    void* ClientData() const { return clientData_; }
    void SetClientData(void* data) { clientData_ = data; }

private:
    void* clientData_ = nullptr;
};

} // namespace Platform
