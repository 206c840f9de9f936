// Recording the operands of the current class and checking that a record
// still describes the program.
#include "SCClassOperands.h"

#include "SCBlock.h"
#include "SCInst.h"
#include "SCOpcodeInfo.h"
#include "SCOperand.h"
#include "SCRegisterAllocator.h"
#include "SCDataStreamAhead.h"
#include "SCInstPrefetch.h"

#include <cassert>

namespace sc {

// Flattens each instruction's operands of a register class into dense arrays, and rebuilds them to
// test whether an earlier record still fits the program. CurrentClassOperands records on first use
// for a function and class. RecordOperands then walks the blocks in order, RecordInstOperands
// appends each instruction, and the block data receives the index range of its instructions. The
// check runs the same walk into a temporary record, compares the block ranges instead of writing
// them, and leaves the arrays to SameAs.
static_assert(SCOpcodeInfo::kOpcodeCount <= SCClassInst::kOtherOpcode,
              "every opcode of the table keeps its own number in the record");

// Leaves out the definers, the last-use and dead marks and the generation, so a fresh record can
// equal one the liveness has already marked. Block ranges are not part of the record;
// RecordOperands compares those.
bool SCClassOperands::SameAs(const SCClassOperands& o) const {
    // Equal sizes come first because the loops below index both records with one bound.
    if (insts.Size() != o.insts.Size() || sources.Size() != o.sources.Size() ||
        destinations.Size() != o.destinations.Size() || phiArguments.Size() != o.phiArguments.Size() ||
        copyInsts.Size() != o.copyInsts.Size() || combineInsts.Size() != o.combineInsts.Size() ||
        physicalWithoutNumber != o.physicalWithoutNumber)
        return false;
    for (uint32_t i = 0; i < copyInsts.Size(); ++i)
        if (copyInsts.At(i) != o.copyInsts.At(i)) return false;
    for (uint32_t i = 0; i < combineInsts.Size(); ++i)
        if (combineInsts.At(i) != o.combineInsts.At(i)) return false;
    for (uint32_t i = 0; i < phiArguments.Size(); ++i) {
        const SCClassPhiArgument& a = phiArguments.At(i);
        const SCClassPhiArgument& b = o.phiArguments.At(i);
        if (a.value != b.value || a.dwords != b.dwords || a.whole != b.whole ||
            a.readsTemporaryStart != b.readsTemporaryStart)
            return false;
    }
    for (uint32_t i = 0; i < insts.Size(); ++i) {
        const SCClassInst& a = insts.At(i);
        const SCClassInst& b = o.insts.At(i);
        // For a phi, firstSource holds firstArgument through the union, so this also compares
        // where its arguments start.
        if (a.inst != b.inst || a.data != b.data || a.firstSource != b.firstSource ||
            a.firstDestination != b.firstDestination || a.sourceCount != b.sourceCount ||
            a.destinationCount != b.destinationCount || a.slotCount != b.slotCount ||
            a.singleResult != b.singleResult || a.isPhi != b.isPhi || a.isExport != b.isExport ||
            a.isLoad != b.isLoad || a.hasLateSources != b.hasLateSources || a.noRegisterResult != b.noRegisterResult ||
            a.opcode != b.opcode)
            return false;
    }
    for (uint32_t i = 0; i < sources.Size(); ++i) {
        const SCClassSource& a = sources.At(i);
        const SCClassSource& b = o.sources.At(i);
        if (a.value != b.value || a.dwords != b.dwords || a.readsTemporaryStart != b.readsTemporaryStart ||
            a.slot != b.slot)
            return false;
    }
    for (uint32_t i = 0; i < destinations.Size(); ++i) {
        const SCClassDestination& a = destinations.At(i);
        const SCClassDestination& b = o.destinations.At(i);
        if (a.number != b.number || a.dwords != b.dwords || a.index != b.index || a.form != b.form ||
            a.alignment != b.alignment)
            return false;
        if (constraintsCurrent && (a.constraint != b.constraint || a.constraintValue != b.constraintValue))
            return false;
    }
    return true;
}

// Fills the record of currentClass alone; the null entry makes RecordOperands skip the other
// class.
bool SCRegisterAllocator::RecordClassOperands(SCClassOperands& rec, bool compareRuns) {
    SCClassOperands* records[2] = {nullptr, nullptr};
    records[currentClass] = &rec;
    return RecordOperands(records, compareRuns);
}

// Appends one instruction to the record of class k. Its operands go in first and the instruction
// itself last, so until the final push insts.Size() is the index it will get.
void SCRegisterAllocator::RecordInstOperands(int k, SCClassOperands& rec, SCInst* inst, SCInstRegAllocData* data) {
    SCClassInst ci{};
    ci.inst = inst;
    ci.data = data;
    ci.isPhi = inst->IsPhi();
    ci.isExport = inst->IsExport();
    ci.isLoad = inst->IsLoad();
    ci.hasLateSources = data->HasLateSources();
    ci.noRegisterResult = (data->flags & SCInstRegAllocData::kNoRegisterResult) != 0;
    // The field has 10 bits, so a larger opcode would be cut down to some other instruction's
    // number; 1023 takes its place.
    ci.opcode = inst->opcode < SCClassInst::kOtherOpcode ? inst->opcode : SCClassInst::kOtherOpcode;
    ci.slotCount = static_cast<uint16_t>(inst->SrcSlotCount());
    // Kept in a local because a phi later overwrites ci.firstSource through the union, while the
    // source count still needs the starting size.
    const uint32_t firstSource = rec.sources.Size();
    ci.firstSource = firstSource;
    ci.firstDestination = rec.destinations.Size();
    if (!ci.isPhi)
        for (uint32_t s = 0; s < ci.slotCount; ++s) {
            const int32_t v = SourceValue(inst, s, k);
            // Slots that read no value of the class are dropped, so a source's position in the run
            // can differ from its slot number, which is stored for that reason.
            if (v < 0) continue;
            SCClassSource src{};
            src.value = v;
            // Slot sizes are in bytes and round up to whole dwords: 6 bytes give (6 + 3) / 4 = 2.
            src.dwords = static_cast<uint16_t>((inst->SrcSlotSize(s) + 3u) / 4u);
            src.readsTemporaryStart = inst->GetSrcKind(s) == TempKindOfClass(k) && inst->SrcSubLoc(s) == 0;
            src.slot = static_cast<uint16_t>(s);
            rec.sources.PushBack(src);
        }
    const uint32_t dstCount = inst->GetDstCount();
    ci.singleResult = dstCount == 1;
    for (uint32_t d = 0; d < dstCount; ++d) {
        const SCOperand* op = inst->GetDst(d);
        if (op == nullptr || RegClassOfKind(op->kind) != k || op->kind == OPERAND_KIND_29) continue;
        uint8_t form = 0;
        if (op->kind == TempKindOfClass(k)) form |= SCClassDestination::kTemporary;
        if (op->kind == PhysKindOfClass(k)) form |= SCClassDestination::kPhysical;
        SCClassDestination dest{op->number, static_cast<uint16_t>(op->GetDwordCount()), static_cast<uint8_t>(d), form};
        // The instruction's data may hold fewer records than there are destinations. Past its end
        // the constraint fields stay zero and the form says so, which keeps ConstraintKind and
        // ConstraintValue from indexing dstRecords.
        if (d < data->dstCount) {
            const SCDstAllocRecord& constraint = data->dstRecords[d];
            dest.constraint = constraint.constraint;
            dest.constraintValue = constraint.constraintValue;
            dest.alignment = constraint.alignment;
        } else {
            dest.form |= SCClassDestination::kNoAllocRecord;
        }
        if ((form & SCClassDestination::kPhysical) && op->number < 0) rec.physicalWithoutNumber = true;
        rec.destinations.PushBack(dest);
        // Only numbered temporaries have value dwords to enter in definers.
        if (!(form & SCClassDestination::kTemporary) || op->number < 0) continue;
        // One more than the index, since 0 means no definer.
        const uint32_t owner = rec.insts.Size() + 1;
        for (uint32_t j = 0; j < op->GetDwordCount(); ++j) {
            const uint32_t v = static_cast<uint32_t>(op->number) + j;
            if (v >= rec.definers.Size()) break;
            uint32_t& entry = rec.definers.At(v);
            // For the instruction at index 4 writing 2 dwords from value 10, entries 10 and 11
            // become 5, and Definer(11) returns insts.At(4). A second write to a dword turns its
            // entry into kSeveralDefiners, which further writes leave in place.
            entry = entry == 0 ? owner : SCClassOperands::kSeveralDefiners;
        }
    }
    if (ci.isPhi) {
        ci.firstArgument = rec.phiArguments.Size();
        const SCOperand* d = dstCount > 0 ? inst->GetDst(0) : nullptr;
        for (uint32_t s = 0; s < ci.slotCount; ++s) {
            const SCOperand* a = inst->GetSrcOperand(s);
            const bool start = a != nullptr && a->kind == TempKindOfClass(k) && inst->SrcSubLoc(s) == 0;
            const bool whole = d != nullptr && start && a->number >= 0 && inst->SrcSlotSize(s) == d->size;
            // Pushed for every slot, even with value -1, so argument s of the phi is at
            // firstArgument + s.
            rec.phiArguments.PushBack(SCClassPhiArgument{
                SourceValue(inst, s, k), static_cast<uint16_t>((inst->SrcSlotSize(s) + 3u) / 4u), whole, start});
        }
    }
    ci.sourceCount = static_cast<uint16_t>(rec.sources.Size() - firstSource);
    ci.destinationCount = static_cast<uint16_t>(rec.destinations.Size() - ci.firstDestination);
    // Has to follow the destination count, which CopiesValues tests.
    if (SCClassOperands::CopiesValues(ci)) {
        rec.copyInsts.PushBack(rec.insts.Size());
        if (ci.opcode == 307) rec.combineInsts.PushBack(rec.insts.Size());
    }
    rec.insts.PushBack(ci);
}

// Both classes walk the same block order, so one walk can fill both
// records.
bool SCRegisterAllocator::RecordOperands(SCClassOperands* const (&records)[2], bool compareRuns) {
    SCFunctionRegInfo* info = currentFunctionInfo;
    const int only = records[0] == nullptr ? 1 : 0;
    // A single walk serves both records only when the classes share one block order.
    assert(records[1 - only] == nullptr || info->blockOrder[0] == info->blockOrder[1]);
    for (int k = 0; k < 2; ++k) {
        SCClassOperands* rec = records[k];
        if (rec == nullptr) continue;
        // Also advances the generation and resets the mark and constraint flags, so state from the
        // previous recording is not taken for current.
        rec->Clear();
        rec->insts.Reserve(info->instructionBound[k]);
        rec->sources.Reserve(info->sourceBound[k]);
        rec->phiArguments.Reserve(info->phiArgumentBound[k]);
        rec->destinations.Reserve(info->destinationBound[k]);
        const uint32_t values = info->nextNumber[k];
        rec->definers.Reserve(values);
        // Gives the cleared array an entry for each value number below nextNumber;
        // RecordInstOperands stops at its size.
        if (values > 0) rec->definers[values - 1] = 0;
    }
    bool same = true;
    StreamAhead stream;
    SCDataStreamAhead dataStream;
    for (SCBlock* b : *info->blockOrder[only]) {
        SCBlockRegAllocData* bd = BlockData(b);
        uint32_t begin[2] = {0, 0};
        for (int k = 0; k < 2; ++k)
            if (records[k] != nullptr) begin[k] = records[k]->insts.Size();
        // Only instructions with operands of the class count.
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            stream.At(inst);
            if (!inst->IsLinked()) continue;
            SCInstRegAllocData* data = InstData(inst);
            if (data == nullptr) continue;
            dataStream.At(data);
            AskSourcesAhead<false>(inst);
            for (int k = 0; k < 2; ++k)
                if (records[k] != nullptr && data->HasClass(k)) RecordInstOperands(k, *records[k], inst, data);
        }
        for (int k = 0; k < 2; ++k) {
            if (records[k] == nullptr) continue;
            const uint32_t end = records[k]->insts.Size();
            // The range is half open: begin 5 and end 9 cover instructions 5 to 8, and a block
            // without any has begin equal to end. When comparing, the block data is only read.
            if (compareRuns) {
                same = same && bd->classInsts[k][0] == begin[k] && bd->classInsts[k][1] == end;
            } else {
                bd->classInsts[k][0] = begin[k];
                bd->classInsts[k][1] = end;
            }
        }
    }
    return same;
}

// Records again only when the function differs from the one last recorded for this class. Changing
// instructions within the same function does not trigger it; the assert catches that in builds
// that keep asserts, at the cost of a full walk per call.
const SCClassOperands& SCRegisterAllocator::CurrentClassOperands() {
    const int k = currentClass;
    if (classOperandsOwner[k] != currentFunctionInfo) {
        RecordClassOperands(*classOperands[k], false);
        classOperandsOwner[k] = currentFunctionInfo;
    }
    assert(ClassOperandsMatchProgram());
    return *classOperands[k];
}

// Builds the fresh record in the scratch arena, leaving the kept record and its owner untouched.
bool SCRegisterAllocator::ClassOperandsMatchProgram() {
    const int k = currentClass;
    if (classOperandsOwner[k] != currentFunctionInfo) return false;
    SCClassOperands fresh(scratchArena);
    // The recording must be the left operand, since it fills fresh before SameAs reads it.
    return RecordClassOperands(fresh, true) && fresh.SameAs(*classOperands[k]);
}

} // namespace sc
