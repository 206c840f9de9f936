#pragma once
// The newest generation's colour-blend state: blend control and export blend
// optimisation of the eight targets as a bind-time image, the per-target
// optimisation codes draw-time validation writes, and the target masks other
// draw-time decisions read.
#include "gfxip/GfxIpDevice.h"
#include "gfxip/StateCreateInfo.h"

#include <cstdint>

namespace Ardo4 {

class CmdStream;
struct Settings;

// Platform blend factor / function -> hardware codes.
uint32_t BlendFactorCode(uint32_t factor);
uint32_t BlendFuncCode(uint32_t func);
uint32_t MapColorFactorForOpt(uint32_t factor);
uint32_t MapAlphaFactorForOpt(uint32_t factor);
uint32_t BlendFuncOptCode(uint32_t func);

struct BlendOptPair {
    uint32_t lowOpt;
    uint32_t highOpt;
    bool operator==(const BlendOptPair&) const = default;
};

class ColorBlendState final : public GfxIp::InternalObject {
public:
    static constexpr uint32_t TargetCount = 8;
    static constexpr uint32_t ImageDwordCount = 20;

    ColorBlendState(const GfxIp::ColorBlendStateCreateInfo& createInfo, const Settings& settings);

    const uint32_t* Image() const { return image_; }
    uint32_t ImageDwords() const { return ImageDwordCount; }
    uint32_t BlendControl(uint32_t target) const { return image_[2 + target]; }
    uint32_t ExportOptimization(uint32_t target) const { return image_[12 + target]; }
    // Write case 0 alpha only, 1 colour only, 2 both.
    BlendOptPair BlendOpt(uint32_t target, uint32_t writeCase) const { return blendOpt_[target][writeCase]; }
    bool UsesSecondSource() const { return usesSecondSource_; }
    uint32_t BlendEnableMask() const { return blendEnableMask_; }
    uint32_t DstReadMask() const { return dstReadMask_; }
    uint32_t NoOpBlendMask() const { return noOpBlendMask_; }

    // Draw time: each exported, written target whose optimisation pair
    // differs from the command buffer's cache gets a masked write of its
    // info register. exports: two dwords per target; writeMasks: one byte
    // per target (bits 0-2 colour, bit 3 alpha). The first form goes through
    // the stream's filter, the second writes the packets itself and marks
    // the stream as having written a context register.
    uint32_t* WriteBlendOptimizations(CmdStream& stream, const uint32_t* exports, const uint8_t* writeMasks,
                                      bool useOptimizations, BlendOptPair* cache, uint32_t* space) const;
    uint32_t* WriteBlendOptimizationsDirect(CmdStream& stream, const uint32_t* exports, const uint8_t* writeMasks,
                                            bool useOptimizations, BlendOptPair* cache, uint32_t* space) const;

private:
    void InitBlendOptimizations();
    void InitDestinationUse(const GfxIp::ColorBlendStateCreateInfo& createInfo);
    // Visits each target whose pair must be written with its register and
    // data; answers the advanced space.
    template <typename Emit>
    uint32_t* ForEachChangedTarget(const uint32_t* exports, const uint8_t* writeMasks, bool useOptimizations,
                                   BlendOptPair* cache, uint32_t* space, Emit&& emit) const;

    uint32_t image_[ImageDwordCount] = {};
    BlendOptPair blendOpt_[TargetCount][3] = {};
    bool usesSecondSource_ = false;
    uint32_t blendEnableMask_ = 0;
    uint32_t dstReadMask_ = 0;
    uint32_t noOpBlendMask_ = 0;
};

} // namespace Ardo4
