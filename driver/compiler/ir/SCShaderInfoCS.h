#pragma once
#include "SCShaderInfo.h"

namespace sc {

// Stage information of a compute shader (and of any stage number the
// compiler does not know): the base plus its work-group shape.
class SCShaderInfoCS : public SCShaderInfo {
public:
    SCShaderInfoCS(MachineSession& compiler, SCStageDescriptor& descriptor);

    int FillStageOutput(ShaderOutput* record) override;
    uint32_t GroupThreadCount() const override;

    uint32_t numThreadX = 0;
    uint32_t numThreadY = 0;
    uint32_t numThreadZ = 0;
    uint8_t tgidXEnable = 0;
    uint8_t tgidYEnable = 0;
    uint8_t tgidZEnable = 0;
    uint32_t tidigCompCnt = 0;
};

} // namespace sc
