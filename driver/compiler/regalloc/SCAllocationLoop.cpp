// The main allocation loop, the strategy choice and the assignment scan.
#include "SCRegisterAllocator.h"

#include "HybridBitSet.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "SCRegisterConflictTable.h"
#include "SCRegisterTracker.h"
#include "SCTargetInfo.h"
#include "support/BitVector.h"

#include <algorithm>

namespace sc {

uint32_t SCRegisterAllocator::RegisterTarget(int cls) const {
    const uint32_t clientLimit =
        budget.limit[cls] > budget.reserved[cls] ? budget.limit[cls] - budget.reserved[cls] : 0;
    return std::min(clientLimit, budget.GetAllocatableCount(cls));
}

bool SCRegisterAllocator::AllocateFunctions() {
    if (functionBlocks == nullptr) return true;
    for (SCBlock* entry : *functionBlocks) {
        currentFunctionInfo = BlockData(entry)->functionInfo;
        RenumberTemporaries();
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
            if (!result.success) {
                SCAllocRequest plain;
                result = AllocateClass(plain);
            }
            if (!result.success) FailAllocation(k, result);
        }
        CommitAssignment(kScalarClass);
        CommitAssignment(kVectorClass);
    }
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

SCAllocResult SCRegisterAllocator::AllocateClass(SCAllocRequest request) {
    // Every strategy compares single and multi-level runs; the multi-level
    // run needs the level exclusions of the pressure analysis, so each runs
    // its single-level shape.
    if (currentClass == kScalarClass) {
        request.label = "single";
        return RunLevels(request, false);
    }
    request.label = "single";
    return RunLevels(request, false);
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
        const SCAllocResult r = AssignClass(request);
        if (!r.success || level == 0) {
            RestoreSavedConstraints();
            return r;
        }
        PropagateCombineHints();
    }
    return SCAllocResult{};
}

void SCRegisterAllocator::RestoreSavedConstraints() {
    if (conflictTables[currentClass]) conflictTables[currentClass]->ClearSecond();
    for (SCBlock* b : *currentFunctionInfo->blockOrder[currentClass])
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            SCInstRegAllocData* data = InstData(inst);
            if (!inst->IsLinked() || data == nullptr || !data->HasClass(currentClass)) continue;
            for (uint32_t d = 0; d < data->dstCount; ++d) data->dstRecords[d].RestoreSaved();
        }
}

void SCRegisterAllocator::PropagateCombineHints() {}

SCRegisterHint SCRegisterAllocator::GetDestinationHint(SCInst* inst, uint32_t dst, bool consultAssignments) {
    SCRegisterHint hint;
    const SCInstRegAllocData* data = InstData(inst);
    if (data == nullptr || dst >= data->dstCount) return hint;
    const SCDstAllocRecord& rec = data->dstRecords[dst];
    switch (rec.constraint) {
    case kConstraintFixed:
    case kConstraintLevel:
    case kConstraintPreferred:
        hint.found = true;
        hint.required = rec.constraint != kConstraintPreferred;
        hint.fixedKind = rec.constraint != kConstraintFixed;
        hint.bank = 0;
        hint.reg = rec.constraintValue;
        hint.registerKnown = true;
        return hint;
    case kConstraintTied:
    case kConstraintSourceHint: {
        hint.sourceSlot = rec.constraintValue;
        hint.required = rec.constraint == kConstraintTied;
        hint.found = hint.required;
        if (!consultAssignments) return hint;
        const int32_t v = SourceValue(inst, static_cast<uint32_t>(rec.constraintValue), currentClass);
        const ArenaVector<SCRegAssignment>& table = *assignmentTable[currentClass];
        if (v >= 0 && static_cast<uint32_t>(v) < table.Size() && table.At(static_cast<uint32_t>(v)).HasRegister()) {
            hint.found = true;
            hint.bank = 0;
            hint.reg = table.At(static_cast<uint32_t>(v)).reg;
            hint.registerKnown = true;
        }
        return hint;
    }
    default: return hint;
    }
}

