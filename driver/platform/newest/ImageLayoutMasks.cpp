/*
 * Turns an image's properties into layout masks, then answers from them whether a fast clear is
 * possible and whether data must be decompressed. InitLayoutMasks runs first; the other functions
 * only read its result. A zero mask admits no layout with any bit set, so unset pairs lead to the
 * slow path.
 */
#include "newest/ImageLayoutMasks.h"

#include "newest/ColorMetadata.h"

namespace Ardo4 {

namespace {

constexpr uint32_t AspectStencil = 2;
constexpr uint32_t Engine(uint32_t engines) { return engines << 24; }

} // namespace

ImageLayoutMasks InitLayoutMasks(const LayoutMaskInputs& in) {
    ImageLayoutMasks m{};
    // Colour metadata wins: this branch returns before the depth flags are looked at.
    if (in.colorMetadata) {
        uint32_t usages = 0x2;
        uint32_t engines = 1;
        if (in.metadataFlag) {
            if (in.samples == 1) {
                engines = 3;
                // On level 5 the 0x40 usage needs a format with fast clears. With that and
                // compression allowed, but without the 0x800 create flag, the usages are 0x4A and
                // the mask 0x0300004A.
                usages |= in.gfxLevel != 5 || in.formatFastClears ? 0x40u : 0;
                usages |= (in.createFlags & 0x800u) != 0 ? 0x80u : 0;
                usages |= in.compressionAllowed ? 0x08u : 0;
            } else {
                usages |= 0x110;
            }
        } else if (in.samples > 1 && in.shaderReadableMsaa) {
            usages |= 0x110;
        }
        if (in.samples > 1) {
            usages |= 0x100;
            m.depth.fastCleared = 0x152 | Engine(3);
        }
        m.depth.compressed = usages | Engine(engines);
        return m;
    }
    if (in.depthMetadata) {
        m.depth.fastCleared = in.createFlagByte4Bit7 ? 0x070003EDu : 0x0300034Cu;
        m.depth.compressed = !in.metadataFlag                                ? 0x01000004u
                             : in.samples == 1 && in.singleAspectDepthFormat ? 0x0300014Cu
                                                                             : 0x0100014Cu;
        // Without stencil coverage the zero pair makes RequiresDecompress true for the stencil
        // aspect.
        m.stencil = in.htileCoversStencil ? m.depth : LayoutMaskPair{0, 0};
    }
    return m;
}

namespace {

bool CoversAllSlices(const FastClearImage& image, const ::Platform::SubresRange& range) {
    return range.baseArraySlice == 0 && range.arraySize == image.arraySize;
}

} // namespace

bool IsFastColorClearSupported(const ImageLayoutMasks& masks, const FastClearImage& image, bool computeCmdBuffer,
                               uint32_t clearSetting, uint32_t layout, const ::Platform::SwizzledFormat& format,
                               const uint32_t color[4], const ::Platform::SubresRange& range) {
    // A clear of some slices only is refused, whatever the layout.
    if (!InMask(layout, masks.depth.compressed) || !CoversAllSlices(image, range)) {
        return false;
    }
    // Without DCC the clear colour plays no part in the decision.
    if (!image.dcc) {
        return true;
    }
    if (!computeCmdBuffer && (clearSetting & 2u) == 0) {
        return false;
    }
    // A layout that includes other engines also needs the metadata flag and a compatible colour.
    return UniversalOnly(layout) || (image.metadataFlag && IsFastClearColorCompatible(format, color));
}

bool IsFastDepthStencilClearSupported(const ImageLayoutMasks& masks, const FastClearImage& image, uint32_t depthLayout,
                                      uint32_t stencilLayout, float depth, bool stencilFlag,
                                      const ::Platform::SubresRange& range) {
    if (!CoversAllSlices(image, range) || (image.metadataMethod != 2 && image.metadataMethod != 3)) {
        return false;
    }
    const bool stencil = range.aspect == AspectStencil;
    const uint32_t layout = stencil ? stencilLayout : depthLayout;
    const LayoutMaskPair& pair = stencil ? masks.stencil : masks.depth;
    // The engine test is needed because layout 0 lies in every mask.
    if (!HasEngine(layout) || !InMask(layout, pair.compressed)) {
        return false;
    }
    if (!image.metadataFlag && !UniversalOnly(layout)) {
        return false;
    }
    // Depth is compared exactly: 0.5 or a NaN is refused.
    return stencil ? !stencilFlag : depth == 0.0f || depth == 1.0f;
}

bool RequiresDecompress(const ImageLayoutMasks& masks, bool depthMetadata, bool colorMetadata, uint32_t aspect,
                        uint32_t layout) {
    if (depthMetadata) {
        const LayoutMaskPair& pair = aspect == AspectStencil ? masks.stencil : masks.depth;
        return !(HasEngine(layout) && InMask(layout, pair.compressed));
    }
    if (colorMetadata) {
        // GetColorCompressionState takes the compressed mask first; state 0 means the layout keeps
        // no compression.
        const uint32_t pair[2] = {masks.depth.compressed, masks.depth.fastCleared};
        return GetColorCompressionState(pair, layout) == 0;
    }
    return true;
}

} // namespace Ardo4
