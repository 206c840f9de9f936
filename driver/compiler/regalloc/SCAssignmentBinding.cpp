// Writes the assignment of a class into the instructions.
#include "SCRegisterAllocator.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"
#include "support/BitVector.h"
#include "SCDataStreamAhead.h"
#include "SCInstPrefetch.h"

namespace sc {

void SCRegisterAllocator::ResetAttemptRegisters(int cls) { attemptRegs[cls]->ClearAll(); }

// Both classes in one walk: each walk of a large program reads every
// instruction and its operands from memory again.
void SCRegisterAllocator::CommitAssignments() {
    ArenaVector<SCBlock*>& order = *currentFunctionInfo->blockOrder[1];
    StreamAhead stream;
    SCDataStreamAhead dataStream;
    for (uint32_t bi = order.Size(); bi-- > 0;) {
        for (SCInst* inst = order[bi]->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            stream.At(inst);
            SCInstRegAllocData* data = InstData(inst);
            dataStream.At(data);
            if (!inst->IsLinked() || data == nullptr || (data->flags & SCInstRegAllocData::kNoRegisterResult)) continue;
            if (data->flags & SCInstRegAllocData::kMadeByAllocator) BindLaneSelect(inst);
            for (uint32_t d = 0, n = inst->GetDstCount(); d < n; ++d) {
                SCOperand* op = inst->GetDst(d);
                if (op == nullptr) continue;
                for (int cls = 0; cls < 2; ++cls) {
                    const uint32_t pk = PhysKindOfClass(cls);
                    SCRegAssignment rec;
                    if (op->kind == TempKindOfClass(cls)) {
                        const ArenaVector<SCRegAssignment>& table = *assignmentTable[cls];
                        const uint32_t v = static_cast<uint32_t>(op->number);
                        rec = v < table.Size() ? table.At(v) : SCRegAssignment{};
                        // Every value of a class that was allocated has its
                        // register; anything else is a fault of the
                        // allocator, never code with an unassigned value.
                        if (!rec.HasRegister()) ir::RaiseError(*compiler, kErrorInternal);
                        // A temporary and its register lie on one side (a
                        // vector or a scalar one): no destination mark
                        // changes, and the definer's record is left unread.
                        op->kind = pk;
                        op->number = rec.reg;
                    } else if (op->kind == pk) {
                        rec = SCRegAssignment{0, op->number, 0};
                    } else {
                        continue;
                    }
                    const uint32_t count = budget.hwCount[cls];
                    for (uint32_t j = 0; j < op->GetDwordCount(); ++j) {
                        const uint32_t e = static_cast<uint32_t>(rec.reg) + (rec.lane ? 0 : j);
                        if (e < count) usedRegs[cls]->Set(e);
                    }
                    break;
                }
            }
        }
    }
}

// A spilled scalar's lane write selects the lane its register was given
// (lane word l is lane l - 1); each lane read selects its write's lane. The
// writes come first in the walk: each dominates its reads.
void SCRegisterAllocator::BindLaneSelect(SCInst* inst) {
    constexpr uint32_t kOpReadLane = 923, kOpWriteLane = 996;
    if (inst->opcode == kOpWriteLane) {
        const SCOperand* dst = inst->GetDst(0);
        if (dst == nullptr || dst->kind != OPERAND_VECTOR_TEMP) return;
        const ArenaVector<SCRegAssignment>& table = *assignmentTable[kVectorClass];
        const uint32_t v = static_cast<uint32_t>(dst->number);
        const uint32_t lane = v < table.Size() ? table.At(v).lane : 0;
        inst->SetSrcImmed(1, lane ? lane - 1 : 0);
    } else if (inst->opcode == kOpReadLane) {
        const SCOperand* home = inst->GetSrcOperand(0);
        const SCInst* write = home != nullptr ? home->Definer() : nullptr;
        if (write == nullptr || write->opcode != kOpWriteLane) return;
        inst->SetSrcImmed(1, static_cast<uint32_t>(write->GetSrcOperand(1)->payload));
    }
}

void SCRegisterAllocator::BindKind29Pair() {
    if (kind29Writers == nullptr || kind29Writers->Empty()) return;
    const uint32_t n = static_cast<uint32_t>(ir::Target(*compiler).GetRegKindSize(OPERAND_KIND_29)) / 4u;
    const BitVector::Run run = usedRegs[kScalarClass]->FindClearRun(0, n, n);
    // The budget reserved the pair; a full file is a fault of the budget,
    // and nothing is marked or written for it.
    if (!run.found) ir::RaiseError(*compiler, kErrorInternal);
    const uint32_t b = static_cast<uint32_t>(run.position);
    for (uint32_t j = 0; j < n; ++j) usedRegs[kScalarClass]->Set(b + j);
    for (SCInst* inst : *kind29Writers)
        for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
            SCOperand* op = inst->GetDst(d);
            if (op == nullptr || op->kind != OPERAND_KIND_29) continue;
            SCInst::ChangeKindInPlace(op, OPERAND_SCALAR_REG);
            op->number = static_cast<int32_t>(b);
            op->size = inst->GetDst(0)->size;
            break;
        }
}

} // namespace sc
