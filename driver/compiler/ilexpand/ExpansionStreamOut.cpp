// Direct path: stream output of a vertex or domain stage that runs as the
// hardware vertex stage. The wave receives, after its user data, the
// stream-output configuration (how many of its lanes write, bits 16-22), the
// first record it writes and, for each buffer a declaration names, its
// offset in dwords. The expansion makes those entry values and the values
// the stores read (the mask of the lanes that write, each buffer's offset
// in bytes), and hands the compile driver the exports whose outputs are
// streamed; the stores themselves are made after the SSA steps.
//
//   c  = entry (slot 18)          stream-output configuration
//   n  = s_bfe_u32 c, 0x70010     lanes that write
//   l  = mbcnt -1 (lo, hi)        the lane's index
//   m  = v_cmp_u32 l < n          (slot 33)
//   w  = entry (slot 19)          first record of the wave
//   ob = entry; s_lshl_b32 ob, 2  (slot 20 + b) for each buffer b declared
#include "ExpansionInfo.h"

#include "frontend/HwLimits.h"
#include "ir/IRContext.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstExportBase.h"
#include "ir/SCInstVectorAlu.h"
#include "ir/SCOperand.h"
#include "ir/SCShaderInfoVS.h"
#include "ir/SCTargetInfo.h"
#include "session/CompilerInterface.h"

namespace sc {

namespace {

constexpr uint32_t kOpcodeBitExtract = 351;
constexpr uint32_t kOpcodeShiftLeft = 431;
constexpr uint32_t kOpcodeCountHigh = 791;
constexpr uint32_t kOpcodeCountLow = 792;
constexpr uint32_t kOpcodeCompareUnsigned = 607;
constexpr uint32_t kConditionLess = 5;
constexpr uint32_t kDefinitionSystem = 38;
// The lane count of the configuration word: 7 bits at bit 16.
constexpr uint32_t kLaneCountField = 0x70010;
constexpr uint32_t kAllLanes = 0xFFFFFFFFu;
// Declaration words.
constexpr uint32_t kDeclBuffer = 2;
constexpr uint32_t kDeclExcluded = 4;
constexpr uint32_t kStreamOutBuffers = 4;

} // namespace

bool ExpansionInfo::StreamOutputHere() const {
    HwLimits* hw = compiler_->HardwareObject();
    if (!hw->StreamOutEnabled()) return false;
    // The stage's exports are the rasteriser's only where it runs as the
    // hardware vertex stage; ahead of a geometry or hull stage the stream
    // output is the later stage's, and the merged stages of the newest
    // family have a form of their own.
    if (hw->IsExportStageVertex() || hw->IsExportStageDomain() || hw->IsLocalStageVertex() ||
        compiler_->TargetInfo()->HasMergedStages())
        NotSupported();
    return true;
}

void ExpansionInfo::BeginStreamOutput() {
    SCCFG* graph = compiler_->MachineCFG();
    const ShaderInput* input = compiler_->CurrentInput();
    const CompileParams* params = input ? input->params : nullptr;
    auto scalarTemp = [&] { return static_cast<int32_t>(compiler_->RegisterCounter(OPERAND_SCALAR_TEMP)++); };
    auto vectorTemp = [&] { return static_cast<int32_t>(ir::NextRegNumber(*compiler_, OPERAND_VECTOR_TEMP)); };
    auto create = [&](uint32_t opcode) {
        SCInst* inst = SCInst::Create(*compiler_, opcode);
        if (!inst) compiler_->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(opcode));
        return inst;
    };

