// The early stage's ring stores of a geometry shader. Its output ring holds,
// for each wave, the vertices of every lane slot by slot: channel i of output
// slot L of emitted vertex k lies at byte 4k + 4V(4L + i) of the lane's area
// (V the declared maximum vertex count); the ring's descriptor spreads the
// lanes and the wave's offset comes in a scalar register.
//
//   state = op278 x, y, z, w, desc, offset, L, k, state
//     ->
//   a     = op839 k, 4                       the vertex's bytes
//   state = op39 a, offset, x, desc, state   offen glc slc, at 4V(4L + 0)
//   ...                                      one per enabled channel
//
// A constant vertex folds into the immediate offsets; an offset past the
// 12-bit field goes into the address.
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCExpanderEarly.h"
#include "SCInst.h"
#include "SCInstExportBase.h"
#include "SCInstHsaMem.h"
#include "SCOperand.h"
#include "SCShaderInfoGS.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kVertexStage = 0;
constexpr uint32_t kGeometryStage = 2;
constexpr uint32_t kDomainStage = 5;
constexpr uint32_t kEntryValue = 297;
constexpr uint32_t kBufferState = 22;
constexpr uint32_t kStore = 39;
constexpr uint32_t kAdd = 545;
constexpr uint32_t kMove = 824;
constexpr uint32_t kMul24 = 839;
constexpr uint32_t kMulAdd24 = 761;
constexpr uint32_t kOffsetLimit = 4095;
constexpr uint32_t kKeptFlags = ((1u << 27) - 1) & ~SCInst::kOwnOperandFlags;

bool IsImmediate(const SCInst& inst, uint32_t slot) {
    const SCOperand* op = const_cast<SCInst&>(inst).GetSrcOperand(slot);
    return op != nullptr && op->kind == OPERAND_IMMEDIATE;
}

uint32_t ImmediateOf(const SCInst& inst, uint32_t slot) {
    return static_cast<uint32_t>(const_cast<SCInst&>(inst).GetSrcOperand(slot)->payload);
}

} // namespace

void SCExpanderEarly::VisitInternalExport(SCInstInternalExport& inst) {
    const uint32_t stage = ir::CurrentStage(*compiler);
    if (stage == kVertexStage || stage == kDomainStage) {
        WriteExportStageRing(inst);
        return;
    }
    if (stage != kGeometryStage) {
        changed = 1;
        return;
    }
    const SCShaderInfo* info = ir::ShaderInfo(*compiler);
    // The data share's form is the merged stage's, which is refused before.
    if (info == nullptr || info->NeedsNewestTargetStagePath())
        compiler->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(inst.opcode));
    const auto* gs = dynamic_cast<const SCShaderInfoGS*>(info);
    const uint32_t vertices = gs != nullptr && gs->maxOutputVertexCount != 0 ? gs->maxOutputVertexCount : 1;
    const uint32_t slotBytes = 16 * vertices;

    // The lane's offset a and the constant part B of every channel's offset.
    uint32_t base = 0;
    SCInst* lane = nullptr;
    const bool slotFixed = IsImmediate(inst, 6);
    const bool vertexFixed = IsImmediate(inst, 7);
    if (slotFixed && vertexFixed) {
        base = ImmediateOf(inst, 6) * slotBytes + 4 * ImmediateOf(inst, 7);
        lane = NewVectorInst(kMove);
        lane->SetSrcImmed(0, 0);
    } else if (slotFixed) {
        base = ImmediateOf(inst, 6) * slotBytes;
        lane = NewVectorInst(kMul24);
        CopySrcWithModifiers(lane, 0, &inst, 7);
        lane->SetSrcImmed(1, 4);
    } else if (vertexFixed) {
        base = 4 * ImmediateOf(inst, 7);
        lane = NewVectorInst(kMul24);
        CopySrcWithModifiers(lane, 0, &inst, 6);
        lane->SetSrcImmed(1, slotBytes);
    } else {
        SCInst* vertex = NewVectorInst(kMul24);
        CopySrcWithModifiers(vertex, 0, &inst, 7);
        vertex->SetSrcImmed(1, 4);
        InsertBefore(&inst, vertex);
        lane = NewVectorInst(kMulAdd24);
        CopySrcWithModifiers(lane, 0, &inst, 6);
        lane->SetSrcImmed(1, slotBytes);
        lane->SetSrcOperand(2, vertex->GetDst(0));
    }
    InsertBefore(&inst, lane);

    SCCFG* cfg = ir::CurrentCFG(*compiler);
    SCOperand* state = inst.GetSrcOperand(8);
    SCInst* last = nullptr;
    for (uint32_t c = 0; c < 4; ++c) {
        if (!inst.channelEnable[c]) continue;
        const uint32_t offset = 4 * vertices * c + base;
        auto* store = static_cast<SCInstUbufStore*>(SCInst::Create(*compiler, kStore));
        store->flags = (store->flags & ~kKeptFlags) | (inst.flags & kKeptFlags);
        store->SetDst(0, GeometryMemoryStateKind(), 0, 4);
        if (offset > kOffsetLimit) {
            SCInst* add = NewVectorInst(kAdd);
            add->SetSrcOperand(0, lane->GetDst(0));
            add->SetSrcImmed(1, offset);
            InsertBefore(&inst, add);
            store->SetSrcOperand(0, add->GetDst(0));
            store->offset = 0;
        } else {
            store->SetSrcOperand(0, lane->GetDst(0));
            store->offset = offset;
        }
        CopySrcWithModifiers(store, 1, &inst, 5);
        // The data comes from a vector register: a constant channel is moved
        // into one first.
        if (!SCOperand::IsVectorSideKind(inst.GetSrcKind(c))) {
            SCInst* data = NewVectorInst(kMove);
            CopySrcWithModifiers(data, 0, &inst, c);
            InsertBefore(&inst, data);
            store->SetSrcOperand(2, data->GetDst(0));
        } else {
            CopySrcWithModifiers(store, 2, &inst, c);
        }
        CopySrcWithModifiers(store, 3, &inst, 4);
        store->SetSrcOperand(4, state);
        store->idxen = 0;
        store->offen = 1;
        store->glc = 1;
        store->slc = 1;
        InsertBefore(&inst, store);
        if (cfg != nullptr) cfg->FindOrAddInstById(store);
        state = store->GetDst(0);
        last = store;
    }
    if (last != nullptr) {
        RedirectUses(&inst, last);
    } else {
        // Nothing written: the readers take the state the export read.
        SCUseList uses{ArenaAllocator<SCUseEntry>(&ir::PassArena(*compiler))};
        useMap.CopyUsesOf(inst.GetDst(0), uses);
        for (const SCUseEntry& use : uses) use.inst->SetSrcOperand(use.slot, inst.GetSrcOperand(8));
    }
    RetireReplaced(&inst);
}

