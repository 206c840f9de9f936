/*
 * Tracks how many scalar and vector register dwords are live while a schedule is tried. The state
 * lives in use tables shared by the operands, where an entry holds a dword's remaining uses, its
 * live and freed flags, and a saved copy of these. BeginTry restores the saved copy,
 * UpdateRegisterPressure then consumes uses instruction by instruction in issue order, and
 * CommitOrder replays the chosen order and saves the state it ends in. The same walk keeps the
 * live-load counters that limit the bursts of the list schedule.
 */
#include "SCBlock.h"
#include "SCBlockDAGInfo.h"
#include "SCInst.h"
#include "SCInstDAGNode.h"
#include "SCOperand.h"
#include "SCUseTables.h"

#include <algorithm>

namespace sc {

namespace {

constexpr uint32_t kOpPhi = 311;

// Calls `visit` for every use-table entry an operand slot covers.
template <class Visit> void ForEachDword(const SCOperand* op, uint32_t subLoc, uint32_t bytes, Visit visit) {
    SCUseTable* table = SCUseTable::Of(op);
    if (table == nullptr) return;
    // Turns bytes into dwords, rounding the size up and stopping at the end of the table. An
    // offset of 4 with 6 bytes covers entries 1 and 2.
    const uint32_t first = subLoc / 4;
    for (uint32_t i = first; i < first + (bytes + 3) / 4 && i < table->count; ++i) visit(table->entries[i]);
}

// An entry can be visited more than once, when several operands or instructions share it, so the
// visitor must give the same result when repeated. Copying between the current and the saved
// fields does.
template <class Visit> void ForEachEntry(const SCInst& inst, Visit visit) {
    for (uint32_t k = 0; k < inst.SrcSlotCount(); ++k) {
        const SCOperand* op = inst.GetSrcOperand(k);
        if (op == nullptr) continue;
        ForEachDword(op, inst.SrcSubLoc(k), inst.SrcSlotSize(k) ? inst.SrcSlotSize(k) : op->size, visit);
    }
    for (uint32_t d = 0; d < inst.GetDstCount(); ++d) {
        const SCOperand* dst = inst.GetDst(d);
        if (dst != nullptr) ForEachDword(dst, 0, dst->size, visit);
    }
}

} // namespace

// The data-share test must come before the memory test, so that a data-share load is not counted
// as vector memory. Null means the producer's data is not tracked.
uint32_t* SCBlockDAGInfo::LiveLoadCounter(const SCInst* producer) {
    if (producer == nullptr || !producer->IsLoad()) return nullptr;
    if (!producer->IsVectorInst()) return producer->IsMemory() ? &list.smemLive : nullptr;
    if (producer->IsDataShare()) return &list.ldsLive;
    return producer->IsMemory() ? &list.vmemLive : nullptr;
}

// Has to run before each replay, because UpdateRegisterPressure uses up the counts and sets flags
// in the shared tables.
void SCBlockDAGInfo::BeginTry() {
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        ForEachEntry(*inst, [](SCUseEntry& e) {
            e.uses = e.savedUses;
            e.flags = static_cast<uint8_t>((e.flags & ~(SCUseEntry::kFreed | SCUseEntry::kLive)) |
                                           ((e.flags & SCUseEntry::kSavedFreed) ? SCUseEntry::kFreed : 0) |
                                           ((e.flags & SCUseEntry::kSavedLive) ? SCUseEntry::kLive : 0));
        });
    }
    scalarPressure = peakScalar = liveInScalar;
    vectorPressure = peakVector = liveInVector;
}

// Works on local totals, so the pressure members keep their live-in values. Afterwards the saved
// state is the one at the end of this order, and a later BeginTry starts from there; tries of this
// block therefore belong before this call.
void SCBlockDAGInfo::CommitOrder(const ArenaVector<SCInstDAGNode*>& order) {
    BeginTry();
    int32_t scalar = scalarPressure;
    int32_t vector = vectorPressure;
    for (const SCInstDAGNode* node : order) UpdateRegisterPressure(scalar, vector, *node->inst);
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        ForEachEntry(*inst, [](SCUseEntry& e) {
            e.savedUses = e.uses;
            e.flags = static_cast<uint8_t>((e.flags & ~(SCUseEntry::kSavedFreed | SCUseEntry::kSavedLive)) |
                                           ((e.flags & SCUseEntry::kFreed) ? SCUseEntry::kSavedFreed : 0) |
                                           ((e.flags & SCUseEntry::kLive) ? SCUseEntry::kSavedLive : 0));
        });
    }
}

// Handles sources before destinations and applies only the net change. An instruction that reads
// two vector dwords for the last time and writes one new dword changes the vector total by -1.
void SCBlockDAGInfo::UpdateRegisterPressure(int32_t& scalar, int32_t& vector, const SCInst& inst) {
    int32_t freedScalar = 0;
    int32_t freedVector = 0;
    const bool phi = inst.opcode == kOpPhi;
    for (uint32_t k = 0; k < inst.SrcSlotCount(); ++k) {
        const SCOperand* op = inst.GetSrcOperand(k);
        if (op == nullptr || !IsPressureKind(op->kind)) continue;
        const bool scalarKind = IsScalarPressureKind(op->kind);
        uint32_t* liveLoads = LiveLoadCounter(op->Definer());
        ForEachDword(op, inst.SrcSubLoc(k), inst.SrcSlotSize(k) ? inst.SrcSlotSize(k) : op->size, [&](SCUseEntry& e) {
            if (e.uses > 0) {
                --e.uses;
                // The last read of a loaded dword: the load's data is used.
                if (e.uses == 0 && liveLoads != nullptr && *liveLoads > 0) --*liveLoads;
            }
            // A phi ends the life of a live source dword even if uses remain.
            const bool dies = e.uses == 0 || (phi && (e.flags & SCUseEntry::kLive));
            // Only a dword that was counted in can be counted out, and only once, however many
            // slots read it.
            if (!dies || !(e.flags & SCUseEntry::kLive) || (e.flags & SCUseEntry::kFreed)) return;
            e.flags |= SCUseEntry::kFreed;
            ++(scalarKind ? freedScalar : freedVector);
        });
    }
    int32_t liveScalar = 0;
    int32_t liveVector = 0;
    for (uint32_t d = 0; d < inst.GetDstCount(); ++d) {
        const SCOperand* dst = inst.GetDst(d);
        if (dst == nullptr || !IsPressureKind(dst->kind)) continue;
        const bool scalarKind = IsScalarPressureKind(dst->kind);
        ForEachDword(dst, 0, dst->size, [&](SCUseEntry& e) {
            // A result nobody reads takes no register here, and a dword that is already live is
            // not counted again.
            if (e.uses == 0 || (e.flags & SCUseEntry::kLive)) return;
            e.flags |= SCUseEntry::kLive;
            ++(scalarKind ? liveScalar : liveVector);
        });
    }
    // A load adds the dwords of its first destination, and the last read of a dword takes one off
    // again: a load of 4 dwords adds 4.
    if (uint32_t* liveLoads = LiveLoadCounter(&inst)) {
        if (inst.GetDstCount() > 0 && inst.GetDst(0)) *liveLoads += inst.GetDst(0)->GetDwordCount();
    }
    scalar += liveScalar - freedScalar;
    vector += liveVector - freedVector;
}

} // namespace sc
