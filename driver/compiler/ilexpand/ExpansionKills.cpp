// Direct path: the discards. A discard ends the lanes whose tested component
// is zero (or not zero) and keeps the others:
//
//   entry:  KN = op297                      the pixel's kill state, once
//   body:   KN = op300 r1.xxxx, KN          discard_logicalz r1.x
//           KN = op299 r2.yyyy, KN          discard_logicalnz r2.y
//
// The kill reads the kill state it takes the lanes out of and writes the new
// one; the SSA steps make the tested component a lane mask (not zero) and the
// kill state the pixel's live mask, whose kills the wave control-flow
// lowering turns into EXEC and live-mask arithmetic.
#include "ExpansionInfo.h"

#include "frontend/CFG.h"
#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCInst.h"
#include "ir/SCShaderInfoPS.h"

namespace sc {

namespace {

// The kills of lanes whose condition is zero (300) and not zero (299).
constexpr uint32_t kOpcodeKillZero = 300;
constexpr uint32_t kOpcodeKillNonZero = 299;
// The pseudo that gives a value its first definition at the entry.
constexpr uint32_t kOpcodeEntryDefinition = 297;
constexpr int32_t kTypeKill = 36;

} // namespace

bool ExpansionInfo::IsKillOpcode(int32_t frontEndOpcode) {
    return frontEndOpcode == IrKillEInt || frontEndOpcode == IrKillNEInt;
}

VRegInfo* ExpansionInfo::KillState() {
    VRegInfo* state = cfg_->FindOrCreateVReg(kTypeKill, 0, 0);
    for (SCInst* inst = scEntryBlock_->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
        if (inst->opcode == kOpcodeEntryDefinition && inst->GetDstCount() > 0 &&
            inst->GetDst(0)->kind == OPERAND_VALUE_REF &&
            reinterpret_cast<const VRegInfo*>(inst->GetDst(0)->payload) == state)
            return state;
    SCInst* entry = SCInst::Create(*compiler_, kOpcodeEntryDefinition);
    if (!entry) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeEntryDefinition);
    entry->SetDstValue(0, state);
    PlaceMachineInst(entry, scEntryBlock_);
    return state;
}

SCInst* ExpansionInfo::EmitMachineKill(int32_t frontEndOpcode, const Source* sources, uint32_t count) {
    // Only a pixel's lanes can be discarded: no other stage has the lanes
    // a kill would keep.
    if (compiler_->CurrentStage() != kStagePixel) Malformed();
    if (count == 0 || sources[0].immediate || sources[0].value == nullptr) Malformed();
    VRegInfo* state = KillState();
    const uint32_t opcode = frontEndOpcode == IrKillEInt ? kOpcodeKillZero : kOpcodeKillNonZero;
    SCInst* kill = SCInst::Create(*compiler_, opcode);
    if (!kill) compiler_->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(opcode));
    // The test is of the bits: a modifier changes the sign bit first, which
    // makes -0 of a zero set and the magnitude of -0 zero.
    Source tested = sources[0];
    if (tested.negate || tested.absolute) {
        VRegInfo* bits = NewTempValue();
        EmitModifiedMove(frontEndOpcode, bits, 0x77777777u, tested, false);
        tested = Source{};
        tested.value = bits;
    }
    kill->SetSrcValue(0, tested.value);
    kill->SetSrcSwizzle(0, static_cast<uint32_t>(tested.swizzle));
    kill->SetSrcValue(1, state);
    kill->SetSrcSwizzle(1, 0x03020100u);
    kill->SetDstValue(0, state);
    *kill->GetDstRegNumRef(0) = static_cast<int32_t>(0x77777777u);
    PlaceMachineInst(kill, scCurBlock_);
    if (auto* info = static_cast<SCShaderInfoPS*>(compiler_->ShaderInfo())) info->kills = true;
    return kill;
}

} // namespace sc
