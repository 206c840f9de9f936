// Dense value numbers per class: values read outside their block first
// (they are the universe of the liveness sets), block-local values after.
#include "SCRegisterAllocator.h"

#include "SCBlock.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "SCDataStreamAhead.h"
#include "SCInstPrefetch.h"

#include <unordered_map>
#include <vector>

namespace sc {

void SCRegisterAllocator::AssignNextNumber(SCInst* inst, uint32_t dst, bool commit) {
    SCOperand* op = inst->GetDst(dst);
    const int k = RegClassOfKind(op->kind);
    if (k == kNoClass) return;
    op->number = static_cast<int32_t>(currentFunctionInfo->nextNumber[k]);
    currentFunctionInfo->nextNumber[k] += op->GetDwordCount();
    if (commit) currentFunctionInfo->numberCount[k] = currentFunctionInfo->nextNumber[k];
    InstData(inst)->dstRecords[dst].numbered = true;
}

void SCRegisterAllocator::NumberSourceDefinition(SCInst* inst, uint32_t slot) {
    SCOperand* op = inst->GetSrcOperand(slot);
    SCInst* def = op->Definer();
    if (def == nullptr || def->passData == nullptr) return;
    if (InstData(def)->flags & SCInstRegAllocData::kNoRegisterResult) return;
    // A phi reads its operands at the ends of its predecessors, so they are
    // never local, even in a block that loops to itself.
    if (def->block == inst->block && !inst->IsPhi()) return;
    const uint32_t e = inst->SourceDefDstIndex(slot);
    if (e < InstData(def)->dstCount && !InstData(def)->dstRecords[e].numbered) AssignNextNumber(def, e, true);
}

void SCRegisterAllocator::RenumberTemporaries() { RenumberClassValues(-1); }

void SCRegisterAllocator::RenumberClassValues(int onlyClass) {
    SCFunctionRegInfo* info = currentFunctionInfo;
    // Records made ahead hold the old numbers.
    recordedAhead[kScalarClass] = recordedAhead[kVectorClass] = nullptr;
    if (info == nullptr || info->blockOrder[0] == nullptr) return;
    auto inScope = [onlyClass](const SCOperand* op) {
        return op != nullptr && (onlyClass < 0 || RegClassOfKind(op->kind) == onlyClass);
    };
    for (int k = 0; k < 2; ++k) {
        if (onlyClass >= 0 && k != onlyClass) continue;
        info->nextNumber[k] = info->fixedEnd[k];
        info->numberCount[k] = info->fixedEnd[k];
    }
    ArenaVector<SCBlock*>& order = *info->blockOrder[0];
    if (reprocessNeeded) {
        for (SCBlock* b : order)
            for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
                SCInstRegAllocData* data = InstData(inst);
                if (data->flags & SCInstRegAllocData::kNoRegisterResult) continue;
                for (uint32_t d = 0; d < data->dstCount; ++d) {
                    const SCOperand* op = inst->GetDst(d);
                    if (!inScope(op)) continue;
                    data->dstRecords[d].numbered =
                        op && (op->kind == OPERAND_VECTOR_REG || op->kind == OPERAND_SCALAR_REG);
                }
            }
    }
    reprocessNeeded = true;
    for (int k = 0; k < 2; ++k)
        info->instructionBound[k] = info->sourceBound[k] = info->phiArgumentBound[k] = info->destinationBound[k] = 0;
    // One walk: values read outside their block are numbered as their
    // readers are met; every other result is noted in walk order and
    // numbered after the walk, once every such read has been seen. A noted
    // result holds number -1 until then, so the numbering after the walk
    // passes those a later reader numbered by their operand alone, without
    // reading the instruction's data again (only the walks of a later
    // renumbering read the marks, which they set afresh).
    ArenaVector<SCOperand*> pending(scratchArena);
    // Room for one result an instruction at once (most have one).
    pending.Reserve(preparedInstructions);
    StreamAhead stream;
    SCDataStreamAhead dataStream;
    for (uint32_t i = order.Size(); i-- > 0;)
        for (SCInst* inst = order[i]->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            stream.At(inst);
            dataStream.At(InstData(inst));
            AskSourcesAhead<true>(inst);
            const bool phi = inst->IsPhi();
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                const uint32_t kind = inst->GetSrcKind(s);
                if (RegClassOfKind(kind) != kNoClass && !phi) ++info->sourceBound[RegClassOfKind(kind)];
                if ((kind == OPERAND_VECTOR_TEMP || kind == OPERAND_SCALAR_TEMP) && inScope(inst->GetSrcOperand(s)))
                    NumberSourceDefinition(inst, s);
            }
            SCInstRegAllocData* data = InstData(inst);
            const uint32_t dstCount = inst->GetDstCount();
            for (int k = 0; k < 2; ++k) {
                if (!data->HasClass(k)) continue;
                ++info->instructionBound[k];
                if (phi) info->phiArgumentBound[k] += inst->SrcSlotCount();
            }
            for (uint32_t d = 0; d < dstCount && d < data->dstCount; ++d) {
                SCOperand* op = inst->GetDst(d);
                if (op != nullptr && RegClassOfKind(op->kind) != kNoClass)
                    ++info->destinationBound[RegClassOfKind(op->kind)];
                if (op == nullptr || (op->kind != OPERAND_VECTOR_TEMP && op->kind != OPERAND_SCALAR_TEMP)) continue;
                if (!inScope(op) || data->dstRecords[d].numbered) continue;
                op->number = -1;
                pending.PushBack(op);
            }
        }
    // The noted results lie where their instructions' operands were made,
    // one memory round trip each on a program larger than the caches: the
    // walk over them asks for each some steps ahead.
    constexpr uint32_t kNotedAhead = 16;
    for (uint32_t i = 0; i < pending.Size(); ++i) {
        if (i + kNotedAhead < pending.Size()) __builtin_prefetch(pending.At(i + kNotedAhead), 1);
        SCOperand* op = pending.At(i);
        if (op->number >= 0) continue;
        const int k = RegClassOfKind(op->kind);
        op->number = static_cast<int32_t>(info->nextNumber[k]);
        info->nextNumber[k] += op->GetDwordCount();
    }
    for (int k = 0; k < 2; ++k)
        if (onlyClass < 0 || k == onlyClass) info->analysisState[k] |= SCFunctionRegInfo::kPrepared;
}

