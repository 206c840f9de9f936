// The early stage's image visit: one-dimensional images become
// two-dimensional ones of height 1 where the client asks for it (a
// generation whose one-dimensional depth images misbehave); 16-bit data on
// a generation whose images have none is read and written as 32-bit data
// (SCExpanderEarlyMemBuf.cpp).
#include "SCExpanderEarly.h"

#include "IRContext.h"
#include "SCInstImage.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr unsigned kOptionOneDimensionalAsTwo = 145;
constexpr uint32_t kDim1D = 1, kDim1DArray = 8;
constexpr uint8_t kHalfData = 0x8;

} // namespace

void SCExpanderEarly::VisitImage(SCInstImage& inst) {
    if (ir::TestOption(*compiler, kOptionOneDimensionalAsTwo) &&
        (inst.dimension == kDim1D || inst.dimension == kDim1DArray))
        changed |= ExpandImage1DTo2D(&inst);
    if ((inst.imageControl & kHalfData) != 0 && !target->HasD16Images()) ExpandD16Fallback(&inst, inst.opcode);
}

} // namespace sc
