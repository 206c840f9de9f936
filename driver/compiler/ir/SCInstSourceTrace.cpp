// Where an instruction's sources come from: the destination of the definer
// a source reads, and one copy further back for copy-like instructions.
#include "SCInst.h"
#include "SCOperand.h"

namespace sc {

namespace {

// Null is refused here, so callers may ask an accepted operand for its definer without another
// test.
bool IsRegisterLike(const SCOperand* op) { return op != nullptr && !SCOperand::IsNonRegisterKind(op->kind); }

// Falls back to 0 when no destination matches, and does not compare at all when there is only one,
// so 0 is no proof of a match.
uint32_t DstIndexOf(const SCInst* def, const SCOperand* op) {
    const uint32_t count = def->GetDstCount();
    if (count <= 1) return 0;
    for (uint32_t i = 0; i < count; ++i)
        if (def->GetDst(i) == op) return i;
    return 0;
}

} // namespace

uint32_t SCInst::SourceDefDstIndex(uint32_t slot) const {
    // An unknown slot, a source that is no register and a missing definer all give 0, the same as
    // a real first destination.
    if (slot >= SrcSlotCount()) return 0;
    const SCOperand* op = GetSrcOperand(slot);
    const SCInst* def = IsRegisterLike(op) ? op->Definer() : nullptr;
    return def == nullptr ? 0 : DstIndexOf(def, op);
}

void SCInst::TraceCopySources(CopySource (&sources)[2]) const {
    // Cleared before the early return and the skips below, so no entry keeps an older result.
    sources[0] = CopySource{};
    sources[1] = CopySource{};
    const SCOperand* dst = GetDstCount() > 0 ? GetDst(0) : nullptr;
    if (dst == nullptr) return;
    for (uint32_t s = 0; s < 2 && s < SrcSlotCount(); ++s) {
        const SCOperand* op = GetSrcOperand(s);
        const SCInst* copy = IsRegisterLike(op) ? op->Definer() : nullptr;
        // The definer's opcode is not looked at: whatever has a source is followed through its
        // source 0.
        if (copy == nullptr || copy->SrcSlotCount() == 0) continue;
        SCOperand* read = copy->GetSrcOperand(0);
        if (!IsRegisterLike(read) || read->kind != dst->kind) continue;
        CopySource& out = sources[s];
        out.present = true;
        // The sub-location is in bytes and a register has four: number 10 with sub-location 8
        // gives register 12.
        out.reg = read->number + static_cast<int32_t>(copy->SrcSubLoc(0) / 4u);
        // May be null while present is true, so readers must test it separately.
        out.definer = read->Definer();
        out.dstIndex = out.definer == nullptr ? 0 : DstIndexOf(out.definer, read);
    }
}

} // namespace sc
