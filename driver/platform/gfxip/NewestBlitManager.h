#pragma once
// The newest generation's blit manager: the common one, with the choice of
// the colour pipeline variant that exports a target's format.
#include "core/Formats.h"
#include "gfxip/BlitManager.h"

#include <cstdint>

namespace Ardo4 {

// Pixel-export formats of colour targets: 0 none, 1 32R, 2 32GR, 3 a
// two-channel 32-bit export no pipeline has, 4 FP16, 5 UNORM16, 6 SNORM16,
// 7 UINT16, 8 SINT16, 9 32ABGR.
uint32_t ChooseExportFormat(const ::Platform::SwizzledFormat& format, uint32_t gfxLevel);
// How the channels of a one- or two-channel colour format reach the
// export: 0 none of the special layouts, else 1-4.
uint32_t ExportLayoutOf(uint32_t hwColorFormat, const ::Platform::SwizzledFormat& format);

class BlitManager final : public GfxIp::BlitManager {
public:
    // The variants of a colour family by export format; -1 for none.
    static int32_t ColumnOf(uint32_t exportFormat);

    explicit BlitManager(GfxIp::Device* device, uint32_t gfxLevel) : GfxIp::BlitManager(device), gfxLevel_(gfxLevel) {}

    // The family's pipeline for the target slot whose variant exports the
    // format; null for a format no variant exports.
    const GfxIp::InternalPipeline* GetColorPipeline(uint32_t family, uint32_t slot,
                                                    const ::Platform::SwizzledFormat& format) const override;

    // Images of this generation carry no depth metadata yet: every run is
    // drawn on a command buffer that draws, else cleared as colour by
    // dispatch. A depth range and a stencil range of the same mips and
    // slices are drawn together.
    void FastClearDepthStencil(GfxIp::BlitCmdBuffer* cmdBuffer, const GfxIp::BlitImage& image,
                               GfxIp::ImageLayout depthLayout, GfxIp::ImageLayout stencilLayout, float depth,
                               uint8_t stencil, uint32_t rangeCount, const ::Platform::SubresRange* ranges, bool fast,
                               bool barriers, uint32_t boxCount, const GfxIp::ClearBox* boxes) const override;

private:
    void DrawDepthStencilClear(GfxIp::BlitCmdBuffer* cmdBuffer, GfxIp::BlitGraphicsCmdBuffer* graphics,
                               const GfxIp::BlitImage& image, const ::Platform::SubresRange& range, uint32_t aspects,
                               float depth, uint8_t stencil, GfxIp::ImageLayout depthLayout,
                               GfxIp::ImageLayout stencilLayout, uint32_t boxCount, const GfxIp::ClearBox* boxes) const;

    uint32_t gfxLevel_;
};

} // namespace Ardo4