// A vertex or domain stage that feeds a geometry stage: channel i of output
// slot p of the lane's vertex is dword 4p + i of the vertex in the ring (the
// descriptor spreads the lanes), a store each, all reading the state the
// ring has at entry (the stores of one export chained).
void SCExpanderEarly::WriteExportStageRing(SCInstInternalExport& inst) {
    // The newest family writes them to the data share
    // (SCExpanderEarlyExportDataShare.cpp).
    if (ir::Target(*compiler).UsesDataShareForExportRing()) {
        WriteExportStageDataShare(inst);
        return;
    }
    SCCFG* cfg = ir::CurrentCFG(*compiler);
    const auto slot = static_cast<uint32_t>(inst.GetDst(0)->number);
    SCOperand* state = ExportRingEntryState(kBufferState);
    for (uint32_t c = 0; c < 4; ++c) {
        if (!inst.channelEnable[c]) continue;
        auto* store = static_cast<SCInstUbufStore*>(SCInst::Create(*compiler, kStore));
        store->flags = (store->flags & ~kKeptFlags) | (inst.flags & kKeptFlags);
        store->SetDst(0, kBufferState, static_cast<int32_t>(slot), 4);
        store->SetSrcImmed(0, 0);
        CopySrcWithModifiers(store, 1, &inst, 5);
        CopySrcWithModifiers(store, 2, &inst, c);
        CopySrcWithModifiers(store, 3, &inst, 4);
        store->SetSrcOperand(4, state);
        store->idxen = 0;
        store->offen = 0;
        store->offset = 4 * c + 16 * slot;
        store->glc = 1;
        store->slc = 1;
        InsertBefore(&inst, store);
        if (cfg != nullptr) cfg->FindOrAddInstById(store);
        state = store->GetDst(0);
    }
    RetireReplaced(&inst);
}

SCOperand* SCExpanderEarly::ExportRingEntryState(uint32_t stateKind) {
    if (ringBase == nullptr) {
        ringBase = SCInst::Create(*compiler, kEntryValue);
        ringBase->SetDst(0, stateKind, 0, 4);
        // With the entry's other values, ahead of any store (the program may
        // be one block by now).
        ir::CurrentCFG(*compiler)->FirstBlock()->InsertAfterHeaderPseudos(ringBase);
    }
    return ringBase->GetDst(0);
}

} // namespace sc
