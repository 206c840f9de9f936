// The main allocation loop, the strategy choice and the assignment scan.
#include "SCRegisterAllocator.h"

#include "HybridBitSet.h"
#include "IRContext.h"
#include "SCClassOperands.h"
#include "SCCopyGroupMap.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCLiveSetAhead.h"
#include "SCOperand.h"
#include "SCRegisterConflictTable.h"
#include "SCRegisterTracker.h"
#include "SCTargetInfo.h"
#include "support/BitVector.h"

#include <algorithm>
#include <cassert>

namespace sc {

namespace {
constexpr uint32_t kOpWriteLane = 996;
// Each round spills twice as many values as the one before.
constexpr uint32_t kLaneSpillRounds = 12;
constexpr uint32_t kMemorySpillRounds = 12;

// The lines a hint chain's step reads of a recorded definer beyond its
// record: those of the data's first bytes, which hold a single
// destination's record, and the first of its sources (a phi's arguments).
// Always inlined: a call that only asks for lines counts as free of effects
// and is dropped.
[[gnu::always_inline]] inline void AskDefinerRecords(const SCClassOperands& rec, const SCClassInst& ci) {
    const char* data = reinterpret_cast<const char*>(ci.data);
    if (data != nullptr) {
        __builtin_prefetch(data, 1);
        __builtin_prefetch(data + SCInstRegAllocData::kDefinerStepBytes - 1, 1);
    }
    if (ci.isPhi) {
        if (ci.firstArgument < rec.phiArguments.Size()) __builtin_prefetch(rec.phiArguments.Data() + ci.firstArgument);
    } else if (ci.sourceCount > 0) {
        __builtin_prefetch(rec.sources.Data() + ci.firstSource);
    }
}
} // namespace

uint32_t SCRegisterAllocator::RegisterTarget(int cls) const {
    const uint32_t clientLimit =
        budget.limit[cls] > budget.reserved[cls] ? budget.limit[cls] - budget.reserved[cls] : 0;
    return std::min(clientLimit, budget.GetAllocatableCount(cls));
}

bool SCRegisterAllocator::AllocateFunctions() {
    if (functionBlocks == nullptr) return true;
    for (SCBlock* entry : *functionBlocks) {
        currentFunctionInfo = BlockData(entry)->functionInfo;
        // Numbers still current from the run's numbering are not made again.
        const uint32_t* state = currentFunctionInfo->analysisState;
        if (!(state[0] & state[1] & SCFunctionRegInfo::kPrepared)) RenumberTemporaries();
        uint32_t memoryRound = 0, memoryCount = 4;
        for (int k = 0; k < 2; ++k) {
            currentClass = k;
            ResetClassTables();
            const bool headroom =
                ir::TestOption(*compiler, 1) && !ir::TestOption(*compiler, 120) && !(k == kVectorClass && vectorMode1);
            SCAllocRequest first;
            first.schedulingHeadroom = headroom;
            first.useHints = true;
            first.allowCostMatrix = true;
            SCAllocResult result = AllocateClass(first);
            // Second chances: a vector class split into the parts its
            // readers read (option 4), or a plain attempt without hints.
            if (!result.success && k == kVectorClass && ir::TestOption(*compiler, 4)) {
                SplitPartiallyUsedValues();
                EnsureBlockAnalyses();
                result = AllocateClass(SCAllocRequest{});
            }
            // A scalar class that does not fit keeps its longest-lived
            // values in vector lanes, more of them each round.
            for (uint32_t round = 0, count = 4;
                 !result.success && k == kScalarClass && round < kLaneSpillRounds && !ir::TestOption(*compiler, 122);
                 ++round, count *= 2) {
                if (!SpillScalarsToLanes(count)) break;
                ResetClassTables();
                EnsureBlockAnalyses();
                result = AllocateClass(first);
            }
            // A vector class that still does not fit once the restarts are
            // spent keeps its longest-lived values in scratch memory, more
            // of them each round; the scratch set-up's scalar values send
            // both classes round again.
            if (!result.success && k == kVectorClass && memoryRound < kMemorySpillRounds && VectorRestartsSpent() &&
                SpillVectorsToMemory(memoryCount)) {
                ++memoryRound;
                memoryCount *= 2;
                k = -1;
                continue;
            }
            if (!result.success) FailAllocation(k, result);
        }
        CommitAssignments();
    }
    NoteScratchOffsetRegister();
    BindKind29Pair();
    return true;
}

// A class that does not fit restarts the compile with lower-pressure
// settings; once both restarts happened it ends the compile as out of
// registers rather than leave values without a register.
void SCRegisterAllocator::FailAllocation(int cls, const SCAllocResult&) {
    CompileControl* control = compiler->Control();
    const uint32_t modes = control ? control->modeFlags : (kRestartFlagMotion | kRestartFlagLowPressure);
    const bool scalarSpills = cls == kScalarClass && !ir::TestOption(*compiler, 122);
    if (control != nullptr && !scalarSpills) {
        if (cls == kVectorClass && ir::CurrentStage(*compiler) == 1 && compiler->FrontEndMotionFigure() > 20 &&
            !(modes & kRestartFlagMotion))
            compiler->RequestRestartWithMode(kRestartFlagMotion);
        if (!(modes & kRestartFlagLowPressure)) compiler->RequestRestartWithMode(kRestartFlagLowPressure);
    }
    ir::RaiseError(*compiler, kErrorOutOfRegisters);
}

int32_t SCRegisterAllocator::GetHighestAttemptRegister(int cls) const {
    const BitVector* v = attemptRegs[cls];
    for (int64_t w = static_cast<int64_t>(v->WordCount()) - 1; w >= 0; --w) {
        const uint32_t word = v->Word(static_cast<uint64_t>(w));
        if (word != 0) return static_cast<int32_t>(w * 32 + 31 - __builtin_clz(word));
    }
    return -1;
}

SCRegisterAllocator::SavedAssignment SCRegisterAllocator::SaveAssignment() {
    SavedAssignment saved;
    const ArenaVector<SCRegAssignment>& table = *assignmentTable[currentClass];
    saved.table = scratchArena->New<ArenaVector<SCRegAssignment>>(scratchArena);
    // Sized once: pushed one by one, the copy doubled its way up and left
    // every smaller one behind in the arena.
    if (!table.Empty()) {
        saved.table->Reserve(table.Size());
        (*saved.table)[table.Size() - 1] = SCRegAssignment{};
        std::copy(table.begin(), table.end(), saved.table->begin());
    }
    saved.regs = BitVector::Create(attemptRegs[currentClass]->BitCount(), scratchArena);
    saved.regs->CopyFrom(*attemptRegs[currentClass]);
    return saved;
}

void SCRegisterAllocator::RestoreAssignment(const SavedAssignment& saved) {
    ArenaVector<SCRegAssignment>& table = *assignmentTable[currentClass];
    table.Clear();
    if (!saved.table->Empty()) {
        table[saved.table->Size() - 1] = SCRegAssignment{};
        std::copy(saved.table->begin(), saved.table->end(), table.begin());
    }
    attemptRegs[currentClass]->CopyFrom(*saved.regs);
}

SCAllocResult SCRegisterAllocator::AllocateClass(SCAllocRequest request) {
    const int k = currentClass;
    int strategy = 0;
    if ((k == kVectorClass && ir::TestOption(*compiler, 6)) || (k == kScalarClass && ir::TestOption(*compiler, 5))) {
        strategy = 3;
    } else if (k == kScalarClass) {
        strategy = 5;
    } else if (request.forceSingle) {
        strategy = 2;
    } else if (vectorMode1) {
        strategy = 4;
    } else if (budget.hwCount[1] == budget.limit[1] || hasSubroutineCalls) {
        const uint32_t stage = ir::CurrentStage(*compiler);
        strategy = 7;
        if ((stage != 1 && stage != 3) ||
            (ir::TestOption(*compiler, 120) && ir::Target(*compiler).GenerationClass() == 1))
            strategy = 2;
    } else {
        strategy = 6;
    }
    // The cost-matrix assignment is not part of this allocator: a request
    // for it takes the path of a failed cost-matrix run, the strategy that
    // would have been chosen without it.
    switch (strategy) {
    case 2: request.label = "single"; return RunLevels(request, false);
    case 3: {
        // Registers chosen at the wide levels are not yet kept from the
        // values that overlap them at level 0, so a forced multi-level run
        // can fail where one level fits; it then takes the single level
        // rather than restart the compile.
        request.label = "multi";
        const SCAllocResult multi = RunLevels(request, true);
        if (multi.success) return multi;
        request.label = "single";
        return RunLevels(request, false);
    }
    case 4: return AllocateMultiThenSingle(request);
    case 5: return AllocateSingleThenMulti(request);
    case 7: return AllocateByWavesAndCopies(request);
    default: return AllocateSingleWithinLimit(request);
    }
}

SCAllocResult SCRegisterAllocator::AllocateMultiThenSingle(SCAllocRequest request) {
    request.label = "multi";
    const SCAllocResult multi = RunLevels(request, true);
    if (!multi.success) {
        request.label = "single";
        return RunLevels(request, false);
    }
    const SavedAssignment saved = SaveAssignment();
    const int32_t m = GetHighestAttemptRegister(currentClass);
    request.label = "single";
    const SCAllocResult single = RunLevels(request, false);
    if (single.success && GetHighestAttemptRegister(currentClass) < m) return single;
    RestoreAssignment(saved);
    return multi;
}

SCAllocResult SCRegisterAllocator::AllocateSingleThenMulti(SCAllocRequest request) {
    request.label = "single";
    const SCAllocResult single = RunLevels(request, false);
    if (single.success) return single;
    request.label = "multi";
    SCAllocResult multi = RunLevels(request, true);
    if (multi.success) return multi;
    SCAllocResult result = single;
    result.registersInUse = std::max(single.registersInUse, multi.registersInUse);
    return result;
}

SCAllocResult SCRegisterAllocator::AllocateSingleWithinLimit(SCAllocRequest request) {
    request.label = "single";
    const SCAllocResult single = RunLevels(request, false);
    const uint32_t vectorLimit = budget.limit[1] > budget.reserved[1] ? budget.limit[1] - budget.reserved[1] : 0;
    const int32_t threshold = static_cast<int32_t>(std::min(vectorLimit, budget.GetAllocatableCount(currentClass)));
    if (!single.success) {
        request.label = "multi";
        return RunLevels(request, true);
    }
    if (GetHighestAttemptRegister(currentClass) < threshold) return single;
    const SavedAssignment saved = SaveAssignment();
    request.label = "multi";
    const SCAllocResult multi = RunLevels(request, true);
    if (multi.success && GetHighestAttemptRegister(currentClass) < threshold) return multi;
    RestoreAssignment(saved);
    return single;
}

SCAllocResult SCRegisterAllocator::AllocateByWavesAndCopies(SCAllocRequest request) {
    SCTargetInfo& target = ir::Target(*compiler);
    request.label = "multi";
    const SCAllocResult multi = RunLevels(request, true);
    if (!multi.success) {
        request.label = "single";
        return RunLevels(request, false);
    }
    const SavedAssignment saved = SaveAssignment();
    const uint32_t w1 = target.ClampRegisterCount(static_cast<uint32_t>(GetHighestAttemptRegister(currentClass)));
    const uint32_t c1 = CountRemainingCopies();
    request.label = "single";
    const SCAllocResult single = RunLevels(request, false);
    if (!single.success) {
        RestoreAssignment(saved);
        return multi;
    }
    const uint32_t w2 = target.ClampRegisterCount(static_cast<uint32_t>(GetHighestAttemptRegister(currentClass)));
    const uint32_t c2 = CountRemainingCopies();
    if (w1 > w2 && w2 < 4 && c1 <= c2) {
        budgetMode[currentClass] = 2;
        RestoreAssignment(saved);
        return multi;
    }
    if (c1 < c2) {
        RestoreAssignment(saved);
        return multi;
    }
    if (w1 != w2 && (w1 < 4 || w2 < 4)) budgetMode[currentClass] = 2;
    return single;
}

uint32_t SCRegisterAllocator::CountRemainingCopies() {
    const int k = currentClass;
    const ArenaVector<SCRegAssignment>& table = *assignmentTable[k];
    auto at = [&](int32_t v) {
        return v >= 0 && static_cast<uint32_t>(v) < table.Size() ? table.At(static_cast<uint32_t>(v))
                                                                 : SCRegAssignment{};
    };
    uint32_t copies = 0;
    // Every instruction with a result of the class is in the class's record;
    // the phis and moves are counted from it, the combines from their slots.
    const SCClassOperands& rec = CurrentClassOperands();
    for (const uint32_t index : rec.copyInsts) {
        const SCClassInst& ci = rec.insts.At(index);
        const SCClassDestination& d = rec.destinations.At(ci.firstDestination);
        if (d.index != 0) continue;
        if (ci.isPhi) {
            for (uint32_t s = 0; s < ci.slotCount; ++s) {
                const int32_t v = rec.phiArguments.At(ci.firstArgument + s).value;
                if (v >= 0 && !(at(v) == at(d.number))) copies += d.dwords;
            }
        } else if (k == kVectorClass && ci.opcode == 824) {
            const int32_t v = ci.sourceCount > 0 && rec.sources.At(ci.firstSource).slot == 0
                                  ? rec.sources.At(ci.firstSource).value
                                  : -1;
            if (v >= 0 && !(at(v) == at(d.number))) ++copies;
        } else if (ci.opcode == 307) {
            // The record holds the value and dwords of every slot of the
            // class, in slot order: only the sizes of other slots are read
            // from the instruction, none of its operands.
            SCInst* inst = ci.inst;
            const SCClassSource* src = rec.sources.Data() + ci.firstSource;
            const SCClassSource* const srcEnd = src + ci.sourceCount;
            int32_t running = d.number;
            for (uint32_t s = 0; s < ci.slotCount && running < d.number + static_cast<int32_t>(d.dwords); ++s) {
                while (src != srcEnd && src->slot < s) ++src;
                const bool recorded = src != srcEnd && src->slot == s;
                const uint32_t n = recorded ? src->dwords : (inst->SrcSlotSize(s) + 3u) / 4u;
                const int32_t v = recorded ? src->value : -1;
                if (v >= 0 && !(at(v) == at(running))) copies += n;
                running += static_cast<int32_t>(n);
            }
        }
    }
    return copies;
}

SCAllocResult SCRegisterAllocator::RunLevels(SCAllocRequest request, bool multi) {
    for (uint64_t& m : request.levelMasks) m = 0;
    uint32_t top = 0;
    if (multi) {
        request.levelMasks[1] = 1;
        if (currentClass == kVectorClass) request.levelMasks[2] = 3;
        top = currentClass == kVectorClass ? 2 : 1;
    }
    ArenaVector<SCRegAssignment>& table = *assignmentTable[currentClass];
    const uint32_t base = currentFunctionInfo->fixedEnd[currentClass];
    for (uint32_t level = top + 1; level-- > 0;) {
        for (uint32_t v = base; v < table.Size(); ++v) table[v] = SCRegAssignment{-1, -1, 0};
        request.level = level;
        // A level none of whose temporaries can take a register leaves
        // nothing behind: the next level starts its attempt afresh.
        if (level > 0 && !LevelMayAssignTemporaries(request)) {
            PropagateCombineHints();
            continue;
        }
        const SCAllocResult r = AssignClass(request);
        if (!r.success || level == 0) {
            RestoreSavedConstraints();
            return r;
        }
        PropagateCombineHints();
    }
    return SCAllocResult{};
}

// The vector class's widest level takes only the wide combines that ask
// for it; physical results, which every level places, cannot fail there.
bool SCRegisterAllocator::LevelMayAssignTemporaries(const SCAllocRequest& request) {
    EnsureClassAnalyses();
    if (currentClass != kVectorClass || (request.levelMasks[request.level] & 3) != 3) return true;
    const SCClassOperands& rec = CurrentClassOperands();
    if (rec.physicalWithoutNumber) return true;
    for (const uint32_t index : rec.combineInsts) {
        const SCClassInst& ci = rec.insts.At(index);
        const SCClassDestination* dests = rec.destinations.Data() + ci.firstDestination;
        for (uint32_t di = 0; di < ci.destinationCount; ++di) {
            const SCClassDestination& dest = dests[di];
            if ((dest.form & SCClassDestination::kTemporary) && dest.dwords > 1 && (ci.inst->flags & 0x10)) return true;
        }
    }
    return false;
}

void SCRegisterAllocator::SetLevelRegister(SCDstAllocRecord& rec, uint32_t recorded, uint8_t kind, int32_t reg) {
    const int k = currentClass;
    SCClassOperands& operands = *classOperands[k];
    if (levelRecords[k]->Empty()) levelGeneration[k] = operands.generation;
    // A record of another generation's positions cannot be followed.
    if (levelGeneration[k] != operands.generation) recorded = kNotRecorded;
    // A record already of kind 2 or 5 is on the list from its first change.
    if (rec.constraint != kConstraintLevel && rec.constraint != kConstraintPreferred) {
        levelRecords[k]->PushBack(&rec);
        levelPositions[k]->PushBack(recorded);
    }
    rec.SetLevelRegister(kind, reg, k == kScalarClass);
    if (recorded == kNotRecorded) {
        operands.constraintsCurrent = false;
        return;
    }
    SCClassDestination& dest = operands.destinations.At(recorded);
    dest.constraint = rec.constraint;
    dest.constraintValue = rec.constraintValue;
}

// Only SetLevelRegister makes kinds 2 and 5, so the records it noted are
// all that a restore has to put back.
void SCRegisterAllocator::RestoreSavedConstraints() {
    const int k = currentClass;
    if (conflictTables[k]) conflictTables[k]->ClearSecond();
    ArenaVector<SCDstAllocRecord*>& records = *levelRecords[k];
    ArenaVector<uint32_t>& positions = *levelPositions[k];
    SCClassOperands& operands = *classOperands[k];
    // A recording since the changes copied them from the data: the
    // restored constraints are the data's alone.
    if (!records.Empty() && levelGeneration[k] != operands.generation) operands.constraintsCurrent = false;
    // The records lie in the instructions' data, scattered over a large
    // program, and their destinations anywhere in the operand record: each
    // is asked for some steps ahead, so their round trips overlap.
    constexpr uint32_t kRestoredAhead = 16;
    const bool recordedCurrent = levelGeneration[k] == operands.generation;
    for (uint32_t i = 0; i < records.Size(); ++i) {
        if (i + kRestoredAhead < records.Size()) {
            __builtin_prefetch(records[i + kRestoredAhead], 1);
            const uint32_t ahead = positions[i + kRestoredAhead];
            if (recordedCurrent && ahead != kNotRecorded && ahead < operands.destinations.Size())
                __builtin_prefetch(&operands.destinations.At(ahead), 1);
        }
        SCDstAllocRecord* rec = records[i];
        rec->RestoreSaved();
        if (positions[i] == kNotRecorded || !recordedCurrent) continue;
        SCClassDestination& dest = operands.destinations.At(positions[i]);
        dest.constraint = rec->constraint;
        dest.constraintValue = rec->constraintValue;
    }
    records.Clear();
    positions.Clear();
    // No level register is left, and none of their conflicts.
    levelBlocks[currentClass]->Clear();
    currentFunctionInfo->analysisState[currentClass] &= ~SCFunctionRegInfo::kLevelConflictsStale;
}

// Between levels: the registers a wide combine got become preferences of the
// values that feed it, so they are computed straight into place.
void SCRegisterAllocator::PropagateCombineHints() {
    const int k = currentClass;
    const ArenaVector<SCRegAssignment>& table = *assignmentTable[k];
    // A combine of one result of the class is in the class's record; only
    // those whose result has a register are read.
    const SCClassOperands& rec = CurrentClassOperands();
    for (const uint32_t index : rec.combineInsts) {
        const SCClassInst& ci = rec.insts.At(index);
        // Their destinations and assignments are read.
        if (!ci.singleResult || ci.destinationCount != 1) continue;
        const SCClassDestination& dest = rec.destinations.At(ci.firstDestination);
        if (!(dest.form & SCClassDestination::kTemporary)) continue;
        const uint32_t v = static_cast<uint32_t>(dest.number);
        if (v >= table.Size() || !table.At(v).HasRegister()) continue;
        // The record holds the value, dwords and form of every slot of the
        // class in slot order: only a slot it lacks is read from the
        // instruction.
        SCInst* inst = ci.inst;
        const SCClassSource* src = rec.sources.Data() + ci.firstSource;
        const SCClassSource* const srcEnd = src + ci.sourceCount;
        const uint32_t dwords = dest.dwords;
        uint32_t dword = 0;
        for (uint32_t s = 0; s < ci.slotCount && dword < dwords; ++s) {
            while (src != srcEnd && src->slot < s) ++src;
            const bool recorded = src != srcEnd && src->slot == s;
            const uint32_t n = recorded ? src->dwords : (inst->SrcSlotSize(s) + 3u) / 4u;
            if (v + dword < table.Size() && table.At(v + dword).HasRegister()) {
                const int32_t reg = table.At(v + dword).reg;
                // A value the record knows no single definer of is followed
                // through its operand.
                HintLink def = recorded && src->readsTemporaryStart ? HintLink::Recorded(rec, src->value) : HintLink{};
                if (def.inst == nullptr && (!recorded || src->readsTemporaryStart))
                    def = HintLink::OfSource(rec, inst, s, k);
                if (def.inst != nullptr) HintSourceChain(def, reg);
            }
            dword += n;
        }
    }
}

SCRegisterAllocator::HintLink SCRegisterAllocator::HintLink::OfSource(const SCClassOperands& rec, SCInst* reader,
                                                                      uint32_t slot, int cls) {
    if (slot >= reader->SrcSlotCount() || reader->SrcSubLoc(slot) != 0) return {};
    SCOperand* src = reader->GetSrcOperand(slot);
    if (src == nullptr || src->kind != TempKindOfClass(cls)) return {};
    SCInst* def = src->Definer();
    if (def == nullptr || def->passData == nullptr) return {};
    uint32_t e = 0;
    while (e < def->GetDstCount() && def->GetDst(e) != src) ++e;
    if (e == def->GetDstCount()) return {};
    HintLink link{def, e, nullptr, kNotRecorded};
    link.FindRecord(rec);
    return link;
}

SCRegisterAllocator::HintLink SCRegisterAllocator::HintLink::Recorded(const SCClassOperands& rec, int32_t value) {
    // The value's definer in the record holds its result: neither the
    // operand nor the defining instruction is read.
    const SCClassInst* ci = value >= 0 ? rec.Definer(static_cast<uint32_t>(value)) : nullptr;
    if (ci == nullptr) return {};
    // The chain's step reads the definer's data (its destination records)
    // and its sources, each anywhere in a large program: both are asked for
    // now, so their round trips overlap with the destination's.
    AskDefinerRecords(rec, *ci);
    for (uint32_t d = 0; d < ci->destinationCount; ++d) {
        const SCClassDestination& dest = rec.destinations.At(ci->firstDestination + d);
        if ((dest.form & SCClassDestination::kTemporary) && dest.number == value)
            return HintLink{ci->inst, dest.index, ci, ci->firstDestination + d};
    }
    return {};
}

void SCRegisterAllocator::HintLink::FindRecord(const SCClassOperands& rec) {
    const SCOperand* op = inst->GetDst(dst);
    if (op == nullptr || op->number < 0) return;
    const SCClassInst* ci = rec.Definer(static_cast<uint32_t>(op->number));
    if (ci == nullptr || ci->inst != inst) return;
    for (uint32_t d = 0; d < ci->destinationCount; ++d)
        if (rec.destinations.At(ci->firstDestination + d).index == dst) {
            recorded = ci;
            position = ci->firstDestination + d;
            return;
        }
}

void SCRegisterAllocator::HintSourceChain(HintLink link, int32_t reg) {
    const int k = currentClass;
    const SCClassOperands& operands = *classOperands[k];
    for (uint32_t guard = 0; link.inst != nullptr && guard < 64; ++guard) {
        SCInst* inst = link.inst;
        const uint32_t dst = link.dst;
        SCInstRegAllocData* data = link.recorded != nullptr ? link.recorded->data : InstData(inst);
        if (data == nullptr) return;
        const SCClassDestination* dest = link.recorded != nullptr ? &operands.destinations.At(link.position) : nullptr;
        if (dest == nullptr && dst >= data->dstCount) return;
        // A recorded destination's hint comes from the record (which marks
        // an index past the data's records), so the data, asked for as the
        // link was made, is first read once the hint is known.
        const SCRegisterHint hint = GetDestinationHint(inst, dst, false, dest, data, link.recorded);
        if (dst >= data->dstCount) return;
        SCDstAllocRecord& rec = data->dstRecords[dst];
        if (rec.constraint != kConstraintFixed && rec.constraint != kConstraintLevel &&
            rec.constraint != kConstraintTied && rec.constraint != kConstraintPreferred)
            SetLevelRegister(rec, link.position, kConstraintPreferred, reg);
        if (!hint.found && hint.sourceSlot < 0) return;
        if (hint.fixedKind || hint.sourceSlot < 0) return;
        const uint32_t slot = static_cast<uint32_t>(hint.sourceSlot);
        // A slot the record holds (a source or a phi's argument of the
        // class) tells whether it reads a temporary from its start; any
        // other is read from the instruction.
        int32_t value = -1;
        bool start = false;
        if (const SCClassInst* ci = link.recorded; ci != nullptr && ci->isPhi) {
            if (slot < ci->slotCount) {
                const SCClassPhiArgument& arg = operands.phiArguments.At(ci->firstArgument + slot);
                value = arg.value;
                start = arg.readsTemporaryStart;
            }
        } else if (ci != nullptr) {
            const SCClassSource* s = operands.sources.Data() + ci->firstSource;
            for (const SCClassSource* end = s + ci->sourceCount; s != end; ++s)
                if (s->slot == slot) {
                    value = s->value;
                    start = s->readsTemporaryStart;
                    break;
                }
        }
        if (value >= 0 && !start) return;
        HintLink next = value >= 0 ? HintLink::Recorded(operands, value) : HintLink{};
        link = next.inst != nullptr ? next : HintLink::OfSource(operands, inst, slot, k);
    }
}

SCRegAssignment SCRegisterAllocator::FindAliasLocation(int cls, uint32_t value) const {
    const ArenaVector<SCRegAssignment>& table = *assignmentTable[cls];
    SCRegAssignment found;
    copyGroups->FindRelated(value, [&](uint32_t related) {
        if (related >= table.Size() || !table.At(related).HasRegister()) return false;
        found = table.At(related);
        return true;
    });
    return found;
}

int32_t SCRegisterAllocator::RecordedSourceValue(const SCClassInst& ci, uint32_t slot) const {
    const SCClassOperands& rec = *classOperands[currentClass];
    if (ci.isPhi) return slot < ci.slotCount ? rec.phiArguments.At(ci.firstArgument + slot).value : -1;
    const SCClassSource* sources = rec.sources.Data() + ci.firstSource;
    for (uint32_t i = 0; i < ci.sourceCount; ++i)
        if (sources[i].slot == slot) return sources[i].value;
    return -1;
}

SCRegisterHint SCRegisterAllocator::GetDestinationHint(SCInst* inst, uint32_t dst, bool consultAssignments,
                                                       const SCClassDestination* recorded,
                                                       const SCInstRegAllocData* data,
                                                       const SCClassInst* recordedInst) {
    SCRegisterHint hint;
    // The scan passes the data the operand record holds: most destinations
    // are answered without reading the instruction at all.
    uint8_t constraint = kConstraintNone;
    int32_t constraintValue = 0;
    if (recorded != nullptr) {
        const SCClassOperands& operands = *classOperands[currentClass];
        if (recorded->form & SCClassDestination::kNoAllocRecord) return hint;
        if (data == nullptr && !operands.constraintsCurrent) data = InstData(inst);
        constraint = operands.ConstraintKind(*recorded, data);
        constraintValue = operands.ConstraintValue(*recorded, data);
    } else {
        if (data == nullptr) data = InstData(inst);
        if (data == nullptr || dst >= data->dstCount) return hint;
        constraint = data->dstRecords[dst].constraint;
        constraintValue = data->dstRecords[dst].constraintValue;
    }
    switch (constraint) {
    case kConstraintFixed:
    case kConstraintLevel:
    case kConstraintPreferred:
        hint.found = true;
        hint.required = constraint != kConstraintPreferred;
        hint.fixedKind = constraint != kConstraintFixed;
        hint.bank = 0;
        hint.reg = constraintValue;
        hint.registerKnown = true;
        return hint;
    case kConstraintTied:
    case kConstraintSourceHint: {
        hint.sourceSlot = constraintValue;
        hint.required = constraint == kConstraintTied;
        // Found only when the source is a register: a tie to an immediate
        // binds no register and leaves the choice free.
        const uint32_t slot = static_cast<uint32_t>(constraintValue);
        // A source the record holds is a register or temporary of the class
        // with its value; the instruction is read for any other.
        int32_t v = recordedInst != nullptr ? RecordedSourceValue(*recordedInst, slot) : -1;
        if (v >= 0) {
            hint.found = true;
        } else {
            const SCOperand* src = slot < inst->SrcSlotCount() ? inst->GetSrcOperand(slot) : nullptr;
            hint.found = src != nullptr && (src->kind == OPERAND_VECTOR_REG || src->kind == OPERAND_SCALAR_REG ||
                                            src->kind == OPERAND_VECTOR_TEMP || src->kind == OPERAND_SCALAR_TEMP);
            if (consultAssignments && hint.found) v = SourceValue(inst, slot, currentClass);
        }
        if (!consultAssignments || !hint.found) break;
        const ArenaVector<SCRegAssignment>& table = *assignmentTable[currentClass];
        if (v >= 0 && static_cast<uint32_t>(v) < table.Size() && table.At(static_cast<uint32_t>(v)).HasRegister()) {
            hint.bank = 0;
            hint.reg = table.At(static_cast<uint32_t>(v)).reg;
            hint.registerKnown = true;
        }
        break;
    }
    default: break;
    }
    if (hint.found) return hint;
    // Nothing binds the destination: a value it is copied to or from that
    // has a register already offers it.
    int32_t number = -1;
    if (recorded != nullptr) {
        if (recorded->form & SCClassDestination::kTemporary) number = recorded->number;
    } else {
        const SCOperand* op = inst->GetDst(dst);
        if (op != nullptr && op->kind == TempKindOfClass(currentClass)) number = op->number;
    }
    if (number < 0 || !copyGroups->HasEntries(static_cast<uint32_t>(number))) return hint;
    const SCRegAssignment alias = FindAliasLocation(currentClass, static_cast<uint32_t>(number));
    if (!alias.HasRegister()) return hint;
    hint.found = true;
    hint.required = false;
    hint.bank = alias.bank;
    hint.reg = alias.reg;
    hint.lane = alias.lane;
    hint.registerKnown = true;
    return hint;
}

bool SCRegisterAllocator::IsDestinationInLevel(const SCAllocRequest& request, SCInst* inst, uint32_t dst,
                                               const SCClassDestination* recorded, const SCClassInst* recordedInst) {
    bool wide = false;
    if (recorded != nullptr) {
        // A recorded destination is of the class (kind 29 aside).
        if (request.level == 0 || (recorded->form & SCClassDestination::kPhysical)) return true;
        wide = recorded->dwords > 1;
    } else {
        const SCOperand* op = inst->GetDst(dst);
        if (op == nullptr || RegClassOfKind(op->kind) != currentClass) return false;
        if (request.level == 0) return true;
        if (op->kind == OPERAND_VECTOR_REG || op->kind == OPERAND_SCALAR_REG) return true;
        wide = op->size > 4;
    }
    const uint64_t mask = request.levelMasks[request.level];
    // The record's opcode and data pointer answer without reading the
    // instruction, which is scattered on large programs (the flag of a wide
    // combine is read from it only).
    const uint32_t opcode = recordedInst != nullptr ? recordedInst->opcode : inst->opcode;
    const SCInstRegAllocData* data = recordedInst != nullptr ? recordedInst->data : nullptr;
    auto packedCombine = [&] { return opcode == 307 && wide && (inst->flags & 0x10); };
    // What the vector masks refuse whatever the hint says, refused before
    // the hint is read: most destinations of a level above 0.
    if (currentClass == kVectorClass) {
        if ((mask & 3) == 3 && !packedCombine()) return false;
        if ((mask & 3) != 3 && !(mask & 1)) return false;
        if ((mask & 3) != 3 && !wide) {
            uint8_t kind = kConstraintNone;
            if (recorded != nullptr) {
                const SCClassOperands& operands = *classOperands[currentClass];
                if (data == nullptr && !operands.constraintsCurrent) data = InstData(inst);
                kind = operands.ConstraintKind(*recorded, data);
            } else {
                if (data == nullptr) data = InstData(inst);
                if (data != nullptr && dst < data->dstCount) kind = data->dstRecords[dst].constraint;
            }
            if (kind != kConstraintLevel && kind != kConstraintPreferred) return false;
        }
    }
    const SCRegisterHint hint = GetDestinationHint(inst, dst, false, recorded, data, recordedInst);
    const ArenaVector<SCRegAssignment>& table = *assignmentTable[currentClass];
    auto sourceHasRegister = [&](int32_t slot) {
        int32_t v = recordedInst != nullptr ? RecordedSourceValue(*recordedInst, static_cast<uint32_t>(slot)) : -1;
        if (v < 0) v = SourceValue(inst, static_cast<uint32_t>(slot), currentClass);
        return v >= 0 && static_cast<uint32_t>(v) < table.Size() && table.At(static_cast<uint32_t>(v)).HasRegister();
    };
    if (hint.required && hint.sourceSlot >= 0 && !sourceHasRegister(hint.sourceSlot)) return false;
    if (currentClass == kVectorClass) {
        if ((mask & 3) == 3) {
            if (!packedCombine()) return false;
        } else {
            if (!(mask & 1)) return false;
            if (hint.fixedKind) return true;
            if (!wide) return false;
        }
    } else {
        if (request.useHints && hint.sourceSlot >= 0 && !hint.required && sourceHasRegister(hint.sourceSlot))
            return true;
        if (!wide) return false;
    }
    return true;
}

void SCRegisterAllocator::BeginBlockOccupancy(SCBlock* block, SCRegisterTracker& tracker) {
    tracker.BeginBlock();
    const ArenaVector<SCRegAssignment>& table = *assignmentTable[currentClass];
    BlockData(block)->liveSets[0]->ForEach([&](uint32_t v) {
        if (v >= table.Size()) return;
        const SCRegAssignment& a = table.At(v);
        if (!a.HasRegister()) return;
        tracker.Occupy(a);
        attemptRegs[currentClass]->Set(static_cast<uint32_t>(a.reg));
    });
}

void SCRegisterAllocator::ReleaseSources(const SCAllocRequest& request, const SCClassInst& ci,
                                         const SCClassSource* sources, SCRegisterTracker& tracker, bool late) {
    SCInst* inst = ci.inst;
    SCInstRegAllocData* data = ci.data;
    if (late && !ci.hasLateSources) return;
    // A phi reads its operands at the ends of its predecessors.
    if (ci.isPhi) return;
    const ArenaVector<SCRegAssignment>& table = *assignmentTable[currentClass];
    const SCClassOperands& rec = *classOperands[currentClass];
    const bool exportRead = ci.isExport;
    for (uint32_t i = 0; i < ci.sourceCount; ++i) {
        const SCClassSource& src = sources[i];
        if (ci.hasLateSources && data->TestSrcSlotFlag(src.slot) != late) continue;
        if (request.level > 0) {
            // A temporary's definition is the one the record knows for its
            // value (numbers below the fixed bound are physical registers).
            const SCClassInst* definer = static_cast<uint32_t>(src.value) >= currentFunctionInfo->fixedEnd[currentClass]
                                             ? rec.Definer(static_cast<uint32_t>(src.value))
                                             : nullptr;
            const SCClassDestination* defined = nullptr;
            for (uint32_t di = 0; definer != nullptr && di < definer->destinationCount && defined == nullptr; ++di) {
                const SCClassDestination& d = rec.destinations.At(definer->firstDestination + di);
                if ((d.form & SCClassDestination::kTemporary) && d.number <= src.value &&
                    src.value < d.number + static_cast<int32_t>(d.dwords))
                    defined = &d;
            }
            assert(defined == nullptr || (inst->GetSrcOperand(src.slot)->Definer() == definer->inst &&
                                          inst->GetSrcOperand(src.slot) == definer->inst->GetDst(defined->index)));
            if (defined != nullptr) {
                if (!IsDestinationInLevel(request, definer->inst, defined->index, defined, definer)) continue;
            } else {
                SCOperand* op = inst->GetSrcOperand(src.slot);
                SCInst* def = op->Definer();
                if (def != nullptr && def->passData != nullptr) {
                    uint32_t e = 0;
                    while (e < def->GetDstCount() && def->GetDst(e) != op) ++e;
                    if (e < def->GetDstCount() && !IsDestinationInLevel(request, def, e)) continue;
                }
            }
        }
        for (uint32_t j = 0; j < src.dwords; ++j) {
            const uint32_t x = static_cast<uint32_t>(src.value) + j;
            if (x >= table.Size()) continue;
            const SCRegAssignment& a = table.At(x);
            if (rec.LastUse(src, data, j))
                tracker.Release(a, exportRead);
            else if (exportRead && a.HasRegister())
                tracker.AvoidNext(a.reg);
        }
    }
}

SCRegisterChoice SCRegisterAllocator::AssignDestination(const SCClassInst& ci, SCRegisterTracker& tracker,
                                                        const SCClassDestination& dest, bool useHints, bool strict) {
    SCRegisterChoice choice;
    SCInst* inst = ci.inst;
    const uint32_t dst = dest.index;
    const uint32_t n = dest.dwords;
    if (dest.form & SCClassDestination::kTemporary) {
        const SCRegisterHint hint = GetDestinationHint(inst, dst, true, &dest, ci.data, &ci);
        const bool load = ci.isLoad && ir::TestOption(*compiler, 1);
        const uint32_t alignment = dest.alignment;
        // Only the lane writes the allocator made for spilled scalar dwords
        // share a vector register lane by lane; a program's own lane write
        // defines a whole register.
        // The record's opcode: the instruction itself is not read for it.
        const bool laneChoice = currentClass == kVectorClass && ci.opcode == kOpWriteLane &&
                                (ci.data->flags & SCInstRegAllocData::kMadeByAllocator) != 0;
        choice.valid = true;
        choice.assignment =
            tracker.ChooseRegister(hint, conflictTables[currentClass], static_cast<uint32_t>(dest.number), n, alignment,
                                   strict, useHints, load, laneChoice);
        return choice;
    }
    if (dest.form & SCClassDestination::kPhysical) {
        for (uint32_t j = 0; j < n; ++j) tracker.Occupy(SCRegAssignment{0, dest.number + static_cast<int32_t>(j), 0});
        choice.valid = true;
        choice.assignment = SCRegAssignment{0, dest.number, 0};
    }
    return choice;
}

namespace {

// The conflicts the scan tests for the results of the next block it takes:
// its first and last recorded results bound their numbers.
[[gnu::always_inline]] inline void AskResultConflicts(const SCClassOperands& rec, const SCBlockRegAllocData& bd, int k,
                                                      const SCRegisterConflictTable& conflicts) {
    const uint32_t begin = bd.classInsts[k][0];
    const uint32_t end = bd.classInsts[k][1];
    if (begin >= end) return;
    const SCClassInst& last = rec.insts.At(end - 1);
    const uint32_t firstDestination = rec.insts.At(begin).firstDestination;
    if (last.destinationCount == 0 && last.firstDestination <= firstDestination) return;
    const uint32_t lastDestination = last.firstDestination + (last.destinationCount ? last.destinationCount - 1 : 0);
    if (lastDestination >= rec.destinations.Size()) return;
    const int32_t a = rec.destinations.At(firstDestination).number;
    const int32_t b = rec.destinations.At(lastDestination).number;
    if (a >= 0 && b >= 0)
        conflicts.AskSlots(static_cast<uint32_t>(std::min(a, b)), static_cast<uint32_t>(std::max(a, b)));
}

} // namespace

SCAllocResult SCRegisterAllocator::AssignClass(SCAllocRequest request) {
    const int k = currentClass;
    EnsureClassAnalyses();
    const uint32_t R = budget.hwCount[k];
    const uint32_t L = budget.GetAllocatableCount(k);
    const uint32_t T = budget.pressureResult;
    ResetAttemptRegisters(k);
    SCRegisterTracker tracker(R, L, T, k == kVectorClass ? 32 : 0, &records);
    ArenaVector<SCRegAssignment>& table = *assignmentTable[k];
    ArenaVector<SCRegAssignment> deadList(&records);
    ArenaVector<SCBlock*>& order = *currentFunctionInfo->blockOrder[k];

    // The instructions of the class as the liveness recorded them, each
    // block's in program order.
    const SCClassOperands& rec = CurrentClassOperands();
    const uint32_t levelBlocksBefore = levelBlocks[k]->Size();
    const SCLiveSetAhead ahead(order, 0, true);
    for (uint32_t bi = order.Size(); bi-- > 0;) {
        SCBlock* block = order[bi];
        ahead.At(bi);
        if (bi > 0) AskResultConflicts(rec, *BlockData(order[bi - 1]), k, *conflictTables[k]);
        BeginBlockOccupancy(block, tracker);
        bool levelBlock = false;
        const SCBlockRegAllocData* bd = BlockData(block);
        for (uint32_t ii = bd->classInsts[k][0]; ii < bd->classInsts[k][1]; ++ii) {
            const SCClassInst& ci = rec.insts.At(ii);
            SCInst* inst = ci.inst;
            SCInstRegAllocData* data = ci.data;
            const SCClassSource* sources = ci.Sources(rec.sources);
            const SCClassDestination* dests = rec.destinations.Data() + ci.firstDestination;
            tracker.StartInstruction();
            ReleaseSources(request, ci, sources, tracker, false);
            if (ci.noRegisterResult) {
                ReleaseSources(request, ci, sources, tracker, true);
                continue;
            }
            deadList.Clear();
            bool failed = false;
            // The destinations of the class as recorded, in order: at level 0
            // each of them is in the level.
            for (uint32_t di = 0; di < ci.destinationCount; ++di) {
                const SCClassDestination& dest = dests[di];
                const uint32_t d = dest.index;
                if (dest.form & SCClassDestination::kNoAllocRecord) break;
                if (request.level > 0 && !IsDestinationInLevel(request, inst, d, &dest, &ci)) continue;
                const uint32_t n = dest.dwords;
                const bool temporary = (dest.form & SCClassDestination::kTemporary) != 0;
                SCRegisterChoice choice = AssignDestination(ci, tracker, dest, request.useHints, true);
                if (!choice.valid) continue;
                if (!choice.assignment.HasRegister())
                    choice = AssignDestination(ci, tracker, dest, request.useHints, false);
                if (!choice.assignment.HasRegister()) {
                    failed = true;
                    break;
                }
                const SCRegAssignment& a = choice.assignment;
                for (uint32_t j = 0; j < n && static_cast<uint32_t>(a.reg) + j < R; ++j)
                    attemptRegs[k]->Set(static_cast<uint32_t>(a.reg) + j);
                if (request.level > 0 && temporary) {
                    SetLevelRegister(data->dstRecords[d], ci.firstDestination + di, kConstraintLevel, a.reg);
                    if (!levelBlock) levelBlocks[k]->PushBack(bi);
                    levelBlock = true;
                }
                for (uint32_t j = 0; j < n; ++j) {
                    const SCRegAssignment dword =
                        a.lane ? a : SCRegAssignment{a.bank, a.reg + static_cast<int32_t>(j), 0};
                    if (temporary) {
                        const uint32_t x = static_cast<uint32_t>(dest.number) + j;
                        if (x < table.Size()) table[x] = dword;
                    }
                    if (rec.DeadOnDefinition(dest, data, j)) deadList.PushBack(dword);
                }
            }
            ReleaseSources(request, ci, sources, tracker, true);
            for (const SCRegAssignment& a : deadList) tracker.Release(a, ci.isExport);
            if (failed) {
                if (request.level > 0) currentFunctionInfo->analysisState[k] &= ~SCFunctionRegInfo::kPressureDone;
                SCAllocResult result;
                const uint32_t occupied = tracker.OccupiedCount();
                const uint32_t above = R > L ? R - L : 0;
                result.registersInUse = occupied > above ? occupied - above : 0;
                return result;
            }
        }
    }
    // The next level sees the registers this one fixed in the conflicts.
    if (request.level > 0 && levelBlocks[k]->Size() > levelBlocksBefore)
        currentFunctionInfo->analysisState[k] |= SCFunctionRegInfo::kLevelConflictsStale;
    SCAllocResult ok;
    ok.success = true;
    return ok;
}

} // namespace sc
