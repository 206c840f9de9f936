// Front-end path: the phases of a hull shader, the same loop and guard as on
// the direct path (ExpansionHullPhases.cpp) built as front-end constructs.
// The instance the thread runs is the phase instance register (PHASE_IID
// 0), which starts at the thread's output control point (OCP_ID 0):
//
//   PHASE_IID = OCP_ID.xxxx
//   counter.y = n - 1                       n = ceil(N / k), when n >= 2
//   whileloop
//     t.x = 0 > counter.y; if t.x break
//     g.x = N > PHASE_IID.x; if g.x         when k does not divide N
//       body
//     endif
//     PHASE_IID += k; counter.y += -1
//   endloop
//
// Where the phase changes and a patch has more than one thread, the threads
// meet at a barrier that fences the memory holding the patch first (the
// data share, or off-chip the buffer): each hands what it stored there to
// the others. The first fork or join phase first makes the
// two zero values the end of the shader sizes and the patch's factor base,
// patch * 4 x (edge + inside factors of the domain).
#include "ExpansionInfo.h"

#include "frontend/Block.h"
#include "frontend/CFG.h"
#include "frontend/ILReader.h"
#include "frontend/ILToken.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/StageDeclarations.h"
#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"

namespace sc {

namespace {

constexpr int32_t kTypeOutputControlPoint = 101; // OCP_ID
constexpr int32_t kTypePhaseInstance = 102; // PHASE_IID
constexpr uint64_t kWriteX = 0x44444477u;
constexpr uint64_t kWriteY = 0x44447744u;
constexpr uint64_t kSelectX = 0x00000000u;
constexpr uint64_t kSelectY = 0x01010101u;
// Edge and inside factors of the domains 0-2 (isolines, triangles, quads).
constexpr uint32_t kFactorsPerDomain[3] = {2, 4, 6};

} // namespace

bool ExpansionInfo::ExpandFrontEndHullInstruction(uint32_t op) {
    if (op < IL_OP_HS_CP_PHASE || op > IL_OP_ENDPHASE || machineMode_) return false;
    if (compiler_->CurrentStage() != kStageHull) Malformed();
    switch (op) {
    case IL_OP_HS_CP_PHASE: OpenControlPointPhase(); break;
    case IL_OP_HS_FORK_PHASE:
    case IL_OP_HS_JOIN_PHASE: BeginFrontEndHullPhase(op); break;
    default: EndFrontEndHullPhase(); break;
    }
    return true;
}

void ExpansionInfo::BeginFrontEndHullPhase(uint32_t op) {
    if (hull_.phaseOpen) Malformed();
    const uint32_t state = op == IL_OP_HS_FORK_PHASE ? 2 : 3;
    if (hull_.divisor == 0) hull_.divisor = HullThreadsPerPatch();
    if (hull_.phase != 0 && hull_.phase != state && hull_.divisor >= 2) FrontEndPhaseHandOver();
    hull_.phase = state;
    hull_.phaseOpen = true;
    hull_.phaseOpenedAt = reader_->DeliveredStart();
    const uint32_t control = ILToken::ControlValue(reader_->Tokens()[0]);
    hull_.instances = control == 0 ? 1 : control;
    if (!patchReads_.tessFactorBase) SetupFrontEndTessFactorAddress();
    VRegInfo* instance = cfg_->FindOrCreateVReg(kTypePhaseInstance, 0, 0);
    hull_.phaseInstance = instance;
    FrontEndEmit(IrMovFloat, instance, IRInst::kWriteAll,
                 {{cfg_->FindOrCreateVReg(kTypeOutputControlPoint, 0, 0), kSelectX}});
    uint32_t n = 0;
    uint32_t r = 0;
    HullIterations(&n, &r);
    if (n >= 2) {
        FrontEndSource start{nullptr, 0};
        start.integer = true;
        start.integerValue = n - 1;
        hull_.counter = FrontEndEmit(IrMovFloat, nullptr, kWriteY, {start})->GetDstValue();
        OpenLoop();
        FrontEndSource zero{nullptr, 0};
        zero.integer = true;
        IRInst* done = FrontEndEmit(IrSetGTInt, nullptr, kWriteX, {zero, {hull_.counter, kSelectY}});
        OpenFrontEndIf(ZeroTest(done, 0, false), nullptr);
        BreakOrContinue(true);
        EndIf();
    }
    if (r != 0) {
        // instance < N, as N > instance.
        FrontEndSource count{nullptr, 0};
        count.integer = true;
        count.integerValue = hull_.instances;
        IRInst* inRange = FrontEndEmit(IrSetGTInt, nullptr, kWriteX, {count, {instance, kSelectX}});
        OpenFrontEndIf(ZeroTest(inRange, 0, false), nullptr);
    }
}

void ExpansionInfo::SetupFrontEndTessFactorAddress() {
    patchReads_.zeroA = FrontEndEmit(IrMovFloat, nullptr, kWriteX, {FrontEndInteger(0)})->GetDstValue();
    patchReads_.zeroB = FrontEndEmit(IrMovFloat, nullptr, kWriteX, {FrontEndInteger(0)})->GetDstValue();
    // Off-chip the layout values come first (ExpansionFrontEndHullSetup.cpp).
    if (HullTessellationMode() != 0) SetupFrontEndHullAddresses();
    const uint32_t domain = cfg_->Declarations().tessDomain;
    const uint32_t factors = kFactorsPerDomain[domain < 3 ? domain : 2];
    uint64_t swizzle = 0;
    VRegInfo* patch = FrontEndLocalPatchIndex(&swizzle);
    patchReads_.tessFactorBase =
        FrontEndEmit(IrMulInt24, nullptr, kWriteX, {{patch, swizzle}, FrontEndInteger(4 * factors)})->GetDstValue();
    if (FrontEndFactorWordBefore())
        patchReads_.tessFactorBase =
            FrontEndEmit(IrAddInt, nullptr, kWriteX, {{patchReads_.tessFactorBase, kSelectX}, FrontEndInteger(4)})
                ->GetDstValue();
    const HullSetupState& setup = patchReads_.hullSetup;
    if (setup.factorSum || setup.factorMin) ClearFrontEndPatchFlag();
}

void ExpansionInfo::EndFrontEndHullPhase() {
    if (!hull_.phaseOpen) Unmatched();
    if (hull_.phase == 1) {
        hull_.divisor = HullThreadsPerPatch();
    } else {
        uint32_t n = 0;
        uint32_t r = 0;
        HullIterations(&n, &r);
        if (r != 0) EndIf();
        if (n >= 2) {
            FrontEndSource step{nullptr, 0};
            step.integer = true;
            step.integerValue = hull_.divisor;
            FrontEndEmit(IrAddInt, hull_.phaseInstance, IRInst::kWriteAll, {{hull_.phaseInstance, kSelectX}, step});
            FrontEndSource down{nullptr, 0};
            down.integer = true;
            down.integerValue = 0xFFFFFFFFu;
            FrontEndEmit(IrAddInt, hull_.counter, kWriteY, {{hull_.counter, kSelectY}, down});
            EndLoop();
        }
    }
    hull_.phaseOpen = false;
}

} // namespace sc
