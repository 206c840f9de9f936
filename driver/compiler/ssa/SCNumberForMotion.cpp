// Merging by value number during the numbering walk (the code-motion
// modes): each number's latest holder anywhere in the shader is kept, and
// an instruction whose number a holder in a dominating block already has
// reads the holder's results instead. Blocks are walked in reverse
// post-order, so a dominating holder is always numbered first. Global code
// motion then places the holder above all its readers.
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCDominanceInfo.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "SCSCCVN.h"
#include "SCVNProperties.h"
#include "support/Arena.h"

namespace sc {

namespace {

bool HeldKind(uint32_t kind) { return SCOperand::IsTempKind(kind) || (kind >= 19 && kind <= 26) || kind == 40; }

} // namespace

SCDominanceInfo& SC_SCCVN::Dominance() {
    if (dominance_ == nullptr) {
        // The tour reads the blocks' dominator-tree links.
        cfg_.BuildDominators();
        dominance_ = arena_.New<SCDominanceInfo>(&arena_, &cfg_, false);
        dominance_->Build();
    }
    return *dominance_;
}

void SC_SCCVN::EnableMotionMerging() {
    Dominance();
    motionMerging_ = true;
}

void SC_SCCVN::NumberForMotion(SCInst* inst) {
    if (!motionMerging_ || !inst->IsLinked() || inst->GetDstCount() == 0) return;
    SCOperand* dst = inst->GetDst(0);
    if (dst == nullptr || !HeldKind(dst->kind)) return;
    if ((Pinned(inst) && !inst->IsPhi()) || inst->IsImage()) return;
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
    if (dominates && CanMergeScoped(inst, leader)) {
        if (cfg_.ContainsInst(inst)) cfg_.RemoveInstById(inst);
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
