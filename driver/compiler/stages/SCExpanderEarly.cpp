/*
 * Fills the use map during construction, before any visit, when the stage is geometry.
 */
#include "SCExpanderEarly.h"

#include "IRContext.h"

namespace sc {

namespace {
constexpr uint32_t kGeometryStage = 2;
}

SCExpanderEarly::SCExpanderEarly(MachineSession& c) : SCExpander(c), useMap(c) {
    if (ir::CurrentStage(c) == kGeometryStage) useMap.Build();
}

} // namespace sc
