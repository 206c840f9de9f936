// The operand preparation every wave sequence starts with: the value widened
// into the working registers, the identity in the lanes that were inactive,
// and every lane enabled.
#include "SCExpanderPostWaveCF.h"

#include "SCInst.h"
#include "SCLaneBuilders.h"
#include "SCOpcodeInfo.h"
#include "SCTargetInfo.h"
#include "IRContext.h"

namespace sc {

namespace {

constexpr uint32_t kMove = 824;
constexpr uint32_t kSignedExtract = 571;
constexpr uint32_t kUnsignedExtract = 572;
constexpr uint32_t kHalfToSingle = 624;
constexpr uint32_t kSaveAndInvertExec = 466;

} // namespace

SCInst* SCExpanderPostWaveCF::WidenWaveOperand(SCInstBuffer& buffer, SCRegTemplate t, SCInst* inst,
                                               uint32_t conversion) {
    MachineSession& c = *compiler;
    const SCSrcRef value{0, inst};
    switch (conversion) {
    case 1: return buffer.Append(BuildOp3SrcZeroImmTmpl(c, kSignedExtract, t, value, 0, 8));
    case 2: return buffer.Append(BuildOp3SrcZeroImmTmpl(c, kSignedExtract, t, value, 0, 16));
    case 3: return buffer.Append(BuildOp3SrcZeroImmTmpl(c, kUnsignedExtract, t, value, 0, 8));
    case 4: return buffer.Append(BuildOp3SrcZeroImmTmpl(c, kUnsignedExtract, t, value, 0, 16));
    case 5: return buffer.EmitOp1SrcTmpl(kHalfToSingle, t, value);
    default: return buffer.EmitOp1SrcTmpl(kMove, t, value);
    }
}

SCExpanderPostWaveCF::PreparedOperand SCExpanderPostWaveCF::PrepareWaveOperand(SCInstBuffer& buffer, SCRegTemplate low,
                                                                               SCRegTemplate high, SCInst* inst,
                                                                               uint64_t identity, uint32_t conversion,
                                                                               bool wide) {
    // The save reads EXEC through the entry block's definition of it;
    // without one the read would hang from nothing, and later passes could
    // move the save across the writes of EXEC it must follow.
    if (entryExecOperand == nullptr) compiler->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(inst->opcode));
    MachineSession& c = *compiler;
    const SCSrcRef value{0, inst};
    SCInst* widened = WidenWaveOperand(buffer, low, inst, conversion);
    SCInst* upper = nullptr;
    if (wide) {
        upper = buffer.EmitOp1SrcTmpl(kMove, high, value);
        upper->SetSrcOperandSub(0, inst->GetSrcOperand(0), inst->SrcSubLoc(0) + 4, 4, c, 0);
        widened->SetSrcOperandSub(0, inst->GetSrcOperand(0), inst->SrcSubLoc(0), 4, c, 0);
    }
    SCInst* save = buffer.Append(BuildScalarExecOp466(c, 0, 2, 0, nullptr, entryExecOperand));
    SCInst* lowIdentity =
        buffer.Append(BuildMoveImmInstTmpl(c, 0, low, static_cast<uint32_t>(identity & 0xffffffffu), widened));
    SCInst* highIdentity = nullptr;
    if (wide)
        highIdentity = buffer.Append(BuildMoveImmInstTmpl(c, 0, high, static_cast<uint32_t>(identity >> 32), upper));
    buffer.Append(BuildExecOp455Zero(c));
    return {save, lowIdentity, highIdentity};
}

} // namespace sc
