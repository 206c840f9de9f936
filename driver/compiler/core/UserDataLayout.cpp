// The direct path's user data: after the SSA steps the interface table lays
// out every entry the expansion read (user-data registers, tables, extended
// table 1), and the stage's scalar system inputs take the registers after
// the user data. The hardware preloads user data from s0 on and the system
// values right behind it, so a descriptor and a system input never share a
// register.
#include "Compiler.h"

#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstInternal.h"
#include "ir/SCInterfaceTable.h"
#include "ir/SCOperand.h"
#include "ir/SCShaderInfo.h"
#include "ir/SCTargetInfo.h"
#include "session/CompilerInterface.h"

namespace sc {

namespace {

constexpr uint32_t kHwStagePixel = 5;

} // namespace

void Compiler::LayOutUserData(const ShaderInput* input) {
    SCTargetInfo* target = TargetInfo();
    SCShaderInfo* info = ShaderInfo();
    SCCFG* cfg = MachineCFG();
    const uint32_t hwStage = input && input->params ? input->params->hwStage : kHwStagePixel;
    const uint32_t reserved = target->ReservedUserDataRegisters(currentStage_, hwStage);
    // The driver's count covers its reserved registers and the slots it
    // already fills; without a record it fills none.
    const uint32_t given = input && input->params ? input->params->userDataRegisterCount : reserved;
    interfaceTable_->LayOut(given - reserved);
    uint32_t highest = 0;
    SCBlock* entry = cfg->MainFuncEntry();
    interfaceTable_->ResolveEntryKinds(highest, false, entry);

    // Each entry the layout put in user data reaches the driver as an
    // element of the stage's list; its end is the stage's user-data count.
    const uint32_t first = target->FirstUserDataRegister();
    for (SCInst* inst = entry->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        auto* value = dynamic_cast<SCInstInternalOp0*>(inst);
        if (value == nullptr || inst->opcode != SCInterfaceTable::kUserDataValue) continue;
        const SCOperand* dst = inst->GetDst(0);
        if (dst == nullptr || dst->kind != OPERAND_SCALAR_REG) continue;
        auto* record = EnsureArena(kArenaMachineIR)->New<SCUserElementRecord>();
        record->element = SCUserDataElement{SCInterfaceTable::DriverKindOfCompilerKind(value->op0ArgA), value->op0ArgB,
                                            static_cast<uint32_t>(dst->number) - first, (dst->size + 3u) / 4u, 0};
        record->reported = 1;
        info->userElements.PushBack(record);
        const uint32_t end = static_cast<uint32_t>(dst->number) - first + (dst->size + 3u) / 4u;
        if (end > info->userSgprCount) info->userSgprCount = end;
    }
    // Slots the driver already fills count as used.
    if (interfaceTable_->userSgprCount > first + info->userSgprCount)
        info->userSgprCount = interfaceTable_->userSgprCount - first;
    interfaceTable_->userRegCursor = first + info->userSgprCount;
}

// The system inputs the hardware loads after the user data, in the stage's
// fixed order.
void Compiler::AssignEntryInputRegisters() {
    if (AssignMergedHalfInputs()) return;
    SCCFG* cfg = MachineCFG();
    if (currentStage_ == kStageCompute) {
        // The group id's x, y and z, each enabled where the shader reads it.
        if (SCInst* groupId = cfg->MarkedSlot(SCCFG::kSlotComputeGroupId)) {
            const int size = groupId->GetDst(0)->size;
            groupId->SetDst(0, OPERAND_SCALAR_REG, static_cast<int32_t>(interfaceTable_->userRegCursor), size);
            interfaceTable_->userRegCursor += (static_cast<uint32_t>(size) + 3) / 4;
        }
        return;
    }
    // A domain stage reading its patches off-chip: the wave's offset in the
    // off-chip buffer, first where the stage feeds a geometry stage (one
    // register is left between it and the ring's offset), last where it
    // runs as the hardware vertex stage.
    SCInst* offchip = currentStage_ == kStageDomain ? cfg->MarkedSlot(SCCFG::kSlotHullOffchipOffset) : nullptr;
    // A vertex or domain stage that feeds a geometry stage: its offset in
    // the geometry stage's input ring.
    if (SCInst* ring = cfg->MarkedSlot(SCCFG::kSlotExportRingOffset)) {
        if (offchip != nullptr) {
            interfaceTable_->AssignNextUserRegister(offchip);
            ++interfaceTable_->userRegCursor;
        }
        ring->SetDst(0, OPERAND_SCALAR_REG, static_cast<int32_t>(interfaceTable_->userRegCursor), 4);
        ++interfaceTable_->userRegCursor;
        return;
    }
    // Stream output: the configuration, the wave's first record, then the
    // offset of each buffer the declarations name, in buffer order.
    if (SCInst* config = cfg->MarkedSlot(SCCFG::kSlotStreamOutConfig)) {
        interfaceTable_->AssignNextUserRegister(config);
        interfaceTable_->AssignNextUserRegister(cfg->MarkedSlot(SCCFG::kSlotStreamOutWriteIndex));
        for (uint32_t b = 0; b < 4; ++b) {
            SCInst* bytes = cfg->MarkedSlot(SCCFG::kSlotStreamOutOffset0 + b);
            if (bytes == nullptr) continue;
            SCInst* dwords = nullptr;
            for (SCInst* inst = bytes->block->FirstInst(); inst != nullptr && dwords == nullptr;
                 inst = inst->NextInBlock())
                if (inst->GetDstCount() != 0 && inst->GetDst(0) == bytes->GetSrcOperand(0)) dwords = inst;
            if (dwords == nullptr) Fail(kErrorGeneric, static_cast<int32_t>(SCCFG::kSlotStreamOutOffset0 + b));
            interfaceTable_->AssignNextUserRegister(dwords);
        }
    }
    if (offchip != nullptr) {
        interfaceTable_->AssignNextUserRegister(offchip);
        return;
    }
    if (cfg->MarkedSlot(SCCFG::kSlotStreamOutConfig)) return;
    if (currentStage_ == kStageGeometry) {
        // The wave's offset in its output ring, then its id (the definition
        // the M0 copy reads); both are there whether or not the program
        // reads them.
        SCInst* id = nullptr;
        if (SCInst* copy = cfg->MarkedSlot(SCCFG::kSlotGeometryWaveId))
            for (SCInst* inst = cfg->FirstBlock()->FirstInst(); inst != nullptr && id == nullptr;
                 inst = inst->NextInBlock())
                if (inst->GetDstCount() != 0 && inst->GetDst(0) == copy->GetSrcOperand(0)) id = inst;
        for (SCInst* input : {cfg->MarkedSlot(SCCFG::kSlotGeometryRingOffset), id}) {
            if (input != nullptr)
                input->SetDst(0, OPERAND_SCALAR_REG, static_cast<int32_t>(interfaceTable_->userRegCursor), 4);
            ++interfaceTable_->userRegCursor;
        }
        return;
    }
    if (currentStage_ == kStageHull) {
        // Off-chip, the off-chip buffer's offset comes first.
        if (SCInst* offchip = cfg->MarkedSlot(SCCFG::kSlotHullOffchipOffset))
            interfaceTable_->AssignNextUserRegister(offchip);
        // The tessellation-factor buffer's offset: the wave receives it
        // whether the shader reads it or not.
        if (SCInst* factors = cfg->MarkedSlot(SCCFG::kSlotHullFactorOffset))
            interfaceTable_->AssignNextUserRegister(factors);
        else
            ++interfaceTable_->userRegCursor;
        return;
    }
    if (currentStage_ != kStagePixel) return;
    if (SCInst* mask = cfg->MarkedSlot(SCCFG::kSlotPixelPrimitiveMask))
        interfaceTable_->AssignNextUserRegister(mask);
    else
        ++interfaceTable_->userRegCursor;
    // An ordered section's overlap word and quad groups follow it.
    for (uint32_t slot : {SCCFG::kSlotPixelOrderedOverlap, SCCFG::kSlotPixelOrderedGroups})
        if (SCInst* input = cfg->MarkedSlot(slot)) interfaceTable_->AssignNextUserRegister(input);
}

} // namespace sc
