#include "MachineSession.h"
#include "SCBlock.h"
#include "SCBlockDAGInfo.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "SCScheduler.h"
#include "SCUseTables.h"

#include <bit>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace sc {

namespace {

constexpr uint32_t kOpPhi = 311;

// A set of values, one bit each.
struct ValueSet {
    std::vector<uint64_t> words;

    explicit ValueSet(size_t values = 0) : words((values + 63) / 64, 0) {}
    void Add(uint32_t v) { words[v / 64] |= uint64_t{1} << (v % 64); }
    bool Has(uint32_t v) const { return (words[v / 64] >> (v % 64)) & 1u; }
};

} // namespace

// The values are the register results the pressure counts; a value is live
// into a block when some path from the block's start reads it before it is
// written again. A phi reads its sources at the end of the matching
// predecessors and writes its result at the block's start.
void SCScheduler::ComputeBlockLiveIns(const std::vector<SCBlockDAGInfo*>& infos) {
    SCCFG& cfg = *compiler_.MachineCFG();
    std::vector<SCBlock*> blocks;
    std::unordered_map<const SCBlock*, uint32_t> blockIndex;
    std::unordered_map<const SCOperand*, uint32_t> valueIndex;
    std::vector<uint32_t> dwords;
    std::vector<bool> scalar;
    for (SCBlock* block = cfg.FirstBlock(); block != nullptr; block = block->NextBlock()) {
        blockIndex.emplace(block, static_cast<uint32_t>(blocks.size()));
        blocks.push_back(block);
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
                const SCOperand* dst = inst->GetDst(d);
                if (dst == nullptr || !IsPressureKind(dst->kind) || dst->Definer() != inst) continue;
                if (!valueIndex.emplace(dst, static_cast<uint32_t>(dwords.size())).second) continue;
                dwords.push_back(dst->GetDwordCount() > 0 ? dst->GetDwordCount() : 1);
                scalar.push_back(IsScalarPressureKind(dst->kind));
            }
        }
    }
    const size_t values = dwords.size();
    const size_t n = blocks.size();
    std::vector<ValueSet> uses(n, ValueSet(values)), defs(n, ValueSet(values)), phiUses(n, ValueSet(values)),
        liveIn(n, ValueSet(values));
    auto valueOf = [&](const SCOperand* op, uint32_t& v) {
        if (op == nullptr) return false;
        const auto it = valueIndex.find(op);
        if (it == valueIndex.end()) return false;
        v = it->second;
        return true;
    };
    for (size_t b = 0; b < n; ++b) {
        for (SCInst* inst = blocks[b]->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            const bool phi = inst->opcode == kOpPhi;
            for (uint32_t k = 0; k < inst->SrcSlotCount(); ++k) {
                uint32_t v = 0;
                if (!valueOf(inst->GetSrcOperand(k), v)) continue;
                if (!phi) {
                    if (!defs[b].Has(v)) uses[b].Add(v);
                    continue;
                }
                if (k >= blocks[b]->PredecessorCount()) continue;
                const auto pred = blockIndex.find(blocks[b]->Predecessor(k));
                if (pred != blockIndex.end()) phiUses[pred->second].Add(v);
            }
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
                uint32_t v = 0;
                if (valueOf(inst->GetDst(d), v)) defs[b].Add(v);
            }
        }
    }
    // Backwards over the block list until nothing changes; loops take one
    // more round per nesting level. The two working sets keep their words
    // between blocks and rounds: a copy per block would allocate each time.
    ValueSet out(values);
    ValueSet in(values);
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t b = n; b-- > 0;) {
            out.words = phiUses[b].words;
            for (uint32_t s = 0; s < blocks[b]->SuccessorCount(); ++s) {
                const auto succ = blockIndex.find(blocks[b]->Successor(s));
                if (succ == blockIndex.end()) continue;
                const ValueSet& succIn = liveIn[succ->second];
                for (size_t w = 0; w < out.words.size(); ++w) out.words[w] |= succIn.words[w];
            }
            in.words = uses[b].words;
            for (size_t w = 0; w < in.words.size(); ++w) in.words[w] |= out.words[w] & ~defs[b].words[w];
            if (in.words != liveIn[b].words) {
                in.words.swap(liveIn[b].words);
                changed = true;
            }
        }
    }
    for (SCBlockDAGInfo* info : infos) {
        const auto it = blockIndex.find(info->block);
        info->liveInScalar = info->liveInVector = 0;
        if (it == blockIndex.end()) continue;
        // Over the set words, not every value: after block splitting most
        // blocks take in few of the function's values.
        const ValueSet& in = liveIn[it->second];
        for (size_t w = 0; w < in.words.size(); ++w)
            for (uint64_t word = in.words[w]; word != 0; word &= word - 1) {
                const size_t v = w * 64 + static_cast<size_t>(std::countr_zero(word));
                (scalar[v] ? info->liveInScalar : info->liveInVector) += static_cast<int32_t>(dwords[v]);
            }
    }
}

} // namespace sc
