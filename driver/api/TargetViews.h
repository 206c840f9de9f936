#pragma once
// Colour-target and depth-stencil views: an image's mip level and slice
// range as the target of draws. The platform view lives right behind the
// core object in the same block and has nothing to tear down; the views
// are not on the image's view list, so destroying one frees only its block.
#include "api/Object.h"
#include "core/TargetViewInfo.h"
#include "gr/GrApi.h"

#include <cstdint>

namespace Gr {

class Device;
class Image;

template <typename P> class TargetView : public Object {
public:
    GR_OBJECT GetHandle() const override { return handle_; }
    Object* GetDevice() const override;
    GR_RESULT GetInfo(uint32_t infoIndex, GR_SIZE* pDataSize, void* pData) override;
    GR_RESULT Destroy(uint32_t* keepAllocation) override;
    // A view has no memory requirements to bind against.
    GR_RESULT BindMemory(Object* memory, GR_UINT64 offset, GR_GPU_MEMORY memoryHandle) override;

    Device* OwningDevice() const { return device_; }
    Image* ViewedImage() const { return image_; }
    // The view the platform made for the device the application holds;
    // target binds hand it down as it is.
    const P* PlatformView() const { return platform_; }

protected:
    TargetView(Device* device, GR_OBJECT handle, Image* image) : device_(device), handle_(handle), image_(image) {}

    Device* device_;
    GR_OBJECT handle_;
    Image* image_;
    P* platform_ = nullptr;
};

class ColorTargetView : public TargetView<Platform::ColorTargetView> {
public:
    ColorTargetView(Device* device, GR_OBJECT handle, Image* image, const GR_COLOR_TARGET_VIEW_CREATE_INFO& info);
    uint32_t GetType() const override { return GR_OBJECT_TYPE_COLOR_TARGET_VIEW; }
    // Checks the view against its image and makes the platform view at
    // placement.
    GR_RESULT Init(void* placement);

    static const DispatchBlock& Block();

private:
    GR_UINT32 format_;
    uint32_t mipLevel_;
    uint32_t baseSlice_;
    uint32_t arraySize_;
};

class DepthStencilView : public TargetView<Platform::DepthStencilView> {
public:
    DepthStencilView(Device* device, GR_OBJECT handle, Image* image, const GR_DEPTH_STENCIL_VIEW_CREATE_INFO& info);
    uint32_t GetType() const override { return GR_OBJECT_TYPE_DEPTH_STENCIL_VIEW; }
    GR_RESULT Init(void* placement);

    static const DispatchBlock& Block();

private:
    uint32_t flags_;
    uint32_t mipLevel_;
    uint32_t baseSlice_;
    uint32_t arraySize_;
};

// The device's entries (slots 38 and 39).
GR_RESULT CreateColorTargetViewEntry(GR_DEVICE device, const GR_COLOR_TARGET_VIEW_CREATE_INFO* pCreateInfo,
                                     GR_OBJECT* pView);
GR_RESULT CreateDepthStencilViewEntry(GR_DEVICE device, const GR_DEPTH_STENCIL_VIEW_CREATE_INFO* pCreateInfo,
                                      GR_OBJECT* pView);

// A colour-target view's platform record back in the API's form, naming
// the image the caller holds.
GR_COLOR_TARGET_VIEW_CREATE_INFO ConvertColorTargetViewInfoBack(const Platform::ColorTargetViewInfo& view,
                                                                GR_IMAGE image);

} // namespace Gr
