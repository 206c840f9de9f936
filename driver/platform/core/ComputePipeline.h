#pragma once
// The generation-independent part of a compute pipeline: a private copy of
// the code object, its hashes and the compute stage's code range; the
// hardware layer turns the registers into its packets.
#include "core/Pipeline.h"

#include <cstdint>

namespace Platform {

struct ComputePipelineCreateInfo {
    const void* codeObject;
    uint64_t codeObjectSize;
    uint32_t flags;
};

class ComputePipeline : public Pipeline {
public:
    ComputePipeline(Device* device, uint32_t flags) : Pipeline(device), flags_(flags) {}

    // -8 without a code object, -4 out of memory, -89 for one the reader or
    // the hardware layer refuses.
    Result Init(const ComputePipelineCreateInfo& createInfo);
    // The compute stage only.
    const ShaderStageInfo* GetShaderStageInfo(uint32_t apiStage) const override {
        return apiStage == ApiStageCs ? &csStage_ : nullptr;
    }
    uint32_t Flags() const { return flags_; }

protected:
    virtual Result InitHardwareState(const ComputePipelineCreateInfo& createInfo, CodeObjectReader* reader) = 0;

private:
    uint32_t flags_;
    ShaderStageInfo csStage_ = {HwStageCs, 0, 0};
};

} // namespace Platform
