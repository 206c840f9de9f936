/*
 * Decides, one instruction at a time, whether a wait state must separate a marked memory clause
 * from its neighbour. EnterBlock seeds the walk from the predecessor, and WaitStatesBefore
 * compares the current instruction with flags kept from the previous one, then updates them for
 * the next call.
 */
#include "SCClauseSeparation.h"

#include "SCInst.h"
#include "SCInstInternal.h"

namespace sc {

namespace {

constexpr uint32_t kOpNote = 308;
// A pseudo that leaves the clause state as it found it.
constexpr uint32_t kOpTransparent = 325;

uint32_t NoteKind(const SCInst& inst) {
    return inst.opcode == kOpNote ? static_cast<const SCInstInternalNote&>(inst).noteKind : 0;
}

} // namespace

void SCClauseSeparation::EnterBlock(bool vectorNoteBefore, bool scalarNoteBefore) {
    *this = SCClauseSeparation{};
    prevVectorNote_ = vectorNoteBefore;
    prevScalarNote_ = !vectorNoteBefore && scalarNoteBefore;
}

uint32_t SCClauseSeparation::WaitStatesBefore(const SCInst& inst) {
    const uint32_t kind = NoteKind(inst);
    const bool vectorNote = kind == 2 || kind == 3 || kind == 8 || kind == 9;
    const bool scalarNote = kind == 4 || kind == 5;
    // The opening note enters the clause before the free-memory tests below, and the closing note
    // leaves it after them. Kind 3 followed by kind 4 gives 1; kind 2 followed by its own vector
    // load gives 0.
    if (kind == 2 || kind == 8) inVectorClause_ = true;
    if (kind == 4) inScalarClause_ = true;
    uint32_t waits = (vectorNote || scalarNote) && (prevVectorNote_ || prevScalarNote_) ? 1 : 0;
    const bool freeVector = inst.IsVectorMemory() && !inVectorClause_;
    const bool freeScalar = inst.IsMemory() && !inst.IsVectorInst() && !inScalarClause_;
    if ((prevVectorNote_ && freeVector) || (prevFreeVector_ && vectorNote) || (prevScalarNote_ && freeScalar) ||
        (prevFreeScalar_ && scalarNote))
        waits = 1;
    if (kind == 3 || kind == 9) inVectorClause_ = false;
    if (kind == 5) inScalarClause_ = false;
    if (inst.opcode != kOpTransparent) {
        prevFreeVector_ = freeVector;
        prevFreeScalar_ = freeScalar;
        prevVectorNote_ = vectorNote;
        prevScalarNote_ = scalarNote;
    }
    lastVectorNote_ = vectorNote;
    lastScalarNote_ = scalarNote;
    return waits;
}

} // namespace sc