// A wide value whose readers each read their own part of it is split into
// one value per part, so the parts get registers of their own and need not
// sit side by side.
void SCRegisterAllocator::SplitPartiallyUsedValues() {
    const int k = currentClass;
    const uint32_t tk = TempKindOfClass(k);
    ArenaVector<SCBlock*>& order = *currentFunctionInfo->blockOrder[k];
    struct Use {
        SCInst* inst;
        uint32_t slot;
    };
    // Readers per operand, gathered once.
    std::unordered_map<const SCOperand*, std::vector<Use>> uses;
    for (SCBlock* b : order)
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                const SCOperand* op = inst->GetSrcOperand(s);
                if (op != nullptr && RegClassOfKind(op->kind) != kNoClass) uses[op].push_back(Use{inst, s});
            }
    bool changed = false;
    for (SCBlock* b : order)
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            const uint32_t op = inst->opcode;
            if (inst->IsFixedOrderOpcode() || inst->IsBranch() || op == 316 || op == 317 || op == 322) continue;
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
                SCOperand* value = inst->GetDst(d);
                if (value == nullptr || value->kind != tk || value->size <= 4 || value->size > 128) continue;
                auto found = uses.find(value);
                if (found == uses.end() || found->second.empty()) continue;
                const uint32_t dwords = value->GetDwordCount();
                int32_t partStart[32];
                int32_t partLength[32];
                for (uint32_t i = 0; i < 32; ++i) partStart[i] = partLength[i] = -1;
                bool split = true;
                for (const Use& u : found->second) {
                    // A phi reads the whole value at the end of another block.
                    if (u.inst->IsPhi()) split = false;
                    const uint32_t first = u.inst->SrcSubLoc(u.slot) / 4;
                    const uint32_t n = (u.inst->SrcSlotSize(u.slot) + 3u) / 4u;
                    if (n >= dwords || first + n > dwords) split = false;
                    for (uint32_t j = first; split && j < first + n; ++j) {
                        if (partStart[j] == -1) {
                            partStart[j] = static_cast<int32_t>(first);
                            partLength[j] = static_cast<int32_t>(n);
                        } else if (partStart[j] != static_cast<int32_t>(first) ||
                                   partLength[j] != static_cast<int32_t>(n)) {
                            split = false;
                        }
                    }
                    if (!split) break;
                }
                if (!split) continue;
                SCInst* after = inst;
                SCOperand* parts[32] = {};
                for (uint32_t j = 0; j < dwords; ++j) {
                    if (partStart[j] != static_cast<int32_t>(j)) continue;
                    const uint32_t m = static_cast<uint32_t>(partLength[j]);
                    SCOperand* part = NewTemp(k, m * 4);
                    SCInst* copy = MakeCopy(part->kind, part->number, value, 4 * j, m, false);
                    copy->SetDstOperand(0, part);
                    SCInstRegAllocData* data = CreateInstRegAllocData(records, *compiler, copy, true);
                    data->flags |= SCInstRegAllocData::kMadeByAllocator;
                    data->dstRecords[0].constraint = kConstraintSourceHint;
                    data->dstRecords[0].constraintValue = 0;
                    SCBlock::InsertAfter(b, after, copy);
                    after = copy;
                    parts[j] = part;
                }
                for (const Use& u : found->second) {
                    const uint32_t sub = u.inst->SrcSubLoc(u.slot);
                    SCOperand* part = parts[partStart[sub / 4]];
                    u.inst->SetSrcOperandSub(u.slot, part, static_cast<int32_t>(sub & 3u), u.inst->SrcSlotSize(u.slot),
                                             *compiler, 0);
                }
                found->second.clear();
                changed = true;
            }
        }
    if (changed) InsertedAllocatorCode(k);
}

// New values need numbers, liveness and tables of their own.
void SCRegisterAllocator::InsertedAllocatorCode(int onlyClass) {
    recordedAhead[kScalarClass] = recordedAhead[kVectorClass] = nullptr;
    for (int k = 0; k < 2; ++k)
        if (onlyClass < 0 || k == onlyClass) currentFunctionInfo->analysisState[k] &= ~SCFunctionRegInfo::kPrepared;
    reprocessNeeded = true;
    const int walked = onlyClass < 0 ? kVectorClass : onlyClass;
    for (SCBlock* b : *currentFunctionInfo->blockOrder[walked])
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            if (inst->passData) InstData(inst)->InitSourceData(*compiler, inst);
}

} // namespace sc
