// Spilled values whose lives never meet share a memory slot: the slot holds
// a value from its store after the definition to its last load, which is
// where the value is live. Liveness of the spilled values alone, over the
// function's blocks (a phi reads its source at the end of the predecessor
// the source stands for), gives which of them are live together; each value
// then takes the lowest slot none of the values it meets has taken. A
// spilled phi and its spilled sources take one slot where none of them
// meets another: each source is stored there on its own path, so at the
// join the slot already holds the phi's value and the phi needs no code.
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
    bool Meets(const ValueSet& other) const {
        for (size_t w = 0; w < words_.size(); ++w)
            if ((words_[w] & other.words_[w]) != 0) return true;
        return false;
    }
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
                                                           std::vector<SCSpillJoin>& joins, uint32_t* slotCount) {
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
    // Classes of values that take one slot, each led by its first member:
    // a phi's sources join its class one by one while no member of one
    // class meets a member of the other.
    std::vector<size_t> leader(n);
    for (size_t i = 0; i < n; ++i) leader[i] = i;
    const auto find = [&](size_t i) {
        while (leader[i] != i) i = leader[i] = leader[leader[i]];
        return i;
    };
    std::vector<ValueSet> members(n, ValueSet(n));
    for (size_t i = 0; i < n; ++i) members[i].Set(i);
    for (SCSpillJoin& join : joins) {
        join.joined = true;
        for (size_t source : join.sources) {
            size_t a = find(join.phi), b = find(source);
            if (a == b) continue;
            if (meets[a].Meets(members[b])) {
                join.joined = false;
                break;
            }
            if (b < a) std::swap(a, b);
            members[a].Merge(members[b]);
            meets[a].Merge(meets[b]);
            leader[b] = a;
        }
    }
    uint32_t slots = 0;
    std::vector<int64_t> classSlot(n, -1);
    std::vector<bool> taken;
    for (size_t i = 0; i < n; ++i) {
        if (find(i) != i) continue;
        taken.assign(slots + 1, false);
        meets[i].ForEach([&](size_t j) {
            if (const int64_t s = classSlot[find(j)]; s >= 0) taken[static_cast<size_t>(s)] = true;
        });
        uint32_t s = 0;
        while (taken[s]) ++s;
        classSlot[i] = s;
        slots = std::max(slots, s + 1);
    }
    for (size_t i = 0; i < n; ++i) slot[i] = static_cast<uint32_t>(classSlot[find(i)]);
    *slotCount = slots;
    return slot;
}

} // namespace sc
