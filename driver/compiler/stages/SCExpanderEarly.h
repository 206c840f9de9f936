#pragma once
#include "SCExpander.h"
#include "SCOperandUseMap.h"

namespace sc {

// The early expansion stage, before the descriptor expansion. The geometry
// stage's outputs are found through the uses of their values, so the map of
// uses is built for that stage only.
class SCExpanderEarly : public SCExpander {
public:
    explicit SCExpanderEarly(MachineSession& compiler);

    void VisitVectorOp1(SCInstVectorOp1& inst) override;

    SCOperandUseMap useMap;
};

} // namespace sc
