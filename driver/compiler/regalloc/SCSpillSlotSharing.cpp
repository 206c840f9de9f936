// Spilled values whose lives never meet share a memory slot: the slot holds
// a value from its store after the definition to its last load, which is
// where the value is live. Liveness of the spilled values alone, over the
// function's blocks (a phi reads its source at the end of the predecessor
// the source stands for), gives which of them are live together; each value
// then takes the lowest slot none of the values it meets has taken.
#include "SCRegisterAllocator.h"

#include "SCBlock.h"
#include "SCInst.h"
#include "SCOperand.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace sc {

namespace {

// Above this many values the pairwise table grows past what sharing saves:
// each takes a slot of its own.
constexpr size_t kMaxSharedValues = 4096;

class ValueSet {
public:
    explicit ValueSet(size_t n) : words_((n + 63) / 64, 0) {}
    void Set(size_t i) { words_[i / 64] |= uint64_t{1} << (i % 64); }
    void Clear(size_t i) { words_[i / 64] &= ~(uint64_t{1} << (i % 64)); }
    bool Has(size_t i) const { return (words_[i / 64] >> (i % 64)) & 1u; }
    // Adds the other set's members; answers whether any was new.
    bool Merge(const ValueSet& other) {
        bool grew = false;
        for (size_t w = 0; w < words_.size(); ++w) {
            const uint64_t next = words_[w] | other.words_[w];
            grew = grew || next != words_[w];
            words_[w] = next;
        }
        return grew;
    }
    template <typename F> void ForEach(F f) const {
        for (size_t w = 0; w < words_.size(); ++w)
            for (uint64_t bits = words_[w]; bits != 0; bits &= bits - 1)
                f(w * 64 + static_cast<size_t>(__builtin_ctzll(bits)));
    }

private:
    std::vector<uint64_t> words_;
};

} // namespace

std::vector<uint32_t> SCRegisterAllocator::ShareSpillSlots(const std::vector<SCSpillCandidate>& chosen,
                                                           uint32_t* slotCount) {
    const size_t n = chosen.size();
    std::vector<uint32_t> slot(n);
    for (size_t i = 0; i < n; ++i) slot[i] = static_cast<uint32_t>(i);
    *slotCount = static_cast<uint32_t>(n);
    if (n < 2 || n > kMaxSharedValues) return slot;
    std::unordered_map<const SCOperand*, size_t> index;
    for (size_t i = 0; i < n; ++i) index[chosen[i].value] = i;
    const auto valueOf = [&](const SCOperand* op) -> int64_t {
        auto found = index.find(op);
        return found == index.end() ? -1 : static_cast<int64_t>(found->second);
    };

    ArenaVector<SCBlock*>& order = *currentFunctionInfo->blockOrder[kVectorClass];
    std::unordered_map<const SCBlock*, size_t> blockIndex;
    for (uint32_t b = 0; b < order.Size(); ++b) blockIndex[order[b]] = b;
    std::vector<ValueSet> liveIn(order.Size(), ValueSet(n)), liveOut(order.Size(), ValueSet(n));
    // What the block reads before the successor runs: the successor's live
    // values and what its phis read on this edge.
    const auto outOf = [&](SCBlock* block) {
        ValueSet out(n);
        for (uint32_t s = 0; s < block->SuccessorCount(); ++s) {
            SCBlock* succ = block->Successor(s);
            auto at = blockIndex.find(succ);
            if (at == blockIndex.end()) continue;
            out.Merge(liveIn[at->second]);
            for (SCInst* phi = succ->FirstInst(); phi != nullptr && phi->IsPhi(); phi = phi->NextInBlock())
                for (uint32_t k = 0; k < phi->SrcSlotCount() && k < succ->PredecessorCount(); ++k)
                    if (succ->Predecessor(k) == block)
                        if (const int64_t v = valueOf(phi->GetSrcOperand(k)); v >= 0) out.Set(static_cast<size_t>(v));
        }
        return out;
    };
    // Walks the block backward from what is live at its end; `atDef` sees
    // each spilled value defined, with what is live right after it.
    const auto walk = [&](SCBlock* block, ValueSet live, auto atDef) {
        for (SCInst* inst = block->LastInst(); inst != nullptr; inst = inst->PrevInBlock()) {
            if (!inst->IsLinked()) continue;
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
                if (const int64_t v = valueOf(inst->GetDst(d)); v >= 0) {
                    live.Clear(static_cast<size_t>(v));
                    atDef(static_cast<size_t>(v), live);
                }
            if (inst->IsPhi()) continue;
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s)
                if (const int64_t v = valueOf(inst->GetSrcOperand(s)); v >= 0) live.Set(static_cast<size_t>(v));
        }
        return live;
    };
    // Post order: successors mostly first, so few rounds settle it.
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t b = 0; b < order.Size(); ++b) {
            liveOut[b] = outOf(order[b]);
            changed = liveIn[b].Merge(walk(order[b], liveOut[b], [](size_t, const ValueSet&) {})) || changed;
        }
    }
    std::vector<ValueSet> meets(n, ValueSet(n));
    for (uint32_t b = 0; b < order.Size(); ++b)
        walk(order[b], liveOut[b], [&](size_t v, const ValueSet& live) {
            live.ForEach([&](size_t other) {
                meets[v].Set(other);
                meets[other].Set(v);
            });
        });
    uint32_t slots = 0;
    std::vector<bool> taken;
    for (size_t i = 0; i < n; ++i) {
        taken.assign(slots + 1, false);
        for (size_t j = 0; j < i; ++j)
            if (meets[i].Has(j)) taken[slot[j]] = true;
        uint32_t s = 0;
        while (taken[s]) ++s;
        slot[i] = s;
        slots = std::max(slots, s + 1);
    }
    *slotCount = slots;
    return slot;
}

} // namespace sc
