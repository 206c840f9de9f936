// A domain stage's location as front-end instructions: the first read of
// the location during the value walk makes its definition in the entry
// block from the register the wave starts with u and v in, read through
// the hardware's swizzle, and the third barycentric coordinate from them:
//
//   P0 = IrLoadTemp                        u, v where the hardware puts them
//   vDomain = IrMovFloat P0.xyyy           (P1.yzzz run as the export stage)
//   vDomain.__z_ = IrAddFloat vDomain.x, vDomain.y
//   vDomain.__z_ = IrAddFloat -vDomain.z, 1.0
//
// w reads v, as the swizzle says.
#include "CFG.h"

#include "ComponentMasks.h"
#include "FrontEndSession.h"
#include "HwLimits.h"
#include "ILCombineContext.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "VRegInfo.h"

namespace sc {

namespace {

constexpr uint64_t kWriteZ = 0x44774444u;

} // namespace

ILCombineContext* CFG::CreateDomainLocationDefinition(VRegInfo* reg) {
    // Only a domain stage starts with a location.
    if (stageKind_ != kStageDomain) return nullptr;
    uint32_t swizzle = 0;
    const int32_t number = compiler_->HardwareObject()->DomainLocationSwizzle(&swizzle);
    MoveSystemValueInEntry(reg, number, swizzle);
    IRInst* sum = NewEntryWriter(IrAddFloat, reg, kWriteZ);
    ReadInEntry(sum, 1, reg, ComponentMasks::Replicate(0));
    ReadInEntry(sum, 2, reg, ComponentMasks::Replicate(1));
    PlaceComputeIdInst(sum);
    IRInst* rest = NewEntryWriter(IrAddFloat, reg, kWriteZ);
    ReadInEntry(rest, 1, reg, ComponentMasks::Replicate(2));
    rest->SetSrcNegate(1, true);
    const float one[4] = {1, 1, 1, 1};
    ReadFloatLiteralInEntry(rest, 2, one);
    return PlaceComputeIdInst(rest);
}

} // namespace sc
