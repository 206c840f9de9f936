/*
 * Turns the scheduled order of a block into the cycle, stall and move counts of a ScheduleStats.
 * The walk over output relies on each node's issueCycle and issueLength being set and on the list
 * being in issue order, since the end cycle and the previous instruction carry over from node to
 * node. After it come the wait for the last load, the loop branch and the phi copies. The cycle
 * counts are then scaled by one weight for the whole block and rounded up, while move counts,
 * peaks and length stay unscaled.
 */
#include "CFRegion.h"
#include "SCBlock.h"
#include "SCBlockDAGInfo.h"
#include "SCHazardTracker.h"
#include "SCInst.h"
#include "SCInstDAGNode.h"
#include "SCInstHsaMem.h"
#include "SCOperand.h"
#include "SCScheduleGroup.h"

#include <algorithm>

namespace sc {

namespace {

constexpr uint32_t kOpExport = 277;
constexpr uint32_t kOpKillPair0 = 299;
constexpr uint32_t kOpKillPair1 = 300;
constexpr uint32_t kOpCombine = 307;
constexpr uint32_t kOpPhi = 311;
constexpr uint32_t kOpVectorMove = 824;
constexpr uint32_t kOpVectorMove64 = 825;
constexpr uint32_t kOpScalarMove = 447;
// Cycles a vector-memory load takes before its data can be used.
constexpr int32_t kVectorMemoryLatency = 320;
constexpr int32_t kBranchCycles = 8;
constexpr int32_t kExportOrderStall = 100;
// Applied once per kill pseudo, so the segment after the second one weighs 0.8 * 0.8 = 0.64.
constexpr double kSegmentWeight = 0.8;

bool IsScalarKind(uint32_t kind) {
    return kind == OPERAND_SCALAR_REG || kind == 7 || kind == OPERAND_SCALAR_TEMP || kind == OPERAND_LANE_MASK_TEMP;
}
bool IsVectorKind(uint32_t kind) { return kind == OPERAND_VECTOR_REG || kind == OPERAND_VECTOR_TEMP; }

int32_t SourceDwords(const SCInst& inst, uint32_t k) {
    const SCOperand* op = inst.GetSrcOperand(k);
    // The slot's own size wins if nonzero; a null operand without one counts as 0 dwords.
    const uint32_t bytes = inst.SrcSlotSize(k) ? inst.SrcSlotSize(k) : (op ? op->size : 0);
    return static_cast<int32_t>((bytes + 3) / 4);
}

int32_t FirstDestinationDwords(const SCInst& inst) {
    return inst.GetDstCount() > 0 && inst.GetDst(0) ? static_cast<int32_t>(inst.GetDst(0)->GetDwordCount()) : 0;
}

// An export without a destination gives 0, which matches none of the kinds the ordering checks
// look for.
uint32_t ExportKind(const SCInst& inst) { return inst.GetDstCount() > 0 ? inst.GetDstKind(0) : 0; }

// Rounds up to a multiple of the granule: 13 with granule 4 gives 16. A granule of zero or less
// returns the value as is, which also avoids dividing by zero.
int32_t RoundUp(int32_t value, int32_t granule) {
    return granule > 0 ? (value + granule - 1) / granule * granule : value;
}

} // namespace

void SCBlockDAGInfo::CollectScheduleStats(ScheduleStats& out) const {
    out = ScheduleStats{};
    // The cycles ALU producers held their readers back during the try.
    out.trackerStalls = hazards != nullptr ? hazards->StallTotal() : 0;
    // The cycle after the latest instruction walked; a later start than this is a gap and counts
    // as stall.
    int32_t end = 0;
    int32_t stall = 0;
    double weight = 1.0;
    double weighted = 0.0;
    int32_t segmentMark = 0;
    int32_t lastLoadCycle = -1;
    const SCInst* previous = nullptr;
    // A fresh mark tells nodes already walked from those still ahead, which the export checks
    // depend on. The marks change even though the method is const.
    const uint32_t visited = const_cast<SCBlockDAGInfo*>(this)->NewMark();
    // Without an output list the walk is skipped, but the latch and phi costs below still count.
    if (output != nullptr) {
        for (SCInstDAGNode* node : *output) {
            const SCInst& inst = *node->inst;
            node->mark = visited;
            const int32_t x = node->issueCycle;
            const auto b = static_cast<int32_t>(node->issueLength);
            // If the last instruction ended at 12 and this one issues at 16, 4 cycles are added;
            // an overlap adds nothing.
            stall += std::max(x - end, 0);
            // The first test that matches decides where a node is counted, so the order of these
            // branches matters.
            if (inst.IsVectorAlu()) {
                out.vectorAluCycles += b;
                if ((inst.opcode == kOpVectorMove || inst.opcode == kOpVectorMove64) && inst.SrcSlotCount() > 0 &&
                    inst.GetSrcKind(0) != OPERAND_IMMEDIATE)
                    out.vectorMoveDwords += SourceDwords(inst, 0);
            } else if (inst.IsVectorMemory()) {
                out.vectorMemoryCycles += b;
                if (inst.IsLoad()) lastLoadCycle = x;
                if (inst.IsImage()) {
                    // Only the instruction directly before is compared: the first image access
                    // counts as a switch, and so does one separated from its like by any other
                    // instruction.
                    if (!(previous && previous->IsImage() && SameImageResource(*previous, inst)))
                        ++out.imageResourceSwitches;
                } else {
                    bool value = false;
                    for (uint32_t k = 0; k < inst.SrcSlotCount(); ++k) value = value || inst.GetSrcKind(k) == 24;
                    if (!value) ++out.vectorMemoryWithoutValue;
                }
            } else if (inst.IsDataShare()) {
                // Accesses with gds set are counted with the exports; if the cast fails, the
                // cycles go to the local share.
                const auto* share = dynamic_cast<const SCInstDataShare*>(&inst);
                (share && share->gds ? out.exportCycles : out.localShareCycles) += b;
            } else if (inst.opcode == kOpExport) {
                out.exportCycles += b;
                // A depth export before the colour exports, or a position
                // export after the parameters, holds the pipeline.
                const uint32_t kind = ExportKind(inst);
                if (kind == 16) {
                    for (uint32_t e = 0; e < node->PredecessorCount(); ++e) {
                        const SCInstDAGNode* p = node->GetPredecessorEdge(e)->other;
                        // The predecessor is unmarked, so it has not been issued yet. One such
                        // export is enough: the stall is charged once, and it does not move the
                        // end cycle.
                        if (p->inst->opcode == kOpExport && ExportKind(*p->inst) == 17 && p->mark != visited) {
                            stall += kExportOrderStall;
                            break;
                        }
                    }
                } else if (kind == 15) {
                    for (uint32_t e = 0; e < node->SuccessorCount(); ++e) {
                        const SCInstDAGNode* q = node->GetSuccessorEdge(e)->other;
                        // Here the mark means the successor has already been issued ahead of this
                        // export.
                        if (q->inst->opcode == kOpExport && ExportKind(*q->inst) == 18 && q->mark == visited) {
                            stall += kExportOrderStall;
                            break;
                        }
                    }
                }
            } else if (inst.opcode == kOpKillPair0 || inst.opcode == kOpKillPair1) {
                // Closes the segment at the end of the previous instruction, so the kill's own
                // cycles fall into the next, lighter one.
                weighted += (end - segmentMark) * weight;
                segmentMark = end;
                weight *= kSegmentWeight;
            } else if (inst.opcode == kOpCombine) {
                const uint32_t kind = inst.GetDstCount() > 0 ? inst.GetDstKind(0) : 0;
                int32_t dwords = 0;
                // A combine adds to the move counts by the kind of its destination, and its issue
                // length goes into none of the cycle counts.
                for (uint32_t k = 0; k < inst.SrcSlotCount(); ++k) dwords += SourceDwords(inst, k);
                if (IsVectorKind(kind)) out.vectorMoveDwords += dwords;
                if (IsScalarKind(kind)) out.scalarMoveDwords += dwords;
            } else if (inst.IsBranch()) {
                out.branchCycles += kBranchCycles;
            } else if (inst.IsScalarAlu()) {
                out.scalarCycles += b;
                if (inst.opcode == kOpScalarMove && inst.SrcSlotCount() > 0 && inst.GetSrcKind(0) != OPERAND_IMMEDIATE)
                    out.scalarMoveDwords += SourceDwords(inst, 0);
            } else if (inst.IsScalarInst() && inst.IsMemory()) {
                out.scalarCycles += b;
                out.scalarMemoryUnits += scalarBaseLatency;
                if (inst.IsLoad()) {
                    int32_t readers = 0;
                    for (uint32_t e = 0; e < node->SuccessorCount(); ++e)
                        readers += node->GetSuccessorEdge(e)->type == DataDep ? 1 : 0;
                    // The first reader is not reuse: a load of 4 dwords with 3 data readers adds 4
                    // * 2 = 8. With no readers the max keeps the product from going negative.
                    out.scalarReuseDwords += FirstDestinationDwords(inst) * std::max(readers - 1, 0);
                }
            } else {
                out.otherCycles += b;
            }
            previous = &inst;
            end = x + b;
        }
    }
    // The block cannot end before its last vector-memory load's data is in.
    if (lastLoadCycle >= 0 && end < lastLoadCycle + kVectorMemoryLatency) {
        // With the last load at cycle 40 and an end of 100, the data is in at 360, so 260 cycles
        // are added as stall.
        stall += lastLoadCycle + kVectorMemoryLatency - end;
        end = lastLoadCycle + kVectorMemoryLatency;
    }
    // The back edge of a loop costs its branch.
    if (block->IsLoopLatch()) {
        stall += kBranchCycles;
        end += kBranchCycles;
    }
    // The copies the phis of the successors make for this edge.
    for (uint32_t s = 0; s < block->SuccessorCount(); ++s) {
        const SCBlock* successor = block->Successor(s);
        // A phi's source slots follow the predecessor order of its block, so this index picks the
        // value that arrives from here.
        const int index = successor->PredecessorIndex(block);
        // The loop stops at the first instruction that is not a phi, so it relies on phis standing
        // at the front of the block.
        for (const SCInst* phi = successor->FirstInst(); phi != nullptr && phi->opcode == kOpPhi;
             phi = phi->NextInBlock()) {
            const int32_t w = FirstDestinationDwords(*phi);
            const uint32_t kind = phi->GetDstCount() > 0 ? phi->GetDstKind(0) : 0;
            const uint32_t source = index >= 0 && static_cast<uint32_t>(index) < phi->SrcSlotCount()
                                        ? phi->GetSrcKind(static_cast<uint32_t>(index))
                                        : 0;
            // Each copy is charged one cycle per destination dword, but counts as a move only if
            // its source is in the same register class. An immediate source therefore costs cycles
            // and no move dwords.
            if (IsScalarKind(kind)) {
                out.scalarCycles += w;
                if (IsScalarKind(source)) out.scalarMoveDwords += w;
            } else {
                out.vectorAluCycles += w;
                if (IsVectorKind(source)) out.vectorMoveDwords += w;
            }
        }
    }
    // Segments after kill pseudos run for fewer lanes: they weigh less.
    const double g = end > 0 ? ((end - segmentMark) * weight + weighted) / end : 1.0;
    // The product is cut to an integer before rounding up: 31 at weight 0.9 is 27.9, becomes 27,
    // and gives 28 with a granule of 4.
    auto scale = [g](int32_t value, int32_t granule) { return RoundUp(static_cast<int32_t>(value * g), granule); };
    out.vectorAluCycles = scale(out.vectorAluCycles, vectorBaseLatency);
    out.vectorMemoryCycles = scale(out.vectorMemoryCycles, vectorBaseLatency);
    out.localShareCycles = scale(out.localShareCycles, vectorBaseLatency);
    out.exportCycles = scale(out.exportCycles, vectorBaseLatency);
    out.stallCycles = scale(stall, vectorBaseLatency);
    out.scalarCycles = scale(out.scalarCycles, scalarBaseLatency);
    out.otherCycles = scale(out.otherCycles, scalarBaseLatency);
    out.branchCycles = scale(out.branchCycles, scalarBaseLatency);
    out.peakVector = peakVector;
    out.peakScalar = peakScalar;
    out.lengthCycles = end;
    out.valid = true;
}

} // namespace sc