    SCInst* config = NewInputDefinition(kDefinitionSystem, 0x2000 | SCCFG::kSlotStreamOutConfig, OPERAND_SCALAR_TEMP,
                                        scalarTemp(), 4);
    graph->SetMarkedSlot(SCCFG::kSlotStreamOutConfig, config);
    SCInst* lanes = create(kOpcodeBitExtract);
    lanes->SetDst(0, OPERAND_SCALAR_TEMP, scalarTemp(), 4);
    lanes->SetSrcOperand(0, config->GetDst(0));
    lanes->SetSrcImmed(1, kLaneCountField);
    PlaceMachineInst(lanes, scEntryBlock_);
    // Every lane's index in the wave: the lanes below it in a full mask.
    SCInst* low = create(kOpcodeCountLow);
    low->SetDst(0, OPERAND_VECTOR_TEMP, vectorTemp(), 4);
    low->SetSrcImmed(0, kAllLanes);
    low->SetSrcImmed(1, 0);
    PlaceMachineInst(low, scEntryBlock_);
    SCInst* lane = create(kOpcodeCountHigh);
    lane->SetDst(0, OPERAND_VECTOR_TEMP, vectorTemp(), 4);
    lane->SetSrcImmed(0, kAllLanes);
    lane->SetSrcOperand(1, low->GetDst(0));
    PlaceMachineInst(lane, scEntryBlock_);
    SCInst* writes = create(kOpcodeCompareUnsigned);
    if (!writes->IsCompare()) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeCompareUnsigned);
    static_cast<SCInstVectorOpc*>(writes)->compareCondition = kConditionLess;
    writes->SetSrcOperand(0, lane->GetDst(0));
    writes->SetSrcOperand(1, lanes->GetDst(0));
    const int laneMask = compiler_->TargetInfo()->GetRegKindSize(OPERAND_LANE_MASK_TEMP);
    writes->SetDst(0, OPERAND_LANE_MASK_TEMP,
                   static_cast<int32_t>(ir::NextRegNumber(*compiler_, OPERAND_LANE_MASK_TEMP)),
                   laneMask < 4 ? 4 : laneMask);
    PlaceMachineInst(writes, scEntryBlock_);
    graph->SetMarkedSlot(SCCFG::kSlotStreamOutLanes, writes);

    SCInst* first = NewInputDefinition(kDefinitionSystem, 0x2000 | SCCFG::kSlotStreamOutWriteIndex, OPERAND_SCALAR_TEMP,
                                       scalarTemp(), 4);
    graph->SetMarkedSlot(SCCFG::kSlotStreamOutWriteIndex, first);

    // One offset for each buffer a declaration names; a declaration left
    // out gets none, two naming one buffer share it.
    auto* info = dynamic_cast<SCShaderInfoVS*>(compiler_->ShaderInfo());
    const uint32_t count = params && params->streamOutDeclarations ? params->streamOutDeclarationCount : 0;
    for (uint32_t d = 0; d < count; ++d) {
        const uint32_t* decl = params->streamOutDeclarations[d];
        if (decl[kDeclExcluded] != 0) continue;
        const uint32_t buffer = decl[kDeclBuffer];
        // The driver numbers four buffers; a declaration past them is not
        // one the hardware could feed.
        if (buffer >= kStreamOutBuffers) compiler_->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(buffer));
        if (graph->MarkedSlot(SCCFG::kSlotStreamOutOffset0 + buffer)) continue;
        SCInst* dwords = NewInputDefinition(kDefinitionSystem, 0x2000 | (SCCFG::kSlotStreamOutOffset0 + buffer),
                                            OPERAND_SCALAR_TEMP, scalarTemp(), 4);
        SCInst* bytes = create(kOpcodeShiftLeft);
        bytes->SetDst(0, OPERAND_SCALAR_TEMP, scalarTemp(), 4);
        bytes->SetSrcOperand(0, dwords->GetDst(0));
        bytes->SetSrcImmed(1, 2);
        PlaceMachineInst(bytes, scEntryBlock_);
        graph->SetMarkedSlot(SCCFG::kSlotStreamOutOffset0 + buffer, bytes);
        if (info) info->streamBufferMask |= 1u << buffer;
    }
}

void ExpansionInfo::QueueStreamOutExports() {
    auto* info = dynamic_cast<SCShaderInfoVS*>(compiler_->ShaderInfo());
    if (!info) compiler_->Fail(CompileSession::kErrorGeneric, -1);
    // Each output register's export, in register order; the defaults the
    // exports add later carry no output.
    for (uint32_t reg = 0; reg < kVertexOutputs; ++reg) {
        for (uint32_t base : {kPositionSlot, kParameterSlot}) {
            auto* exp = static_cast<SCInstExport*>(slots_[base + reg]);
            if (exp) info->pendingStreamOut.PushBack({exp, reg});
        }
    }
}

} // namespace sc
