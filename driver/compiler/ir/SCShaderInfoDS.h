#pragma once
#include "SCShaderInfoVS.h"

namespace sc {

// Stage information of a domain shader: built as a vertex shader, it runs as
// the hardware VS or as ES ahead of a geometry shader.
class SCShaderInfoDS : public SCShaderInfoVS {
public:
    SCShaderInfoDS(MachineSession& compiler, SCStageDescriptor& descriptor) : SCShaderInfoVS(compiler, 5, descriptor) {}

    uint32_t GroupThreadCount() const override { return 0; }
    SCStageDescriptor* GetMergedPartnerInput() const override;
};

} // namespace sc
