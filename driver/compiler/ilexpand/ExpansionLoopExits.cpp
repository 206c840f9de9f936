// Leaving loops and switch cases on the direct path: breaks from the arms of
// ifs (every if on the way out may leave the loop, so its joins keep only
// the lanes still in it), continues and breaks out of a case from inside
// ifs, whose flags guard the rest of each construct that holds them.
#include "ExpansionInfo.h"

#include "frontend/CFG.h"
#include "frontend/ILReader.h"
#include "frontend/VRegInfo.h"
#include "ir/CFRegion.h"
#include "ir/IRContext.h"
#include "ir/LoopBreakEdges.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"

#include <algorithm>

namespace sc {

namespace {

constexpr int32_t kOpcodeMovFloat = 40;
constexpr int32_t kOpcodeWhileStart = 214;
constexpr int32_t kOpcodeReturn = 14;
constexpr uint64_t kSelectW = 0x03030303u;
constexpr uint64_t kWriteW = 0x77444444u;

} // namespace

// A continue sets the loop's flag for the lanes that take it; from there to
// the end of each construct that holds it, up to the loop body's end, the
// code is guarded by the flag, which the loop header clears again:
//   whileloop; flag.w = 0; ...; if c; flag.w = 1; if !flag ... endif; endif;
//   if !flag; rest of the body; endif; endloop
void ExpansionInfo::MachineContinue(Construct* loop) {
    // Only ifs, guards and switches between it and its loop. Out of a switch
    // case (which the reader ends with a break right after), the guard
    // follows the whole switch rather than each case's if.
    for (uint32_t i = constructs_.Size(); constructs_.At(i - 1) != loop; --i) {
        Construct* record = constructs_.At(i - 1);
        if (record->kind != ConstructKind::kIf && record->kind != ConstructKind::kGuard &&
            record->kind != ConstructKind::kSwitch && record->kind != ConstructKind::kClosed)
            RequireFrontEndMode(kOpcodeWhileStart);
        if (!record->caseOf) record->continued = true;
    }
    Source value;
    value.immediate = true;
    if (!loop->continueFlag) {
        loop->continueFlag = NewTempValue();
        SCBlock* here = scCurBlock_;
        scCurBlock_ = loop->region->header;
        EmitMachine(kOpcodeMovFloat, loop->continueFlag, kWriteW, &value, 1, false);
        scCurBlock_ = here;
    }
    value.bits = 1;
    EmitMachine(kOpcodeMovFloat, loop->continueFlag, kWriteW, &value, 1, false);
    OpenGuard(loop);
}

// A break that leaves its case from inside an if: as a continue does for a
// loop, it sets the case's flag for the lanes that take it, and the rest of
// each construct that holds it, up to the case's end, is guarded by the
// flag, which the case's test clears for the lanes entering the case.
void ExpansionInfo::SwitchBreak() {
    if (!machineMode_) NotSupported();
    Construct* owner = InnermostBreakable();
    if (!owner || owner->kind != ConstructKind::kSwitch) Malformed();
    Construct* caseIf = nullptr;
    for (uint32_t i = constructs_.Size(); i > 0 && !caseIf; --i) {
        Construct* record = constructs_.At(i - 1);
        if (record->kind == ConstructKind::kIf && record->caseOf == owner) {
            caseIf = record;
        } else if (record->kind != ConstructKind::kIf && record->kind != ConstructKind::kGuard) {
            RequireFrontEndMode(kOpcodeWhileStart);
        } else if (record->kind == ConstructKind::kIf) {
            record->leftCase = nullptr;
        }
    }
    // In the default, which the reader replays after the last case, the
    // case's if is the last case's, in its else arm.
    if (!caseIf) Malformed();
    for (uint32_t i = constructs_.Size(); constructs_.At(i - 1) != caseIf; --i)
        if (constructs_.At(i - 1)->kind == ConstructKind::kIf) constructs_.At(i - 1)->leftCase = caseIf;
    Source value;
    value.immediate = true;
    if (!caseIf->continueFlag) {
        caseIf->continueFlag = NewTempValue();
        SCBlock* header = caseIf->region->header;
        SCInst* branch = header->LastInst();
        SCBlock* here = scCurBlock_;
        scCurBlock_ = header;
        SCInst* clear = EmitMachine(kOpcodeMovFloat, caseIf->continueFlag, kWriteW, &value, 1, false);
        scCurBlock_ = here;
        // Before the case's branch, so every lane entering the case has it.
        header->Unlink(clear);
        SCBlock::InsertBefore(header, branch, clear);
    }
    value.bits = 1;
    EmitMachine(kOpcodeMovFloat, caseIf->continueFlag, kWriteW, &value, 1, false);
    OpenGuard(caseIf);
}

// The reader inlines calls: a dynamic return from inside ifs of the body
// sets the call's flag for the lanes that take it, and the rest of each if
// that holds it, up to the body's end, is guarded by the flag (cleared at
// entry and again after the body, for the next pass through the call):
//   flag.w = 0 (entry); ...; if c; flag.w = 1; endif; if !flag; rest; endif; flag.w = 0
// From inside loops of a kept body the return is also a break out of each
// loop on the way: after each loop, the lanes with the flag break out of
// the next one, and after the outermost the rest is guarded as above.
//   whileloop; if c; flag.w = 1; break; endif; ...; endloop; if !flag; rest; endif
// From a switch's case the rest of the case is guarded, and after the
// switch the lanes leave the next loop or skip what follows, the same way.
void ExpansionInfo::MachineReturn() {
    if (!machineMode_) NotSupported();
    Construct* function = nullptr;
    // The innermost loop or switch the return is in (kept bodies only).
    Construct* nearest = nullptr;
    for (uint32_t i = constructs_.Size(); i > 0 && !function; --i) {
        Construct* record = constructs_.At(i - 1);
        if (record->kind == ConstructKind::kFunction) {
            function = record;
        } else if (record->kind == ConstructKind::kGuard || (record->kind == ConstructKind::kClosed && entryRegion_)) {
            // A closed if's else arm is in its loop, which the return
            // leaves as a break would.
            continue;
        } else if ((record->kind == ConstructKind::kLoop || record->kind == ConstructKind::kSwitch) && entryRegion_) {
            if (!nearest) nearest = record;
        } else if (record->kind != ConstructKind::kIf ||
                   (record->leftCase && record->leftCase->kind != ConstructKind::kFunction && !entryRegion_)) {
            // The inlined bodies' returns from loops, switches, closed ifs
            // and ifs a case's break left wait for the general rewriting.
            if (entryRegion_) Refuse("an early return from this construct of a kept subroutine");
            RequireFrontEndMode(kOpcodeReturn);
        }
    }
    // A return from the main program's ifs ends those lanes' shader.
    if (!function) RequireFrontEndMode(kOpcodeReturn);
    // Every loop and switch on the way passes the return on at its end. The
    // returned lanes stay in a switch's case and in what holds no loop they
    // left: the ifs there guard what follows them (a switch's cases are its
    // own ifs, whose ends the switch's end follows). Inside a loop they
    // broke out of, nothing is left to guard.
    for (uint32_t i = constructs_.Size(); constructs_.At(i - 1) != function; --i) {
        Construct* record = constructs_.At(i - 1);
        if (record->kind == ConstructKind::kLoop || record->kind == ConstructKind::kSwitch) {
            record->returnedFrom = function;
            continue;
        }
        if (record->kind != ConstructKind::kIf || record->caseOf) continue;
        uint32_t j = i - 1;
        while (constructs_.At(j - 1) != function && constructs_.At(j - 1)->kind != ConstructKind::kLoop &&
               constructs_.At(j - 1)->kind != ConstructKind::kSwitch)
            --j;
        if (constructs_.At(j - 1)->kind == ConstructKind::kLoop) continue;
        // An if a case's break left keeps that guard and gains this one.
        if (record->leftCase && record->leftCase != function)
            record->returnLeft = function;
        else
            record->leftCase = function;
    }
    Source value;
    value.immediate = true;
    if (!function->continueFlag) {
        function->continueFlag = NewTempValue();
        SCBlock* here = scCurBlock_;
        // A kept body clears it at its own entry, which every call enters.
        scCurBlock_ = function->region ? static_cast<FuncRegion*>(function->region)->header : scEntryBlock_;
        EmitMachine(kOpcodeMovFloat, function->continueFlag, kWriteW, &value, 1, false);
        scCurBlock_ = here;
    }
    value.bits = 1;
    EmitMachine(kOpcodeMovFloat, function->continueFlag, kWriteW, &value, 1, false);
    if (nearest && nearest->kind == ConstructKind::kLoop) {
        MachineBreak();
        return;
    }
    // The reader drops what follows the return in its arm; should anything
    // come before the arm ends, it runs under the flag's guard.
    pendingReturn_ = function;
}

void ExpansionInfo::PassReturnOn(Construct* function) {
    for (uint32_t i = constructs_.Size(); i > 0 && constructs_.At(i - 1) != function; --i) {
        const ConstructKind kind = constructs_.At(i - 1)->kind;
        if (kind == ConstructKind::kSwitch) break;
        if (kind != ConstructKind::kLoop) continue;
        OpenMachineIfOn(function->continueFlag, kSelectW, false);
        MachineBreak();
        EndIf();
        return;
    }
    OpenGuard(function);
}

void ExpansionInfo::SyncCallFrames() {
    // A return at the main program's top level takes the reader's depth
    // below zero as it ends the stream; the main program is still depth 0.
    const int32_t depth = std::max(reader_->InlineDepth(), 0);
    while (callDepth_ > depth) {
        CloseGuards();
        // Found as the call returns: the construct the ret left open is
        // named.
        if (constructs_.Empty() || constructs_.Back()->kind != ConstructKind::kFunction)
            reader_->RefuseAt(CompileSession::kErrorMalformedIL, "an if, loop or switch a function's ret leaves open",
                              constructs_.Empty() ? reader_->DeliveredStart() : constructs_.Back()->openedAt,
                              static_cast<int32_t>(reader_->Opcode()));
        Construct* function = constructs_.PopBack();
        --callDepth_;
        if (!function->continueFlag) continue;
        Source zero;
        zero.immediate = true;
        EmitMachine(kOpcodeMovFloat, function->continueFlag, kWriteW, &zero, 1, false);
    }
    // A function is opened by its call (the innermost, where calls nest at
    // once), never by the instruction delivered before it.
    for (; callDepth_ < depth; ++callDepth_)
        PushConstruct(Construct{ConstructKind::kFunction, nullptr, nullptr, nullptr, false, nullptr, false})->openedAt =
            reader_->CallStart();
}

void ExpansionInfo::OpenGuard(Construct* loop) {
    if (!loop || !loop->continueFlag) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeWhileStart);
    OpenMachineIfOn(loop->continueFlag, kSelectW, true)->kind = ConstructKind::kGuard;
}

