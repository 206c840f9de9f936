// Output-dependence marking of a freshly built vertex-pipeline graph.
//
//   t0 = mul a, b        (marked: feeds the position)
//   t1 = add t0, c       (marked)
//   if t2 ...            (the branch and t2 marked: it decides whether
//     t3 = mov t1         the marked copy runs)
//   exp pos0, t3         (root)
//
// The instructions whose results must reach the position (or a stream-out,
// export-stage or local-stage store) unchanged carry the mark; later passes
// keep marked values bit-exact. The mark travels back through sources to
// their definitions and through control flow to the branches and loop exits
// that decide whether a marked instruction runs.
#include "CFRegion.h"
#include "IRContext.h"
#include "RegisteredInstSet.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstHsaMem.h"
#include "SCShaderInfo.h"
#include "SCStageDescriptor.h"

namespace sc {

namespace {

// Export target kinds of the vertex-pipeline stages that make roots.
constexpr uint32_t kKindPosition = 15;
constexpr uint32_t kKindStreamOut = 19;
constexpr uint32_t kKindExportStage = 22;
constexpr uint32_t kKindLocalStage = 25;
constexpr uint32_t kOpcodeExport = 277;
constexpr uint32_t kOpcodeLocalStageStore = 279;
constexpr uint32_t kOpcodePhi = 311;

// Block bits of the propagation.
constexpr uint32_t kBlockQueued = 0x4;
constexpr uint32_t kBlockNotQueued = 0x8;
constexpr uint32_t kBlockBit0 = 0x1;

constexpr uint32_t kStageVertex = 0;
constexpr uint32_t kStageDomain = 5;

bool IsMarked(const SCInst* inst) { return (inst->flags & SCInst::FlagMarked) != 0; }

// The instruction defining source n, or null when that source is no
// register (immediates, labels, references, undefined values).
SCInst* SourceDefiner(const SCInst* inst, uint32_t n) {
    if (n >= inst->SrcSlotCount()) return nullptr;
    const SCOperand* op = inst->GetSrcOperand(n);
    if (op == nullptr || SCOperand::IsNonRegisterKind(op->kind)) return nullptr;
    return op->Definer();
}

class OutputMarking {
public:
    explicit OutputMarking(SCCFG& cfg)
        : cfg_(cfg), arena_(ir::PassArena(*cfg.compiler)), insts_(&arena_), blocks_(&arena_) {}

    void CollectRoots();
    void Propagate();

private:
    void Mark(SCInst* inst) {
        if (inst == nullptr) return;
        inst->flags |= SCInst::FlagMarked;
        insts_.PushBack(inst);
    }
    void MarkSource(const SCInst* inst, uint32_t n) { Mark(SourceDefiner(inst, n)); }
    void QueueBlock(SCBlock* block) {
        if (block->flags & kBlockQueued) return;
        block->flags |= kBlockQueued;
        blocks_.PushBack(block);
    }
    void MarkLocalStageChain(const SCInst* inst);
    void VisitBlock(SCBlock* block, uint32_t stamp);
    void VisitInst(SCInst* inst);

