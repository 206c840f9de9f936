// Direct path, newest family: a vertex or domain stage that feeds a geometry
// stage runs as the first half of one program with it (the export stage),
// and a vertex stage that feeds a hull stage likewise (the local stage).
// Each leaves its vertices' outputs in the local data share: the geometry
// half reads component c of attribute a of a vertex at byte 4 x (the
// vertex's offset) + 16a + 4c (ExpansionMergedGeometry.cpp), the hull half
// control point i of patch p at (p x input control points + i) x stride +
// 16a + 4c, the stride from the driver's tessellation layout.
//
// The wave is told nothing of where its vertices go: the data share is
// taken as one array of the group's vertices, in lane order, each the
// stage's output slots wide (the vertex size its record gives the driver,
// which the geometry half's offsets and the hull half's stride count in).
// The wave's vertices begin at its index in the group (bits 24-27 of the
// merged wave information, s3) times the wave's lanes times that size:
//
//   info   = op297 s3                        marked slot 7 (5 before a hull stage)
//   wave   = op572 info.x, 24, 4
//   base   = op431 wave, 64 x size           size = 16 x (highest slot + 1)
//
// An export stage's ring exports take that base, and the early stage makes
// data-share stores at the lane's vertex from it. A local stage stores here:
//
//   below  = op792 -1, 0                     lanes below this one (low half)
//   lane   = op791 -1, below                 ... and the high half
//   vertex = base + lane x size
//   op135 vertex + 16p + 4c, channel         one data-share store a channel
//
// The stores complete, and every wave of the group meets, before the
// second half reads another wave's vertices.
#include "ExpansionInfo.h"

#include <algorithm>

#include "frontend/HwLimits.h"
#include "frontend/VRegInfo.h"
#include "ir/IRContext.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstExportBase.h"
#include "ir/SCShaderInfo.h"
#include "session/CompilerInterface.h"

