#pragma once
#include "SCShaderInfo.h"

namespace sc {

// Stage information of a pixel shader.
class SCShaderInfoPS : public SCShaderInfo {
public:
    SCShaderInfoPS(MachineSession& compiler, SCStageDescriptor& descriptor);

    int FillStageOutput(ShaderOutput* record) override;
    bool CheckTargetQuery(uint32_t a, uint32_t b, uint32_t c) const override;

    // The colour exports the IL expansion kept, numbered densely, and the
    // render target each of them writes.
    uint32_t colorExportCount = 0;
    uint8_t renderTargetMap[8] = {};

protected:
    // The interpolated inputs, two words each, sorted by usage and usage index.
    void FillIoMappings(ShaderOutput* record);
};

} // namespace sc
