// Direct path: the phases of a hull shader. The shader runs one thread per
// output control point of a patch; the control-point phase runs once per
// thread, and a fork or join phase of N instances runs, in the thread of
// control point q, the instances q, q + k, q + 2k, ... below N (k the threads
// of a patch):
//
//   PHASE_IID.x = ocp
//   counter.y = n - 1                       n = ceil(N / k), when n >= 2
//   whileloop
//     t.x = 0 > counter.y; if t.x break
//     g.x = PHASE_IID.x < N; if g.x         when k does not divide N
//       body
//     endif
//     PHASE_IID.x += k; counter.y -= 1
//   endloop
#include "ExpansionInfo.h"

#include "frontend/CFG.h"
#include "frontend/ILReader.h"
#include "frontend/ILToken.h"
#include "frontend/StageDeclarations.h"
#include "ir/MachineSession.h"
#include "session/CompilerInterface.h"

#include <algorithm>

namespace sc {

namespace {

constexpr int32_t kOpcodeMovFloat = 40;
constexpr int32_t kOpcodeAddInt = 144;
constexpr int32_t kOpcodeSetGTInt = 153;
constexpr uint64_t kWriteX = 0x44444477u;
constexpr uint64_t kWriteY = 0x44447744u;
constexpr uint64_t kSelectX = 0x00000000u;
constexpr uint64_t kSelectY = 0x01010101u;
constexpr uint32_t kMaxControlPoints = 32;

} // namespace

bool ExpansionInfo::ExpandHullInstruction(uint32_t op) {
    if (op < IL_OP_HS_CP_PHASE || op > IL_OP_ENDPHASE || !machineMode_) return false;
    // Phases belong to hull shaders alone.
    if (compiler_->CurrentStage() != kStageHull) Malformed();
    switch (op) {
    case IL_OP_HS_CP_PHASE: OpenControlPointPhase(); break;
    case IL_OP_HS_FORK_PHASE:
    case IL_OP_HS_JOIN_PHASE: BeginHullPhase(op); break;
    default: EndHullPhase(); break;
    }
    return true;
}

void ExpansionInfo::OpenControlPointPhase() {
    // One control-point phase, first, and phases do not nest.
    if (hull_.phase != 0 || hull_.phaseOpen) Malformed();
    hull_.phase = 1;
    hull_.phaseOpen = true;
    hull_.phaseOpenedAt = reader_->DeliveredStart();
}

void ExpansionInfo::HullIterations(uint32_t* n, uint32_t* r) const {
    const uint64_t k = std::max<uint32_t>(hull_.divisor, 1);
    *n = static_cast<uint32_t>((hull_.instances + k - 1) / k);
    *r = static_cast<uint32_t>(hull_.instances % k);
}

uint32_t ExpansionInfo::HullThreadsPerPatch() const {
    // The control point index the wave receives has five bits: a patch has
    // at most 32 control points on either side.
    const StageDeclarations& decl = cfg_->Declarations();
    if (decl.outputControlPoints > kMaxControlPoints || decl.inputControlPoints > kMaxControlPoints) Malformed();
    return std::max<uint32_t>(decl.outputControlPoints, 1);
}

void ExpansionInfo::BeginHullPhase(uint32_t op) {
    if (hull_.phaseOpen) Malformed();
    const uint32_t state = op == IL_OP_HS_FORK_PHASE ? 2 : 3;
    // Without a control-point phase every thread of the patch still runs
    // the fork and join phases: the divisor is the declared output control
    // points (a patch of none still has one thread).
    if (hull_.divisor == 0) hull_.divisor = HullThreadsPerPatch();
    // Where threads hand data-share contents to other threads of the patch
    // they meet at a barrier first, their stores done. Off-chip, the
    // patch data is in the buffer, which the direct path reads back in the
    // second mode (under option 87 it stays in the data share until the end).
    if (hull_.phase != 0 && hull_.phase != state && hull_.divisor >= 2) {
        if (HullReadsOffchipOutputs()) {
            EmitOffchipBarrier();
        } else {
            if (!HullOutputsInDataShare()) NotSupported();
            EmitDataShareFence(true, false);
        }
    }
    hull_.phase = state;
    hull_.phaseOpen = true;
    hull_.phaseOpenedAt = reader_->DeliveredStart();
    const uint32_t control = (reader_->Tokens()[0] >> 16) & 0x3FFFu;
    hull_.instances = control == 0 ? 1 : control;
    if (!hull_.tessFactorBase) {
        if (HullTessellationMode() != 0) SetupHullShaderAddresses();
        SetupTessFactorAddress();
        if (hull_.factorSum) ClearPatchFlagOnFirstInvocation();
    }
    hull_.phaseInstance = HullMove(ValueSource(OutputControlPointIndex(), kSelectX));
    uint32_t n = 0;
    uint32_t r = 0;
    HullIterations(&n, &r);
    if (n >= 2) {
        hull_.counter = NewTempValue();
        const Source start = Immediate(n - 1);
        EmitMachine(kOpcodeMovFloat, hull_.counter, kWriteY, &start, 1, false);
        OpenMachineLoop();
        const Source test[2] = {Immediate(0), ValueSource(hull_.counter, kSelectY)};
        VRegInfo* done = NewTempValue();
        EmitMachine(kOpcodeSetGTInt, done, kWriteX, test, 2, false);
        OpenMachineIfOn(done, kSelectX, false);
        MachineBreak();
        EndIf();
    }
    if (r != 0) {
        // instance < N, as N > instance.
        const Source test[2] = {Immediate(hull_.instances), ValueSource(hull_.phaseInstance, kSelectX)};
        VRegInfo* inRange = NewTempValue();
        EmitMachine(kOpcodeSetGTInt, inRange, kWriteX, test, 2, false);
        OpenMachineIfOn(inRange, kSelectX, false);
    }
}

void ExpansionInfo::EndHullPhase() {
    if (!hull_.phaseOpen) Unmatched();
    if (hull_.phase == 1) {
        hull_.divisor = HullThreadsPerPatch();
    } else {
        uint32_t n = 0;
        uint32_t r = 0;
        HullIterations(&n, &r);
        if (r != 0) EndIf();
        if (n >= 2) {
            const Source next[2] = {ValueSource(hull_.phaseInstance, kSelectX), Immediate(hull_.divisor)};
            EmitMachine(kOpcodeAddInt, hull_.phaseInstance, kWriteX, next, 2, false);
            const Source left[2] = {ValueSource(hull_.counter, kSelectY), Immediate(0xFFFFFFFFu)};
            EmitMachine(kOpcodeAddInt, hull_.counter, kWriteY, left, 2, false);
            EndLoop();
        }
    }
    hull_.phaseOpen = false;
}

} // namespace sc
