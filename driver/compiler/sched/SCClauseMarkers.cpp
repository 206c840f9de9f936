// Clause markers after register allocation: the notes the first scheduling
// pass put around runs of memory accesses are checked against the order the
// code now has. A marked run that is no longer one is unmarked, a run with
// other instructions inside its markers is marked tightly.
#include "SCBlock.h"
#include "SCInst.h"
#include "SCInstInternal.h"
#include "SCScheduler.h"

#include <vector>

namespace sc {

namespace {

constexpr uint32_t kOpNote = 308;
constexpr uint32_t kClauseOpen = 8;
constexpr uint32_t kClauseClose = 9;

// The kind of a note instruction, 0 for any other instruction.
uint32_t NoteKind(const SCInst* inst) {
    return inst->opcode == kOpNote ? static_cast<const SCInstInternalNote*>(inst)->noteKind : 0;
}

bool IsClauseNote(const SCInst* inst) {
    const uint32_t kind = NoteKind(inst);
    return kind == kClauseOpen || kind == kClauseClose;
}

void CheckMarkedRuns(SCBlock& block) {
    std::vector<SCInst*> doomed;
    for (SCInst* inst = block.FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        const uint32_t kind = NoteKind(inst);
        if (kind == kClauseClose) {
            // A close marker that no open marker claimed.
            doomed.push_back(inst);
            continue;
        }
        if (kind != kClauseOpen) continue;
        SCInst* end = inst->NextInBlock();
        while (end != nullptr && !IsClauseNote(end)) end = end->NextInBlock();
        SCInst* first = nullptr;
        SCInst* last = nullptr;
        bool contiguous = true;
        bool others = false;
        for (SCInst* x = inst->NextInBlock(); x != end; x = x->NextInBlock()) {
            if (!x->IsVectorMemory()) {
                others = true;
                continue;
            }
            if (last != nullptr && last->NextInBlock() != x) contiguous = false;
            if (first == nullptr) first = x;
            last = x;
        }
        if (end == nullptr || NoteKind(end) != kClauseClose || first == nullptr) {
            doomed.push_back(inst);
            continue;
        }
        if (!contiguous) {
            doomed.push_back(inst);
            doomed.push_back(end);
        } else if (others) {
            block.Unlink(inst);
            block.Unlink(end);
            SCBlock::InsertBefore(&block, first, inst);
            SCBlock::InsertAfter(&block, last, end);
        }
        inst = end; // the close marker is settled with its open one
    }
    for (SCInst* inst : doomed) block.Unlink(inst);
}

bool IsRegionOpen(const SCInst* inst) {
    const uint32_t kind = NoteKind(inst);
    return kind == 2 || kind == 4;
}

bool IsRegionClose(const SCInst* inst) {
    const uint32_t kind = NoteKind(inst);
    return kind == 3 || kind == 5;
}

// Without clause markers the memory regions are tightened instead: what is
// no memory access leaves the region's edges.
void TightenRegions(SCBlock& block) {
    std::vector<SCInst*> doomed;
    for (SCInst* inst = block.FirstInst(); inst != nullptr; inst = inst->NextInBlock())
        if (IsClauseNote(inst)) doomed.push_back(inst);
    for (SCInst* inst : doomed) block.Unlink(inst);
    for (SCInst* inst = block.FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        if (IsRegionOpen(inst)) {
            for (SCInst* next = inst->NextInBlock(); next != nullptr && next->opcode != kOpNote && !next->IsMemory();
                 next = inst->NextInBlock()) {
                block.Unlink(next);
                SCBlock::InsertBefore(&block, inst, next);
            }
            continue;
        }
        if (!IsRegionClose(inst)) continue;
        for (SCInst* prev = inst->PrevInBlock(); prev != nullptr && prev->opcode != kOpNote && !prev->IsMemory();
             prev = inst->PrevInBlock()) {
            block.Unlink(prev);
            SCBlock::InsertAfter(&block, inst, prev);
        }
    }
}

} // namespace

void SCScheduler::TidyClauseMarkers(SCBlock& block, bool tightenRegions) {
    if (tightenRegions)
        TightenRegions(block);
    else
        CheckMarkedRuns(block);
}

} // namespace sc
