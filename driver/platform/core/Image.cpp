/*
 * Lays out an image in memory the caller provides and answers queries from the result. The
 * constructor splits that memory into records. Init describes each plane, mip and slice, has the
 * layout manager place them, then lets an optional hardware image adjust the totals. The size and
 * alignment stored at the end of Init are what memory requirements report and what binding checks
 * against, so Init must succeed first.
 */
#include "core/Image.h"

#include "core/AllocCallbacks.h"
#include "core/Device.h"
#include "core/GpuMemory.h"
#include "core/PrivateScreen.h"
#include "core/SurfaceLayoutManager.h"

#include <cstring>

namespace Platform {

namespace {

constexpr uint32_t FormatYuvQuarterWidth = 163;

// Does not drop to 0, so small mips keep one texel: 5 shifted by 1 gives 2, and 1 shifted by 1
// gives 1.
uint32_t Halved(uint32_t extent, uint32_t shift) {
    const uint32_t value = extent >> shift;
    return value == 0 ? 1 : value;
}

} // namespace

Image::Image(Device* device, const ImageCreateInfo& createInfo, const InternalImageCreateInfo& internalInfo,
             void* placement)
    : device_(device), createInfo_(createInfo), internalInfo_(internalInfo), flags_(FlagAlways),
      planeCount_(PlaneCountOf(device, createInfo)), subresourceCount_(GetSubresourceCount(device, createInfo)),
      records_(static_cast<SubresourceRecord*>(placement)), summary_{} {
    if ((createInfo.usage & ImageUsageDepthStencil) != 0) {
        flags_ |= FlagDepthStencilA | FlagDepthStencil;
    }
    // Zeroes the subresource records only; the address records behind them keep the bytes they
    // came with.
    std::memset(records_, 0, sizeof(SubresourceRecord) * subresourceCount_);
    addrRecords_ = records_ + subresourceCount_;
    summary_.alignment = 1;
    summary_.valueA = 1;
    summary_.valueB = 1;
    summary_.tileChangeMip = LayoutByteUnset;
    summary_.tileChangePlane = LayoutByteUnset;
}

Image::~Image() = default;

void Image::DestroyHwImage(HwImage* object) { object->~HwImage(); }

size_t Image::PlacementSize(const Device* device, const ImageCreateInfo& createInfo, uint32_t addrRecordSize) {
    const size_t count = GetSubresourceCount(device, createInfo);
    return count * (sizeof(SubresourceRecord) + addrRecordSize);
}

// A shared image is laid out by its source's device, so the address records must have the size
// that device's manager uses.
SurfaceLayoutManager* Image::LayoutManager() const {
    const Device* device = internalInfo_.layoutSource != nullptr ? internalInfo_.layoutSource->GetDevice() : device_;
    return device->GetSurfaceLayoutManager();
}

HwImage* Image::CreateHwImage() { return nullptr; }

Result Image::Init() {
    const uint32_t format = createInfo_.swizzledFormat.format;
    for (uint32_t plane = 0; plane < planeCount_; ++plane) {
        SwizzledFormat planeFormat{};
        uint32_t aspect = 0;
        GetPlaneFormat(plane, &planeFormat, &aspect);
        uint32_t widthShift = 0;
        uint32_t heightShift = 0;
        // Later planes of planar YUV shrink: 1920 x 1080 becomes 480 x 1080 for format 163 and 960
        // x 540 for the others. A stencil plane keeps the full size.
        if (plane > 0 && IsPlanarYuv()) {
            widthShift = format == FormatYuvQuarterWidth ? 2 : 1;
            heightShift = format == FormatYuvQuarterWidth ? 0 : 1;
        }
        const FormatInfo* info = GetFormatInfo(planeFormat.format);
        uint32_t width = Halved(createInfo_.width, widthShift);
        uint32_t height = Halved(createInfo_.height, heightShift);
        uint32_t depth = createInfo_.imageType == ImageType3d ? createInfo_.depth : 1;
        for (uint32_t mip = 0; mip < createInfo_.mipLevels; ++mip) {
            for (uint32_t slice = 0; slice < createInfo_.arraySize; ++slice) {
                SubresourceRecord& r = records_[SubresourceIndex(plane, mip, slice)];
                r.mipLevel = mip;
                r.aspect = aspect;
                r.arraySlice = slice;
                r.format = planeFormat;
                r.width = width;
                r.height = height;
                r.depth = depth;
                r.bitsPerElement = info == nullptr ? 0 : info->bitsPerElement;
                r.blockSize = 1;
            }
            // Steps down once per mip, after the slice loop, because the slices of one mip share
            // their extent.
            width = Halved(width, 1);
            height = Halved(height, 1);
            depth = Halved(depth, 1);
        }
    }
    // Made here because a virtual call in the constructor would not reach a derived class. It
    // stays set if a later step fails, until Destroy releases it.
    hwImage_ = CreateHwImage();
    SurfaceLayoutManager* manager = LayoutManager();
    if (manager == nullptr) {
        return ErrorUnknown;
    }
    uint64_t size = 0;
    Result result = manager->InitSubresources(*this, &size, &summary_, records_, addrRecords_);
    if (result != Success) {
        return result;
    }
    // A flagged image fails unless layout has replaced both unset bytes the constructor stored.
    if ((flags_ & FlagFlagged) != 0 &&
        (summary_.tileChangeMip == LayoutByteUnset || summary_.tileChangePlane == LayoutByteUnset)) {
        return ErrorInitializationFailed;
    }
    uint64_t alignment = subresourceCount_ == 0 ? 1 : records_[0].alignment;
    if (alignment == 0) {
        alignment = 1;
    }
    // Size 1000 with alignment 256 leaves 232, so 24 is added to reach 1024; a sum past 64 bits
    // fails instead of wrapping.
    if ((flags_ & FlagRoundSize) != 0 && size % alignment != 0) {
        const uint64_t add = alignment - size % alignment;
        if (size > UINT64_MAX - add) {
            return ErrorInitializationFailed;
        }
        size += add;
    }
    summary_.size = size;
    summary_.alignment = alignment;
    // Takes over the height the first record has after layout, so later readers of the create info
    // see that one.
    if ((flags_ & FlagDepthStencil) != 0 && subresourceCount_ != 0) {
        createInfo_.height = records_[0].height;
    }
    if (hwImage_ != nullptr) {
        result = hwImage_->Finalize(records_, addrRecords_, &summary_, &size, &alignment);
        // The hook is only told; the pending result still ends Init, with size_ and alignment_
        // untouched.
        if (result == ErrorSharedResourcePending) {
            OsSharedResourcePending(0);
        }
        if (result != Success) {
            return result;
        }
    }
    size_ = size;
    alignment_ = alignment;
    return Success;
}

Result Image::GetGpuMemoryRequirements(GpuMemoryRequirements* out) const {
    if (out == nullptr) {
        return ErrorInvalidPointer;
    }
    *out = {};
    out->size = size_;
    out->alignment = alignment_;
    if ((createInfo_.flags & (1u << 2)) != 0) {
        out->heapCount = 2;
        out->heaps[0] = 2;
        out->heaps[1] = 3;
    } else {
        out->heapCount = 4;
        out->heaps[0] = 1;
        out->heaps[1] = 0;
        out->heaps[2] = 2;
        out->heaps[3] = 3;
    }
    if (hwImage_ != nullptr) {
        hwImage_->CompleteMemoryRequirements(out);
    }
    return Success;
}

Result Image::BindGpuMemory(IGpuMemory* below, uint64_t offset) {
    GpuMemory* memory = GpuMemory::Of(below);
    // The offset is compared first so the subtraction cannot wrap: 4096 bytes at offset 4096 leave
    // 0, too little for a 256-byte image.
    if (memory != nullptr && (offset > memory->Size() || memory->Size() - offset < size_)) {
        return ErrorInvalidMemorySize;
    }
    memory_ = memory;
    memoryOffset_ = memory == nullptr ? 0 : offset;
    OnMemoryBound();
    return Success;
}

Result Image::GetSubresourceLayout(const SubresId& id, SubresourceLayout* out) const {
    // Unknown aspects must be refused here, because PlaneOfAspect would answer plane 0 for them.
    if (out == nullptr || !SupportsAspect(id.aspect) || id.mipLevel >= createInfo_.mipLevels ||
        id.arraySlice >= createInfo_.arraySize) {
        return ErrorInvalidValue;
    }
    const uint32_t index = SubresourceIndex(PlaneOfAspect(id.aspect), id.mipLevel, id.arraySlice);
    const SubresourceRecord& r = records_[index];
    *out = {r.offset,        r.size,           r.rowPitch,    r.depthPitch,   r.alignment,
            r.pitchElements, r.heightElements, r.pitchTexels, r.heightTexels, 0};
    const SurfaceLayoutManager* manager = LayoutManager();
    if (manager != nullptr) {
        out->tileValue = manager->GetSubresourceTileValue(addrRecords_, index);
    }
    return Success;
}

Result Image::AttachToPrivateScreen(PrivateScreen* screen) {
    uint32_t index = 0;
    // An image holds one slot at a time; checking before reserving keeps a refused call from
    // taking one.
    if (screen == nullptr || screen_ != nullptr) {
        return ErrorInvalidValue;
    }
    if (!screen->ReserveImageSlot(&index)) {
        return ErrorNoPrivateScreenImageSlot;
    }
    screen->SetImageSlot(index, this);
    screen_ = screen;
    screenId_ = screen->ScreenId();
    screenIndex_ = index;
    return Success;
}

void Image::Destroy() {
    if (screen_ != nullptr) {
        screen_->ReleaseImageSlot(screenIndex_);
        screen_ = nullptr;
    }
    // Has to come before the destructor call, while an overriding DestroyHwImage can still be
    // reached.
    if (hwImage_ != nullptr) {
        DestroyHwImage(hwImage_);
        hwImage_ = nullptr;
    }
    this->~Image();
}

void Image::DestroyInternal() {
    // Fetched first, since device_ must not be read once Destroy has ended the object.
    const AllocCallbacks& cb = device_->GetAllocCallbacks();
    Destroy();
    cb.free(cb.userData, this);
}

} // namespace Platform
