#pragma once
// The newest generation's multisample state: its register image, built once
// and copied into a stream at bind, and the two values draw-time code reads.
#include "gfxip/GfxIpDevice.h"
#include "gfxip/StateCreateInfo.h"

#include <cstdint>

namespace Ardo4 {

struct Settings;

class MsaaState final : public GfxIp::InternalObject {
public:
    static constexpr uint32_t ImageCapacity = 26;
    static constexpr uint32_t DefaultChipRegister = 0xA019;

    // chipRegister: the device's register for the create info's chip value.
    MsaaState(const GfxIp::MsaaStateCreateInfo& createInfo, const Settings& settings, uint32_t chipRegister);

    const uint32_t* Image() const { return image_; }
    uint32_t ImageDwords() const { return imageDwords_; }
    uint32_t Log2CoverageSamples() const { return log2CoverageSamples_; }
    uint32_t SampleMask() const { return sampleMask_; }
    uint32_t PixelShaderSamples() const { return pixelShaderSamples_; }
    uint32_t Log2SamplesC() const { return log2SamplesC_; }

    // The 16-entry sample priority of a quad pattern's first pixel (offsets
    // as x, y pairs), nearest the centre first, as two register values.
    static void ComputeSampleOrder(const int32_t (*offsets)[2], uint32_t sampleCount, uint32_t out[2]);
    // Four pixels of sixteen samples each as nibble pairs in 16 register
    // values; the caller zeroes out.
    static void PackSamplePositions(const int32_t (*pattern)[16][2], uint32_t sampleCount, uint32_t out[16]);

    // The number of times a value halves while above 1.
    static uint32_t Log2(uint32_t value);

private:
    uint32_t log2CoverageSamples_;
    uint32_t sampleMask_;
    uint32_t pixelShaderSamples_;
    uint32_t log2SamplesC_;
    uint32_t image_[ImageCapacity] = {};
    uint32_t imageDwords_ = 0;
};

} // namespace Ardo4
