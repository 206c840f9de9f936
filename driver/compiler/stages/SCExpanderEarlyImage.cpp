// The early stage's image visit: one-dimensional images become
// two-dimensional ones of height 1 where the client asks for it (a
// generation whose one-dimensional depth images misbehave); 16-bit data on
// a generation whose images have none is read and written as 32-bit data
// (SCExpanderEarlyMemBuf.cpp). Samples and gathers return packed halves
// where the client accepts the lost precision: always under option 143,
// for results wider than a dword under 144 alone. Loads are not packed:
// which of their flags rule the packing out is not known here, and an
// unpacked load is never wrong.
#include "SCExpanderEarly.h"

#include "IRContext.h"
#include "SCInstImage.h"
#include "SCShaderInfo.h"
#include "SCStageDescriptor.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr unsigned kOptionOneDimensionalAsTwo = 145;
constexpr uint32_t kDim1D = 1, kDim1DArray = 8;
constexpr uint8_t kHalfData = 0x8;
// The status dwords and the 16-bit data of the image modifier byte.
constexpr uint8_t kNotPackable = 0x1 | 0x2 | kHalfData;
constexpr unsigned kOptionHalfResults = 143, kOptionMoreHalfData = 144;

} // namespace

void SCExpanderEarly::VisitImage(SCInstImage& inst) {
    if (ir::TestOption(*compiler, kOptionOneDimensionalAsTwo) &&
        (inst.dimension == kDim1D || inst.dimension == kDim1DArray))
        changed |= ExpandImage1DTo2D(&inst);
    if ((inst.imageControl & kHalfData) != 0 && !target->HasD16Images()) ExpandD16Fallback(&inst, inst.opcode);
}

void SCExpanderEarly::VisitImageSample(SCInstImageSample& inst) {
    VisitImage(inst);
    PackHalfResult(inst, SCStageDescriptor::kPackedHalfSamples);
}

void SCExpanderEarly::VisitImageGather4(SCInstImageGather4& inst) {
    VisitImage(inst);
    PackHalfResult(inst, SCStageDescriptor::kPackedHalfGathers);
}

void SCExpanderEarly::PackHalfResult(SCInstImage& inst, uint32_t allowedBit) {
    if ((inst.imageControl & kNotPackable) != 0 || inst.GetDstCount() == 0) return;
    const SCShaderInfo* info = ir::ShaderInfo(*compiler);
    if (info == nullptr || info->descriptor == nullptr || (info->descriptor->packedHalfResults & allowedBit) == 0)
        return;
    if ((inst.GetDst(0)->size > 4 || ir::TestOption(*compiler, kOptionHalfResults)) &&
        ir::TestOption(*compiler, kOptionMoreHalfData))
        changed |= ExpandPackedHalfImageResult(&inst);
}

} // namespace sc