namespace sc {

namespace {

constexpr uint32_t kOpcodeBitExtract = 572;
constexpr uint32_t kOpcodeLanesBelowLow = 792;
constexpr uint32_t kOpcodeLanesBelowHigh = 791;
constexpr uint32_t kOpcodeDataShareStore = 135;
constexpr uint32_t kOpcodeBarrier = 344;
constexpr int32_t kFrontEndAdd = 144;
constexpr int32_t kFrontEndMulInt24 = 431;
constexpr uint32_t kKindDataShareMemory = 19;
constexpr uint32_t kDefinitionSystem = 38;
// The keys of the wave information's definition, above every register
// table type.
constexpr uint32_t kKeyWaveInfo = 0x2000;
constexpr uint64_t kWriteX = 0x44444477u; // "wDDD"
constexpr uint64_t kSelectX = 0x00000000u;
constexpr uint32_t kWaveLanes = 64;
constexpr uint32_t kWaveIndexBit = 24, kWaveIndexBits = 4;

} // namespace

SCInst* ExpansionInfo::MergedWaveInformation() {
    SCCFG* graph = compiler_->MachineCFG();
    HwLimits* hw = compiler_->HardwareObject();
    const uint32_t slot =
        hw && hw->IsLocalStageVertex() ? SCCFG::kSlotMergedWaveInfoLsHs : SCCFG::kSlotMergedWaveInfoEsGs;
    SCInst* info = graph->MarkedSlot(slot);
    if (info) return info;
    info = NewInputDefinition(kDefinitionSystem, kKeyWaveInfo | slot, OPERAND_SCALAR_TEMP,
                              static_cast<int32_t>(ir::NextRegNumber(*compiler_, OPERAND_SCALAR_TEMP)), 4);
    graph->SetMarkedSlot(slot, info);
    return info;
}

uint32_t ExpansionInfo::MergedVertexBytes() const {
    int32_t highest = -1;
    for (uint32_t index = kPositionSlot; index < kPositionSlot + 2 * kVertexOutputs; ++index)
        if (const auto* exp = static_cast<const SCInstExport*>(slots_[index]))
            for (uint32_t c = 0; c < 4; ++c)
                if (exp->channelEnable[c])
                    highest = std::max(highest, static_cast<int32_t>((index - kPositionSlot) % kVertexOutputs));
    return 16 * static_cast<uint32_t>(highest + 1);
}

VRegInfo* ExpansionInfo::MergedExportWaveBase(uint32_t vertexBytes) {
    SCBlock* at = scCurBlock_;
    scCurBlock_ = scEntryBlock_;
    VRegInfo* info = CombineEntryInput(MergedWaveInformation(), 0x1);
    VRegInfo* wave = NewTempValue();
    const Source field[3] = {ValueSource(info, kSelectX), Immediate(kWaveIndexBit), Immediate(kWaveIndexBits)};
    EmitMachineOpcode(kOpcodeBitExtract, 0, wave, kWriteX, field, 3, false);
    VRegInfo* base = Op2(kFrontEndMulInt24, ValueSource(wave, kSelectX), Immediate(kWaveLanes * vertexBytes));
    scCurBlock_ = at;
    return base;
}

void ExpansionInfo::WriteMergedLocalStageOutputs() {
    SCCFG* graph = compiler_->MachineCFG();
    SCShaderInfo* info = compiler_->ShaderInfo();
    const uint32_t stride = MergedVertexBytes();
    VRegInfo* vertex = nullptr;
    if (stride != 0) {
        VRegInfo* base = MergedExportWaveBase(stride);
        SCBlock* at = scCurBlock_;
        scCurBlock_ = scEntryBlock_;
        VRegInfo* below = NewTempValue();
        const Source low[2] = {Immediate(~0u), Immediate(0)};
        EmitMachineOpcode(kOpcodeLanesBelowLow, 0, below, kWriteX, low, 2, false);
        VRegInfo* lane = NewTempValue();
        const Source high[2] = {Immediate(~0u), ValueSource(below, kSelectX)};
        EmitMachineOpcode(kOpcodeLanesBelowHigh, 0, lane, kWriteX, high, 2, false);
        VRegInfo* laneBytes = Op2(kFrontEndMulInt24, ValueSource(lane, kSelectX), Immediate(stride));
        vertex = Op2(kFrontEndAdd, ValueSource(base, kSelectX), ValueSource(laneBytes, kSelectX));
        scCurBlock_ = at;
    }
    SCBlock* at = scCurBlock_;
    scCurBlock_ = scExitBlock_;
    for (uint32_t index = kPositionSlot; index < kPositionSlot + 2 * kVertexOutputs; ++index) {
        auto* exp = static_cast<SCInstExport*>(slots_[index]);
        if (!exp) continue;
        slots_[index] = nullptr;
        const uint32_t reg = (index - kPositionSlot) % kVertexOutputs;
        uint32_t channels = 0;
        for (uint32_t c = 0; c < 4; ++c) {
            if (!exp->channelEnable[c]) continue;
            channels |= 1u << c;
            const uint32_t offset = 16 * reg + 4 * c;
            VRegInfo* address = offset ? Op2(kFrontEndAdd, ValueSource(vertex, kSelectX), Immediate(offset)) : vertex;
            SCInst* store = SCInst::Create(*compiler_, kOpcodeDataShareStore);
            if (!store) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeDataShareStore);
            store->SetSrcValue(0, address);
            store->SetSrcSwizzle(0, static_cast<uint32_t>(kSelectX));
            store->CopySrcFrom(1, c, exp, *compiler_);
            store->SetSrcImmed(2, 0);
            DataShareMemory();
            store->SetDst(0, kKindDataShareMemory, 0, 4);
            PlaceMachineInst(store, scExitBlock_);
        }
        exp->block->Unlink(exp);
        graph->RemoveInstById(exp);
        if (channels != 0 && info)
            info->RecordShaderIo(reg, exp->channelType[0], reg, false, false, channels, 0, false, false, reg);
    }
    if (vertex) MergedFirstHalfMeets();
    scCurBlock_ = at;
}

void ExpansionInfo::MergedFirstHalfMeets() {
    EmitDataShareFence(true, true);
    SCInst* meet = SCInst::Create(*compiler_, kOpcodeBarrier);
    if (!meet) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeBarrier);
    meet->SetDst(0, kKindDataShareMemory, 0, 4);
    PlaceMachineInst(meet, scExitBlock_);
}

} // namespace sc
