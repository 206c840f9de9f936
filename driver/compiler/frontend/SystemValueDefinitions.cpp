// System values the wave starts with, as front-end instructions: the first
// read of one during the value walk loads the hardware's register at the
// start of the entry block (once, for every value that reads it) and moves
// it through the hardware's swizzle into the value's register. A geometry
// stage's primitive index reads
//
//   P0 = IrLoadTemp                        the wave's first registers
//   PRIM = IrMovFloat P0.zzzz
//
// and its instance id, with no instance count declared, the integer 0. A
// standard index reads the register of its own number whole, so a
// geometry stage's vertex offsets in SI0 share that load:
//
//   SI0 = IrMovFloat P0.xyzw
#include "CFG.h"
#include "ComputeIdTypes.h"

#include "Durnok.h"
#include "FrontEndSession.h"
#include "HwLimits.h"
#include "ILCombineContext.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "VRegInfo.h"

namespace sc {

namespace {

constexpr int32_t kTypeStandardIndex = 34; // SI

} // namespace

ILCombineContext* CFG::MoveSystemValueInEntry(VRegInfo* reg, int32_t number, uint32_t swizzle) {
    if (number < 0 || number >= kPhysicalRegisters) compiler_->Fail(CompileSession::kErrorGeneric, number);
    if (!physicalLoads_[number]) {
        IRInst* load = NewEntryWriter(IrLoadTemp, FindOrCreateVReg(kTypePhysical, number, 0), IRInst::kWriteAll);
        PlaceComputeIdInst(load);
        physicalLoads_[number] = load;
    }
    IRInst* move = NewEntryWriter(IrMovFloat, reg, IRInst::kWriteAll);
    ReadInEntry(move, 1, physicalLoads_[number]->GetDstValue(), swizzle);
    return PlaceComputeIdInst(move);
}

// The registers a stage's wave starts with, as the expansion reads them:
// the geometry stage's vertex offsets, the hull stage's patch, the domain
// stage's relative patch. No expansion makes the other two standard indices
// (BARY_HOS, QUAD), nor reads one in another stage.
ILCombineContext* CFG::CreateStandardIndexDefinition(VRegInfo* reg) {
    if (reg->RegType() != kTypeStandardIndex ||
        (stageKind_ != kStageGeometry && stageKind_ != kStageHull && stageKind_ != kStageDomain))
        return nullptr;
    return MoveSystemValueInEntry(reg, reg->RegNum(), IRInst::kIdentitySwizzle);
}

// The primitive index of the stages whose wave starts with it (vertex,
// geometry, hull, domain), read where the hardware names it; the
// translation puts the wave's primitive id there. A pixel or compute wave
// has none to read.
ILCombineContext* CFG::CreatePrimitiveIndexDefinition(VRegInfo* reg) {
    if (stageKind_ != kStageVertex && stageKind_ != kStageGeometry && stageKind_ != kStageHull &&
        stageKind_ != kStageDomain)
        compiler_->Fail(CompileSession::kErrorUnsupportedConstruct, reg->RegType());
    uint32_t swizzle = 0;
    const int32_t number = compiler_->HardwareObject()->PrimitiveIndexSwizzle(&swizzle);
    primitiveIndexRegister_ = number;
    primitiveIndexComponent_ = swizzle & 3u;
    return MoveSystemValueInEntry(reg, number, swizzle);
}

// A geometry stage's instance id. A stage with no instance count runs
// once per primitive: its id is 0, and no register of the wave is read.
// The reader takes no instance-count declaration, so every geometry stage
// is such a stage.
ILCombineContext* CFG::CreateGsInstanceIdDefinition(VRegInfo* reg) {
    if (stageKind_ != kStageGeometry) return nullptr;
    IRInst* move = NewEntryWriter(IrMovFloat, reg, IRInst::kWriteAll);
    const uint32_t zero[4] = {};
    ReadLiteralInEntry(move, 1, zero);
    return PlaceComputeIdInst(move);
}

// A hull stage's output control-point id.
ILCombineContext* CFG::CreateOutputControlPointDefinition(VRegInfo* reg) {
    if (stageKind_ != kStageHull) return nullptr;
    uint32_t swizzle = 0;
    const int32_t number = Durnok::DefaultSwizzle(&swizzle);
    return MoveSystemValueInEntry(reg, number, swizzle);
}

} // namespace sc
