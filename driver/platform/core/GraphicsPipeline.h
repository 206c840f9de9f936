#pragma once
// The generation-independent part of a graphics pipeline: a private copy of
// the code object, the hashes, the flags derived from the create record and
// the code object; the hardware layer builds its register images.
#include "core/Pipeline.h"

#include <cstdint>

namespace Platform {

struct GraphicsTargetInfo {
    uint32_t format; // channel format
    uint8_t writeMask; // bits 0-2 colour, bit 3 alpha
    uint8_t swizzle[4]; // channel selectors of the format, as in SwizzledFormat
};

struct GraphicsPipelineCreateInfo {
    const void* codeObject;
    uint64_t codeObjectSize;
    uint32_t topologyClass; // 0 points ... 5 patches
    uint32_t patchControlPoints;
    bool adjacency;
    uint32_t binningMode;
    GraphicsTargetInfo targets[8];
    uint32_t logicOp; // 0-15
    bool dualSourceBlend;
    bool limitOverrideEnable;
    uint32_t limitOverrideValue;
    uint32_t viewCount;
    uint32_t viewWords[17];
    // Option bits the hardware layer copies into its registers.
    uint8_t optA1B5Bit0;
    uint8_t optA1B5Bit14;
    bool optA2A6Bit0;
    bool optA2A6Bit2;
    bool optA20DBit2;
    bool optA2F7Bit9;
    bool optA2F7Bit10;
    bool optA2F7Bit11;
    uint8_t optMaskedBit16;
    bool optA293Bit27;
};

class GraphicsPipeline : public Pipeline {
public:
    // flags bits.
    static constexpr uint32_t HasGs = 1u << 0;
    static constexpr uint32_t HasTess = 1u << 1;
    static constexpr uint32_t Adjacency = 1u << 3;
    static constexpr uint32_t Entry29 = 1u << 5;
    static constexpr uint32_t Entry30 = 1u << 6;
    static constexpr uint32_t OptionShift = 7; // bits 7-10: the internal options
    static constexpr uint32_t GsOnChip = 1u << 11;
    static constexpr uint32_t LimitOverride = 1u << 12;

    explicit GraphicsPipeline(Device* device) : Pipeline(device) {}

    // -8 without a code object, -4 out of memory, -89 for one the reader or
    // the hardware layer refuses.
    Result Init(const GraphicsPipelineCreateInfo& createInfo, uint32_t internalOptions);
    uint32_t Flags() const { return flags_; }
    uint32_t VerticesPerPrimitive() const { return verticesPerPrimitive_; }
    uint32_t ViewCount() const { return viewCount_; }

protected:
    virtual Result InitHardwareState(const GraphicsPipelineCreateInfo& createInfo, CodeObjectReader* reader) = 0;
    void SetFlags(uint32_t bits) { flags_ |= bits; }

private:
    uint32_t flags_ = 0;
    uint32_t verticesPerPrimitive_ = 0;
    uint32_t viewCount_ = 1;
};

} // namespace Platform
