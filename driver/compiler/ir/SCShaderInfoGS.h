#pragma once
#include "SCShaderInfoVS.h"

namespace sc {

// Stage information of a geometry shader; on the newest generation it runs
// merged with the vertex or domain shader that feeds it.
class SCShaderInfoGS : public SCShaderInfoVS {
public:
    SCShaderInfoGS(MachineSession& compiler, SCStageDescriptor& descriptor);

    SCStageDescriptor* GetMergedPartnerInput() const override;

protected:
    void FillIoMappings(ShaderOutput* record) override;
};

} // namespace sc
