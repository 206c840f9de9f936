#pragma once
// Image copies, clones and clears that memory transfers carry out exactly:
// rows of linear images, whole subresources of images laid out alike, and
// fills of whole subresources whose element repeats in a dword. Until the
// platform records image operations of its own, these reach the GPU this
// way; each function answers false, recording nothing, for a request outside
// those cases, and the caller keeps the recording unbuilt.
#include "core/BarrierInfo.h"
#include "gr/GrApi.h"

#include <cstdint>

namespace Gr {

class CmdBuffer;
class GpuMemory;
class Image;

// The clone waits for both images' states, copies the whole image and makes
// the copy visible; states are indices.
bool RecordCloneImage(CmdBuffer* cmd, const Image& src, uint32_t srcState, const Image& dst, uint32_t dstState);
// Memory is packed: rows of the region's width, slices of its height.
bool RecordMemoryImageCopies(CmdBuffer* cmd, const GpuMemory& memory, const Image& image, bool toImage, uint32_t count,
                             const GR_MEMORY_IMAGE_COPY* regions);
bool RecordImageCopies(CmdBuffer* cmd, const Image& src, const Image& dst, uint32_t count,
                       const GR_IMAGE_COPY* regions);
// A resolve region with its aspects already translated (platform aspects).
struct ResolveRegion {
    uint32_t srcAspect;
    uint32_t srcSlice;
    int32_t srcX, srcY;
    uint32_t dstAspect;
    uint32_t dstMip;
    uint32_t dstSlice;
    int32_t dstX, dstY;
    int32_t width, height;
};
// Resolves that take no average: a source of integer elements, or its
// stencil, gives each pixel its first sample. The source is read at its
// first level. False (nothing recorded) for any other resolve.
bool RecordSampleZeroResolves(CmdBuffer* cmd, const Image& src, const Image& dst, uint32_t count,
                              const ResolveRegion* regions);
// Any other resolve: the platform's resource processing averages the
// samples (source in the resolve-source layout, destination in the
// resolve-destination one, both limited to the source's usages). A
// platform without it fails the recording.
void RecordPlatformResolve(CmdBuffer* cmd, const Image& src, const Image& dst, uint32_t count,
                           const ResolveRegion* regions);
// What a clear writes, packed for each subresource's own format.
struct ClearValue {
    enum Kind { Raw, Color, Depth, Stencil } kind;
    uint32_t raw[4];
    float color[4]; // the colour, or the depth in color[0]
    uint8_t stencil;
};
// Fills every subresource of the range (platform aspect) with the value.
bool RecordImageFill(CmdBuffer* cmd, const Image& image, const Platform::SubresRange& range, const ClearValue& value);

} // namespace Gr
