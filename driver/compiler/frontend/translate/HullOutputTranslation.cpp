// A hull stage's control-point outputs on the front-end path, where the
// patch data stays in the data share: each component the expansion stores
// is the direct path's data-share store (the limit in M0 before the newest
// family, the data share's state made at entry), and the fence at the end
// has them stored before the wave ends. The stage's record takes the
// layout the expansion chose.
#include "IRTranslator.h"

#include "frontend/Block.h"
#include "frontend/CFG.h"
#include "frontend/HwLimits.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/StageDeclarations.h"
#include "frontend/VRegInfo.h"
#include "ilexpand/ComputeIds.h"
#include "ilexpand/HullStageRecord.h"
#include "ilexpand/MachineOpcodeMap.h"
#include "ilexpand/PixelInputInterpolation.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCOperand.h"
#include "ir/SCShaderInfoHS.h"

namespace sc {

namespace {

constexpr uint32_t kOpcodeDataShareStore = 135;
constexpr uint32_t kOpcodeFence = 279;
constexpr uint32_t kKindDataShareMemory = 19;
constexpr uint32_t kKindFenceToken = 30;
constexpr int32_t kTypeDataShare = 85;
constexpr int32_t kFenceDataShareWord = 1;
constexpr int32_t kTypeOutputControlPoint = 101; // OCP_ID
constexpr uint32_t kDefinitionSystem = 38;
constexpr uint32_t kOpcodeBitExtract = 572;
constexpr uint32_t kWriteX = 0x44444477u; // "wDDD"
constexpr uint32_t kWriteY = 0x44447744u; // "DwDD"
// The patch in its group (bits 0-7) and the output control point (bits
// 8-12) of the stage's second vector input.
constexpr uint32_t kPatchField[2] = {0, 8};
constexpr uint32_t kPointField[2] = {8, 5};

bool IsDataShare(const VRegInfo* reg) { return reg && reg->RegType() == kTypeDataShare && reg->RegNum() == 0; }

} // namespace

bool IRTranslator::TranslateHullOutput(IRInst* inst) {
    const int32_t opcode = inst->Opcode();
    if ((opcode != IrLDSWrite && opcode != IrFence) || Machine()->CurrentStage() != kStageHull) return false;
    if (opcode == IrFence) {
        // Only the fence at the end: the phases' hand-over is a barrier of
        // its own block, not carried yet.
        Block* block = inst->GetBlock();
        if (!block || block->IsSyncBarrier() || inst->OperandCount() != 1 || !IsDataShare(inst->GetOperand(1)->vreg) ||
            inst->KindData(kFenceDataShareWord) != 1 || hullOutputsFenced_)
            Unsupported(opcode);
        SCInst* fence = NewMachineInst(kOpcodeFence);
        fence->SetDst(0, kKindFenceToken, 0, 4);
        fence->SetSrcOperand(0, DataShareState());
        PlaceKept(fence, Machine()->MachineCFG()->MainFuncExit());
        hullOutputsFenced_ = true;
        MarkHandled();
        return true;
    }
    VRegInfo* address = inst->OperandCount() >= 2 ? SourceValue(inst, 1) : nullptr;
    VRegInfo* data = inst->OperandCount() >= 2 ? SourceValue(inst, 2) : nullptr;
    if (!address || !data || !IsDataShare(inst->GetOperand(0)->vreg) || inst->SrcHasNegate(2) || inst->SrcHasAbs(2))
        Unsupported(opcode);
    SCInst* limit = DataShareLimit();
    DataShareState();
    SCInst* store = NewMachineInst(kOpcodeDataShareStore);
    store->SetSrcValue(0, address);
    store->SetSrcSwizzle(0, ComponentByte(static_cast<uint64_t>(inst->GetOperand(1)->component), 0) * 0x01010101u);
    store->SetSrcValue(1, data);
    store->SetSrcSwizzle(1, ComponentByte(static_cast<uint64_t>(inst->GetOperand(2)->component), 0) * 0x01010101u);
    if (limit)
        store->SetSrcOperand(2, limit->GetDst(0));
    else
        store->SetSrcImmed(2, 0);
    store->SetDst(0, kKindDataShareMemory, 0, 4);
    PlaceKept(store, CurrentBlock());
    MarkHandled();
    return true;
}

// The patch's or the output control point's field of the stage's second
// vector input, extracted once at entry into x (the point) or y (the patch).
VRegInfo* IRTranslator::HullInputField(bool point) {
    VRegInfo*& field = point ? hullControlPoint_ : hullPatch_;
    if (field) return field;
    SCBlock* entry = Machine()->MachineCFG()->FirstBlock();
    if (!hullInputWord_) {
        const InputDefinitionPlace place{Machine(), entry, inputDefinitions_, &primitiveMask_};
        SCInst* def = NewInputDefinition(place, kDefinitionSystem, kTypeOutputControlPoint, OPERAND_VECTOR_REG, 1, 4);
        hullInputWord_ = NewMachineTemp();
        entry->Append(NewInputCombine(Machine(), def, 0x1, hullInputWord_));
    }
    field = NewMachineTemp();
    SCInst* extract = NewMachineInst(kOpcodeBitExtract);
    extract->SetDstValue(0, field);
    *extract->GetDstRegNumRef(0) = static_cast<int32_t>(point ? kWriteX : kWriteY);
    extract->SetSrcValue(0, hullInputWord_);
    extract->SetSrcSwizzle(0, 0);
    extract->SetSrcImmed(1, point ? kPointField[0] : kPatchField[0]);
    extract->SetSrcImmed(2, point ? kPointField[1] : kPatchField[1]);
    entry->Append(extract);
    return field;
}

// The stage's record: its control points, threads per patch and
// tessellation, and the stride between two output control points.
void IRTranslator::FinishHullStage() {
    const StageDeclarations& decl = Compiler()->GetFrontEndCFG()->Declarations();
    if (decl.hullOutputsUnplaced) Unsupported(Compiler()->HardwareObject()->ExportOpcode());
    if (!hullOutputsFenced_) Unsupported(IrFence);
    auto* info = dynamic_cast<SCShaderInfoHS*>(Machine()->ShaderInfo());
    RecordHullStage(info, decl, decl.hullThreadsPerPatch);
    if (info) info->cpStride = decl.hullOutputStride;
}

} // namespace sc
