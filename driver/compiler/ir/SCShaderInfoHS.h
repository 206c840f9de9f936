#pragma once
#include "SCShaderInfo.h"

namespace sc {

// Stage information of a hull shader; on the newest generation it runs
// merged with the vertex shader that feeds it.
class SCShaderInfoHS : public SCShaderInfo {
public:
    SCShaderInfoHS(MachineSession& compiler, SCStageDescriptor& descriptor);

    int FillStageOutput(ShaderOutput* record) override;
    uint32_t GroupThreadCount() const override { return 0; }
    SCStageDescriptor* GetMergedPartnerInput() const override;

    uint32_t numInputCP = 0;
    uint32_t numOutputCP = 0;
    uint32_t numPatchConst = 0;
    uint32_t cpStride = 0;
    uint32_t numThreadsPerPatch = 0;
    uint32_t tessDomain = 1;
    uint32_t hsWords[3] = {1, 0, 0};
    uint32_t hsLast = 0;
    // The declared partitioning, tessellator output primitive and largest
    // factor, which the pipeline's tessellation word and factor clamp take.
    uint32_t tessPartitioning = 0;
    uint32_t tessOutputPrimitive = 0;
    float maxTessFactor = 0.0f;
};

} // namespace sc
