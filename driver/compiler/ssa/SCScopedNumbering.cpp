// The dominator-scoped step of value numbering: a walk of each function's
// dominator tree in which a number, once held by an instruction, stays held
// for the blocks that instruction dominates and is dropped when the walk
// leaves them.
#include "CFRegion.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstPrefetch.h"
#include "SCOperand.h"
#include "SCPinned.h"
#include "SCSCCVN.h"
#include "SCVNProperties.h"

#include <algorithm>
#include <vector>

namespace sc {

namespace {

bool NumberedKind(uint32_t kind) { return SCOperand::IsTempKind(kind) || (kind >= 19 && kind <= 26) || kind == 40; }

size_t TakenIndex(int32_t number) {
    return number < 0 ? static_cast<size_t>(-static_cast<int64_t>(number)) - 1 : static_cast<size_t>(number);
}

} // namespace

bool SC_SCCVN::Pinned(const SCInst* inst) const {
    return IsPinned(cfg_, inst, false, IsReadOnlyScalarLoad(inst, writesMemory_));
}

// Readers of a removed result read the leader's instead, so the leader's
// destinations must be interchangeable with the removed ones: same register
// file and size. A copy between register files keeps its own result.
bool SC_SCCVN::CanMergeScoped(SCInst* inst, SCInst* leader, bool entryLoad) const {
    if (!leader->IsLinked() || leader->GetDstCount() != inst->GetDstCount()) return false;
    if (Pinned(inst) && !((inst->IsPhi() || entryLoad) && leader->block == inst->block)) return false;
    // A registered or output-marked instruction stays, except a load that
    // reads unchanging memory: the one kept reads the same bits, and nothing
    // else it does is lost with the other.
    if ((cfg_.ContainsInst(inst) || (inst->flags & SCInst::FlagMarked) != 0) &&
        !IsReadOnlyScalarLoad(inst, writesMemory_))
        return false;
    for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
        const SCOperand* a = inst->GetDst(d);
        const SCOperand* b = leader->GetDst(d);
        if (a == nullptr || b == nullptr || a->kind != b->kind || a->size != b->size) return false;
    }
    return true;
}

void SC_SCCVN::ScopedNumberBlock(SCBlock* block, std::vector<ScopedHold>& chain) {
    for (SCInst* inst = block->FirstInst(); inst != nullptr;) {
        SCInst* next = inst->NextInBlock();
        // The walk reads each instruction's first destination and that
        // destination's value record: asked for a visit ahead, and the
        // lines of the instruction after the next.
        if (next != nullptr) {
            PrefetchNode(next->next);
            if (next->GetDstCount() > 0)
                if (const SCOperand* dst = next->GetDst(0)) {
                    __builtin_prefetch(dst);
                    current_.Prefetch(dst);
                }
        }
        SCOperand* dst = inst->GetDstCount() > 0 ? inst->GetDst(0) : nullptr;
        const SC_CurrentValue* v = dst != nullptr ? CurrentValue(dst) : nullptr;
        const bool candidate = v != nullptr && NumberedKind(dst->kind) && NumberShared(v->valueNumber) &&
                               (inst->IsPhi() || !(Pinned(inst) || inst->IsImage())) && v->valueNumber != kValueNone &&
                               v->valueNumber != kValueRemoved && v->valueNumber != kValueTop;
        if (candidate) {
            SCInst*& holder = scoped_[v->valueNumber];
            SCInst* leader = holder;
            if (leader != nullptr && CanMergeScoped(inst, leader)) {
                if (cfg_.ContainsInst(inst)) cfg_.RemoveInstById(inst);
                for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
                    ReplaceDefinition(inst->GetDst(d), leader->GetDst(d), 0, leader->GetDst(d)->size);
                ++merged_;
            } else {
                chain.push_back({v->valueNumber, leader});
                holder = inst;
            }
        }
        inst = next;
    }
}

// Counted where the final numbering gives a destination its value, with
// the value's record at hand: the step reads no record again.
void SC_SCCVN::CountTaken(int32_t number) {
    std::vector<uint8_t>& side = number < 0 ? takenBelowZero_ : takenFromZero_;
    const size_t index = TakenIndex(number);
    if (index >= side.size()) side.resize(std::max<size_t>(index + 1, side.size() * 2), 0);
    uint8_t& taken = side[index];
    if (taken < 2) ++taken;
}

bool SC_SCCVN::NumberShared(int32_t number) const {
    if (number < lowestNumber_ || number > nextValue_) return true;
    const std::vector<uint8_t>& side = number < 0 ? takenBelowZero_ : takenFromZero_;
    const size_t index = TakenIndex(number);
    return index < side.size() && side[index] > 1;
}

uint32_t SC_SCCVN::RunDominatorValueNumbering() {
    cfg_.BuildDominators();
    lowestNumber_ = std::min(constants_.LastConstant(), 0);
    // At most every numbered destination is held or forwarded: sized once.
    scoped_.Reserve(constants_.LastConstant(), nextValue_);
    forwards_.Reserve(current_.Size());
    // Every id is below the count of made blocks: no walk of the list.
    const auto ids = static_cast<uint32_t>(cfg_.blockCount);
    std::vector<char> visited(ids, 0);
    struct Frame {
        SCBlock* block;
        size_t chainStart;
    };
    std::vector<ScopedHold> chain;
    for (FuncRegion* f = cfg_.FirstFunction(); f != nullptr; f = cfg_.NextFunction(f)) {
        SCBlock* entry = f->header;
        if (entry == nullptr || visited[entry->id]) continue;
        std::vector<Frame> stack;
        stack.push_back({entry, 0});
        while (!stack.empty()) {
            Frame& top = stack.back();
            SCBlock* b = top.block;
            if (!visited[b->id]) {
                visited[b->id] = 1;
                top.chainStart = chain.size();
                ScopedNumberBlock(b, chain);
            }
            const size_t before = stack.size();
            // Pushed in child order, so the last child is numbered first.
            for (SCBlock* c = b->DomFirstChild(); c != nullptr; c = c->DomNextSibling())
                if (c->id < ids && !visited[c->id]) stack.push_back({c, 0});
            if (stack.size() != before) continue;
            // Leaving the block: the numbers it recorded are no longer held.
            const size_t start = stack.back().chainStart;
            while (chain.size() > start) {
                scoped_[chain.back().valueNumber] = chain.back().previous;
                chain.pop_back();
            }
            stack.pop_back();
        }
    }
    // A step that merged nothing leaves the readers as the numbering walk
    // resolved them.
    ResolveAllForwardedSources();
    return merged_;
}

} // namespace sc