    SCCFG& cfg_;
    Arena& arena_;
    ArenaVector<SCInst*> insts_;
    ArenaVector<SCBlock*> blocks_;
};

// A local-stage store's data comes through a chain of data-share stores:
// each one's data (and its second datum on the two-offset forms) is marked.
void OutputMarking::MarkLocalStageChain(const SCInst* inst) {
    SCInst* store = SourceDefiner(inst, 0);
    while (store != nullptr && store->IsDataShare() && store->IsStore()) {
        MarkSource(store, 1);
        const bool twoOffsets = static_cast<const SCInstDataShare*>(store)->HasTwoOffsets();
        if (twoOffsets) MarkSource(store, 2);
        store = SourceDefiner(store, twoOffsets ? 3 : 2);
    }
}

void OutputMarking::CollectRoots() {
    MachineSession& compiler = *cfg_.compiler;
    const uint32_t stage = ir::CurrentStage(compiler);
    const SCShaderInfo* info = ir::ShaderInfo(compiler);
    const uint32_t hwStage = info != nullptr ? info->HwStageWord() : 4;
    const bool vertexOrDomain = stage == kStageVertex || stage == kStageDomain;
    const bool runsAsExportStage = vertexOrDomain && (hwStage == 7 || hwStage == 2);
    const bool streamOut = info != nullptr && (info->descriptor->flags & SCStageDescriptor::StreamOutput) != 0;
    // Collected first: marking while walking the set would queue an
    // instruction twice when its definer is met later.
    ArenaVector<SCInst*> all(&arena_);
    cfg_.registeredInsts->ForEach([&](SCInst* inst) { all.PushBack(inst); });
    for (uint32_t i = 0; i < all.Size(); ++i) {
        SCInst* inst = all[i];
        const uint32_t kind = inst->GetDstCount() > 0 && inst->GetDst(0) ? inst->GetDst(0)->kind : OPERAND_NONE;
        if (kind == kKindPosition) {
            Mark(inst);
        } else if (kind == kKindStreamOut) {
            if (IsMarked(inst)) MarkSource(inst, 1);
        } else if (kind == kKindLocalStage) {
            MarkSource(inst, 2);
        } else if (kind == kKindExportStage) {
            if (IsMarked(inst) || runsAsExportStage) MarkSource(inst, 2);
        } else if (inst->opcode == kOpcodeExport && vertexOrDomain && streamOut) {
            Mark(inst);
        } else if (inst->opcode == kOpcodeLocalStageStore && stage == kStageVertex && hwStage == 0) {
            MarkLocalStageChain(inst);
        }
    }
    for (uint32_t i = 0; i < cfg_.markedInsts.Size(); ++i)
        if (cfg_.markedInsts[i] != nullptr) insts_.PushBack(cfg_.markedInsts[i]);
}

void OutputMarking::VisitBlock(SCBlock* block, uint32_t stamp) {
    SCBlock* header = block->EnclosingConstructHeader();
    if (header != nullptr) {
        if (header->visitStamp == stamp) return;
        header->visitStamp = stamp;
        const CFRegion* r = header->region;
        if ((r->IsIfThenElse() || r->IsIfWithBreak()) && r->header == header) {
            SCInst* last = header->LastInst();
            if (last != nullptr && last->IsBranch()) Mark(last);
        } else if (r->IsWhileLoop() && r->header == header) {
            const WhileLoop* loop = static_cast<const WhileLoop*>(r);
            for (uint32_t i = 0; i < loop->closing->PredecessorCount(); ++i) {
                SCBlock* p = loop->closing->Predecessor(i);
                if (p->IsLoopBreakSource()) QueueBlock(p);
            }
            for (uint32_t i = 0; i < loop->latch->PredecessorCount(); ++i) {
                SCBlock* p = loop->latch->Predecessor(i);
                if (p->HasLoopLatchSuccessor()) QueueBlock(p);
            }
        }
        return;
    }
    CFRegion* r = block->region;
    if (r != nullptr && r->IsFunc() && !static_cast<FuncRegion*>(r)->mainMarker) {
        ArenaVector<SCBlock*>& sites = static_cast<FuncRegion*>(r)->callSites;
        for (uint32_t i = 0; i < sites.Size(); ++i) QueueBlock(sites[i]);
    }
}

void OutputMarking::VisitInst(SCInst* inst) {
    for (uint32_t n = 0; n < inst->SrcSlotCount(); ++n) {
        SCInst* def = SourceDefiner(inst, n);
        if (def != nullptr && !IsMarked(def)) Mark(def);
    }
    SCBlock* block = inst->block;
    if (block == nullptr) return;
    if (inst->opcode == kOpcodePhi) {
        for (uint32_t i = 0; i < block->PredecessorCount(); ++i) {
            SCBlock* p = block->Predecessor(i);
            if ((p->flags & kBlockNotQueued) || !(p->flags & kBlockBit0)) QueueBlock(p);
        }
    } else if (!(block->flags & kBlockNotQueued)) {
        QueueBlock(block);
    }
}

void OutputMarking::Propagate() {
    const uint32_t stamp = cfg_.NewVisitStamp();
    while (!blocks_.Empty() || !insts_.Empty()) {
        if (!blocks_.Empty()) {
            SCBlock* block = blocks_.Back();
            blocks_.PopBack();
            VisitBlock(block, stamp);
        } else {
            SCInst* inst = insts_.Back();
            insts_.PopBack();
            VisitInst(inst);
        }
    }
}

} // namespace

void SCCFG::FinishTranslatedCFG() {
    // The construct walks follow the immediate dominators.
    BuildDominators();
    OutputMarking marking(*this);
    marking.CollectRoots();
    marking.Propagate();
}

} // namespace sc
