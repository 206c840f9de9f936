// Direct path: the ballot. The lanes whose source is not zero become a lane
// mask, the ballot keeps those of them that run, and the mask's two dwords
// are the destination's x and y:
//
//   m  = op607.ne r1.x, 0            the lanes whose source is set
//   s  = op343 m [, KN]              of them the lanes that run (a pixel's
//                                    live ones)
//   r0 = op307 s[0:4], s[4:8], 0, 0  x lanes 0-31, y lanes 32-63
//
// The wave control-flow lowering makes the ballot its condition on EXEC. On
// a target whose lane mask is one dword, y is 0.
#include "ExpansionInfo.h"
#include "LaterClaims.h"

#include "frontend/ILOpcodeTable.h"
#include "frontend/ILReader.h"
#include "ir/IRContext.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCInst.h"
#include "ir/SCInstVectorAlu.h"
#include "ir/SCOpcodeMeaning.h"
#include "ir/SCOperand.h"
#include "ir/SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kOpcodeCompareUnsigned = 607, kOpcodeBallot = 343, kOpcodeCombine = 307;
constexpr uint32_t kConditionNotEqual = 2;

} // namespace

bool ClaimsBallot(uint32_t ilOpcode) {
    static const int32_t ballot = ILOpcodeTable::Lookup("ballot");
    return static_cast<int32_t>(ilOpcode) == ballot;
}

bool ExpansionInfo::ExpandBallot(uint32_t ilOpcode) {
    if (!ClaimsBallot(ilOpcode)) return false;
    if (!machineMode_ || !FindOpcodeMeaning(kOpcodeCompareUnsigned) || !FindOpcodeMeaning(kOpcodeBallot))
        NotSupported();
    const MachineOperands operands = ReadMachineOperands(1);
    // The test is of the source's first component, of its bits as the
    // discards test them: a modifier acts first.
    Source tested = operands.sources[0];
    if (tested.negate || tested.absolute) {
        VRegInfo* bits = NewTempValue();
        EmitModifiedMove(-1, bits, 0x77777777u, tested, false);
        tested = ValueSource(bits, tested.swizzle);
    }
    SCInst* compare = SCInst::Create(*compiler_, kOpcodeCompareUnsigned);
    if (!compare || !compare->IsCompare()) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeCompareUnsigned);
    static_cast<SCInstVectorOpc*>(compare)->compareCondition = kConditionNotEqual;
    if (tested.immediate) {
        compare->SetSrcImmed(0, tested.bits);
    } else {
        compare->SetSrcValue(0, tested.value);
        compare->SetSrcSwizzle(0, static_cast<uint32_t>(tested.swizzle & 0xFFu) * 0x01010101u);
    }
    compare->SetSrcImmed(1, 0);
    compare->SetDst(0, OPERAND_LANE_MASK_TEMP,
                    static_cast<int32_t>(ir::NextRegNumber(*compiler_, OPERAND_LANE_MASK_TEMP)), 8);
    PlaceMachineInst(compare, scCurBlock_);

    const bool pixel = compiler_->CurrentStage() == kStagePixel;
    SCInst* lanes = SCInst::Create(*compiler_, kOpcodeBallot);
    if (!lanes) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeBallot);
    lanes->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(*compiler_, OPERAND_SCALAR_TEMP)), 8);
    lanes->SetSrcOperand(0, compare->GetDst(0));
    // A pixel's helper and discarded lanes run but are not in its ballot.
    if (pixel) {
        lanes->SetSrcValue(1, KillState());
        lanes->SetSrcSwizzle(1, 0x03020100u);
    }
    PlaceMachineInst(lanes, scCurBlock_);

    const int maskSize = compiler_->TargetInfo()->GetRegKindSize(OPERAND_LANE_MASK_TEMP);
    SCInst* combine = SCInst::Create(*compiler_, kOpcodeCombine);
    if (!combine) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeCombine);
    combine->SetSrcOperandSub(0, lanes->GetDst(0), 0, 4, *compiler_, 0);
    if (maskSize == 8)
        combine->SetSrcOperandSub(1, lanes->GetDst(0), 4, 4, *compiler_, 0);
    else
        combine->SetSrcImmed(1, 0);
    combine->SetSrcImmed(2, 0);
    combine->SetSrcImmed(3, 0);
    combine->SetDstValue(0, operands.value);
    *combine->GetDstRegNumRef(0) = static_cast<int32_t>(operands.destination.word);
    PlaceMachineInst(combine, scCurBlock_);
    FinishMachineOperands(operands);
    return true;
}

} // namespace sc
