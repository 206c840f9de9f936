// The early stage's data-share stores of a vertex or domain stage that
// feeds a geometry stage in one program with it (the newest family): the
// ring export of output slot p carries the wave's base in the data share
// (source 4); the lane's vertex of S dwords lies 4S bytes further for each
// lane below it, and channel i at byte 4i + 16p of the vertex:
//
//   state = op278 x, y, z, w, base, p
//     ->
//   below = op792 -1, 0                       the lane's index, low half
//   lane  = op791 -1, below                   ... and high half
//   a     = op773 lane, 4S, base              the lane's vertex
//   state = op135 a, x, state                 offset 16p, one per channel
//   ...
//
// S is the vertex size the stage's record states (four dwords a slot up to
// the highest one written), which the geometry half's offsets count in.
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCExpanderEarly.h"
#include "SCInst.h"
#include "SCInstExportBase.h"
#include "SCInstHsaMem.h"
#include "SCOperand.h"
#include "SCShaderInfo.h"

namespace sc {

namespace {

constexpr uint32_t kDataShareState = 19;
constexpr uint32_t kStore = 135;
constexpr uint32_t kLanesBelowLow = 792;
constexpr uint32_t kLanesBelowHigh = 791;
constexpr uint32_t kMulAddU24 = 773;
constexpr uint32_t kKeptFlags = ((1u << 27) - 1) & ~SCInst::kOwnOperandFlags;

} // namespace

void SCExpanderEarly::WriteExportStageDataShare(SCInstInternalExport& inst) {
    // Without the wave's base there is no place to write: never a store
    // to an address nobody computed.
    if (inst.SrcSlotCount() <= 4 || inst.GetSrcOperand(4) == nullptr)
        compiler->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(inst.opcode));
    SCCFG* cfg = ir::CurrentCFG(*compiler);
    const SCShaderInfo* info = ir::ShaderInfo(*compiler);
    const uint32_t vertexDwords = info != nullptr ? static_cast<uint32_t>(info->maxOutputSlot) * 4 + 4 : 4;
    SCInst* below = NewVectorInst(kLanesBelowLow);
    below->SetSrcImmed(0, ~0u);
    below->SetSrcImmed(1, 0);
    InsertBefore(&inst, below);
    SCInst* lane = NewVectorInst(kLanesBelowHigh);
    lane->SetSrcImmed(0, ~0u);
    lane->SetSrcOperand(1, below->GetDst(0));
    InsertBefore(&inst, lane);
    SCInst* vertex = NewVectorInst(kMulAddU24);
    vertex->SetSrcOperand(0, lane->GetDst(0));
    vertex->SetSrcImmed(1, 4 * vertexDwords);
    CopySrcWithModifiers(vertex, 2, &inst, 4);
    InsertBefore(&inst, vertex);

    const auto slot = static_cast<uint32_t>(inst.GetDst(0)->number);
    SCOperand* state = ExportRingEntryState(kDataShareState);
    for (uint32_t c = 0; c < 4; ++c) {
        if (!inst.channelEnable[c]) continue;
        auto* store = static_cast<SCInstDataShare*>(SCInst::Create(*compiler, kStore));
        store->flags = (store->flags & ~kKeptFlags) | (inst.flags & kKeptFlags);
        store->SetDst(0, kDataShareState, static_cast<int32_t>(slot), 4);
        store->SetSrcOperand(0, vertex->GetDst(0));
        CopySrcWithModifiers(store, 1, &inst, c);
        store->SetSrcOperand(2, state);
        store->offset0 = 4 * c + 16 * slot;
        InsertBefore(&inst, store);
        if (cfg != nullptr) cfg->FindOrAddInstById(store);
        state = store->GetDst(0);
    }
    RetireReplaced(&inst);
}

} // namespace sc
