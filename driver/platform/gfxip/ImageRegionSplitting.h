#pragma once
// Splitting copies that involve an image into pieces whose bytes on the
// windowed side each fit one transfer window (see CopyRegionSplitting.h for
// the protocol). The windowed side is the destination: the memory of
// image-to-memory copies, the image of the two others.
#include "core/ImageCopyRegion.h"
#include "gfxip/CopyRegionSplitting.h"

#include <cstdint>

namespace GfxIp {

// The regions are the core's, so command buffers of every engine and the
// blits take the same records.
using Subresource = ::Platform::SubresId;
using Offset3d = ::Platform::Offset3d;
using Extent3d = ::Platform::Extent3d;
using ImageCopyRegion = ::Platform::ImageCopyRegion;
using MemoryImageCopyRegion = ::Platform::MemoryImageCopyRegion;

// What the splitting reads of the destination subresource: its record and
// the tiling of its plane, with the image's memory address.
struct SubresourceLayout {
    uint32_t bytesPerElement; // E
    uint64_t rowPitch;
    uint64_t depthPitch; // per array slice, or per depth slice of a 3D image
    Extent3d extent;
    Extent3d paddedExtent;
    bool linear;
    uint32_t tileWidth; // TW, TH, TD in elements
    uint32_t tileHeight;
    uint32_t tileDepth;
    uint32_t paddedRowLength; // PW, elements
    uint32_t paddedHeight; // PH, rows
    uint64_t mipOffset; // of the subresource's mip level within its plane
    uint64_t imageAddress; // A: bound memory's GPU address + the image's offset
};

// The image side of a split: the layout of a subresource; false when the
// image has none for it.
class ImageLayoutSource {
public:
    virtual bool Layout(const Subresource& subresource, SubresourceLayout* layout) const = 0;

protected:
    ~ImageLayoutSource() = default;
};

struct RegionPiece {
    ImageCopyRegion region;
    uint64_t windowBase;
};

struct MemoryImagePiece {
    MemoryImageCopyRegion region;
    uint64_t windowBase;
};

using RegionDeque = ::Platform::Deque<RegionPiece, DequeBlockElements>;
using MemoryImageDeque = ::Platform::Deque<MemoryImagePiece, DequeBlockElements>;

// A window smaller than one element (linear) or one tile (tiled) holds no
// piece: -9. A subresource without a layout: -9.
Result SplitImageCopyRegions(const ::Platform::AllocCallbacks& callbacks, uint64_t windowSize,
                             const ImageLayoutSource& dstImage, uint32_t regionCount, const ImageCopyRegion* regions,
                             SplitOutput<ImageCopyRegion> out);
Result SplitImageToMemoryRegions(const ::Platform::AllocCallbacks& callbacks, uint64_t windowSize,
                                 const ImageLayoutSource& srcImage, uint64_t dstMemoryAddress, uint32_t regionCount,
                                 const MemoryImageCopyRegion* regions, SplitOutput<MemoryImageCopyRegion> out);
Result SplitMemoryToImageRegions(const ::Platform::AllocCallbacks& callbacks, uint64_t windowSize,
                                 const ImageLayoutSource& dstImage, uint32_t regionCount,
                                 const MemoryImageCopyRegion* regions, SplitOutput<MemoryImageCopyRegion> out);

} // namespace GfxIp