bool SCRegisterAllocator::IsDestinationInLevel(const SCAllocRequest& request, SCInst* inst, uint32_t dst) {
    const SCOperand* op = inst->GetDst(dst);
    if (op == nullptr || RegClassOfKind(op->kind) != currentClass) return false;
    if (request.level == 0) return true;
    if (op->kind == OPERAND_VECTOR_REG || op->kind == OPERAND_SCALAR_REG) return true;
    const SCRegisterHint hint = GetDestinationHint(inst, dst, false);
    const ArenaVector<SCRegAssignment>& table = *assignmentTable[currentClass];
    auto sourceHasRegister = [&](int32_t slot) {
        const int32_t v = SourceValue(inst, static_cast<uint32_t>(slot), currentClass);
        return v >= 0 && static_cast<uint32_t>(v) < table.Size() && table.At(static_cast<uint32_t>(v)).HasRegister();
    };
    if (hint.required && hint.sourceSlot >= 0 && !sourceHasRegister(hint.sourceSlot)) return false;
    const uint64_t mask = request.levelMasks[request.level];
    const bool wide = op->size > 4;
    if (currentClass == kVectorClass) {
        if ((mask & 3) == 3) {
            if (!(inst->opcode == 307 && wide && (inst->flags & 0x10))) return false;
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

void SCRegisterAllocator::ReleaseSources(const SCAllocRequest& request, SCInst* inst, SCRegisterTracker& tracker,
                                         bool late) {
    SCInstRegAllocData* data = InstData(inst);
    if (late && !data->HasLateSources()) return;
    // A phi reads its operands at the ends of its predecessors.
    if (inst->IsPhi()) return;
    const ArenaVector<SCRegAssignment>& table = *assignmentTable[currentClass];
    const bool exportRead = inst->IsExport();
    for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
        if (data->TestSrcSlotFlag(s) != late) continue;
        const int32_t v = SourceValue(inst, s, currentClass);
        if (v < 0) continue;
        SCOperand* op = inst->GetSrcOperand(s);
        SCInst* def = op->Definer();
        if (request.level > 0 && def != nullptr && def->passData != nullptr) {
            uint32_t e = 0;
            while (e < def->GetDstCount() && def->GetDst(e) != op) ++e;
            if (e < def->GetDstCount() && !IsDestinationInLevel(request, def, e)) continue;
        }
        const uint32_t n = (inst->SrcSlotSize(s) + 3u) / 4u;
        for (uint32_t j = 0; j < n; ++j) {
            const uint32_t x = static_cast<uint32_t>(v) + j;
            if (x >= table.Size()) continue;
            const SCRegAssignment& a = table.At(x);
            if (data->TestSourceDwordFlag(s, j))
                tracker.Release(a, exportRead);
            else if (exportRead && a.HasRegister())
                tracker.AvoidNext(a.reg);
        }
    }
}

SCRegisterChoice SCRegisterAllocator::AssignDestination(SCInst* inst, SCRegisterTracker& tracker, uint32_t dst,
                                                        bool useHints, bool strict) {
    SCRegisterChoice choice;
    const SCOperand* op = inst->GetDst(dst);
    const uint32_t n = op->GetDwordCount();
    if (op->kind == TempKindOfClass(currentClass)) {
        const SCRegisterHint hint = GetDestinationHint(inst, dst, true);
        const bool load = inst->IsLoad() && ir::TestOption(*compiler, 1);
        const uint32_t alignment = InstData(inst)->dstRecords[dst].alignment;
        choice.valid = true;
        choice.assignment =
            tracker.ChooseRegister(hint, conflictTables[currentClass], static_cast<uint32_t>(op->number), n, alignment,
                                   strict, useHints, load);
        return choice;
    }
    if (op->kind == PhysKindOfClass(currentClass)) {
        for (uint32_t j = 0; j < n; ++j) tracker.Occupy(SCRegAssignment{0, op->number + static_cast<int32_t>(j), 0});
        choice.valid = true;
        choice.assignment = SCRegAssignment{0, op->number, 0};
    }
    return choice;
}

SCAllocResult SCRegisterAllocator::AssignClass(SCAllocRequest request) {
    const int k = currentClass;
    EnsureClassAnalyses();
    const uint32_t R = budget.hwCount[k];
    const uint32_t L = budget.GetAllocatableCount(k);
    const uint32_t T = budget.pressureResult;
    ResetAttemptRegisters(k);
    SCRegisterTracker tracker(R, L, T, k == kVectorClass ? 32 : 0, irArena);
    ArenaVector<SCRegAssignment>& table = *assignmentTable[k];
    ArenaVector<SCRegAssignment> deadList(irArena);
    ArenaVector<SCBlock*>& order = *currentFunctionInfo->blockOrder[k];
    const bool fromSpill = request.fromSpill;
    (void)fromSpill;

    for (uint32_t bi = order.Size(); bi-- > 0;) {
        SCBlock* block = order[bi];
        BeginBlockOccupancy(block, tracker);
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            if (!inst->IsLinked() || !IsClassInst(inst)) continue;
            SCInstRegAllocData* data = InstData(inst);
            tracker.StartInstruction();
            ReleaseSources(request, inst, tracker, false);
            if (data->flags & SCInstRegAllocData::kNoRegisterResult) {
                ReleaseSources(request, inst, tracker, true);
                continue;
            }
            deadList.Clear();
            bool failed = false;
            for (uint32_t d = 0; d < inst->GetDstCount() && d < data->dstCount; ++d) {
                if (!IsDestinationInLevel(request, inst, d)) continue;
                const SCOperand* op = inst->GetDst(d);
                const uint32_t n = op->GetDwordCount();
                SCRegisterChoice choice = AssignDestination(inst, tracker, d, request.useHints, true);
                if (!choice.valid) continue;
                if (!choice.assignment.HasRegister())
                    choice = AssignDestination(inst, tracker, d, request.useHints, false);
                if (!choice.assignment.HasRegister()) {
                    failed = true;
                    break;
                }
                const SCRegAssignment& a = choice.assignment;
                for (uint32_t j = 0; j < n && static_cast<uint32_t>(a.reg) + j < R; ++j) {
                    usedRegs[k]->Set(static_cast<uint32_t>(a.reg) + j);
                    attemptRegs[k]->Set(static_cast<uint32_t>(a.reg) + j);
                }
                if (request.level > 0 && op->kind == TempKindOfClass(k))
                    data->dstRecords[d].SetLevelRegister(kConstraintLevel, a.reg, k == kScalarClass);
                for (uint32_t j = 0; j < n; ++j) {
                    const SCRegAssignment dword =
                        a.lane ? a : SCRegAssignment{a.bank, a.reg + static_cast<int32_t>(j), 0};
                    if (op->kind == TempKindOfClass(k)) {
                        const uint32_t x = static_cast<uint32_t>(op->number) + j;
                        if (x < table.Size()) table[x] = dword;
                    }
                    if (data->TestDstDwordFlag(d, j)) deadList.PushBack(dword);
                }
            }
            ReleaseSources(request, inst, tracker, true);
            for (const SCRegAssignment& a : deadList) tracker.Release(a, inst->IsExport());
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
    if (request.level > 0) currentFunctionInfo->analysisState[k] &= ~SCFunctionRegInfo::kPressureDone;
    SCAllocResult ok;
    ok.success = true;
    return ok;
}

} // namespace sc
