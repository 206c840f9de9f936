// The early stage's image visit: one-dimensional images become
// two-dimensional ones of height 1 where the client asks for it (a
// generation whose one-dimensional depth images misbehave).
#include "SCExpanderEarly.h"

#include "IRContext.h"
#include "SCInstImage.h"

namespace sc {

namespace {

constexpr unsigned kOptionOneDimensionalAsTwo = 145;
constexpr uint32_t kDim1D = 1, kDim1DArray = 8;

} // namespace

void SCExpanderEarly::VisitImage(SCInstImage& inst) {
    if (ir::TestOption(*compiler, kOptionOneDimensionalAsTwo) &&
        (inst.dimension == kDim1D || inst.dimension == kDim1DArray))
        changed |= ExpandImage1DTo2D(&inst);
}

} // namespace sc
