#pragma once
// The platform's image: validation of create infos, one record per plane,
// mip level and array slice laid out by the device's surface-layout
// manager, memory requirements and binding, subresource layout queries and
// the slot an image takes among a private screen's presentable images.
#include "core/BarrierInfo.h"
#include "core/IImage.h"
#include "core/ImageTypes.h"
#include "core/Result.h"

#include <cstddef>
#include <cstdint>

namespace Platform {

class CmdStream;
class Device;
class GpuMemory;
class PrivateScreen;
class SurfaceLayoutManager;

// The hardware layer's part of an image, created by the graphics device.
class HwImage {
public:
    // May change the total size and alignment; -32 asks the OS layer to
    // finish a shared resource first.
    virtual Result Finalize(SubresourceRecord* records, void* addrRecords, ImageLayoutSummary* summary, uint64_t* size,
                            uint64_t* alignment) = 0;
    virtual void CompleteMemoryRequirements(GpuMemoryRequirements* requirements) const { (void)requirements; }
    // Writes on the DMA engine what a not yet initialised range needs before
    // first use (metadata, for one); false when it needs nothing there.
    virtual bool InitializeOnDma(CmdStream& stream, const SubresRange& range) {
        (void)stream;
        (void)range;
        return false;
    }
    virtual ~HwImage() = default;
};

inline constexpr Result ErrorSharedResourcePending = -32;

class Image : public IImage {
public:
    enum Flag : uint32_t {
        FlagDepthStencilA = 1u << 1,
        FlagAlways = 1u << 2,
        FlagDepthStencil = 1u << 4,
        // The total size is rounded up to the alignment.
        FlagRoundSize = 1u << 6,
        FlagFlagged = 1u << 8,
    };

    // placement holds the subresource records and, behind them, one
    // address-library record per subresource (PlacementSize).
    Image(Device* device, const ImageCreateInfo& createInfo, const InternalImageCreateInfo& internalInfo,
          void* placement);
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Gives back the private-screen slot and the hardware image, then runs
    // the destructor; the memory stays the caller's.
    void Destroy() override;
    ~Image() override;
    Result GetGpuMemoryRequirements(GpuMemoryRequirements* out) const override;
    // Null unbinds; memory smaller than offset + size is -11.
    Result BindGpuMemory(IGpuMemory* memory, uint64_t offset) override;
    const ImageLayoutSummary& GetMemoryLayout() const override { return summary_; }
    // -9 for a null output or a subresource the image does not have.
    Result GetSubresourceLayout(const SubresId& id, SubresourceLayout* out) const override;
    Image* BaseImage() override { return this; }
    const Image* BaseImage() const override { return this; }
    // The image below every layer of an image of any layer; null stays null.
    static Image* Of(IImage* image) { return image == nullptr ? nullptr : image->BaseImage(); }
    static const Image* Of(const IImage* image) { return image == nullptr ? nullptr : image->BaseImage(); }
    virtual bool IsFlagged() const { return (flags_ & FlagFlagged) != 0; }
    virtual Result Init();

    static Result ValidateCreateInfo(const Device* device, const ImageCreateInfo& createInfo,
                                     const InternalImageCreateInfo& internalInfo);
    static uint32_t PlaneCountOf(const Device* device, const ImageCreateInfo& createInfo);
    static uint32_t GetSubresourceCount(const Device* device, const ImageCreateInfo& createInfo);
    // Bytes of the records behind an image of the create info, for a layout
    // manager's record size.
    static size_t PlacementSize(const Device* device, const ImageCreateInfo& createInfo, uint32_t addrRecordSize);

    void GetBaseSubresource(SubresId* out) const;
    bool SupportsAspect(uint32_t aspect) const;
    void GetPlaneFormat(uint32_t plane, SwizzledFormat* format, uint32_t* aspect) const;
    uint32_t PlaneOfAspect(uint32_t aspect) const;
    // (plane x mip levels + mip) x array size + slice.
    uint32_t SubresourceIndex(uint32_t plane, uint32_t mip, uint32_t slice) const;

    // Takes the lowest free of the screen's 16 presentable-image slots: -73
    // when none is free. Destroy gives the slot back.
    Result AttachToPrivateScreen(PrivateScreen* screen);
    // The screen is going away: the image keeps no slot on it.
    void ForgetPrivateScreen() { screen_ = nullptr; }
    // Destroy, then the memory back to the device's callbacks.
    void DestroyInternal();

    Device* GetDevice() const { return device_; }
    const ImageCreateInfo& CreateInfo() const { return createInfo_; }
    const InternalImageCreateInfo& InternalInfo() const { return internalInfo_; }
    uint32_t Flags() const { return flags_; }
    uint32_t PlaneCount() const { return planeCount_; }
    uint32_t SubresourceCount() const { return subresourceCount_; }
    const SubresourceRecord* Subresources() const { return records_; }
    const void* AddrRecords() const { return addrRecords_; }
    uint64_t Size() const { return size_; }
    uint64_t Alignment() const { return alignment_; }
    GpuMemory* BoundMemory() const { return memory_; }
    uint64_t BoundOffset() const { return memoryOffset_; }
    PrivateScreen* Screen() const { return screen_; }
    uint32_t ScreenIndex() const { return screenIndex_; }
    bool IsDepthStencil() const;
    bool IsPlanarYuv() const;
    // Whether the engines see the subresource as rows of elements; without
    // a hardware layer the create info's tiling says.
    virtual bool IsSubresourceLinear(uint32_t subresIndex) const {
        (void)subresIndex;
        return createInfo_.tiling == 0;
    }
    HwImage* HardwareImage() const { return hwImage_; }

protected:
    void SetFlags(uint32_t flags) { flags_ |= flags; }
    // Told after every successful bind.
    virtual void OnMemoryBound() {}
    // The hardware image asked for a shared resource to be finished first.
    virtual void OsSharedResourcePending(uint32_t value) { (void)value; }
    // The hardware image object, in memory the maker owns; null when the
    // layer makes none. Destroy hands it to DestroyHwImage (the default runs
    // its destructor only).
    virtual HwImage* CreateHwImage();
    virtual void DestroyHwImage(HwImage* object);

private:
    SurfaceLayoutManager* LayoutManager() const;
    uint32_t FeaturesFor(uint32_t format) const;

    Device* device_;
    ImageCreateInfo createInfo_;
    InternalImageCreateInfo internalInfo_;
    uint32_t flags_;
    uint32_t planeCount_;
    uint32_t subresourceCount_;
    GpuMemory* memory_ = nullptr;
    uint64_t memoryOffset_ = 0;
    HwImage* hwImage_ = nullptr;
    SubresourceRecord* records_;
    void* addrRecords_ = nullptr;
    uint64_t size_ = 0;
    uint64_t alignment_ = 1;
    ImageLayoutSummary summary_;
    PrivateScreen* screen_ = nullptr;
    uint32_t screenId_ = 0;
    uint32_t screenIndex_ = 0;
};

// The surface format number of the OS layer's resource descriptions; 0 for
// formats it has none for.
uint32_t FormatToSurfaceFormat(uint32_t format);

} // namespace Platform
