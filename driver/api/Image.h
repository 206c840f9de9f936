#pragma once
#include "api/BaseView.h"
#include "api/Dispatch.h"
#include "api/ImageViewLink.h"
#include "api/MemoryBinding.h"
#include "api/PlacedObject.h"
#include "api/ResourceStates.h"
#include "core/Image.h"
#include "gr/GrApi.h"

#include <cstdint>

namespace Gr {

class Device;
class GpuMemory;

// The application's image description, as grCreateImage takes it.
struct ImageCreateInfo {
    GR_ENUM imageType;
    GR_UINT32 format;
    GR_UINT32 width;
    GR_UINT32 height;
    GR_UINT32 depth;
    GR_UINT32 mipLevels;
    GR_UINT32 arraySize;
    // Bits 0-15 the sample count, bits 16-31 the fragment count; 0 for not
    // given.
    GR_UINT32 samples;
    GR_ENUM tiling;
    GR_FLAGS usage;
    GR_FLAGS flags;
};
static_assert(sizeof(ImageCreateInfo) == 44, "eleven words");

namespace ImageApi {
inline constexpr GR_ENUM Type1d = 0x1400;
inline constexpr GR_ENUM Type3d = 0x1402;
inline constexpr GR_ENUM OptimalTiling = 0x1501;
inline constexpr GR_ENUM AspectColor = 0x1700;
inline constexpr GR_ENUM AspectUv = 0x1704;
inline constexpr GR_FLAGS UsageShaderWrite = 1u << 1;
inline constexpr GR_FLAGS UsageColorTarget = 1u << 2;
inline constexpr GR_FLAGS UsageDepthStencil = 1u << 3;
inline constexpr GR_FLAGS CreateInvariantData = 1u << 0;
inline constexpr GR_FLAGS CreateViewFormatChange = 1u << 3;
inline constexpr GR_FLAGS CreateOptimalShareable = 1u << 4;
} // namespace ImageApi

class GpuSettings;

// The platform record of an application's description: platform formats,
// usage and flag bits, and samples/fragments filled in when not given. The
// GPU's settings (none: defaults) may ask for one more flag bit.
Platform::ImageCreateInfo ConvertImageCreateInfo(const GpuSettings* settings, const ImageCreateInfo& info);
// The application's description back from the platform record, for the
// validation layer's checks and messages: what the forward conversion
// kept, with samples and fragments as the two halves of one word. The
// format comes back through its channel and numeric rows, and as a
// depth-stencil format for an image of depth-stencil usage (the record
// holds the plain one of its channel format). A depth-stencil format that
// shaders only read cannot be told from its plain one in the record: the
// image's own API format names it.
ImageCreateInfo ConvertImageCreateInfoBack(const Platform::ImageCreateInfo& info);

// An image over the platform's image, which lives right behind it.
class Image : public PlacedObject<Platform::IImage> {
public:
    // Which platform aspect serves each of the six aspects; NoAspect when
    // the image lacks it.
    static constexpr uint32_t AspectSlots = 6;
    static constexpr uint32_t NoAspect = 9;

    Image(Device* device, GR_OBJECT handle, const Platform::ImageCreateInfo& info, GR_UINT32 apiFormat);
    ~Image() override;

    uint32_t GetType() const override { return GR_OBJECT_TYPE_IMAGE; }
    GR_RESULT GetInfo(uint32_t infoIndex, GR_SIZE* pDataSize, void* pData) override;
    GR_RESULT BindMemory(Object* memory, GR_UINT64 offset, GR_GPU_MEMORY memoryHandle) override;

    GR_RESULT GetSubresourceInfo(const Platform::SubresId& id, uint32_t infoIndex, GR_SIZE* pDataSize, void* pData);

    const Platform::ImageCreateInfo& CreateInfo() const { return info_; }
    // The image below every debug layer, which command buffers, presents
    // and transfers read.
    BaseView<Platform::Image> PlatformImage() const { return BaseView<Platform::Image>(platform_->BaseImage()); }
    GR_UINT32 ApiFormat() const { return apiFormat_; }
    // Whether a view may see the image in the given format: always in the
    // image's own, otherwise when the image was made for format changes or
    // the application asked for an API older than format checks.
    bool IsViewFormatAllowed(const Platform::SwizzledFormat& format) const;
    void AllowViewFormatChanges(bool allowed) { viewFormatChange_ = allowed; }
    const ObjectMemoryBinding& Binding() const { return binding_; }
    uint32_t AspectOf(uint32_t platformAspect) const {
        return platformAspect < AspectSlots ? aspects_[platformAspect] : NoAspect;
    }
    // What recording ANDs into the layout words it computes for the image.
    uint32_t StateMask(uint32_t n) const { return masks_[n]; }
    // A state's row as this image meets it in a command buffer of the queue
    // type: only the caches and layout usages the image's usage allows, and
    // the states the GPU's settings narrow take the command buffer's engine.
    StateRow StateLayout(uint32_t queueTypeIndex, uint32_t stateIndex) const;

    // The views made on the image, newest first, kept under the device's
    // object lock. Removing a view that is not listed does nothing.
    void AddView(ImageViewLink* view);
    void RemoveView(ImageViewLink* view);
    void RefreshViews();
    void DetachViews();

    static const DispatchBlock& Block();

private:
    void InitAspectMap();
    static void MemoryUnbound(void* image);

    Platform::ImageCreateInfo info_;
    ObjectMemoryBinding binding_;
    ImageViewLink* views_ = nullptr;
    uint32_t masks_[2] = {~0u, ~0u};
    GR_UINT32 apiFormat_;
    bool viewFormatChange_ = false;
    uint32_t aspects_[AspectSlots];
};

struct PeerImageOpenInfo {
    GR_OBJECT originalImage;
};

// The device's and the image's entries.
GR_RESULT CreateImageEntry(GR_DEVICE device, const ImageCreateInfo* pCreateInfo, GR_OBJECT* pImage);
// grOpenPeerImage (device slot 18): another device's image over a peer of
// the memory it is bound to, bound at the source's offset.
GR_RESULT OpenPeerImageEntry(GR_DEVICE device, const PeerImageOpenInfo* pOpenInfo, GR_OBJECT* pImage,
                             GR_GPU_MEMORY* pMem);
GR_RESULT GetImageSubresourceInfoEntry(GR_OBJECT image, const GR_IMAGE_SUBRESOURCE* pSubresource, GR_ENUM infoType,
                                       GR_SIZE* pDataSize, void* pData);

} // namespace Gr
