// M0 is one register: values bound for it (operand kind 12) become writes
// of M0, and where several values compete for it, the right one is written
// again right before each reader.
#include "SCRegisterAllocator.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "SCOperandUseMap.h"

namespace sc {

namespace {

constexpr uint32_t kM0BoundKind = OPERAND_KIND_12;

// Changes the operand itself, not the instruction's link to it, so sources that share the operand
// become M0 reads as well. The walk in PlaceM0Values finds readers by that kind.
void MakeM0Write(SCInst* inst, uint32_t dst) {
    SCOperand* op = inst->GetDst(dst);
    SCInst::ChangeKindInPlace(op, OPERAND_M0);
    op->number = 0;
}

} // namespace

// One of these being set rules out the single-value shortcut and makes M0 readers give up their
// last source.
bool SCRegisterAllocator::AnyM0Constraint() const { return rematerializeM0 || hasEntryM0Value || hasSubroutineTable; }

void SCRegisterAllocator::NoteM0Values(const SCInst* inst, SCM0Census& census) {
    for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
        const SCOperand* op = inst->GetDst(d);
        if (op == nullptr || op->kind != kM0BoundKind) continue;
        ++census.count;
        // Overwritten by each value found, so it identifies the value only when the count ends at
        // one.
        census.single = const_cast<SCInst*>(inst);
        census.singleDst = d;
    }
}

void SCRegisterAllocator::PlaceM0Values() {
    SCM0Census census;
    for (SCBlock* b = cfg->FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) NoteM0Values(inst, census);
    PlaceM0Values(census);
}

void SCRegisterAllocator::PlaceM0Values(const SCM0Census& census) {
    const uint32_t count = census.count;
    SCInst* single = census.single;
    const uint32_t singleDst = census.singleDst;
    if (count == 0) return;
    const bool constrained = AnyM0Constraint();
    // A lone value has no competitor for M0, so its definition can write the register directly and
    // no use map is needed.
    if (count == 1 && !constrained) {
        MakeM0Write(single, singleDst);
        return;
    }
    SCOperandUseMap uses(*compiler);
    uses.Build();
    for (SCBlock* b = cfg->FirstBlock(); b != nullptr; b = b->NextBlock()) {
        // Every block starts without knowing what M0 holds.
        SCInst* holder = count == 1 ? single : nullptr;
        SCInst* copy = nullptr;
        SCInst* next = nullptr;
        // Say A and B define a and b, followed by reads of a, b, b, a. After B the holder is B, so
        // the first read gets a copy of A, the second a copy of B, the third shares that copy, and
        // the fourth gets a new copy of A. B is unlinked after the third read and A after the
        // fourth, when their last uses are gone.
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = next) {
            next = inst->NextInBlock();
            uint32_t i = 0;
            while (i < inst->SrcSlotCount() && inst->GetSrcKind(i) != OPERAND_M0) ++i;
            if (i < inst->SrcSlotCount()) {
                SCOperand* read = inst->GetSrcOperand(i);
                SCInst* m = read->Definer();
                if (m != nullptr && m != holder) {
                    uint32_t e = 0;
                    while (e < m->GetDstCount() && m->GetDst(e) != read) ++e;
                    if (e == m->GetDstCount()) e = 0;
                    copy = SCInst::Create(*compiler, m->opcode);
                    copy->SetDst(e, OPERAND_M0, 0, m->GetDst(e)->size);
                    // Under a constraint the copy takes its input from the reader's own last
                    // source, which is removed from the reader further down. The copy must
                    // therefore be built first.
                    if (constrained && inst->SrcSlotCount() > 0) {
                        const uint32_t last = inst->SrcSlotCount() - 1;
                        copy->SetSrcOperandSub(0, inst->GetSrcOperand(last), inst->SrcSubLoc(last),
                                               inst->SrcSlotSize(last), *compiler, 0);
                    } else {
                        for (uint32_t s = 0; s < m->SrcSlotCount(); ++s) copy->CopySrcFrom(s, s, m, *compiler);
                    }
                    SCBlock::InsertBefore(b, inst, copy);
                    CreateInstRegAllocData(records, *compiler, copy, true);
                    uses.AddInstUses(copy);
                    uses.RemoveUse(read, SCUseEntry{inst, i});
                    inst->SetSrcOperandSub(i, copy->GetDst(e), inst->SrcSubLoc(i), inst->SrcSlotSize(i), *compiler, 0);
                    uses.AddUse(copy->GetDst(e), inst, i);
                    // The holder is the original definer, not the copy, because later readers
                    // still point at the original and are compared with it.
                    holder = m;
                } else if (m != nullptr && copy != nullptr) {
                    uint32_t e = 0;
                    while (e < m->GetDstCount() && m->GetDst(e) != read) ++e;
                    if (e == m->GetDstCount()) e = 0;
                    uses.RemoveUse(read, SCUseEntry{inst, i});
                    inst->SetSrcOperandSub(i, copy->GetDst(e), inst->SrcSubLoc(i), inst->SrcSlotSize(i), *compiler, 0);
                    uses.AddUse(copy->GetDst(e), inst, i);
                }
                if (constrained && inst->SrcSlotCount() > 0) {
                    const uint32_t last = inst->SrcSlotCount() - 1;
                    if (inst->GetSrcOperand(last) != nullptr)
                        uses.RemoveUse(inst->GetSrcOperand(last), SCUseEntry{inst, last});
                    inst->RemoveSrc(last);
                }
                // This test relies on the use map having followed each rewiring above; a use left
                // behind would keep the definer, and one missed would unlink it too early.
                if (m != nullptr && m != inst && m->block != nullptr && !uses.AnyDstHasUses(m)) {
                    // The successor was fetched before the rewiring, so it must move on if it is
                    // the instruction about to be unlinked.
                    if (m == next) next = m->NextInBlock();
                    uses.RemoveInstUses(m);
                    m->block->Unlink(m);
                }
            }
            // Destinations come after sources: an instruction that reads one M0 value and writes
            // another still needs the old one when it reads. Dropping the copy lets the following
            // readers use this definition directly.
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
                const SCOperand* op = inst->GetDst(d);
                if (op == nullptr || op->kind != kM0BoundKind) continue;
                MakeM0Write(inst, d);
                holder = inst;
                copy = nullptr;
                break;
            }
        }
    }
}

} // namespace sc
