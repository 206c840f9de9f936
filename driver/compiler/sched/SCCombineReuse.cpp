// A combine that gathers values an earlier combine already gathered can read
// them from that combine's result, so the values need not stay live for the
// second one.
#include "MachineSession.h"
#include "SCBlock.h"
#include "SCBlockDAGInfo.h"
#include "SCInst.h"
#include "SCInstDAGNode.h"
#include "SCOperand.h"

#include <vector>

namespace sc {

namespace {

constexpr uint32_t kOpCombine = 307;
// Bounds the pairwise search in MapSource: two combines of 16 sources take at most 256
// comparisons.
constexpr uint32_t kMaxCombineSources = 16;

// The single non-null result is what the reuse code reads through GetDst(0) without a further
// check.
bool Qualifies(const SCInst& inst) {
    return inst.opcode == kOpCombine && inst.GetDstCount() == 1 && inst.GetDst(0) != nullptr &&
           inst.SrcSlotCount() <= kMaxCombineSources;
}

// A slot size of 0 stands for the operand's full size; an empty slot without a size counts as 0
// bytes.
uint32_t SlotBytes(const SCInst& inst, uint32_t k) {
    const SCOperand* op = inst.GetSrcOperand(k);
    return inst.SrcSlotSize(k) != 0 ? inst.SrcSlotSize(k) : (op != nullptr ? op->size : 0);
}

// Bytes of the combine's sources before source `k`: where it lands in the result.
uint32_t OffsetOf(const SCInst& combine, uint32_t k) {
    uint32_t bytes = 0;
    // Each source is rounded up to whole dwords: after sources of 4 and 2 bytes, source 2 lands at
    // byte 8.
    for (uint32_t i = 0; i < k; ++i) bytes += (SlotBytes(combine, i) + 3) / 4 * 4;
    return bytes;
}

// Source k of `later` as a source of `earlier`: same operand, place and size; -1 when none.
int32_t MapSource(const SCInst& later, uint32_t k, const SCInst& earlier) {
    const SCOperand* op = later.GetSrcOperand(k);
    if (op == nullptr) return -1;
    // The first match wins, so a value the earlier combine gathers twice maps to its lower
    // position.
    for (uint32_t j = 0; j < earlier.SrcSlotCount(); ++j)
        if (earlier.GetSrcOperand(j) == op && earlier.SrcSubLoc(j) == later.SrcSubLoc(k) &&
            SlotBytes(earlier, j) == SlotBytes(later, k))
            return static_cast<int32_t>(j);
    return -1;
}

// Whether every reader of the value in this block is a combine that reads it
// as its source `position`.
bool FeedsOnlyCombinesAt(const SCOperand* value, const SCBlock* block, uint32_t position) {
    // A reader of another sort, or at another position, needs the value itself, which then stays
    // live whatever the combines read.
    for (const SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
        for (uint32_t k = 0; k < inst->SrcSlotCount(); ++k)
            if (inst->GetSrcOperand(k) == value && (inst->opcode != kOpCombine || k != position)) return false;
    return true;
}

// Asked after slots have been rewritten, to learn whether the edge from `producer` is still
// needed.
bool ReadsResultOf(const SCInst& reader, const SCInst& producer) {
    for (uint32_t k = 0; k < reader.SrcSlotCount(); ++k) {
        const SCOperand* op = reader.GetSrcOperand(k);
        if (op != nullptr && op->Definer() == &producer) return true;
    }
    return false;
}

} // namespace

// Compares each qualifying combine with the last qualifying one before it; a combine that does not
// qualify breaks the chain. The DAG must be built already, and its edges are kept in step with
// each rewrite. The count returned adds up changed readers in the run case and changed source
// slots in the same-layout case.
uint32_t SCBlockDAGInfo::ReuseCombineSources() {
    uint32_t rewritten = 0;
    SCInst* earlier = nullptr;
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        if (inst->opcode != kOpCombine) continue;
        if (!Qualifies(*inst)) {
            earlier = nullptr;
            continue;
        }
        SCInst* later = inst;
        if (earlier != nullptr) {
            const uint32_t n = later->SrcSlotCount();
            std::vector<int32_t> map(n);
            for (uint32_t k = 0; k < n; ++k) map[k] = MapSource(*later, k, *earlier);
            SCOperand* result = earlier->GetDst(0);
            // A later combine with more sources than the earlier one fits neither case and just
            // becomes the next `earlier`.
            if (n >= 2 && n < earlier->SrcSlotCount()) {
                // A run of the earlier combine's sources: whoever reads the
                // whole later result reads that part of the earlier one.
                bool run = map[0] >= 0;
                // Positions 1, 2, 3 are a run and 1, 3 are not. A missing source is -1, which
                // cannot equal an expected position of 1 or more.
                for (uint32_t k = 1; k < n && run; ++k) run = map[k] == map[0] + static_cast<int32_t>(k);
                const SCOperand* whole = later->GetDst(0);
                if (run) {
                    // With dword sources, earlier (a, b, c, d) and later (b, c) give map[0] = 1,
                    // so offset 4, and a two-dword result gives 8 bytes.
                    const uint32_t offset = OffsetOf(*earlier, static_cast<uint32_t>(map[0]));
                    const uint32_t bytes = whole->GetDwordCount() * 4;
                    SCInstDAGNode* node = NodeOf(later);
                    // The readers are collected first because the loop below removes edges from
                    // the list being walked.
                    std::vector<SCInst*> readers;
                    for (uint32_t e = 0; e < node->SuccessorCount(); ++e) {
                        const SCDAGEdge* edge = node->GetSuccessorEdge(e);
                        if (edge->type == DataDep) readers.push_back(edge->other->inst);
                    }
                    for (SCInst* reader : readers) {
                        bool changed = false;
                        for (uint32_t k = 0; k < reader->SrcSlotCount(); ++k) {
                            // Just the reads of the full width that start in the first dword are
                            // redirected; other reads stay on the later combine.
                            if (reader->GetSrcOperand(k) != whole || reader->SrcSubLoc(k) >= 4 ||
                                SlotBytes(*reader, k) != bytes)
                                continue;
                            reader->SetSrcOperandSub(k, result, static_cast<int32_t>(offset + reader->SrcSubLoc(k)),
                                                     static_cast<int32_t>(bytes), *compiler, 0);
                            changed = true;
                        }
                        if (!changed) continue;
                        ++rewritten;
                        // A reader may still use the later result through another slot, and then
                        // the old edge must stay. The dependence is stored at both ends, so both
                        // are removed.
                        if (!ReadsResultOf(*reader, *later)) {
                            NodeOf(later)->RemoveSuccessorEdge(NodeOf(reader));
                            NodeOf(reader)->RemovePredecessorEdge(NodeOf(later));
                        }
                        // Without this edge the reader could be scheduled ahead of the combine it
                        // now reads.
                        AddEdge(earlier, reader, result->kind, DataDep);
                    }
                }
            } else if (n == earlier->SrcSlotCount()) {
                // The same layout: sources already in place come from the
                // earlier result.
                bool sameSizes = true, elsewhere = false;
                uint32_t inPlace = 0;
                for (uint32_t k = 0; k < n; ++k) {
                    sameSizes = sameSizes && SlotBytes(*later, k) == SlotBytes(*later, 0);
                    if (map[k] < 0) continue;
                    // One source found at a different position rules out the whole rewrite,
                    // whereas one with other readers merely keeps its own operand.
                    if (map[k] != static_cast<int32_t>(k)) {
                        elsewhere = true;
                    } else if (FeedsOnlyCombinesAt(later->GetSrcOperand(k), block, k)) {
                        ++inPlace;
                    } else {
                        map[k] = -1;
                    }
                }
                // With dword sources, earlier (a, b, c, d) and later (a, b, x, y) have two in
                // place: slots 0 and 1 then read the earlier result at bytes 0 and 4, and x and y
                // stay.
                if (sameSizes && !elsewhere && inPlace >= 2) {
                    for (uint32_t k = 0; k < n; ++k) {
                        if (map[k] != static_cast<int32_t>(k)) continue;
                        // The producer and size are taken before the slot is rewritten, since
                        // afterwards the slot names the earlier result.
                        SCInst* producer = later->GetSrcOperand(k)->Definer();
                        const auto bytes = static_cast<int32_t>(SlotBytes(*later, k));
                        later->SetSrcOperandSub(k, result, static_cast<int32_t>(OffsetOf(*earlier, k)), bytes,
                                                *compiler, 0);
                        ++rewritten;
                        // A producer feeding several slots keeps its edge until the last of them
                        // is redirected.
                        if (producer != nullptr && producer->block == block && !ReadsResultOf(*later, *producer)) {
                            NodeOf(producer)->RemoveSuccessorEdge(NodeOf(later));
                            NodeOf(later)->RemovePredecessorEdge(NodeOf(producer));
                        }
                    }
                    AddEdge(earlier, later, result->kind, DataDep);
                }
            }
        }
        earlier = later;
    }
    return rewritten;
}

} // namespace sc
