// Phi placement: semi-pruned, at the iterated dominance frontier of the
// blocks that write a value. Temporaries get a phi only where they are live
// in; memory-state values everywhere the frontier says. A phi names the
// value itself in every slot; the renaming gives each slot its reaching
// definition.
//
//   B0: if ...            B3: r0.xyzw = op311 r0, r0     (r0 written in B1
//   B1: r0.x = ...            ... = r0.x                  and B2, read in B3)
//   B2: r0.x = ...
#include "SSAValues.h"

#include "core/Compiler.h"
#include "frontend/VRegInfo.h"
#include "ir/IRContext.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstPrefetch.h"
#include "support/Arena.h"
#include "support/SparseSet.h"

namespace sc {

using namespace ssa;

namespace {

// The blocks that write each value, by value id, in layout order.
ArenaVector<ArenaVector<SCBlock*>*>* CollectDefiningBlocks(SCCFG& cfg, uint32_t valueCount, Arena& arena,
                                                           ArenaVector<VRegInfo*>& values) {
    auto* blocks = arena.New<ArenaVector<ArenaVector<SCBlock*>*>>(&arena, true);
    StreamAhead stream;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            stream.At(inst);
            for (uint32_t n = 0; n < inst->GetDstCount(); ++n) {
                VRegInfo* v = DstValue(inst, n);
                if (v == nullptr || static_cast<uint32_t>(v->Id()) >= valueCount) continue;
                const auto id = static_cast<uint32_t>(v->Id());
                ArenaVector<SCBlock*>*& list = (*blocks)[id];
                if (list == nullptr) {
                    list = arena.New<ArenaVector<SCBlock*>>(&arena);
                    values[id] = v;
                }
                if (list->Empty() || list->Back() != b) list->PushBack(b);
            }
        }
    }
    return blocks;
}

} // namespace

void Compiler::PlacePhis() {
    SCCFG& cfg = *MachineCFG();
    Arena& scratch = ir::PassArena(*this);
    const uint32_t valueCount = RegisterIdsIssued();
    const auto blockCount = static_cast<uint32_t>(cfg.blockCount);
    ArenaVector<ArenaVector<SCBlock*>*>* frontiers = cfg.ComputeDominanceFrontiers();
    ArenaVector<VRegInfo*> values(&scratch, true);
    ArenaVector<ArenaVector<SCBlock*>*>* defBlocks = CollectDefiningBlocks(cfg, valueCount, scratch, values);
    SparseSet defined;
    SparseSet hasPhi;
    defined.Init(blockCount, &scratch);
    hasPhi.Init(blockCount, &scratch);
    ArenaVector<uint8_t> onWorklist(&scratch, true);
    onWorklist[blockCount] = 0;
    ArenaVector<SCBlock*> worklist(&scratch);
    for (uint32_t id = 0; id < defBlocks->Size(); ++id) {
        VRegInfo* v = values[id];
        ArenaVector<SCBlock*>* defs = defBlocks->At(id);
        if (v == nullptr || defs == nullptr) continue;
        const bool memoryState = IsMemoryStateType(v->RegType()) || v->RegType() == kTypeEntityId;
        if (!IsGlobalValue(v) && !memoryState) continue;
        defined.Clear();
        for (uint32_t i = 0; i < defs->Size(); ++i) {
            SCBlock* b = defs->At(i);
            defined.Insert(b->id);
            if (!onWorklist[b->id]) {
                worklist.PushBack(b);
                onWorklist[b->id] = 1;
            }
        }
        hasPhi.Clear();
        while (!worklist.Empty()) {
            SCBlock* m = worklist.PopBack();
            onWorklist[m->id] = 0;
            ArenaVector<SCBlock*>& frontier = *frontiers->At(m->id);
            for (uint32_t f = 0; f < frontier.Size(); ++f) {
                SCBlock* a = frontier.At(f);
                if (hasPhi.Contains(a->id)) continue;
                auto* data = SSAData(a);
                const bool liveIn = data != nullptr && data->liveIn.Test(static_cast<uint32_t>(v->Id()));
                if (v->RegType() == kTypeR && !liveIn) continue;
                SCInst* phi = SCInst::Create(*this, kOpPhi);
                phi->SetDstValue(0, v);
                for (uint32_t p = 0; p < a->PredecessorCount(); ++p) phi->SetSrcValue(p, v);
                a->Prepend(phi);
                if (!defined.Contains(a->id)) {
                    defined.Insert(a->id);
                    if (!onWorklist[a->id]) {
                        worklist.PushBack(a);
                        onWorklist[a->id] = 1;
                    }
                }
                hasPhi.Insert(a->id);
            }
        }
    }
}

} // namespace sc
