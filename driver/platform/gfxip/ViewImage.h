#pragma once
// What the image and fragment-mask descriptor writers read of an image: the
// hardware layer's image provides it. View records point at one.
#include "core/Formats.h"
#include "gfxip/BlitImage.h"

#include <cstdint>

namespace Platform {
class CmdStream;
}

namespace GfxIp {

// One subresource's record.
struct ViewSubresource {
    ::Platform::SwizzledFormat format;
    Extent3d extent;
    Extent3d paddedExtent;
    Extent3d elementExtent; // in elements of a block-compressed format
    Extent3d paddedElementExtent;
    uint64_t offset; // from the image's start
    uint32_t tileSwizzle;
    bool metadataCompressed;
    uint32_t tileIndex; // older generations
};

// One plane's layout.
struct ViewPlane {
    uint64_t offset; // from the image's start
    uint32_t swizzleMode;
    uint32_t pitch;
    uint32_t secondPitch;
    bool useSecondPitch;
};

// The fragment mask of a multisampled image.
struct ViewFmask {
    uint64_t address; // GPU address
    uint32_t swizzle;
    uint32_t swizzleMode;
    uint32_t pitch;
    uint32_t bitsPerElement;
    uint32_t formatWords[2]; // by the variant a view's flag selects
    uint64_t colorMaskAddress; // GPU address; 0 without compression metadata
    uint32_t colorMaskSwizzle;
    uint32_t tileIndex; // older generations
};

namespace ViewImageFlag {
inline constexpr uint32_t ShaderCompression = 1u << 5;
inline constexpr uint32_t RawView = 1u << 8;
} // namespace ViewImageFlag

class ViewImage {
public:
    virtual const BlitImageInfo& Info() const = 0;
    // ViewImageFlag bits.
    virtual uint32_t Flags() const = 0;
    // The hardware object's view type: 0 1D, 1 2D, else 3D.
    virtual uint32_t ViewType() const = 0;
    virtual uint32_t PlaneCount() const = 0;
    // False when the image has no such subresource.
    virtual bool Subresource(const GfxIp::Subresource& subresource, ViewSubresource* out) const = 0;
    virtual ViewPlane Plane(uint32_t plane) const = 0;
    // The bound memory's GPU address plus the image's offset; false without
    // bound memory.
    virtual bool GpuAddress(uint64_t* address) const = 0;
    virtual uint32_t FirstMipTailLevel() const = 0;
    virtual bool HasDepthMetadata() const = 0;
    // The metadata of a compressed subresource: GPU address and swizzle.
    virtual uint64_t MetadataAddress(const GfxIp::Subresource& subresource) const = 0;
    virtual uint32_t MetadataSwizzle() const = 0;
    // Older generations: the offset of a mip level's metadata from the
    // image's start (0 without metadata).
    virtual uint64_t MipMetadataOffset(uint32_t mipLevel) const = 0;
    // False when the image has no fragment mask.
    virtual bool Fmask(ViewFmask* out) const = 0;
    // The colour compression state records beside the image's metadata:
    // whether it keeps them, the layouts that keep its colour data
    // compressed, and the packets that set the records of a range to a
    // state (flag), reserved in the stream as they need (a range of many
    // slices takes several reservations). Images without them write nothing.
    virtual bool HasFastClearState() const { return false; }
    virtual uint32_t CompressedLayouts() const { return 0; }
    virtual void WriteFastClearState(const SubresRange& range, bool flag, ::Platform::CmdStream& stream) const {
        (void)range;
        (void)flag;
        (void)stream;
    }
    // The GPU address of a mip level's z-range word beside the image's depth
    // metadata; 0 when the image keeps none.
    virtual uint64_t ZRangeAddress(uint32_t mipLevel) const {
        (void)mipLevel;
        return 0;
    }

    // The plane of an aspect: 2 -> 1, 5 and 6 -> 1, 7 -> 2, else 0.
    static uint32_t PlaneOf(uint32_t aspect) {
        return aspect == 2 || aspect == 5 || aspect == 6 ? 1 : aspect == 7 ? 2 : 0;
    }

protected:
    ~ViewImage() = default;
};

} // namespace GfxIp
