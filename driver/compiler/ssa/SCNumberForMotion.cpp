// Merging by value number during the numbering walk (the code-motion
// modes): each number's latest holder anywhere in the shader is kept, and
// an instruction whose number a holder in a dominating block already has
// reads the holder's results instead. Blocks are walked in reverse
// post-order, so a dominating holder is always numbered first. Global code
// motion then places the holder above all its readers.
//
// A load of unchanging memory that both arms of an if make is one load
// before the if: the later one reads the earlier one's registers and the
// earlier one moves to the end of the block both arms come from.
//
//   B0: ... branch                   B0: t1 = load a; branch
//   B1: t1 = load a                  B1:
//   B2: t2 = load a                  B2: (reads t1)
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCDominanceInfo.h"
#include "SCInst.h"
#include "MachineSession.h"
#include "SCOperand.h"
#include "SCSCCGCM.h"
#include "SCSCCVN.h"
#include "SCShaderInfoVS.h"
#include "SCVNProperties.h"
#include "support/Arena.h"

namespace sc {

namespace {

constexpr uint32_t kOpScalarLoad = 426;

bool HeldKind(uint32_t kind) { return SCOperand::IsTempKind(kind) || (kind >= 19 && kind <= 26) || kind == 40; }

// Both blocks have one predecessor, the same: two arms of one branch.
SCBlock* SharedSinglePredecessor(const SCBlock* a, const SCBlock* b) {
    if (a->PredecessorCount() != 1 || b->PredecessorCount() != 1 || a->Predecessor(0) != b->Predecessor(0))
        return nullptr;
    return a->Predecessor(0);
}

} // namespace

SCDominanceInfo& SC_SCCVN::Dominance() {
    if (dominance_ == nullptr) {
        // The tour reads the blocks' dominator-tree links.
        dominanceBuild_ = cfg_.BuildDominators();
        dominance_ = arena_.New<SCDominanceInfo>(&arena_, &cfg_, false);
        dominance_->Build();
    }
    return *dominance_;
}

void SC_SCCVN::EnableMotionMerging(bool loadsAcrossArms) {
    Dominance();
    motionMerging_ = true;
    loadsAcrossArms_ = loadsAcrossArms;
}

// The leader goes up only where every value it reads is already made, and
// only when it is a load the program's stores cannot change (one that
// stores keep in place is pinned and never reaches here as a leader).
bool SC_SCCVN::MergeLoadAcrossArms(SCInst* inst, SCInst* leader) {
    if (!loadsAcrossArms_ || !IsReadOnlyScalarLoad(inst, writesMemory_) || !IsReadOnlyScalarLoad(leader, writesMemory_))
        return false;
    SCBlock* header = SharedSinglePredecessor(leader->block, inst->block);
    if (header == nullptr || header == leader->block || (header->flags & kBlockNoMoveIn) != 0) return false;
    for (uint32_t s = 0; s < leader->SrcSlotCount(); ++s) {
        const SCOperand* op = leader->GetSrcOperand(s);
        if (op == nullptr || !SCOperand::IsTempKind(op->kind)) continue;
        const SCInst* def = op->Definer();
        if (def == nullptr || def->block == nullptr || !dominance_->Dominates(def->block, header)) return false;
    }
    if (!CanMergeScoped(inst, leader)) return false;
    leader->block->Unlink(leader);
    header->InsertBeforeTrailingBranches(leader);
    return true;
}

// On the newest generation's stage path the set-up's scalar loads stand in
// the block on the entry edge (the main function's entry without one): two
// of one value there are one, however they are pinned.
bool SC_SCCVN::IsEntryLoad(const SCInst* inst) const {
    if (inst->opcode != kOpScalarLoad) return false;
    const auto* vertex = dynamic_cast<const SCShaderInfoVS*>(compiler_.ShaderInfo());
    if (vertex == nullptr || !vertex->UsesNewestTargetStagePath()) return false;
    SCBlock* entry = compiler_.EntryEdgeBlock();
    return inst->block == (entry != nullptr ? entry : cfg_.MainFuncEntry());
}

void SC_SCCVN::NumberForMotion(SCInst* inst) {
    if (!motionMerging_ || !inst->IsLinked() || inst->GetDstCount() == 0) return;
    SCOperand* dst = inst->GetDst(0);
    if (dst == nullptr || !HeldKind(dst->kind)) return;
    const bool entryLoad = IsEntryLoad(inst);
    if ((Pinned(inst) && !inst->IsPhi() && !entryLoad) || inst->IsImage()) return;
    const SC_CurrentValue* v = CurrentValue(dst);
    if (v == nullptr || v->valueNumber == kValueNone || v->valueNumber == kValueRemoved || v->valueNumber == kValueTop)
        return;
    SCInst*& holder = motionHolders_[v->valueNumber];
    SCInst* leader = holder;
    // Numbered again (a rule's replacement is numbered where it is made and
    // met once more by the walk): it is its own holder already.
    if (leader == inst) return;
    if (leader == nullptr || !leader->IsLinked() || leader->block == nullptr) {
        holder = inst;
        return;
    }
    const bool dominates = dominance_->Dominates(leader->block, inst->block);
    if ((dominates && CanMergeScoped(inst, leader, entryLoad)) || (!dominates && MergeLoadAcrossArms(inst, leader))) {
        if (cfg_.ContainsInst(inst)) cfg_.RemoveInstById(inst);
        // What kept the removed one alive keeps the one its readers now read.
        leader->flags |= inst->flags & SCInst::FlagMarked;
        for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
            ReplaceDefinition(inst->GetDst(d), leader->GetDst(d), 0, leader->GetDst(d)->size);
        ++mergedForMotion_;
        simplifiedAny_ = true;
        return;
    }
    // A holder that does not dominate is of another path: the new one
    // takes its place.
    if (!dominates) holder = inst;
}

} // namespace sc
