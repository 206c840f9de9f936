// Small buffer stores through an index or offset register lose lanes when
// the hardware coalesces them near the buffer's end; each such store gets
// the lanes inside the buffer as an explicit lane mask, its new last source:
//
//   before:  buffer_store v1, v0 offen offset:16, s[0:3]
//   after:   t = v0 + 16 ; m = s2 > t ; buffer_store v1, v0 ..., m
#include "IRContext.h"
#include "MemoryPassSupport.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstHsaMem.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"

namespace sc {

namespace {

constexpr uint32_t kOpCombine = 307;
constexpr uint32_t kOpVectorAdd = 545;
constexpr uint32_t kOpUnsignedCompare = 607;
constexpr uint32_t kOpVectorMove = 824;
constexpr uint32_t kConditionGreater = 3;
// One bit per lane, so 8 bytes hold the mask of 64 lanes.
constexpr int kLaneMaskBytes = 8;

// Gives the instruction a fresh 4-byte vector temporary as destination 0 and returns that operand,
// so the caller can pass it on as a source of the next instruction in a chain.
SCOperand* NewVectorTemp(MachineSession& c, SCInst* inst) {
    inst->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(c, OPERAND_VECTOR_TEMP)), 4);
    return inst->GetDst(0);
}

} // namespace

// Picks the stores AddBufferStoreBoundsChecks rewrites. The dynamic_cast here is what lets that
// pass use a static_cast on each instruction accepted.
bool SCInst::CheckMemoryKindSequence(MachineSession& compiler) const {
    const auto* buffer = dynamic_cast<const SCInstMemBuf*>(this);
    if (buffer == nullptr || !IsBuffer() || !IsStore() || IsFlatBase()) return false;
    // Slot 2 holds the data whose size is measured next, so at least three sources must exist.
    if (SrcSlotCount() <= 2) return false;
    // A data source whose size the opcode leaves open has the size it reads.
    int bytes = GetSrcSize(2, compiler);
    // Falls back to the slot's size, then to the whole operand's. A 4-byte source goes on to the
    // remaining tests, an 8-byte one ends here.
    if (bytes == 0) bytes = SrcSlotSize(2) != 0 ? SrcSlotSize(2) : (GetSrcOperand(2) ? GetSrcOperand(2)->size : 0);
    if (bytes > 4) return false;
    if (GetDstCount() != 0) {
        const uint32_t kind = GetDstKind(0);
        if (kind >= 22 && kind <= 25) return false;
    }
    return buffer->addr64 == 0 && buffer->bufferFlagB == 0 && (buffer->idxen != 0 || buffer->offen != 0);
}

// Returns whether some store gained a mask. New instructions go in before the store at hand, so
// the forward walk doesn't meet them.
bool SCCFG::AddBufferStoreBoundsChecks() {
    MachineSession& c = *compiler;
    bool changed = false;
    for (SCBlock* b = FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            if (!inst->CheckMemoryKindSequence(c)) continue;
            const auto* buffer = static_cast<const SCInstMemBuf*>(inst);
            // Created outside the block and inserted only once its sources are known, after the
            // move and adds that compute the address.
            SCInst* compare = SCInst::Create(c, kOpUnsignedCompare);
            // The comparison is strict: with a limit of 64, address 63 sets the lane's bit and
            // address 64 leaves it clear.
            if (auto* vector = dynamic_cast<SCInstVectorOpc*>(compare)) vector->compareCondition = kConditionGreater;
            compare->SetDst(0, OPERAND_LANE_MASK_TEMP,
                            static_cast<int32_t>(ir::NextRegNumber(c, OPERAND_LANE_MASK_TEMP)), kLaneMaskBytes);
            const uint32_t resource = static_cast<uint32_t>(inst->GetResourceSrcIndex());
            // Byte 8 is the third dword of the resource, s2 in s[0:3]. The source's own
            // sub-location is added because the resource may start inside a wider operand.
            compare->SetSrcOperandSub(0, inst->GetSrcOperand(resource), inst->SrcSubLoc(resource) + 8, 4, c, 0);
            // With an index register, the index alone is compared; neither the offset register nor
            // the immediate offset is added.
            if (buffer->idxen != 0) {
                const SCOperand* address = inst->GetSrcOperand(0);
                const SCInst* def = address != nullptr ? address->Definer() : nullptr;
                // When both registers are used, source 0 holds the index first and the offset
                // after it. A combine read from its start supplies the index directly as its first
                // source; otherwise the first 4 bytes are taken.
                if (buffer->offen == 0)
                    compare->SetSrcOperand(1, inst->GetSrcOperand(0));
                else if (def != nullptr && def->opcode == kOpCombine && inst->SrcSubLoc(0) == 0)
                    compare->CopySrcFrom(1, 0, def, c);
                else
                    compare->SetSrcOperandSub(1, inst->GetSrcOperand(0), inst->SrcSubLoc(0), 4, c, 0);
            } else {
                // Without an index, the address is summed in new temporaries, leaving the store's
                // own operands unchanged.
                SCInst* move = NewInstBefore(c, inst, kOpVectorMove);
                move->CopySrcFrom(0, 0, inst, c);
                SCOperand* offset = NewVectorTemp(c, move);
                // An immediate zero in source 1 adds nothing and needs no add; other operands
                // there join the sum.
                const bool register1 =
                    inst->SrcSlotCount() > 1 && inst->GetSrcOperand(1) != nullptr &&
                    !(inst->GetSrcKind(1) == OPERAND_IMMEDIATE && inst->GetSrcOperand(1)->payload == 0);
                if (register1) {
                    SCInst* add = NewInstBefore(c, inst, kOpVectorAdd);
                    add->CopySrcFrom(0, 1, inst, c);
                    add->SetSrcOperand(1, offset);
                    offset = NewVectorTemp(c, add);
                }
                // For example, v0 = 32, source 1 = 8 and offset 16 give 56, which passes a limit
                // of 64 but not one of 56.
                if (buffer->offset != 0) {
                    SCInst* add = NewInstBefore(c, inst, kOpVectorAdd);
                    add->SetSrcImmed(0, buffer->offset);
                    add->SetSrcOperand(1, offset);
                    offset = NewVectorTemp(c, add);
                }
                compare->SetSrcOperand(1, offset);
            }
            compare->sourceLocation[0] = inst->sourceLocation[0];
            compare->sourceLocation[1] = inst->sourceLocation[1];
            SCBlock::InsertBefore(b, inst, compare);
            // The slot count is the index just past the last source, so the mask is appended and
            // the existing sources keep their positions.
            inst->SetSrcOperand(inst->SrcSlotCount(), compare->GetDst(0));
            changed = true;
        }
    return changed;
}

} // namespace sc
