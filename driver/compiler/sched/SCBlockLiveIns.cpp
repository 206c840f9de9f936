#include "MachineSession.h"
#include "SCBlock.h"
#include "SCBlockDAGInfo.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "SCScheduler.h"
#include "SCUseTables.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace sc {

namespace {

constexpr uint32_t kOpPhi = 311;

// One value and one block: a read of the value there before any write (or,
// for a phi's source, at the end of the block), or a write of it there.
struct ValueAtBlock {
    uint32_t value;
    uint32_t block;
};

// The pairs grouped by value, each value's in the order they were found.
std::vector<ValueAtBlock> ByValue(const std::vector<ValueAtBlock>& pairs, size_t values, std::vector<uint32_t>& start) {
    start.assign(values + 1, 0);
    for (const ValueAtBlock& p : pairs) ++start[p.value + 1];
    for (size_t v = 0; v < values; ++v) start[v + 1] += start[v];
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    std::vector<ValueAtBlock> sorted(pairs.size());
    for (const ValueAtBlock& p : pairs) sorted[next[p.value]++] = p;
    return sorted;
}

} // namespace

// The values are the register results the pressure counts; a value is live
// into a block when some path from the block's start reads it before it is
// written again. A phi reads its sources at the end of the matching
// predecessors and writes its result at the block's start.
//
// Each value's blocks are found by walking back from its reads to its
// writes, so the work is the size of the live ranges: a set of every value
// for every block made a long program's liveness quadratic in its length.
void SCScheduler::ComputeBlockLiveIns(const std::vector<SCBlockDAGInfo*>& infos) {
    SCCFG& cfg = *compiler_.MachineCFG();
    // Blocks by their place in the list, found from their ids; values by
    // the index of their use table. Both dense, where maps keyed by block
    // and operand made a node for each and a scattered read at every look-up.
    std::vector<SCBlock*> blocks;
    uint32_t ids = 0;
    for (SCBlock* block = cfg.FirstBlock(); block != nullptr; block = block->NextBlock()) {
        blocks.push_back(block);
        ids = std::max(ids, block->id + 1);
    }
    const size_t n = blocks.size();
    std::vector<uint32_t> blockIndex(ids, UINT32_MAX);
    for (size_t b = 0; b < n; ++b) blockIndex[blocks[b]->id] = static_cast<uint32_t>(b);
    const auto indexOf = [&](const SCBlock* block) {
        if (block == nullptr || block->id >= ids) return UINT32_MAX;
        const uint32_t b = blockIndex[block->id];
        return b != UINT32_MAX && blocks[b] == block ? b : UINT32_MAX;
    };
    std::vector<uint32_t> dwords, writtenIn;
    std::vector<bool> scalar;
    const auto valueOf = [&](const SCOperand* op, uint32_t& v) {
        const SCUseTable* table = SCUseTable::Of(op);
        if (table == nullptr) return false;
        v = table->value;
        if (v >= dwords.size()) {
            dwords.resize(v + 1, 0);
            writtenIn.resize(v + 1, UINT32_MAX);
            scalar.resize(v + 1, false);
        }
        dwords[v] = table->count;
        scalar[v] = IsScalarPressureKind(op->kind);
        return true;
    };
    // The predecessors along the listed blocks' own successor edges, each
    // edge found once: a second walk of the blocks for the same edges read
    // every block's record and its successors' from memory again.
    struct Edge {
        uint32_t to, from;
    };
    std::vector<Edge> edges;
    std::vector<uint32_t> predStart(n + 1, 0);
    for (size_t b = 0; b < n; ++b)
        for (uint32_t s = 0; s < blocks[b]->SuccessorCount(); ++s) {
            const uint32_t succ = indexOf(blocks[b]->Successor(s));
            if (succ == UINT32_MAX) continue;
            ++predStart[succ + 1];
            edges.push_back(Edge{succ, static_cast<uint32_t>(b)});
        }
    for (size_t b = 0; b < n; ++b) predStart[b + 1] += predStart[b];
    std::vector<uint32_t> preds(predStart[n]);
    {
        std::vector<uint32_t> next(predStart.begin(), predStart.end() - 1);
        for (const Edge& e : edges) preds[next[e.to]++] = e.from;
    }
    // Reads before any write in their block, phi sources at the end of
    // their predecessor, and writes.
    std::vector<ValueAtBlock> reads, phiReads, writes;
    for (size_t b = 0; b < n; ++b) {
        const auto block = static_cast<uint32_t>(b);
        for (SCInst* inst = blocks[b]->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            const bool phi = inst->opcode == kOpPhi;
            for (uint32_t k = 0; k < inst->SrcSlotCount(); ++k) {
                uint32_t v = 0;
                if (!valueOf(inst->GetSrcOperand(k), v)) continue;
                if (!phi) {
                    if (writtenIn[v] != block) reads.push_back(ValueAtBlock{v, block});
                    continue;
                }
                if (k >= blocks[b]->PredecessorCount()) continue;
                const uint32_t pred = indexOf(blocks[b]->Predecessor(k));
                if (pred != UINT32_MAX) phiReads.push_back(ValueAtBlock{v, pred});
            }
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
                uint32_t v = 0;
                if (!valueOf(inst->GetDst(d), v)) continue;
                if (writtenIn[v] != block) writes.push_back(ValueAtBlock{v, block});
                writtenIn[v] = block;
            }
        }
    }
    const size_t values = dwords.size();
    std::vector<uint32_t> readStart, phiStart, writeStart;
    const std::vector<ValueAtBlock> readsOf = ByValue(reads, values, readStart);
    const std::vector<ValueAtBlock> phiReadsOf = ByValue(phiReads, values, phiStart);
    const std::vector<ValueAtBlock> writesOf = ByValue(writes, values, writeStart);
    // Per block, the value it was last marked live in or written by (one
    // value at a time), and the dwords live into it.
    std::vector<uint32_t> liveFor(n, UINT32_MAX), writtenFor(n, UINT32_MAX);
    std::vector<int32_t> liveScalar(n, 0), liveVector(n, 0);
    std::vector<uint32_t> work;
    for (uint32_t v = 0; v < values; ++v) {
        for (uint32_t i = writeStart[v]; i < writeStart[v + 1]; ++i) writtenFor[writesOf[i].block] = v;
        const auto markLive = [&](uint32_t b) {
            if (liveFor[b] == v) return;
            liveFor[b] = v;
            (scalar[v] ? liveScalar[b] : liveVector[b]) += static_cast<int32_t>(dwords[v]);
            work.push_back(b);
        };
        for (uint32_t i = readStart[v]; i < readStart[v + 1]; ++i) markLive(readsOf[i].block);
        for (uint32_t i = phiStart[v]; i < phiStart[v + 1]; ++i)
            if (writtenFor[phiReadsOf[i].block] != v) markLive(phiReadsOf[i].block);
        while (!work.empty()) {
            const uint32_t b = work.back();
            work.pop_back();
            for (uint32_t i = predStart[b]; i < predStart[b + 1]; ++i)
                if (writtenFor[preds[i]] != v) markLive(preds[i]);
        }
    }
    for (SCBlockDAGInfo* info : infos) {
        const uint32_t b = indexOf(info->block);
        info->liveInScalar = info->liveInVector = 0;
        if (b == UINT32_MAX) continue;
        info->liveInScalar = liveScalar[b];
        info->liveInVector = liveVector[b];
    }
}

} // namespace sc
