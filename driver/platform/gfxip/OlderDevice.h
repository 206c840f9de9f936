#pragma once
// The graphics IP device of the older generations (families 110 to 135,
// graphics levels 1 to 4).
#include "gfxip/BlitManager.h"
#include "gfxip/GfxIpDevice.h"

#include <cstdint>

namespace Ardo1 {

using ::Platform::Result;

class Device final : public GfxIp::Device {
public:
    static constexpr uint32_t DepthTileIndexCount = 8;

    explicit Device(::Platform::Device* device);
    ~Device() override = default;

    Result EarlyInit() override;
    Result ResetEngineSharedState() override;
    Result LateInitOnFinalize() override;
    Result DestroyInternalObjects() override;
    Result GetLinearImageAlignments(::Platform::LinearImageAlignments* alignments) const override;
    Result CreateEngine(uint32_t engineType, uint32_t index, ::Platform::Engine** engine) override;
    bool SupportsFirmwareFeature() const override;

    uint32_t WorkaroundFlags() const { return workaroundFlags_; }
    uint32_t WorkaroundValue() const { return workaroundValue_; }
    const int32_t* DepthTileIndexMap() const { return depthTileIndexMap_; }

    // The workaround words of a chip: flags and value, and the base values
    // a band changes (8-bit small value, mask value) or leaves at -1.
    struct Workarounds {
        uint32_t flags;
        uint32_t value;
        uint16_t smallValue16;
        int32_t smallValue8;
        int32_t maskValue;
    };
    static Workarounds WorkaroundsFor(uint32_t gfxLevel, uint32_t family, uint32_t revision);
    // The lowest tile-mode index whose depth mode matches register k, or -1.
    static void BuildDepthTileIndexMap(uint32_t gfxLevel, const uint32_t tileModes[32],
                                       int32_t map[DepthTileIndexCount]);

private:
    int32_t depthTileIndexMap_[DepthTileIndexCount] = {};
    uint32_t workaroundFlags_ = 0;
    uint32_t workaroundValue_ = 0;
    GfxIp::BlitManager blitManager_;
};

} // namespace Ardo1
