/*
 * Puts two allocation instructions at the start of the exit block, position first, then ties each
 * live export after them to one of the two. The tie is an extra source appended to the export, and
 * the number of ties sets each allocation's count. A flag on the graph records that this has been
 * done.
 */
#include "CFG.h"

#include "FrontEndSession.h"
#include "HwLimits.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "OpcodeInfo.h"
#include "VRegInfo.h"

namespace sc {

namespace {

constexpr int32_t kTypeEP = 6;
constexpr int32_t kTypeES = 7;
constexpr int32_t kTypeIC_RSC = 49;
constexpr int32_t kTypeP_RSC = 50;
constexpr int32_t kTypeCLD = 66;
constexpr int32_t kTypeCUD = 67;
constexpr int32_t kTypeEF = 105;

bool IsExport(const IRInst* inst) { return inst->Info() && (inst->Info()->Flag(1, 4) || inst->Info()->Flag(1, 5)); }

bool ExportsThroughPosition(int32_t type) {
    return type == kTypeEP || type == kTypeES || type == kTypeCLD || type == kTypeCUD || type == kTypeEF;
}

} // namespace

void CFG::CollectExportAllocations() {
    if (HwLimits* hw = compiler_->HardwareObject()) hw->PlaceStageInterface(this, stageKind_);
    auto allocation = [&](int32_t opcode, int32_t type) {
        IRInst* inst = IRInst::Create(opcode, compiler_, false);
        inst->SetOperandVReg(0, FindOrCreateVReg(type, 0, 0), compiler_);
        inst->SetOperandSwizzle(0, IRInst::kWriteAll);
        return inst;
    };
    interpAlloc_ = allocation(stageKind_ == 1 ? IrAllocColor : IrAllocInterp, kTypeIC_RSC);
    posAlloc_ = allocation(IrAllocPos, kTypeP_RSC);
    exitBlock_->InsertAtStart(posAlloc_);
    exitBlock_->InsertInstAfter(posAlloc_, interpAlloc_);
    RegisterInstOperands(posAlloc_);
    RegisterInstOperands(interpAlloc_);

    uint32_t readers[2] = {};
    // Starting after the second allocation relies on both having been inserted ahead of the
    // block's exports.
    for (IRInst* inst = static_cast<IRInst*>(interpAlloc_->next); inst && inst != exitBlock_->ExitMarker();
         inst = static_cast<IRInst*>(inst->next)) {
        if (!(inst->Flags() & IRInst::kFlagLive) || !IsExport(inst)) continue;
        // An export without a destination falls to the interpolator side.
        const bool position = inst->HasDestination() && ExportsThroughPosition(inst->GetOperand(0)->regType);
        inst->AppendSrcDef(position ? posAlloc_ : interpAlloc_, compiler_);
        ++readers[position ? 0 : 1];
    }
    // The stored count is one less than the number of exports: three give 2, and one gives 0, as
    // does none.
    posAlloc_->SetAllocationCount(readers[0] > 0 ? readers[0] - 1 : 0);
    interpAlloc_->SetAllocationCount(readers[1] > 0 ? readers[1] - 1 : 0);
    flags_ |= kFlagExportsAllocated;
}

} // namespace sc
