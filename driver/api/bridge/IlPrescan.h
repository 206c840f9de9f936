#pragma once
// The one pass over a shader's IL tokens made when the shader is created:
// the stage from the header, the thread count of a compute shader, the
// declared constant buffers and the usage flags later compiles read. It
// walks every instruction to the end token without compiling; anything
// malformed fails the shader's creation.
#include "core/Result.h"

#include <cstdint>

namespace Gr {

// Stages of the bridge's shaders (the API's numbering).
enum IlStage : uint32_t {
    IlStageCompute = 0,
    IlStageVertex = 1,
    IlStageHull = 2,
    IlStageDomain = 3,
    IlStageGeometry = 4,
    IlStagePixel = 5,
};

class IlPrescan {
public:
    // Flag bits of Flags().
    static constexpr uint32_t FlagOption0 = 1u << 0;
    static constexpr uint32_t FlagPatchable = 1u << 1;
    static constexpr uint32_t FlagNoAppend = 1u << 2;
    static constexpr uint32_t FlagUav = 1u << 4;
    static constexpr uint32_t FlagUserData0 = 1u << 6;
    static constexpr uint32_t FlagSampleInfo = 1u << 11;
    static constexpr uint32_t FlagAppendBuffer = 1u << 16;

    // 0, or -20 for tokens that are no IL program this reader can walk.
    Platform::Result Run(const uint32_t* tokens, uint64_t bytes, uint32_t options, uint32_t* stage);

    uint32_t Flags() const { return flags_; }
    uint32_t ThreadCount() const { return threadCount_; }
    int32_t HighestConstantBuffer() const { return highestConstantBuffer_; }
    bool ConstantBufferDeclared(uint32_t index) const {
        return (constantBuffers_[index / 32 % 8] >> (index % 32)) & 1u;
    }
    uint32_t HullOutputPrimitive() const { return hullOutputPrimitive_; }

private:
    struct Reader;
    Platform::Result Visit(const Reader& reader);

    uint32_t flags_ = 0;
    uint32_t threadCount_ = 0;
    int32_t highestConstantBuffer_ = -1;
    uint32_t constantBuffers_[8] = {};
    uint32_t hullOutputPrimitive_ = 4;
    uint32_t stage_ = 0;
};

} // namespace Gr