void ExpansionInfo::CloseGuards() {
    while (!constructs_.Empty() && constructs_.Back()->kind == ConstructKind::kGuard)
        ContinueAfter(constructs_.PopBack()->region);
}

void ExpansionInfo::MachineBreak() {
    // The forms the direct path builds: a break at the end of an arm of an
    // if inside the loop with only ifs between (what break_logicalz and
    // break_logicalnz become, among them), or directly in the loop's body;
    // any other break waits for the general rewriting.
    uint32_t depth = constructs_.Size();
    Construct* top = constructs_.Back();
    if (top->kind == ConstructKind::kLoop || top->kind == ConstructKind::kGuard ||
        top->kind == ConstructKind::kClosed) {
        // A break directly in the body (under a continue's guard too) leaves
        // on every lane that runs it:
        // the then arm of an if on a value that is never zero, so every exit
        // of the loop keeps that one form.
        VRegInfo* always = NewTempValue();
        Source one;
        one.immediate = true;
        one.bits = 1;
        EmitMachine(kOpcodeMovFloat, always, kWriteW, &one, 1, false);
        OpenMachineIfOn(always, kSelectW, false);
        MachineBreak();
        EndIf();
        return;
    }
    if (depth < 2 || top->kind != ConstructKind::kIf || top->broken) RequireFrontEndMode(kOpcodeWhileStart);
    // Between the loop and the break only ifs and continue guards; each of
    // them may now leave the loop, so their joins keep only the lanes still
    // in it.
    uint32_t at = depth - 1;
    while (at > 0 && (constructs_.At(at - 1)->kind == ConstructKind::kIf ||
                      constructs_.At(at - 1)->kind == ConstructKind::kGuard ||
                      constructs_.At(at - 1)->kind == ConstructKind::kClosed))
        --at;
    if (at == 0 || constructs_.At(at - 1)->kind != ConstructKind::kLoop) RequireFrontEndMode(kOpcodeWhileStart);
    Construct* loop = constructs_.At(at - 1);
    // A closed if has no region left: its else arm runs after it.
    for (uint32_t i = at; i < depth - 1; ++i)
        if (constructs_.At(i)->kind != ConstructKind::kClosed) MarkMayBreak(constructs_.At(i));
    CFRegion* region = LeaveLoopFromIfArm(*compiler_, top->region, scCurBlock_, top->elseSeen, loop->region->closing);
    if (!region) RequireFrontEndMode(kOpcodeWhileStart);
    top->region = region;
    top->broken = true;
}

// The if's region becomes one that may leave its loop, over the same
// blocks and inner regions.
void ExpansionInfo::MarkMayBreak(Construct* record) { record->region = MarkIfMayBreak(*compiler_, record->region); }

} // namespace sc
